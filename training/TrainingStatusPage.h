#pragma once
#include "server/DtoModels.h"
#include "server/ParseIteration.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include <initializer_list>
#include <vector>

class QwtPlot;
class QwtPlotCurve;

namespace oxel_gui {
class wxCheckBox;
}

namespace oxel_train_gui {

// Holds back the plots' replot on every axis or data change, so that a run
// of changes is drawn once.
class HeldReplot
{
public:
    HeldReplot(std::initializer_list<QwtPlot*> plots);
    ~HeldReplot();
    HeldReplot(const HeldReplot&) = delete;
    HeldReplot& operator=(const HeldReplot&) = delete;

private:
    std::vector<QwtPlot*> m_held;
};

// The STATUS tab: the legend and the loss and metric curves of the followed
// training, redrawn once after a run of iterations.
class TrainingStatusPage : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingStatusPage(QWidget* parent);

    int plotStep() const { return m_plotStep; }
    void setPlotStep(int step) { m_plotStep = step; }
    // The epoch axis of an adopted training of that many epochs, shown at
    // once: a step of the count below 100 epochs, else of 100; nothing of the
    // training followed before stays on it.
    void setEpochCount(int epochs);
    double lossAxisMax() const { return m_lossAxisMax; }

    QwtPlot* lossPlot() const { return m_lossPlot; }
    QwtPlot* metricPlot() const { return m_metricPlot; }
    QwtPlotCurve* trainLossCurve() const { return m_trainLossCurve; }
    QwtPlotCurve* valLossCurve() const { return m_valLossCurve; }
    QwtPlotCurve* trainMetricCurve() const { return m_trainMetricCurve; }
    QwtPlotCurve* metricCurve() const { return m_metricCurve; }
    oxel_gui::wxCheckBox* trainingLegendBox() const { return m_trainingBox; }
    oxel_gui::wxCheckBox* validationLegendBox() const { return m_validationBox; }
    const QVector<QPointF>& trainLossPoints() const { return m_trainLossPoints; }
    const QVector<QPointF>& valLossPoints() const { return m_valLossPoints; }
    const QVector<QPointF>& metricPoints() const { return m_metricPoints; }

    // Keeps a curve's points sorted by x with one point per x.
    static void upsertCurvePoint(QVector<QPointF>& points, double x, double y);
    // Adds an iteration's points for a training of this type; they are
    // drawn by refreshIfDue.
    void updatePlots(const Http::DtoIteration& iteration, int trainingType);
    void clearCurves();
    // Back to the page's own empty plots: no points, the first scales and
    // the first title (a new login follows no one's training).
    void resetPlots();
    // Redraws changed curves when the run is over (drained) or a redraw is due.
    void refreshIfDue(bool drained);

private:
    void refreshCurves();

    void setFirstScales();

    static constexpr int kFirstPlotStep = 100;
    static constexpr double kFirstLossAxisMax = 5.0;
    static constexpr const char* kFirstMetricTitle = "Intersection Over Union (IoU)";
    int m_plotStep = kFirstPlotStep;
    double m_lossAxisMax = kFirstLossAxisMax;
    oxel_gui::wxCheckBox* m_trainingBox = nullptr;
    oxel_gui::wxCheckBox* m_validationBox = nullptr;
    QwtPlot* m_lossPlot = nullptr;
    QwtPlot* m_metricPlot = nullptr;
    QwtPlotCurve* m_trainLossCurve = nullptr;
    QwtPlotCurve* m_valLossCurve = nullptr;
    QwtPlotCurve* m_trainMetricCurve = nullptr;
    QwtPlotCurve* m_metricCurve = nullptr;
    QVector<QPointF> m_trainLossPoints;
    QVector<QPointF> m_valLossPoints;
    QVector<QPointF> m_trainMetricPoints;
    QVector<QPointF> m_metricPoints;
    bool m_curvesDirty = false;
    QElapsedTimer m_sinceCurveRefresh;
};

} // namespace oxel_train_gui
