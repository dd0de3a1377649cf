/*
 * Builds the clickable card for one learned defect and reports what the user asks of it. The
 * constructor does nearly all the work: it keeps the server record, finds a picture and stacks
 * picture, texts and button. The static helpers cut or format only what is shown; the record keeps
 * the full values. The card starts nothing itself: its button and a right click emit signals with
 * the record's values, and the receiver acts on them.
 */
#include "genai/DefectFolder.h"

#include "genai/GenAIPageParts.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "widgets/wxButtons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <SQLiteCpp/Exception.h>

using rowaccess::owned;

namespace oxel_gui {

namespace {

// Bounding box for the picture in pixels. The width is what the fixed card width leaves between
// the side margins: 336 - 24 - 24 = 288.
const QSize kPictureBox(288, 111);
const char* const kPlaceholder = ":/Icons/Assets/Icons/GenAI/genAI_defect_table.svg";
// The grey of the dark tool tips: 4.5 : 1 and more on the card.
const char* const kGreyText = "QLabel {color: #909193;}";

// The result, dots included, is never longer than limit: with a limit of 40, a 41-character name
// becomes 37 characters plus three dots, while one of 40 stays whole. The limit must be at least
// 3, because left() returns the entire string for a negative count.
QString shortened(const QString& text, int limit)
{
    // Server texts are shown as plain text, so only the length is touched.
    return text.size() > limit ? text.left(limit - 3) + QStringLiteral("...") : text;
}

QLabel* cardLabel(const QString& text, QWidget* parent, int pointSize, const QSize& size)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFixedSize(size);
    label->setFont(genAIFont(pointSize, 57));
    return label;
}

// The image's thumbnail when it is large enough for the card (decoding a
// camera image costs tens of milliseconds, a thumbnail well under one), else
// the image itself read at the card's size.
QImage readCardPicture(const ImageRecord& image)
{
    if (!image.th_path.empty()) {
        QImageReader thumbnail(QString::fromStdString(image.th_path));
        // The size comes from the file header where the format allows it, so a thumbnail that is
        // too small is turned down without being decoded. One of 400x300 would be shown at 148x111
        // and is used; one of 100x75 would have to grow to 148x111, so the image itself is read.
        const QSize size = thumbnail.size();
        const QSize shown = size.scaled(kPictureBox, Qt::KeepAspectRatio);
        if (size.isValid() && shown.width() <= size.width() && shown.height() <= size.height()) {
            QImage read = thumbnail.read();
            if (!read.isNull())
                return read;
        }
    }
    QImageReader reader(QString::fromStdString(image.path));
    const QSize full = reader.size();
    // Expanding covers the box instead of fitting inside it: 4000x3000 is read at 288x216, which
    // leaves the constructor pixels to smooth down to 148x111. boundedTo keeps a smaller image at
    // its own size.
    if (full.isValid())
        reader.setScaledSize(full.scaled(kPictureBox, Qt::KeepAspectRatioByExpanding).boundedTo(full));
    return reader.read();
}

QHBoxLayout* rowWithStretch(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

QString DefectFolder::shownName(const QString& name)
{
    return shortened(name, 40);
}

QString DefectFolder::shownDescription(const QString& description)
{
    return shortened(description, 80);
}

// 2024-03-05T10:20:00 becomes 05.Mar.2024. A text that does not parse as an ISO date gives an
// empty string, so the card shows no date.
QString DefectFolder::shownDate(const std::string& isoDate)
{
    const QDateTime date = QDateTime::fromString(QString::fromStdString(isoDate), Qt::ISODate);
    if (!date.isValid())
        return QString();
    // English month names whatever the user's locale.
    return QLocale::c().toString(date, QStringLiteral("dd.MMM.yyyy"));
}

// The parameter is moved into m_record, so the later initialisers must read m_record and not
// record. This relies on m_record being declared ahead of the members built from it.
DefectFolder::DefectFolder(QWidget* parent, Http::DtoDefectGenAI record)
    : QPushButton(parent),
      m_record(std::move(record)),
      m_name(QString::fromStdString(m_record.defect_name)),
      m_description(QString::fromStdString(m_record.defect_description)),
      m_picture(QPixmap::fromImage(m_record.thumbnail))
{
    setObjectName(m_name);
    // Tool tips guess the format: a name that looks like markup is escaped
    // and wrapped so that it shows as typed.
    setToolTip(Qt::mightBeRichText(m_name) ? QStringLiteral("<span>%1</span>").arg(m_name.toHtmlEscaped()) : m_name);
    setFixedSize(336, 365);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);

    genAIFont(8, 57); // loads the Inter fonts once
    m_layout = new QVBoxLayout;
    m_layout->setContentsMargins(24, 0, 24, 24);

    // The record's own thumbnail wins; the local database is asked only when there is none.
    // m_picture stays unscaled for picture(), and only the local copy is fitted to the box.
    if (m_picture.isNull())
        loadPictureFromSourceImageset();
    const QPixmap scaled =
        m_picture.isNull() ? QPixmap() : m_picture.scaled(kPictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* frame = new QWidget(this);
    frame->setStyleSheet(QStringLiteral("background-color: black; border-radius: 5px; border: none;"));
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* pictureLabel = new QLabel(frame);
    pictureLabel->setScaledContents(true);
    pictureLabel->setPixmap(scaled);
    pictureLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    frameLayout->addStretch();
    frameLayout->addWidget(pictureLabel);
    frameLayout->addStretch();
    m_layout->addSpacing(10);
    m_layout->addWidget(frame);
    m_layout->addSpacing(24);

    m_nameLabel = cardLabel(shownName(m_name), this, 11, QSize(288, 25));
    m_nameLabel->setProperty("type", "normal");
    m_nameLabel->setAlignment(Qt::AlignLeft);
    m_layout->addLayout(rowWithStretch(m_nameLabel));
    m_layout->addSpacing(6);

    m_descriptionLabel = cardLabel(shownDescription(m_description), this, 8, QSize(288, 30));
    m_descriptionLabel->setStyleSheet(QString::fromLatin1(kGreyText));
    m_layout->addLayout(rowWithStretch(m_descriptionLabel));
    m_layout->addSpacing(4);

    auto* createdLabel = new QLabel(QStringLiteral("CREATED:"), this);
    createdLabel->setFont(genAIFont(8, 57));
    createdLabel->setStyleSheet(QString::fromLatin1(kGreyText));
    m_dateLabel = cardLabel(shownDate(m_record.date), this, 8, QSize(288, 25));
    m_dateLabel->setProperty("type", "normal");
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(createdLabel);
    dateRow->addSpacing(3);
    dateRow->addWidget(m_dateLabel);
    dateRow->addStretch();
    m_layout->addLayout(dateRow);

    m_layout->addSpacing(10);
    m_generateButton = new wxButtonBlue(QStringLiteral("Generate Data"), this);
    m_generateButton->setFixedHeight(34);
    m_generateButton->setFixedWidth(280);
    m_generateButton->setBlue(true);
    m_generateButton->show();
    m_layout->addSpacing(10);
    m_layout->addWidget(m_generateButton);
    m_layout->addSpacing(10);
    // Key and name come from the record and not from the label, whose text may be cut to 40
    // characters.
    connect(m_generateButton, &QPushButton::released, this,
            [this] { emit signalStartDataGeneration(m_record.defect_key, m_record.defect_name); });

    setLayout(m_layout);
    setProperty("type", "deploy_folder");
    setStyleSheet(QStringLiteral("QPushButton::pressed { background-color: rgb(26,29,33); } "));
}

// Goes from the imageset key to its database row and from there to the imageset's first image. The
// placeholder stands in when either row is missing or SQLite throws during the lookup.
void DefectFolder::loadPictureFromSourceImageset()
{
    try {
        auto imageset = owned(selectImagesetByKey(m_record.source_imageset_key));
        auto image = imageset ? owned(selectFirstImageOfImageset(imageset->id)) : nullptr;
        if (image) {
            m_picture = QPixmap::fromImage(readCardPicture(*image));
            return;
        }
    } catch (const SQLite::Exception&) {
        // No readable local copy: the placeholder.
    }
    m_picture = QPixmap(QString::fromLatin1(kPlaceholder));
}

// The base class clicks for the left button only, so a right click asks for the menu without also
// pressing the card. repaint() draws at once, before the receiver opens its menu and holds up this
// call.
void DefectFolder::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        repaint();
        emit signalShowEditMenu(m_record.defect_key, m_record.source_imageset_key, m_record.defect_name);
    }
}

} // namespace oxel_gui
