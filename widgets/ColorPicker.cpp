/*
 * Draws and runs a small frameless dialog in which a colour is chosen on a hue slider, on a
 * two-channel square or from saved swatches. The slider sends its colour to the square, the square
 * passes the outcome to the text read-out, and showColorText stores it as the dialog's current
 * colour. A swatch enters that chain through the slider. Saved colours are the custom colours of
 * QColorDialog, with white standing for a free place. The swatch row must end in a spacer item,
 * which insertion and highlighting count on.
 */
#include "widgets/ColorPicker.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QVariant>
#include <cmath>

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"

namespace {

const int kSwatchRadius = 16;
const int kSavedColorCount = 8;
// Marks a free place among the custom colours. Places are compared by name, so one that holds
// white counts as free and gets no swatch on a rebuild.
const char* const kEmptyPlace = "#ffffff";

// arg() fills the lowest remaining marker first, so the name goes to %1 and the radius to %2
// although %2 stands earlier in the text.
QString swatchSheet(const QString& name)
{
    return QStringLiteral("QPushButton{border-radius: %2px; background-color: %1;}")
        .arg(name)
        .arg(kSwatchRadius);
}

QString selectedSwatchSheet(const QString& name)
{
    return QStringLiteral(
               "QPushButton{border: 3px solid white; border-radius: %2px; background-color: %1;}")
        .arg(name)
        .arg(kSwatchRadius);
}

const char* const kPlusSheet =
    "QPushButton{color: #43bd43; border: none; background-color: transparent; text-align: center;}";
const char* const kMinusSheet =
    "QPushButton{color: #FF0000; border: none; background-color: transparent; text-align: center;}";

QPen outlinePen(const QColor& color)
{
    return QPen(QBrush(color), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QFont interFont(int weight, int pointSize)
{
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Takes up the spare width so that the swatches stay at the left. The layout it is added to
// becomes its owner.
QSpacerItem* swatchSpacer()
{
    return new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace

// ---------------------------------------------------------------------------
// Color2DSlider

Color2DSlider::Color2DSlider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor Color2DSlider::channelsColor() const
{
    return QColor::fromHsvF(m_hue, m_saturation, m_value, 1.0);
}

double Color2DSlider::channel(int index) const
{
    switch (index) {
    case 0: return m_hue;
    case 1: return m_saturation;
    default: return m_value;
    }
}

void Color2DSlider::setChannel(int index, double v)
{
    switch (index) {
    case 0: m_hue = v; break;
    case 1: m_saturation = v; break;
    default: m_value = v; break;
    }
}

// Besides colorChanged this sends colorSelected, as a finished mouse drag does; in the dialog that
// second signal is what carries the slider's colour on to the read-out. The alpha of the given
// colour is dropped, since the signals send an opaque one.
void Color2DSlider::setColor(const QColor& color)
{
    m_hue = color.hsvHueF();
    m_saturation = color.hsvSaturationF();
    m_value = color.valueF();
    rebuildImage(size());
    update();
    const QColor c = channelsColor();
    emit colorChanged(c);
    emit colorSelected(c);
}

void Color2DSlider::setHue(double hue)
{
    m_hue = hue;
    rebuildImage(size());
    update();
    emit colorChanged(channelsColor());
}

void Color2DSlider::setSaturation(double saturation)
{
    m_saturation = saturation;
    rebuildImage(size());
    update();
    emit colorChanged(channelsColor());
}

void Color2DSlider::setValue(double value)
{
    m_value = value;
    rebuildImage(size());
    update();
    emit colorChanged(channelsColor());
}

// Paints the picture pixel by pixel: the two axis channels run over width and height, and the
// third keeps its current value. It therefore has to run again when that third channel or the size
// changes, but not when the marker moves.
void Color2DSlider::rebuildImage(const QSize& size)
{
    m_image = QImage(size, QImage::Format_RGB32);
    m_framedImage = QImage();
    if (m_image.isNull())
        return;
    const int w = size.width();
    const int h = size.height();
    double channels[3] = {m_hue, m_saturation, m_value};
    for (int i = 0; i < h; ++i) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(i));
        // The top row gets 1 and the bottom row 1/h, so with h = 171 it ends near 0.006. Across,
        // the values run from 0 to (w - 1) / w.
        const double y = 1.0f - static_cast<float>(i) / static_cast<float>(h);
        channels[m_verticalChannel] = y;
        for (int j = 0; j < w; ++j) {
            channels[m_horizontalChannel] = static_cast<float>(j) / static_cast<float>(w);
            line[j] = QColor::fromHsvF(channels[0], channels[1], channels[2], 1.0).rgb();
        }
    }
    // Two pixels smaller to fit inside the frame, with the proportions kept: 296 x 171 becomes 292
    // x 169, so paintEvent has to take the size from the picture and not from the widget.
    m_framedImage =
        m_image.scaled(w - 2, h - 2, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// Clamping lets a drag that leaves the square stay at its edge. In a square of 296 x 171 the point
// (148, 0) gives 0.5 across and 1 upwards, since y grows downwards on screen. The picture needs no
// rebuild, as only the axis channels change.
void Color2DSlider::setFromPosition(const QPointF& position)
{
    const double x = qBound(0.0, position.x() / width(), 1.0);
    const double y = qBound(0.0, 1.0 - position.y() / height(), 1.0);
    setChannel(m_horizontalChannel, x);
    setChannel(m_verticalChannel, y);
}

// Reports the colour while the button is down; colorSelected waits for the release, so a drag ends
// in just one final colour.
void Color2DSlider::mousePressEvent(QMouseEvent* event)
{
    setFromPosition(event->localPos());
    emit colorChanged(channelsColor());
    update();
}

void Color2DSlider::mouseMoveEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void Color2DSlider::mouseReleaseEvent(QMouseEvent* event)
{
    setFromPosition(event->localPos());
    const QColor c = channelsColor();
    emit colorChanged(c);
    emit colorSelected(c);
    update();
}

void Color2DSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuildImage(size());
}

void Color2DSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor frame(QStringLiteral("#56585b"));
    painter.setPen(outlinePen(frame));
    painter.setBrush(frame);
    const QRectF frameRect(0, 0, width() - 3, height());
    painter.drawRoundedRect(frameRect, 3, 3);
    QPainterPath clip;
    clip.addRoundedRect(frameRect, 3, 3);
    painter.setClipPath(clip);

    const QImage& scaled = m_framedImage;
    painter.drawImage(1, 1, scaled);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(outlinePen(m_value > 0.5 ? Qt::black : Qt::white));
    const QPointF centre(scaled.width() * channel(m_horizontalChannel),
                         (1.0 - channel(m_verticalChannel)) * scaled.height());
    painter.drawEllipse(centre, 16, 16);
}

// ---------------------------------------------------------------------------
// GradientSlider

GradientSlider::GradientSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), m_background(Qt::darkGray, Qt::DiagCrossPattern)
{
    // In this mode gradient coordinates run from 0 to 1 over the whole widget. With the repeating
    // spread, a final stop at -1 then shows the same colours in reverse, which paintEvent uses for
    // direction.
    m_gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    m_gradient.setSpread(QGradient::RepeatSpread);
    setTickPosition(QSlider::NoTicks);
    setProperty("type", QStringLiteral("color_dialog"));
}

void GradientSlider::setGradientStops(const QGradientStops& stops)
{
    m_gradient.setStops(stops);
    update();
}

// Mixes the two neighbouring stops linearly in RGB. With full saturation and value on the hue
// slider, p = 0.25 lies halfway between the yellow stop at 1/6 and the green one at 2/6, giving
// (0.5, 1, 0). No stops give an invalid colour, and p outside the stops takes the nearest end.
QColor GradientSlider::colorAt(double p) const
{
    const QGradientStops stops = m_gradient.stops();
    if (stops.isEmpty())
        return QColor();
    if (p < stops.first().first)
        return stops.first().second;
    if (p >= stops.last().first)
        return stops.last().second;
    for (int i = 0; i + 1 < stops.size(); ++i) {
        const QGradientStop& a = stops.at(i);
        const QGradientStop& b = stops.at(i + 1);
        if (p < a.first || p >= b.first)
            continue;
        const double span = b.first - a.first;
        const double w = span > 0 ? (p - a.first) / span : 0.0;
        const QColor& ca = a.second;
        const QColor& cb = b.second;
        return QColor::fromRgbF(ca.redF() + (cb.redF() - ca.redF()) * w,
                                ca.greenF() + (cb.greenF() - ca.greenF()) * w,
                                ca.blueF() + (cb.blueF() - ca.blueF()) * w,
                                ca.alphaF() + (cb.alphaF() - ca.alphaF()) * w);
    }
    return stops.last().second;
}

// Maps a pixel to a value with a margin of 2.5 pixels at each end. At width 296, x = 148 gives
// 145.5 / 291 = 0.5, which in a range of 0 to 359 is 179.5, rounded to 180. Below 6 pixels the
// divisor could be zero or negative.
void GradientSlider::positionToValue(int x)
{
    double a = width() < 6 ? 0.0 : (x - 2.5) / (width() - 5);
    a = qBound(0.0, a, 1.0);
    setSliderPosition(static_cast<int>(std::lround(minimum() + (maximum() - minimum()) * a)));
}

// Takes over the left button so that the handle jumps to the clicked place; QSlider's own handling
// stays for the other buttons.
void GradientSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    setSliderDown(true);
    positionToValue(event->pos().x());
    update();
}

void GradientSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    positionToValue(event->pos().x());
    update();
}

void GradientSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    setSliderDown(false);
    update();
}

void GradientSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    painter.setClipRect(style()->subElementRect(QStyle::SE_FrameContents, &frame, this));

    // Points the gradient the way the slider runs. For a vertical slider the sign is turned, which
    // puts the first stop at the bottom, where Qt places the minimum unless the appearance is
    // inverted.
    const double d = invertedAppearance() ? -1.0 : 1.0;
    if (orientation() == Qt::Horizontal)
        m_gradient.setFinalStop(d, 0);
    else
        m_gradient.setFinalStop(0, -d);

    painter.setPen(Qt::NoPen);
    const QRectF inner(1, 1, width() - 2, height() - 2);
    painter.setBrush(m_background);
    painter.drawRect(inner);
    painter.setBrush(m_gradient);
    painter.drawRect(inner);
    painter.setPen(outlinePen(QColor(QStringLiteral("#1a1d21"))));
    painter.drawRoundedRect(rect(), 4, 4);

    // The handle is placed by reversing positionToValue: value 90 of 0 to 359 gives p = 0.2507
    // and, at width 296, a centre of 291 * p + 2.5 = 75.45.
    const double p = maximum() == 0 ? 0.0 : double(value() - minimum()) / maximum();
    const QColor handle = colorAt(p);
    const bool dark = handle.valueF() > 0.5 || handle.alphaF() < 0.5;
    painter.setPen(outlinePen(dark ? Qt::black : Qt::white));
    painter.drawEllipse(QPointF((width() - 5) * p + 2.5, height() / 2.0), 12, 12);
}

