#pragma once
#include <QColor>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QFontMetrics;
class QScrollArea;

namespace oxel_train_gui {

// Pie chart of how many ROIs carry each state: one slice per value, in list
// order, counter-clockwise from three o'clock. Hovering a slice shows its
// label and value.
class TrainingStateDistributionChartWidget : public QWidget
{
    Q_OBJECT
public:
    // Labels without values give equal slices (every value 1).
    TrainingStateDistributionChartWidget(QStringList labels, QList<double> values, QVector<QColor> colors,
                                         QWidget* parent);

    // Lists of different lengths are refused: the chart then shows no data.
    void setData(const QStringList& labels, const QList<double>& values, const QVector<QColor>& colors);

    QStringList labels() const { return m_labels; }
    QList<double> values() const { return m_values; }
    QVector<QColor> colors() const { return m_colors; }
    // The values as whole numbers, entry by entry; empty unless labels and
    // values are set and of the same length. Kept by position, so two
    // states of the same name keep their own counts.
    QVector<int> counts() const { return m_counts; }

    int hoveredSlice() const { return m_hoveredSlice; }
    // The square the pie is drawn in.
    QRectF pieRect() const;
    // The slice under a widget point, -1 for none.
    int sliceAt(const QPointF& point) const;
    // "label: value" of the hovered slice, empty without one.
    QString hoverText() const;
    // Where the hover text's box is drawn for these font metrics; null
    // without a hovered slice.
    QRectF hoverBox(const QFontMetricsF& metrics) const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCounts();
    double total() const;

    QStringList m_labels;
    QList<double> m_values;
    QVector<QColor> m_colors;
    QVector<int> m_counts;
    int m_hoveredSlice = -1;
};

// The legend beside the chart: a swatch, the label (shortened with "...")
// and its count per row; hovering an entry shows the whole label.
class TrainingStateDistributionLegendWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingStateDistributionLegendWidget(QWidget* parent);

    // Labels and colours of different lengths are refused: nothing is shown.
    // counts are by position; a missing one shows 0.
    void setData(const QStringList& labels, const QVector<QColor>& colors, const QVector<int>& counts);

    QStringList labels() const { return m_labels; }
    // The text drawn for entry i: the label, shortened to fit, and " (count)".
    QString entryText(int index) const;
    // The hover area of each entry.
    QList<QRect> itemRects() const { return m_itemRects; }

    // Texts wider than this (label and count together) are shortened.
    static constexpr int kTextWidth = 169;
    static QString shortenedLabel(const QString& label, const QString& countText, const QFontMetrics& metrics);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont entryFont() const;
    int rowHeight() const;
    void layoutEntries();

    QStringList m_labels;
    QVector<QColor> m_colors;
    QVector<int> m_counts;
    QList<QRect> m_itemRects;
};

// Up to ten entries the legend keeps the given height and its scroll bar
// shows as needed; with more it grows 27 px per entry and the scroll bar
// always shows.
void fitLegendHeight(QWidget* legend, QScrollArea* scroll, int entries, int minimumHeight);

} // namespace oxel_train_gui
