/*
 * Turns ready-made prediction figures into a popup with four totals, a stacked confidence bar and
 * a class chart with its legend. The constructor builds the widgets once with empty data, and
 * setStatistics then refills them, so it can be called again for new figures. The bar derives its
 * geometry from its counts on demand, and painting and hover text share that calculation, so the
 * two agree. The bucket table links the parts: its order is the order of the counts, the segments,
 * the legend entries and the indexes that confidenceBucket returns.
 */
#include "training/prediction/PredictionStatsDialog.h"

#include "core/Fonts.h"
#include "training/plot/StateDistributionChart.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

// Indexed by bucket number, so the rows must stay in ascending order of confidence and their texts
// must match the limits in confidenceBucket, which are written separately.
const ConfidenceBucket kBuckets[4] = {
    {"Low", "Low  (0-25%)", "0-25%", "#e05252"},
    {"Fair", "Fair  (25-50%)", "25-50%", "#e09452"},
    {"Good", "Good  (50-75%)", "50-75%", "#d4c84a"},
    {"High", "High  (75-100%)", "75-100%", "#43bd43"},
};

// Used both for the widget's fixed height and for the painted geometry, which doesn't look at the
// widget's actual height.
constexpr int kBarHeight = 22;

// Takes size before weight, while interFontFamily takes weight first; keep the swap when changing
// either call.
QFont inter(int points, int weight)
{
    return loadInterFonts()->interFontFamily(weight, points);
}

QLabel* styledLabel(const QString& text, int points, int weight, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(inter(points, weight));
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

// The style sheet has no selector, so it reaches child widgets too. Children that need another
// background, such as the legend swatches and the scroll area, set their own. A plain QWidget
// needs WA_StyledBackground to paint a style sheet background.
QWidget* panel(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("background-color: #222529; border-radius: 4px;"));
    return w;
}

const char* const kHeadingStyle = "color: rgb(189,189,189);";

} // namespace

// An index outside 0 to 3 is clamped to the nearest bucket, so -1 gives Low and 7 gives High.
const ConfidenceBucket& confidenceBucketInfo(int index)
{
    return kBuckets[qBound(0, index, 3)];
}

// Each limit belongs to the bucket above it: 0.25 gives 1 and 0.75 gives 3. Values below 0 land in
// bucket 0 and values above 1 in bucket 3.
int confidenceBucket(double confidence)
{
    if (confidence < 0.25)
        return 0;
    if (confidence < 0.5)
        return 1;
    if (confidence < 0.75)
        return 2;
    return 3;
}

ConfidenceDistributionBar::ConfidenceDistributionBar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is pressed, and hovering would
    // show nothing.
    setMouseTracking(true);
}

void ConfidenceDistributionBar::setCounts(const QVector<int>& counts)
{
    m_counts = counts;
    // The drawing and hover code index four counts, so a shorter vector is padded with zeros and a
    // longer one is cut.
    m_counts.resize(4);
    update();
}

// Places the segments side by side from the left, each as wide as its share of the sum. With
// counts 1, 1, 2, 0 and a width of 400 the widths are 100, 100, 200 and 0.
QVector<QRectF> ConfidenceDistributionBar::segments() const
{
    int sum = 0;
    for (int c : m_counts)
        sum += c;
    QVector<QRectF> out;
    double x = 0;
    for (int i = 0; i < 4; ++i) {
        // The check for an empty sum also prevents a division by zero, and the cast keeps the
        // share from being cut to 0 by integer division.
        const double share = sum < 1 ? 0.25 : static_cast<double>(m_counts[i]) / sum;
        const double w = width() * share;
        out << QRectF(x, 0, w, kBarHeight);
        x += w;
    }
    return out;
}

