/*
 * Draws one prediction as a list row with label, percentage, optional information line and bar.
 * The constructor looks up the ROI once to complete the label and turns the confidence fraction
 * into a percentage, which the text, the bar and the threshold test share. applyThreshold compares
 * it with a limit and hands the outcome to setGreyedOut, which recolours the two labels and the
 * bar. The bar's flag is the only record of the greyed state.
 */
#include "models/PredictionItem.h"

#include "core/Fonts.h"
#include "storage/RoiRows.h"
#include "widgets/PlainToolTip.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace oxel_train_gui {

namespace {

const QColor kGreyText(86, 88, 91);
const QColor kNormalText(189, 189, 189);

QFont rowFont(int pointSize)
{
    QFont font = loadInterFonts()->interFontFamily(57, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void setForeground(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    // Set for all three groups, so the colour stays the same when the window loses focus or the
    // label is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, label->foregroundRole(), color);
    label->setPalette(palette);
}

} // namespace

QString predictionLabelForRoi(const std::string& label, const std::string& roiName)
{
    const QString text = QString::fromStdString(label);
    if (text != QLatin1String("Defect") && text != QLatin1String("Anomaly"))
        return text;
    // simplified() collapses repeated spaces, so "Roi  7" still splits into two words. The second
    // word is not checked to be a number: "Roi left" gives "Defect left", while a name of one word
    // leaves the label as it is.
    const QStringList words = QString::fromStdString(roiName).simplified().split(QLatin1Char(' '));
    if (words.size() < 2)
        return text;
    return text + QLatin1Char(' ') + words.at(1);
}

PredictionItem::ConfidenceBar::ConfidenceBar(float percent, QWidget* parent) : QWidget(parent), m_percent(percent)
{
}

void PredictionItem::ConfidenceBar::setGrey(bool grey)
{
    m_grey = grey;
    update();
}

int PredictionItem::ConfidenceBar::fillWidth(float percent, int barWidth)
{
    // Measured against barWidth - 1, the width of the background drawn in paintEvent, and rounded
    // down: 87.34 percent of a bar 201 wide gives 174. The percentage is not clamped, so a value
    // above 100 would reach past the background.
    return static_cast<int>(percent / 100.0f * static_cast<float>(barWidth - 1));
}

void PredictionItem::ConfidenceBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    painter.setBrush(QColor(26, 29, 33));
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 5, 5);
    painter.setBrush(m_grey ? QColor(86, 88, 91) : QColor(5, 118, 185));
    painter.drawRoundedRect(QRectF(0, 0, fillWidth(m_percent, width()), height() - 1), 5, 5);
    painter.end();
    QWidget::paintEvent(event);
}

PredictionItem::PredictionItem(std::string roiKey, std::string label, std::string /*imagesetKey*/,
                               oxel_gui::wxWidgetList* list, float confidence, std::string information)
    : oxel_gui::wxWidgetListItem(list),
      m_roiKey(std::move(roiKey)),
      m_list(list),
      m_labelText(std::move(label)),
      m_information(std::move(information)),
      m_confidence(confidence * 100.0f)
{
    QString shown = QString::fromStdString(m_labelText);
    // A missing ROI or a failed read must not cost the row: shown then keeps the plain label. The
    // unique_ptr frees the record on each path.
    try {
        std::unique_ptr<RoiRecord> roi(selectRoiByKey(m_roiKey));
        if (roi)
            shown = predictionLabelForRoi(m_labelText, roi->name);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(shown, this);
    m_label->setFont(rowFont(9));
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_percentLabel = new QLabel(QString::number(m_confidence, 'f', 2) + QLatin1Char('%'), this);
    m_percentLabel->setFont(rowFont(10));
    m_percentLabel->setAttribute(Qt::WA_TranslucentBackground);
    top->addWidget(m_label, 0, Qt::AlignLeft | Qt::AlignTop);
    top->addWidget(m_percentLabel, 0, Qt::AlignRight | Qt::AlignTop);
    outer->addLayout(top);

    const QString info = QString::fromStdString(m_information);
    if (!info.isEmpty()) {
        m_info = new QLabel(this);
        m_info->setFont(rowFont(8));
        m_info->setStyleSheet(QStringLiteral("color: #8a8d91;"));
        m_info->setAttribute(Qt::WA_TranslucentBackground);
        // The cut is made once for a fixed width and does not follow later resizes; the tool tip
        // carries the whole text.
        m_info->setText(QFontMetrics(m_info->font()).elidedText(info, Qt::ElideRight, kElideWidth));
        outer->addWidget(m_info);
    }
    outer->addStretch();

    m_bar = new ConfidenceBar(m_confidence, this);
    m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bar->setFixedHeight(7);
    m_bar->setAttribute(Qt::WA_TranslucentBackground);
    outer->addWidget(m_bar);

    setFixedHeight(info.isEmpty() ? 76 : 92);
    setToolTip(oxel_gui::plainToolTip(info));
    // Comes last because it uses both labels and the bar, which must exist by then; it also gives
    // the labels their first colour.
    setGreyedOut(false);
}

void PredictionItem::applyThreshold(double thresholdPercent)
{
    // A confidence equal to the threshold stays lit. The comparison uses the unrounded value, so
    // it can differ from what the two shown decimals suggest.
    if (thresholdPercent > static_cast<double>(m_confidence)) {
        setGreyedOut(true);
        // The list's whole selection goes, and lowering the threshold later does not bring it
        // back.
        if (isSelected() && m_list)
            m_list->clearSelection();
    } else {
        setGreyedOut(false);
    }
}

void PredictionItem::setGreyedOut(bool greyed)
{
    const QColor color = greyed ? kGreyText : kNormalText;
    setForeground(m_label, color);
    setForeground(m_percentLabel, color);
    m_bar->setGrey(greyed);
    update();
}

QString PredictionItem::shownLabel() const
{
    return m_label->text();
}

QString PredictionItem::percentText() const
{
    return m_percentLabel->text();
}

QString PredictionItem::informationText() const
{
    return m_info ? m_info->text() : QString();
}

} // namespace oxel_train_gui
