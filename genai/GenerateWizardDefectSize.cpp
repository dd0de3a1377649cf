/*
 * Lets the user enter a defect size and shows it on a sample image from the active imageset. A
 * text change validates the field, which drives the wizard's next button, and redraws the preview.
 * When the page is shown, it loads the first image and its first annotation, takes the bounding
 * box as the defect area and lowers the default and maximum to fit its width. The minimum, default
 * and maximum are shared by the validator, the range label and that step, so a change to one must
 * reach the others.
 */
#include "genai/GenerateWizardDefectSize.h"

#include "gallery/GalleryState.h"
#include "genai/GenAIPageParts.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "widgets/wxButtons.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using rowaccess::owned;

namespace oxel_gui {

namespace {

const char* const kLabelStyle = "height:18px;font-family:'Inter';font-style:normal;font-weight:500;font-size:15px;"
                                "line-height:18px;color:#E0E0E0;";
const char* const kLegendStyle = "color:#BDBDBD; font-family:'Inter'; font-size:13px; font-weight:400;";
const QColor kAreaColor(239, 64, 64);
const QColor kSizeColor(255, 255, 0);
// Both widths are in image pixels, not screen pixels; redrawPreview widens them when the image is
// drawn much smaller.
constexpr qreal kAreaPenWidth = 8.0;
constexpr qreal kSizePenWidth = 12.0;

// The layout comes back without a parent, so the caller has to add it to another layout, which
// then owns it. The two labels belong to parent from the start.
QHBoxLayout* legendItem(const QString& swatchStyle, const QString& text, QWidget* parent)
{
    auto* group = new QHBoxLayout;
    group->setSpacing(8);
    auto* swatch = new QLabel(parent);
    swatch->setFixedSize(12, 12);
    swatch->setStyleSheet(swatchStyle);
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kLegendStyle));
    group->addWidget(swatch);
    group->addWidget(label);
    return group;
}

} // namespace

// Reads all numbers in the text as x y pairs and returns the box around them. POLYGON((10 20, 110
// 20, 110 70, 10 70)) gives the corners (10,20) and (110,70). Fewer than two pairs give a null
// rect, which the callers treat as no defect area. It needs plain decimals with two coordinates
// per point, as any further number would shift the pairing.
QRect wktBoundingRect(const QString& wkt)
{
    static const QRegularExpression number(QStringLiteral("(-?\\d+\\.?\\d*)"));
    std::vector<double> values;
    auto it = number.globalMatch(wkt);
    // The C locale keeps the point as decimal separator whatever the system's language is.
    while (it.hasNext())
        values.push_back(QLocale::c().toDouble(it.next().captured(1)));
    if (values.size() < 4)
        return QRect();
    double minX = values[0], maxX = values[0], minY = values[1], maxY = values[1];
    // Stops before a last value without a partner, so an odd count never reads past the end.
    for (size_t i = 2; i + 1 < values.size(); i += 2) {
        minX = std::min(minX, values[i]);
        maxX = std::max(maxX, values[i]);
        minY = std::min(minY, values[i + 1]);
        maxY = std::max(maxY, values[i + 1]);
    }
    // QRect counts both corners as inside: x from 10 to 110 is 101 pixels wide. Fractions are cut
    // off, not rounded.
    return QRect(QPoint(int(minX), int(minY)), QPoint(int(maxX), int(maxY)));
}