QString ConfidenceDistributionBar::toolTipAt(double x) const
{
    const QVector<QRectF> parts = segments();
    for (int i = 0; i < parts.size(); ++i) {
        // The right edge is excluded, so a shared border belongs to the segment after it and a
        // zero-width segment never matches. With counts 2, 0, 6, 0 and a width of 400, x = 100
        // skips the empty Fair segment and names Good.
        if (x >= parts[i].left() && x < parts[i].right())
            return QStringLiteral("<b>%1</b> (%2)<br>%3 ROIs")
                .arg(QString::fromLatin1(kBuckets[i].name), QString::fromLatin1(kBuckets[i].range))
                .arg(m_counts[i]);
    }
    return QString();
}

void ConfidenceDistributionBar::mouseMoveEvent(QMouseEvent* event)
{
    const QString text = toolTipAt(event->localPos().x());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, this);
}

// The rounded clip shapes the outer corners, so the segments themselves can be plain rectangles.
void ConfidenceDistributionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), kBarHeight), 4, 4);
    painter.setClipPath(clip);
    const QVector<QRectF> parts = segments();
    for (int i = 0; i < parts.size(); ++i) {
        // Reset on every pass, because writing a count leaves a white pen that would outline the
        // next segment.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QString::fromLatin1(kBuckets[i].color)));
        painter.drawRect(parts[i]);
        if (showsCount(parts[i])) {
            painter.setPen(Qt::white);
            painter.drawText(parts[i], Qt::AlignCenter, QString::number(m_counts[i]));
        }
    }
    // The dividers come after all segments, since a later segment would otherwise paint over half
    // of the line at its left edge.
    painter.setPen(QColor(26, 29, 33));
    for (int i = 0; i < 3; ++i)
        painter.drawLine(QPointF(parts[i].right(), 0), QPointF(parts[i].right(), kBarHeight));
}

PredictionStatsDialog::PredictionStatsDialog(QWidget* parent) : QDialog(parent)
{
    // As a popup, the dialog closes when the user clicks outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground);
    loadInterFonts();
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #1a1d21; border: 1px solid #393C42; border-radius: 6px; }"
        "QScrollBar:vertical { background: #222529; width: 6px; border-radius: 3px; }"
        "QScrollBar::handle:vertical { background: #393C42; border-radius: 3px; }"));
    setFixedWidth(580);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(styledLabel(QStringLiteral("Prediction Statistics"), 11, 57, "color: white;", this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #393C42;"));
    layout->addWidget(line);

    QWidget* totals = panel(this);
    auto* totalsRow = new QHBoxLayout(totals);
    totalsRow->setContentsMargins(16, 12, 16, 12);
    totalsRow->setSpacing(0);
    // Each tile carries the address of a member pointer; statTile stores the new value label
    // there, which lets setStatistics change the text later.
    const struct {
        const char* caption;
        QLabel** value;
    } tiles[] = {{"TOTAL IMAGES", &m_totalImages},
                 {"WITH PREDICTIONS", &m_withPredictions},
                 {"TOTAL ROIs", &m_totalRois},
                 {"AVG ROIs / IMAGE", &m_average}};
    for (int i = 0; i < 4; ++i) {
        // Separators go only between tiles, giving three for the four tiles.
        if (i > 0) {
            totalsRow->addWidget(tileSeparator());
        }
        totalsRow->addStretch();
        totalsRow->addWidget(statTile(QString::fromLatin1(tiles[i].caption), tiles[i].value));
        totalsRow->addStretch();
    }
    layout->addWidget(totals);

    QWidget* confidence = panel(this);
    auto* confidenceColumn = new QVBoxLayout(confidence);
    confidenceColumn->setContentsMargins(16, 12, 16, 12);
    confidenceColumn->setSpacing(8);
    confidenceColumn->addWidget(styledLabel(QStringLiteral("Confidence Distribution"), 9, 57, kHeadingStyle, confidence));
    m_bar = new ConfidenceDistributionBar(confidence);
    m_bar->setFixedHeight(kBarHeight);
    confidenceColumn->addWidget(m_bar);
    auto* legendRow = new QHBoxLayout();
    legendRow->setSpacing(16);
    for (const ConfidenceBucket& bucket : kBuckets) {
        auto* entry = new QHBoxLayout();
        entry->setContentsMargins(0, 0, 0, 0);
        entry->setSpacing(4);
        auto* swatch = new QWidget(confidence);
        swatch->setAttribute(Qt::WA_StyledBackground);
        swatch->setFixedSize(10, 10);
        swatch->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(bucket.color));
        entry->addWidget(swatch);
        entry->addWidget(styledLabel(QString::fromLatin1(bucket.legend), 7, QFont::Normal, kHeadingStyle, confidence));
        legendRow->addLayout(entry);
    }
    legendRow->addStretch();
    confidenceColumn->addLayout(legendRow);
    layout->addWidget(confidence);

    QWidget* classes = panel(this);
    auto* classColumn = new QVBoxLayout(classes);
    classColumn->setContentsMargins(16, 12, 16, 12);
    classColumn->setSpacing(8);
    classColumn->addWidget(styledLabel(QStringLiteral("Class Distribution"), 9, 57, kHeadingStyle, classes));
    auto* chartRow = new QHBoxLayout();
    chartRow->setContentsMargins(0, 0, 0, 0);
    chartRow->setSpacing(8);
    m_chart = new TrainingStateDistributionChartWidget({}, {}, {}, classes);
    m_chart->setFixedSize(280, 280);
    chartRow->addWidget(m_chart);
    m_scroll = new QScrollArea(classes);
    m_scroll->setFixedHeight(280);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    // The legend keeps its own size instead of being stretched to the viewport, so it can grow
    // taller than the scroll area and be scrolled.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created without a parent because setWidget below hands its ownership to the scroll area.
    m_legend = new TrainingStateDistributionLegendWidget(nullptr);
    m_legend->setFixedWidth(210);
    m_scroll->setWidget(m_legend);
    chartRow->addWidget(m_scroll);
    classColumn->addLayout(chartRow);
    layout->addWidget(classes);
    adjustSize();
}