// ---------------------------------------------------------------------------
// HueSlider

HueSlider::HueSlider(Qt::Orientation orientation, QWidget* parent) : GradientSlider(orientation, parent)
{
    setRange(0, 359);
    updateGradient();
    connect(this, &QSlider::valueChanged, this, &HueSlider::onValueChanged);
}

// Seven stops suffice, because between neighbouring sixths of the hue circle the RGB channels
// change linearly. The first and last are the same hue, 0 and 1. It must run after any change of
// saturation or value.
void HueSlider::updateGradient()
{
    QGradientStops stops;
    for (int k = 0; k <= 6; ++k)
        stops.append({k / 6.0, QColor::fromHsvF(k / 6.0, m_saturation, m_value, 1.0)});
    setGradientStops(stops);
}

void HueSlider::setHueValue(double hue)
{
    if (orientation() == Qt::Vertical)
        hue = 1.0 - hue;
    // Truncated toward zero; the slider clamps what lies outside its range.
    setValue(static_cast<int>(minimum() + (maximum() - minimum()) * hue));
}

// Turns the position back into a hue and joins it with the saturation and value that setColor last
// stored. In the dialog those come from pure red, so moving the slider yields a fully saturated
// colour of full value.
void HueSlider::onValueChanged(int v)
{
    double h = maximum() == minimum() ? 0.0 : double(v - minimum()) / (maximum() - minimum());
    if (orientation() == Qt::Vertical)
        h = 1.0 - h;
    emit colorHueChanged(h);
    emit colorChanged(QColor::fromHsvF(h, m_saturation, m_value, m_alpha));
}