GenerateWizardDefectSize::GenerateWizardDefectSize(QWidget* parent) : QWidget(parent)
{
    genAIFont(10, 50); // loads the Inter fonts once

    m_rangeLabel = new QLabel(this);
    m_rangeLabel->setStyleSheet(QString::fromLatin1(kLabelStyle));
    m_sizeField = new QLineEdit(QString::number(m_defaultSize), this);
    m_validator = new QIntValidator(m_minSize, m_maxSize, m_sizeField);
    m_validator->setLocale(genAINumberLocale());
    m_sizeField->setValidator(m_validator);
    m_sizeField->setStyleSheet(QStringLiteral(
        "QLineEdit { color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
        "line-height:18px;height:48px;background:#222529;border-radius:4px;} QLineEdit:disabled "
        "{background-color: #33363B;color: #888888;}"));
    m_sizeField->setTextMargins(16, 12, 0, 12);

    auto* previewTitle = new QLabel(QStringLiteral("Preview of Defect Size on a Sample Image"), this);
    previewTitle->setStyleSheet(QString::fromLatin1(kLabelStyle));
    m_zoomButton = new QPushButton(QStringLiteral("Zoom In"), this);
    m_zoomButton->setFixedSize(80, 24);
    m_zoomButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #33363B; color: #E0E0E0; border-radius: 4px; font-size: 11px; "
        "font-weight: 600; }QPushButton:hover { background-color: #44484D; }"));
    m_preview = new QLabel(this);
    m_preview->setFixedSize(550, 200);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(
        QStringLiteral("background-color: #1A1C1E; border-radius: 4px; border: 1px solid #33363B;"));

    auto* note = new QLabel(QStringLiteral("The yellow line represents the generated defect scale. Actual defects will "
                                           "appear with random positions and orientations within the defect area."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral(
        "color:#888888; font-family:'Inter'; font-size:12px; font-style:italic; line-height:16px;"));
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#ef4040; font-family:'Inter'; font-size:15px; font-weight:400; "
        "padding: 5px;"));
    m_loadDefaults = new wxButtonGreen(QStringLiteral("Load defaults"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rangeLabel);
    layout->addWidget(m_sizeField);
    layout->addSpacing(20);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(previewTitle);
    titleRow->addStretch();
    titleRow->addWidget(m_zoomButton);
    layout->addLayout(titleRow);
    layout->addWidget(m_preview);
    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(5, 5, 0, 0);
    legend->setSpacing(20);
    legend->addLayout(legendItem(QStringLiteral("background-color: #ef4040; border-radius: 6px;"),
                                 QStringLiteral("Defect Area"), this));
    legend->addLayout(legendItem(QStringLiteral("background-color: #ffff00; border-radius: 6px;"),
                                 QStringLiteral("Defect Size"), this));
    legend->addStretch();
    layout->addLayout(legend);
    layout->addSpacing(15);
    layout->addWidget(note);
    layout->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_error);
    bottom->addStretch();
    bottom->addWidget(m_loadDefaults);
    layout->addLayout(bottom);

    // Connected once all widgets exist, because the handlers write to the error label, the
    // validator and the preview.
    connect(m_sizeField, &QLineEdit::textChanged, this, &GenerateWizardDefectSize::onTextChanged);
    // When the field already shows the default, setText emits no textChanged, so the preview is
    // redrawn here explicitly.
    connect(m_loadDefaults, &QPushButton::clicked, this, [this] {
        m_sizeField->setText(QString::number(m_defaultSize));
        redrawPreview();
    });
    connect(m_zoomButton, &QPushButton::clicked, this, &GenerateWizardDefectSize::onZoomClicked);
    updateRangeLabel();
    validateSize();
}

// Setting the text triggers onTextChanged, so the new value is validated against the current
// range; the range itself stays as it is.
void GenerateWizardDefectSize::setDefaultSize(int size)
{
    m_defaultSize = size;
    m_sizeField->setText(QString::number(size));
}

// A new range does not make the field emit a change, hence the explicit validation of the text
// that is already there.
void GenerateWizardDefectSize::setMaxSize(int size)
{
    m_maxSize = size;
    m_validator->setRange(m_minSize, m_maxSize);
    validateSize();
    updateRangeLabel();
}

// Reads the field as it stands, without clamping to the range. The disabled next button is what
// keeps an invalid size from being used, while the preview may well see one during typing.
int GenerateWizardDefectSize::defectSize() const
{
    return readIntField(m_sizeField->text());
}

void GenerateWizardDefectSize::onTextChanged(const QString&)
{
    validateSize();
    redrawPreview();
}

void GenerateWizardDefectSize::onZoomClicked()
{
    m_zoomed = !m_zoomed;
    m_zoomButton->setText(m_zoomed ? QStringLiteral("Zoom Out") : QStringLiteral("Zoom In"));
    redrawPreview();
}

// Only Acceptable counts. An empty field or a number still being typed is Intermediate for the
// validator, so it shows the error and blocks the next button too.
void GenerateWizardDefectSize::validateSize()
{
    QString text = m_sizeField->text();
    int pos = 0;
    if (m_validator->validate(text, pos) == QValidator::Acceptable) {
        m_error->clear();
        emit setNextButtonEnabled(true);
    } else {
        m_error->setText(QStringLiteral("Invalid Defect Size!"));
        emit setNextButtonEnabled(false);
    }
}

void GenerateWizardDefectSize::updateRangeLabel()
{
    m_rangeLabel->setText(QStringLiteral("Defect Size (%1 - %2 px)").arg(m_minSize).arg(m_maxSize));
}

// The members are set before applySampleBox, as that call may change the text and so redraw at
// once with the new sample. The redraw at the end covers the case where the text stays the same.
void GenerateWizardDefectSize::setSample(const QPixmap& image, const QRect& defectArea)
{
    m_sample = image;
    // Drawn on every keystroke: a copy at the preview's size keeps that cheap
    // for large images.
    m_scaledSample = image.isNull() ? QPixmap()
                                    : image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_defectArea = defectArea;
    applySampleBox();
    redrawPreview();
}

void GenerateWizardDefectSize::applySampleBox()
{
    // A degenerate box (a point, a thin line) says nothing about the size:
    // the defect's own default and maximum stay.
    const int width = m_defectArea.isNull() ? 0 : m_defectArea.right() - m_defectArea.left() + 1;
    if (width < m_minSize)
        return;
    // With a box 60 wide, a default of 80 and a maximum of 200 both become 60; a default of 40
    // stays and only the maximum drops to 60. A box 300 wide changes neither. The limits are only
    // ever lowered here; setDefaultSize and setMaxSize can raise them again.
    if (m_defaultSize > width) {
        m_defaultSize = width;
        m_maxSize = width;
    } else if (m_maxSize > width) {
        m_maxSize = width;
    }
    m_validator->setRange(m_minSize, m_maxSize);
    validateSize();
    updateRangeLabel();
    // Done after the validator has its new range, so the textChanged that follows finds the
    // maximum acceptable and clears the error. A smaller size typed by the user is left alone.
    if (defectSize() > m_maxSize)
        m_sizeField->setText(QString::number(m_maxSize));
}

