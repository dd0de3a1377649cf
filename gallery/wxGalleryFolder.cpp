/*
 * Builds one gallery tile and turns mouse and key input into signals that carry the tile itself.
 * Its picture is composed from a frame, a mask and the imageset's first image and saved under the
 * icon path, where buildPicture() finds it the next time; refreshIcon() composes it anew. To open
 * an imageset, signalFolderChecked goes out first and signalFolderSelected second, and because a
 * receiver may destroy the tile in between, a QPointer guards what follows. Images are looked up
 * by the imageset's id, the row for a rename by its key.
 */
#include "gallery/wxGalleryFolder.h"

#include "core/Fonts.h"
#include "gallery/GalleryStore.h"
#include "storage/ImagesetRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/PlainToolTip.h"

#include <QBitmap>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

namespace oxel_gui {

namespace {

const char* const kTileStyle =
    "QPushButton{color: white;border-radius: 6px;border-style: outset;border-width: 2px;border-color: "
    "transparent;background-color: rgb(26,29,33);}QPushButton::hover{border-color: rgb(88,88,88);}"
    "QPushButton::pressed{background-color: rgb(30,49,63);}QPushButton::checked{color: rgb(250,207,250);"
    "border-color: rgb(70,207,70);background-color: rgba(70,207,70,50);}QPushButton::disabled{background-color: "
    "rgba(26, 29, 33,89);}";

QString countText(int n)
{
    if (n == 0)
        return QStringLiteral("No image");
    if (n == 1)
        return QStringLiteral("1 image");
    return QString::number(n) + QStringLiteral(" images");
}

// The registry's pointer may be null; the caller then gets a null pixmap.
QPixmap bareFrame()
{
    const QPixmap* frame = IconRegistry::instance()->folderBorderPixmap();
    return frame ? *frame : QPixmap();
}

} // namespace

wxGalleryFolder::wxGalleryFolder(QWidget* parent, QString name, int index, std::string key, int id)
    : QPushButton(parent),
      imagesetKey(std::move(key)),
      imagesetId(id),
      displayName(std::move(name)),
      folderIndex(index)
{
    // The parameter name has been moved from by now, so the body has to read displayName.
    setObjectName(displayName);
    setToolTip(oxel_gui::plainToolTip(displayName));
    setCheckable(true);
    isBusy = false;

    InterFontProvider* fonts = loadInterFonts();
    setFixedSize(230, 170);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(fonts->interFontFamily(QFont::Normal, 12));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QString::fromLatin1(kTileStyle));

    m_mainLayout = new QVBoxLayout(this);
    // The side margins leave 230 - 25 - 15 = 190 pixels, which is kNameWidth, the width showName()
    // cuts the name to. Change the tile width, the margins and that constant together.
    m_mainLayout->setContentsMargins(25, 10, 15, 30);
    m_topRow = new QHBoxLayout();
    m_pictureBox = new QVBoxLayout();
    m_buttonBox = new QVBoxLayout();
    m_tagLabel = new QLabel(this);
    // Made without a parent: the tile becomes its parent when m_topRow joins m_mainLayout below.
    m_menuButton = new wxIconButton(nullptr, *IconRegistry::instance()->moreIcon(), 2, QSize(28, 28));
    m_menuButton->setStyleSheet(QStringLiteral("background-color: transparent; "));
    connect(m_menuButton, &QPushButton::released, this, [this] { emit signalShowEditMenu(this); });

    // Needs m_pictureBox, to which it adds the picture.
    buildPicture();
    m_topRow->addLayout(m_pictureBox);
    m_topRow->addWidget(m_tagLabel);
    m_topRow->addStretch();
    m_buttonBox->addWidget(m_menuButton);
    m_buttonBox->addStretch();
    m_topRow->addLayout(m_buttonBox);
    m_mainLayout->addLayout(m_topRow);

    m_nameLabel = new QLabel(this);
    // The imageset's name as typed, markup or not.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setProperty("type", QStringLiteral("normal"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setFont(fonts->interFontFamily(57, 12));
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_mainLayout->addWidget(m_nameLabel);

    m_countLabel = new QLabel(QStringLiteral("No image"), this);
    m_countLabel->setProperty("type", QStringLiteral("info"));
    m_countLabel->setFont(fonts->interFontFamily(QFont::Normal, 10));
    m_countLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_mainLayout->addWidget(m_countLabel);

    // Both calls write to labels, and showName() measures with the name label's font, so they come
    // after the labels and their fonts are set.
    updateImageCount();
    showName();
}