// Saturation and value are stored before the position changes, because onValueChanged builds its
// colour from them. That colour is coarse, as the slider has just 360 positions; the signals sent
// afterwards carry the exact one and so have the last word.
void HueSlider::setColor(const QColor& color)
{
    m_saturation = color.hsvSaturationF();
    m_value = color.valueF();
    updateGradient();
    setHueValue(color.hsvHueF());
    emit colorHueChanged(color.hsvHueF());
    emit colorChanged(color);
    emit colorValueChanged(m_value);
    emit colorSaturationChanged(m_saturation);
}

// Moves the handle and then sends the given colour unchanged, overriding what onValueChanged may
// have sent. Stored saturation and value stay as they are, so the colour need not match the
// handle's.
void HueSlider::setColorHue(double hue, const QColor& color)
{
    setHueValue(hue);
    emit colorHueChanged(hue);
    emit colorChanged(color);
}

// ---------------------------------------------------------------------------
// CustomColorDialog

CustomColorDialog::CustomColorDialog(const QColor& initial, QWidget* parent)
    : QDialog(parent), m_currentColor(initial)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(328, 447);
    // No native frame and a translucent window: the visible body is what paintEvent draws, and
    // moving is left to eventFilter.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("CustomColorDialog"));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(16, 0, 16, 0);

    // Title bar, the only handle for moving the window.
    auto* titleWidget = new QWidget(this);
    titleWidget->setObjectName(QStringLiteral("TitleWidget"));
    titleWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleWidget->setFixedHeight(34);
    titleWidget->installEventFilter(this);
    auto* titleLayout = new QHBoxLayout(titleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(QStringLiteral("COLOR PICKER"), titleWidget);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setProperty("type", QStringLiteral("label4"));
    titleLabel->setFont(interFont(63, 8));
    auto* closeButton = new oxel_gui::wxImageButton(
        QSize(16, 16), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
        QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(36, 36));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &QAbstractButton::clicked, this, &QDialog::reject);
    titleLayout->addWidget(titleLabel, 1);
    titleLayout->addWidget(closeButton, 2);
    m_mainLayout->addWidget(titleWidget);

    auto* square = new Color2DSlider(this);
    square->setObjectName(QStringLiteral("ColorPickerWidget"));
    square->setFixedSize(296, 171);
    square->setContentsMargins(0, 0, 0, 0);
    square->setColor(m_currentColor);
    m_mainLayout->addWidget(square);

    auto* hueSlider = new HueSlider(Qt::Horizontal, this);
    hueSlider->setObjectName(QStringLiteral("hueSlider"));
    // Pure red sets the saturation and value of the bar to 1; the next line then moves just the
    // handle to the initial colour's hue.
    hueSlider->setColor(QColor(QStringLiteral("#FF0000")));
    hueSlider->setColorHue(m_currentColor.hueF(), m_currentColor);
    hueSlider->setFixedSize(296, 32);
    m_mainLayout->addWidget(hueSlider);

    auto* readOut = new QWidget(this);
    readOut->setFixedSize(296, 32);
    readOut->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    readOut->setContentsMargins(0, 0, 0, 0);
    auto* readOutLayout = new QHBoxLayout(readOut);
    readOutLayout->setContentsMargins(0, 0, 0, 0);
    readOutLayout->setSpacing(16);
    m_formatBox = new QComboBox(readOut);
    m_formatBox->setObjectName(QStringLiteral("formatBox"));
    m_formatBox->setFixedSize(86, 32);
    m_formatBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_formatBox->addItems({QStringLiteral("HEX"), QStringLiteral("RGB")});
    m_formatBox->setProperty("type", QStringLiteral("color_dialog"));
    m_formatBox->setFont(interFont(63, 9));
    m_textField = new QLineEdit(readOut);
    m_textField->setObjectName(QStringLiteral("colorText"));
    m_textField->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_textField->setFixedHeight(32);
    m_textField->setProperty("type", QStringLiteral("color_dialog"));
    m_textField->setFont(interFont(63, 9));
    m_textField->setContextMenuPolicy(Qt::PreventContextMenu);
    readOutLayout->addWidget(m_formatBox);
    readOutLayout->addWidget(m_textField);
    showColorText(m_currentColor);
    m_mainLayout->addWidget(readOut);

    auto* separator = new QWidget(this);
    separator->setFixedSize(328, 1);
    separator->setProperty("type", QStringLiteral("separator"));
    m_mainLayout->addWidget(separator);

    auto* savedBlock = new QWidget(this);
    savedBlock->setFixedSize(296, 72);
    savedBlock->setContentsMargins(0, 0, 0, 0);
    auto* savedLayout = new QVBoxLayout(savedBlock);
    savedLayout->setSpacing(10);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    auto* savedTop = new QHBoxLayout();
    savedTop->setContentsMargins(0, 0, 0, 0);
    auto* savedLabel = new QLabel(QStringLiteral("SAVED COLORS"), savedBlock);
    savedLabel->setObjectName(QStringLiteral("savedColorsLabel"));
    savedLabel->setProperty("type", QStringLiteral("label4"));
    savedLabel->setAlignment(Qt::AlignTop);
    savedLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    savedLabel->setFont(interFont(63, 8));
    m_addRemoveButton = new QPushButton(QStringLiteral("+"), savedBlock);
    m_addRemoveButton->setObjectName(QStringLiteral("addRemoveButton"));
    m_addRemoveButton->setFixedSize(24, 24);
    m_addRemoveButton->setStyleSheet(QString::fromLatin1(kPlusSheet));
    m_addRemoveButton->setFont(interFont(25, 20));
    savedTop->addWidget(savedLabel);
    savedTop->addWidget(m_addRemoveButton);
    savedLayout->addLayout(savedTop);
    m_swatchRow = new QHBoxLayout();
    m_swatchRow->setSpacing(6);
    m_swatchRow->setContentsMargins(2, 0, 2, 0);
    savedLayout->addLayout(m_swatchRow);
    rebuildSavedColors();
    m_swatchRow->addItem(swatchSpacer());
    m_mainLayout->addWidget(savedBlock);

    m_confirmButton = new oxel_gui::wxButtonGreen(QStringLiteral("Confirm"), this);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    connect(m_confirmButton, &QAbstractButton::clicked, this, &QDialog::accept);
    m_mainLayout->addWidget(m_confirmButton);
    m_mainLayout->addSpacing(13);
    installEventFilter(this);

    // Colour flow: hue slider -> square -> read-out; a swatch goes in through
    // the hue slider. Any new colour clears the highlighted swatch.
    connect(hueSlider, &HueSlider::colorChanged, this, &CustomColorDialog::hueSliderColorChanged);
    // setColor sends colorSelected in turn, so one slider move runs through to showColorText
    // within the same call. The wiring comes last, after the parts have their first values, so the
    // set-up above triggers none of it.
    connect(this, &CustomColorDialog::hueSliderColorChanged, square, &Color2DSlider::setColor);
    connect(square, &Color2DSlider::colorSelected, this, &CustomColorDialog::squareSliderColorChanged);
    connect(this, &CustomColorDialog::squareSliderColorChanged, this, &CustomColorDialog::showColorText);
    connect(square, &Color2DSlider::colorSelected, this, [this] { selectSavedColor(-1); });
    connect(hueSlider, &HueSlider::colorChanged, this, [this] { selectSavedColor(-1); });
    connect(this, &CustomColorDialog::savedColorSelected, hueSlider,
            [hueSlider](const QColor& c) { hueSlider->setColorHue(c.hueF(), c); });
    connect(m_formatBox, &QComboBox::currentTextChanged, this, &CustomColorDialog::setTextFormat);
    connect(m_addRemoveButton, &QAbstractButton::clicked, this, &CustomColorDialog::addOrRemoveSavedColor);
}

