#pragma once
#include "server/DtoModels.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace oxel_gui {
class EvaluationImageModel;
class wxEvaluationTableView;
class wxIconButton;
class wxPieProgressStats;
class wxSlider;
class wxToolTip;
} // namespace oxel_gui

namespace oxel_train_gui {

class EvaluationImageProxyModel;

// The EVALUATION tab: the image-count and final-metric pies, the tool row
// (save mispredictions, metric bound, sort order, set filter) and the table
// of the evaluated images.
class EvaluationPage : public QWidget
{
    Q_OBJECT
public:
    explicit EvaluationPage(QWidget* parent);
    ~EvaluationPage() override;

    // The metric's texts for a training type (1 detection, 2 classification,
    // 3 semantic segmentation): pie title, sort entries, filter label and
    // whether the bound is offered; the table takes the type too.
    void setTrainingType(int type);

    // Fills the table and the pies from a non-empty evaluation: detection and
    // segmentation list every image with its IoU, classification only the
    // misclassified ones. total: the local images of the trained imageset.
    void showEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results, int trainingType, int total);
    // No evaluation shown: an empty table and both pies at "0".
    void clearEvaluation();

    // The share of the trained imageset that was not evaluated, kept within
    // 0..1 (an imageset without local images gives 0).
    static float unevaluatedShare(int total, int evaluated);
    // "87.65 %" for 0.8765; 0 and below read as 0.
    static QString metricText(double finalMetric);
    // The image keys of the rows the table shows now, top to bottom, taken
    // from the rows themselves (names may repeat).
    std::vector<std::string> listedImageKeys() const;

    oxel_gui::wxPieProgressStats* imageCountPie() const { return m_imageCountPie; }
    oxel_gui::wxPieProgressStats* metricPie() const { return m_metricPie; }
    oxel_gui::wxIconButton* saveMispredictionsButton() const { return m_saveButton; }
    QLabel* metricFilterLabel() const { return m_metricFilterLabel; }
    oxel_gui::wxSlider* minimumSlider() const { return m_minimumSlider; }
    QLabel* sliderValueLabel() const { return m_sliderValueLabel; }
    QComboBox* sortBox() const { return m_sortBox; }
    QComboBox* filterBox() const { return m_filterBox; }
    oxel_gui::wxEvaluationTableView* evaluationView() const { return m_view; }
    oxel_gui::EvaluationImageModel* evaluationModel() const { return m_model; }
    EvaluationImageProxyModel* evaluationProxy() const { return m_proxy; }

signals:
    void signalSaveMispredictions();

private:
    oxel_gui::wxPieProgressStats* m_imageCountPie = nullptr;
    oxel_gui::wxPieProgressStats* m_metricPie = nullptr;
    oxel_gui::wxIconButton* m_saveButton = nullptr;
    oxel_gui::wxToolTip* m_saveTip = nullptr;
    QLabel* m_metricFilterLabel = nullptr;
    oxel_gui::wxSlider* m_minimumSlider = nullptr;
    QLabel* m_sliderValueLabel = nullptr;
    QComboBox* m_sortBox = nullptr;
    QComboBox* m_filterBox = nullptr;
    oxel_gui::wxEvaluationTableView* m_view = nullptr;
    oxel_gui::EvaluationImageModel* m_model = nullptr;
    EvaluationImageProxyModel* m_proxy = nullptr;
};

} // namespace oxel_train_gui