// Follows the keys from the active imageset to its first image, the first annotation of that image
// and its geometry. If one of them is missing it returns and the earlier sample and limits stay.
// The owned wrapper takes over the rows the select functions return.
void GenerateWizardDefectSize::loadSampleOfCurrentImageset()
{
    if (!activeImageset)
        return;
    auto imageset = owned(selectImagesetByKey(activeImageset->key));
    if (!imageset)
        return;
    auto image = owned(selectFirstImageOfImageset(imageset->id));
    if (!image)
        return;
    const auto rois = owned(selectRoisOfImage(image->id));
    if (rois.empty())
        return;
    auto geometry = owned(selectGeometriesOfRoi(rois.front()->id));
    if (!geometry)
        return;
    setSample(QPixmap(QString::fromStdString(image->path)), wktBoundingRect(QString::fromStdString(geometry->wkt)));
}

// Runs each time the page appears, so it picks up an imageset chosen on an earlier page.
void GenerateWizardDefectSize::showEvent(QShowEvent* event)
{
    setFixedSize(570, 480);
    QWidget::showEvent(event);
    // Needed although the constructor validates too: that first signal is emitted before
    // GenAIWizards can connect to it. Loading the sample comes after this and validates again if
    // it narrows the range.
    validateSize();
    loadSampleOfCurrentImageset();
}

// Chooses the part of the image to show, copies it from the full image or the scaled copy, draws
// the area and the size line on it and fits the result into the preview. Without a sample the
// preview is left untouched.
void GenerateWizardDefectSize::redrawPreview()
{
    if (m_sample.isNull())
        return;
    const int size = defectSize();
    QRect shown = m_sample.rect();
    if (m_zoomed) {
        // The window is 2.5 times the size but at least 300 pixels wide, with the preview's 550 to
        // 200 shape. Size 200 gives 500 by 181, and size 40 gives 300 by 109.
        const int d = std::max(300, int(size * 2.5));
        QRect window(0, 0, d, d * m_preview->height() / m_preview->width());
        window.moveCenter(m_defectArea.center());
        // Near an edge the window is cut to the image, so the defect is then no longer in the
        // middle.
        shown = window.intersected(m_sample.rect());
    }
    m_shownArea = shown;
    if (shown.isEmpty())
        return;

    // Small windows are drawn on a crop of the full image; the whole image
    // (or a large window) on the pre-scaled copy, in scaled coordinates.
    const QSize target = shown.size().scaled(m_preview->size(), Qt::KeepAspectRatio);
    // The copy serves when the part is more than twice as wide as it will appear. A whole 4000 by
    // 3000 image fits as 266 by 200, so the copy is used; a zoomed part 300 wide is enlarged to
    // 550 and comes from the full image, where no detail is lost.
    const bool useScaled = shown.width() > target.width() * 2 && !m_scaledSample.isNull();
    QPixmap canvas;
    qreal scale = 1.0;
    QPoint origin = shown.topLeft();
    if (useScaled) {
        scale = qreal(m_scaledSample.width()) / m_sample.width();
        const QRect part(QPoint(int(shown.left() * scale), int(shown.top() * scale)),
                         QPoint(int(shown.right() * scale), int(shown.bottom() * scale)));
        canvas = m_scaledSample.copy(part);
        origin = part.topLeft();
    } else {
        canvas = m_sample.copy(shown);
    }

    // Painted in image pixels; on the scaled copy the pens shrink with the
    // picture but never below one screen pixel.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order matters: origin is already in canvas pixels, so it is shifted before the scale is
    // set. Swapped, the shift would be scaled as well and the drawing would miss its place on the
    // copy.
    painter.translate(-origin);
    painter.scale(scale, scale);
    // At a scale of 0.0665 this is about 15 image pixels, so the 8 and 12 wide pens both become 15
    // and come out one pixel wide on the copy.
    const qreal minimumWidth = 1.0 / scale;
    if (!m_defectArea.isNull()) {
        painter.setPen(QPen(kAreaColor, std::max(kAreaPenWidth, minimumWidth)));
        painter.drawRect(m_defectArea);
        // Half the size goes to each side of the centre in whole pixels, so sizes 40 and 41 draw
        // the same line. An empty or zero field draws only the area.
        if (size > 0) {
            const QPoint c = m_defectArea.center();
            painter.setPen(QPen(kSizeColor, std::max(kSizePenWidth, minimumWidth)));
            painter.drawLine(QPoint(c.x() - size / 2, c.y()), QPoint(c.x() + size / 2, c.y()));
        }
    }
    // The painter has to let go of the canvas before the pixmap is read for scaling.
    painter.end();
    m_preview->setPixmap(canvas.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace oxel_gui