// Also the place where the dialog takes over a new current colour. #43bd43 shows as "#43BD43" or,
// in the RGB format, as "67, 189, 67".
void CustomColorDialog::showColorText(const QColor& color)
{
    m_currentColor = color.toRgb();
    if (m_textFormat == 1)
        m_textField->setText(QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue()));
    else
        m_textField->setText(color.name().toUpper());
}

void CustomColorDialog::setTextFormat(const QString& text)
{
    if (text == QLatin1String("HEX"))
        m_textFormat = 0;
    else if (text == QLatin1String("RGB"))
        m_textFormat = 1;
    else
        return;
    showColorText(m_currentColor);
}

// The swatch carries its colour and its place among the custom colours as properties. The place
// can differ from the position in the row, because free places have no swatch.
QPushButton* CustomColorDialog::makeSwatch(const QColor& color, int index)
{
    auto* swatch = new QPushButton(QString(), this);
    swatch->setFixedSize(32, 32);
    swatch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    swatch->setProperty("value", color.name());
    swatch->setProperty("colorIndex", index);
    swatch->setStyleSheet(swatchSheet(color.name()));
    connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
        // The order matters: the new colour runs through the slider and square, whose signals
        // clear the highlight, so the swatch has to be selected afterwards.
        emit savedColorSelected(QColor(swatch->property("value").toString()));
        selectSavedColor(swatch->property("colorIndex").toInt());
    });
    return swatch;
}