// Writes through value, so the caller's pointer is valid once this returns. The tile starts with
// the dialog as parent and moves to the totals panel when it is added to that panel's layout.
QWidget* PredictionStatsDialog::statTile(const QString& caption, QLabel** value)
{
    auto* tile = new QWidget(this);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    *value = styledLabel(QStringLiteral("0"), 16, 57, "color: white;", tile);
    (*value)->setAlignment(Qt::AlignCenter);
    auto* title = styledLabel(caption, 7, QFont::Normal, kHeadingStyle, tile);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(*value);
    column->addWidget(title);
    return tile;
}

QFrame* PredictionStatsDialog::tileSeparator()
{
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet(QStringLiteral("color: #393C42;"));
    separator->setFixedHeight(40);
    return separator;
}

void PredictionStatsDialog::setStatistics(int totalImages, int imagesWithPredictions, int totalRois,
                                          double averageRois, const QVector<int>& buckets, const QStringList& names,
                                          const QList<double>& counts, const QVector<QColor>& colors)
{
    m_totalImages->setText(QString::number(totalImages));
    m_withPredictions->setText(QString::number(imagesWithPredictions));
    m_totalRois->setText(QString::number(totalRois));
    // Shown with one decimal, so 2.34 appears as 2.3.
    m_average->setText(QString::number(averageRois, 'f', 1));
    m_bar->setCounts(buckets);
    // The 280 is the fixed height given to the scroll area and the chart in the constructor;
    // change them together.
    fitLegendHeight(m_legend, m_scroll, names.size(), 280);
    m_chart->setData(names, counts, colors);
    // The legend reads its data back from the chart, so the chart must be filled first or the
    // legend would show the previous classes.
    m_legend->setData(m_chart->labels(), m_chart->colors(), m_chart->counts());
    adjustSize();
}

} // namespace oxel_train_gui