int wxGalleryFolder::queryImageCount() const
{
    // An id of 0 or below stands for no imageset and counts as 0 without a query.
    return imagesetId > 0 ? countImagesOfImageset(imagesetId) : 0;
}

void wxGalleryFolder::updateImageCount()
{
    imageCount = queryImageCount();
    m_countLabel->setText(countText(imageCount));
}

QPixmap wxGalleryFolder::composePicture(const QString& imagePath)
{
    QPixmap frame = QPixmap(QStringLiteral(":/Icons/Assets/Icons/FolderBorder.png"))
                        .scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The opaque pure white pixels of the mask picture are where the image
    // shows (QBitmap takes the mask image's set bits as transparent).
    const QImage maskSource = QImage(QStringLiteral(":/Icons/Assets/Icons/FolderBorderMask.png"))
                                  .scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
    // The colour match is exact: an edge pixel that smooth scaling has blended to slightly off
    // white does not count, and the frame stays visible there.
    const QBitmap mask = QBitmap::fromImage(maskSource.createMaskFromColor(qRgba(255, 255, 255, 255), Qt::MaskOutColor));

    QImageReader reader(imagePath);
    // Applies the orientation stored in the image file, so a photo taken with the camera turned
    // appears upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An unreadable image gives the bare frame. A null frame has to leave here too, since QPainter
    // cannot paint on a null pixmap.
    if (frame.isNull() || image.isNull())
        return frame;

    QPainter painter(&frame);
    painter.setClipRegion(QRegion(mask), Qt::ReplaceClip);
    // The image is stretched to the square, not cropped: 4000 x 2000 pixels become 48 x 48, of
    // which the clip lets through the part inside the mask.
    painter.drawImage(QRect(0, 0, kPictureSize, kPictureSize),
                      image.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Painting has to end before the pixmap is handed out, as the painter still refers to it.
    painter.end();
    return frame;
}

// Runs in the constructor and creates m_picture, which refreshIcon() relies on. A readable icon
// file is taken as it is, without comparing it with the first image, so after a change of that
// image refreshIcon() has to be called.
void wxGalleryFolder::buildPicture()
{
    QPixmap picture;
    std::unique_ptr<ImageRecord> first(firstImageOfImageset(imagesetId));
    if (!first) {
        picture = bareFrame();
    } else {
        const QString cache = imagesetIconPath(imagesetId);
        if (!cache.isEmpty() && QFileInfo(cache).isFile())
            picture = QPixmap(cache);
        // Missing, or cut and unreadable: made again from the picture.
        if (picture.isNull()) {
            picture = composePicture(QString::fromStdString(first->path));
            // A failed write is not worth a message: the tile still shows it.
            if (!cache.isEmpty())
                picture.save(cache, "PNG");
        }
    }
    m_picture = new wxImage(this, picture, kPictureSize, kPictureSize);
    m_pictureBox->addWidget(m_picture);
}

// Does not read the icon file but overwrites it, so that tiles built later show the new picture
// too. When the imageset has no image left, the file stays untouched; that does no harm to a later
// tile, because buildPicture() asks for a first image before it looks at the file.
void wxGalleryFolder::refreshIcon()
{
    std::unique_ptr<ImageRecord> first(firstImageOfImageset(imagesetId));
    QPixmap picture;
    if (!first) {
        picture = bareFrame().scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        picture = composePicture(QString::fromStdString(first->path));
        const QString cache = imagesetIconPath(imagesetId);
        if (!cache.isEmpty())
            picture.save(cache, "PNG");
    }
    // Scaling with kept proportions can leave one side shorter than 48 pixels; this fills the
    // square.
    m_picture->setPixmap(picture.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation));
    m_picture->update();
}