int CustomColorDialog::swatchCount() const
{
    int n = 0;
    for (int i = 0; i < m_swatchRow->count(); ++i)
        if (m_swatchRow->itemAt(i)->widget())
            ++n;
    return n;
}

// takeAt hands over the item but not the button inside it, so both are disposed of here. The
// spacer goes too, and callers have to append a new one.
void CustomColorDialog::rebuildSavedColors()
{
    while (QLayoutItem* item = m_swatchRow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < kSavedColorCount; ++i) {
        const QColor c = QColorDialog::customColor(i);
        if (c.name() != QLatin1String(kEmptyPlace))
            m_swatchRow->addWidget(makeSwatch(c, i), 1);
    }
}

// Takes a place among the custom colours, or -1 for none, and sets the button's role to match:
// minus removes that swatch, plus adds the current colour.
void CustomColorDialog::selectSavedColor(int index)
{
    m_selectedSwatch = index;
    if (index == -1) {
        m_addRemoveButton->setText(QStringLiteral("+"));
        m_addRemoveButton->setStyleSheet(QString::fromLatin1(kPlusSheet));
    } else {
        m_addRemoveButton->setText(QStringLiteral("-"));
        m_addRemoveButton->setStyleSheet(QString::fromLatin1(kMinusSheet));
    }
    if (m_swatchRow->count() < 2)
        return;
    for (int i = 0; i < m_swatchRow->count() - 1; ++i) {
        QWidget* w = m_swatchRow->itemAt(i)->widget();
        if (!w)
            continue;
        const QString name = w->property("value").toString();
        w->setStyleSheet(w->property("colorIndex").toInt() == index ? selectedSwatchSheet(name)
                                                                     : swatchSheet(name));
    }
}

void CustomColorDialog::addOrRemoveSavedColor()
{
    if (m_addRemoveButton->text() == QLatin1String("-") && m_selectedSwatch != -1) {
        QColorDialog::setCustomColor(m_selectedSwatch, QColor(QLatin1String(kEmptyPlace)));
        selectSavedColor(-1);
        rebuildSavedColors();
        m_swatchRow->addItem(swatchSpacer());
        return;
    }
    if (swatchCount() >= kSavedColorCount)
        return;
    for (int i = 0; i < kSavedColorCount; ++i) {
        if (QColorDialog::customColor(i).name() != QLatin1String(kEmptyPlace))
            continue;
        QColorDialog::setCustomColor(i, m_currentColor);
        // In front of the spacer, so a new swatch appears at the end of the row. With places 0 and
        // 2 taken it gets place 1 but stands third, until the next rebuild sorts the row by place.
        m_swatchRow->insertWidget(m_swatchRow->count() - 1, makeSwatch(m_currentColor, i), 1);
        return;
    }
}

bool CustomColorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Matched by object name, so renaming the title widget would stop the window from moving; the
    // dialog's own events pass through.
    if (watched->objectName() != QLatin1String("TitleWidget"))
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // Cursor at (500, 300) and window at (400, 250) give an offset of (100, 50); a move to
            // (520, 310) then puts the window at (420, 260).
            m_dragOffset = me->globalPos() - pos();
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() & Qt::LeftButton) {
            move(me->globalPos() - m_dragOffset);
            event->accept();
            return true;
        }
    }
    return false;
}

void CustomColorDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill(QStringLiteral("#101317"));
    painter.setPen(fill);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 4, 4);
}
