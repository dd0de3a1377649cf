#pragma once
#include "widgets/wxWidgetList.h"

#include <QWidget>

#include <string>

class QLabel;

namespace oxel_train_gui {

// One prediction of the image on screen: its label, its confidence as a
// percentage and as a bar, and an optional information line.
class PredictionItem : public oxel_gui::wxWidgetListItem
{
    Q_OBJECT
public:
    // The bar under the texts; the fill follows the confidence in percent.
    class ConfidenceBar : public QWidget
    {
    public:
        ConfidenceBar(float percent, QWidget* parent);
        void setGrey(bool grey);
        bool isGrey() const { return m_grey; }
        float percent() const { return m_percent; }
        // Width of the fill for a bar of the given width.
        static int fillWidth(float percent, int barWidth);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        bool m_grey = false;
        float m_percent = 0.0f;
    };

    static constexpr int kElideWidth = 248;

    // confidence is a fraction (0.8734 shows 87.34%); the imageset key is not
    // used by the row.
    PredictionItem(std::string roiKey, std::string label, std::string imagesetKey,
                   oxel_gui::wxWidgetList* list, float confidence, std::string information);

    // Greyed out when the threshold (percent) lies above the confidence; a
    // greyed selected row loses the list's selection.
    void applyThreshold(double thresholdPercent);
    void setGreyedOut(bool greyed);
    bool isGreyedOut() const { return m_bar->isGrey(); }

    std::string roiKey() const { return m_roiKey; }
    QString shownLabel() const;
    QString percentText() const;
    // The shown information line, elided; "" without one.
    QString informationText() const;
    float confidencePercent() const { return m_confidence; }
    QLabel* labelWidget() const { return m_label; }
    QLabel* percentWidget() const { return m_percentLabel; }
    ConfidenceBar* bar() const { return m_bar; }

    // Overwritten by the prediction tab for the less confident classes of a
    // classification ROI.
    std::string m_roiKey;

private:
    oxel_gui::wxWidgetList* m_list = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_percentLabel = nullptr;
    QLabel* m_info = nullptr;
    std::string m_labelText;
    std::string m_information;
    float m_confidence = 0.0f;
    ConfidenceBar* m_bar = nullptr;
};

// "Defect" and "Anomaly" take the number of the ROI's name ("Roi 7" turns
// "Defect" into "Defect 7"); other labels stay.
QString predictionLabelForRoi(const std::string& label, const std::string& roiName);

} // namespace oxel_train_gui