void wxGalleryFolder::renameFolder(const QString& name)
{
    if (name.isEmpty())
        return;
    try {
        // The tile changes its name only once the row has been found, so a failed lookup leaves it
        // as it was. imagesetKey is not touched, and later lookups go on using the same key.
        std::unique_ptr<ImagesetRecord> imageset(getImagesetByKey(imagesetKey));
        if (!imageset)
            return;
        displayName = name;
        setObjectName(name);
        setToolTip(oxel_gui::plainToolTip(name));
        showName();
        updateImageset(imageset.get(), name.toStdString());
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

void wxGalleryFolder::setGenAIType(int type)
{
    static const char* const kTags[] = {
        ":/Icons/Assets/Icons/Gallery/tagGenAIBase.svg",
        ":/Icons/Assets/Icons/Gallery/tagGenAIDefect.svg",
        ":/Icons/Assets/Icons/Gallery/tagGenAIGenerated.svg",
    };
    // The tag keeps its proportions at the height of the name line, so that
    // it fits between the picture and the menu button. Drawn once per type:
    // a session's reload gives hundreds of tiles their tags.
    // Kept as images: pixmaps may not outlive the application object.
    static QImage drawn[3];
    if (type >= 1 && type <= 3) {
        // Types start at 1 and the arrays at 0: type 2 uses slot 1, tagGenAIDefect.svg. The slots
        // are shared by all tiles, and a null image means not drawn yet.
        QImage& tag = drawn[type - 1];
        if (tag.isNull())
            tag = QIcon(QString::fromLatin1(kTags[type - 1])).pixmap(QSize(kTagWidth, kTagHeight)).toImage();
        m_tagLabel->setPixmap(QPixmap::fromImage(tag));
    } else if (type == 0)
        m_tagLabel->clear();
    // Stored for values outside 0 to 3 as well; those leave the tag on display unchanged.
    genAIType = type;
    update();
}

// Grows the prefix in front of the dots and measures the whole text each time. "Weld" goes through
// "W...", "We..." and so on; if "Wel..." is too wide, the l is taken out again and "We..." is
// returned. If not even one letter fits, the result is "..." alone.
QString wxGalleryFolder::elidedName(const QString& name, const QFontMetrics& metrics, int maxWidth)
{
    if (metrics.horizontalAdvance(name) <= maxWidth)
        return name;
    QString text = QStringLiteral("...");
    for (int i = 0; i < name.size(); ++i) {
        text.insert(i, name.at(i));
        if (metrics.horizontalAdvance(text) > maxWidth) {
            text.remove(i, 1);
            break;
        }
    }
    return text;
}

void wxGalleryFolder::showName()
{
    // Measured with the label's own font, since the widths of another font would cut the name at
    // the wrong place. displayName keeps the full text.
    m_nameLabel->setText(elidedName(displayName, QFontMetrics(m_nameLabel->font())));
}

void wxGalleryFolder::slotToggled(bool checked)
{
    if (checked)
        emit signalFolderSelected(this);
    else
        emit signalFolderChecked(this);
}

void wxGalleryFolder::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first: it toggles the checked state on a left click, so receivers of the
    // signals below see the new state.
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        // repaint() draws at once, unlike update(), so the tile is up to date before the menu is
        // asked for.
        repaint();
        emit signalShowEditMenu(this);
    } else if (event->button() == Qt::LeftButton) {
        // With Ctrl held, the click just toggles the tile and sends no signalFolderChecked. Ctrl
        // counts if either the event or the application's keyboard state reports it.
        if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
            && !(event->modifiers() & Qt::ControlModifier))
            emit signalFolderChecked(this);
    }
}

// The Enter key of the number pad arrives with KeypadModifier, which is therefore masked out.
// Return with Ctrl, Shift or Alt does not open and goes to the base class, as does Space, which
// toggles the button there.
void wxGalleryFolder::keyPressEvent(QKeyEvent* event)
{
    // Return opens the imageset as a double click does; the menu key (or
    // Shift+F10) opens the tile's menu as its more button does.
    const bool opens = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                       && !(event->modifiers() & ~Qt::KeypadModifier);
    const bool menu = event->key() == Qt::Key_Menu
                      || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!opens && !menu) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Accepted here, so the key does not travel on to the parent widget.
    event->accept();
    if (menu) {
        emit signalShowEditMenu(this);
        return;
    }
    QPointer<wxGalleryFolder> self(this);
    emit signalFolderChecked(this);
    // Empty if a receiver of the first signal destroyed the tile; the second signal is then
    // dropped.
    if (self)
        emit signalFolderSelected(this);
}

// Qt sends press, release, double click, release. The first release already emits
// signalFolderChecked, this handler emits it again followed by signalFolderSelected, and the last
// release, if the tile still exists, emits signalFolderChecked once more. Receivers have to cope
// with the repeats.
void wxGalleryFolder::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The screen may rebuild its tiles in answer; touch nothing after that.
    QPointer<wxGalleryFolder> self(this);
    if (event->button() == Qt::LeftButton) {
        emit signalFolderChecked(this);
        if (self)
            emit signalFolderSelected(this);
    }
    if (self)
        QPushButton::mouseDoubleClickEvent(event);
}

} // namespace oxel_gui
