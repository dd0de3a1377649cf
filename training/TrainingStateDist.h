#pragma once
#include <QWidget>

class QScrollArea;

namespace oxel_train_gui {

class TrainingStateDistributionChartWidget;
class TrainingStateDistributionLegendWidget;

// Wizard page "Verify State Distribution" (the gallery's "State
// Distribution"): how many ROIs of the chosen annotation set carry each
// state, as a pie chart beside its legend. It only informs: Next stays on.
class TrainingStateDist : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingStateDist(QWidget* parent);

    // Empties the chart and the legend.
    void refreshChart();

    TrainingStateDistributionChartWidget* chart() const { return m_chart; }
    TrainingStateDistributionLegendWidget* legend() const { return m_legend; }
    QScrollArea* legendScrollArea() const { return m_scroll; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TrainingStateDistributionChartWidget* m_chart = nullptr;
    TrainingStateDistributionLegendWidget* m_legend = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace oxel_train_gui
