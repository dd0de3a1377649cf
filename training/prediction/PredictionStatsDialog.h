#pragma once
#include <QColor>
#include <QDialog>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QVector>

class QFrame;
class QLabel;
class QScrollArea;

namespace oxel_train_gui {

class TrainingStateDistributionChartWidget;
class TrainingStateDistributionLegendWidget;

// The four fixed confidence buckets: Low, Fair, Good, High.
struct ConfidenceBucket
{
    const char* name;
    const char* legend;
    const char* range;
    const char* color;
};
const ConfidenceBucket& confidenceBucketInfo(int index);
// The bucket of a confidence: below 0.25, 0.5, 0.75, and the rest.
int confidenceBucket(double confidence);

// Stacked bar of the four bucket counts; hovering a segment names it.
class ConfidenceDistributionBar : public QWidget
{
    Q_OBJECT
public:
    explicit ConfidenceDistributionBar(QWidget* parent);

    void setCounts(const QVector<int>& counts);
    QVector<int> counts() const { return m_counts; }
    // Each bucket's segment across the bar's width; four equal ones while
    // every count is 0.
    QVector<QRectF> segments() const;
    // Whether a segment is wide enough to show its count.
    static bool showsCount(const QRectF& segment) { return segment.width() > 28; }
    // The hover text at a bar position, empty outside every segment.
    QString toolTipAt(double x) const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<int> m_counts{0, 0, 0, 0};
};

// "Prediction Statistics": totals, the confidence bar and the class chart of
// the loaded prediction. Built once, refilled before every showing.
class PredictionStatsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PredictionStatsDialog(QWidget* parent);

    // names, counts and colors: one entry per class, in the same order.
    void setStatistics(int totalImages, int imagesWithPredictions, int totalRois, double averageRois,
                       const QVector<int>& buckets, const QStringList& names, const QList<double>& counts,
                       const QVector<QColor>& colors);

    QLabel* totalImagesLabel() const { return m_totalImages; }
    QLabel* withPredictionsLabel() const { return m_withPredictions; }
    QLabel* totalRoisLabel() const { return m_totalRois; }
    QLabel* averageLabel() const { return m_average; }
    ConfidenceDistributionBar* bar() const { return m_bar; }
    TrainingStateDistributionChartWidget* chart() const { return m_chart; }
    TrainingStateDistributionLegendWidget* legend() const { return m_legend; }
    QScrollArea* legendScrollArea() const { return m_scroll; }

private:
    QWidget* statTile(const QString& caption, QLabel** value);
    QFrame* tileSeparator();

    QLabel* m_totalImages = nullptr;
    QLabel* m_withPredictions = nullptr;
    QLabel* m_totalRois = nullptr;
    QLabel* m_average = nullptr;
    ConfidenceDistributionBar* m_bar = nullptr;
    TrainingStateDistributionChartWidget* m_chart = nullptr;
    TrainingStateDistributionLegendWidget* m_legend = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace oxel_train_gui
