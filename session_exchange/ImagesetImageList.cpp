/*
 * Shows the images of one imageset as a checkable list with file sizes and tells its surroundings
 * whether the selection can be used. Being shown with a new requestedImagesetId starts
 * loadImageset, which fetches the records in one go and leaves a timer to turn them into rows
 * batch by batch in addNextRows. The checked marks and file sizes are kept by image id, and both
 * the selection and the size limit are worked out from them. The widget stays disabled until the
 * last batch is in.
 */
#include "session_exchange/ImagesetImageList.h"

#include "core/Fonts.h"
#include "session_exchange/wxImageExtractList.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {
// Keeps each pass short: 45 images take three ticks of 20, 20 and 5 rows.
constexpr int kRowsPerTick = 20;
}

ImagesetImageList::ImagesetImageList(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(597, 450);
    setStyleSheet(QStringLiteral("background-color: rgb(26,29,33);"));
    setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->addStretch();
    m_title = new QLabel(QStringLiteral("Image List"), this);
    m_title->setStyleSheet(QStringLiteral("color:rgb(142, 142, 142);"));
    m_title->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    layout->addWidget(m_title);
    layout->addSpacing(5);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    m_scroll->setFixedHeight(350);
    m_list = new wxImageExtractList(m_scroll);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll);
    layout->addSpacing(9);
    layout->addStretch();

    // An interval of 0 fires whenever the event loop has handled its pending events, so the window
    // keeps painting between batches.
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &ImagesetImageList::addNextRows);
    connect(m_list, &wxImageExtractList::imageSelected, this, &ImagesetImageList::onImageSelected);
    connect(m_list, &wxImageExtractList::anyCheckboxSelected, this, &ImagesetImageList::onAnyCheckboxSelected);
    // Chained signals: emitting anyImageSelected also switches the next button.
    connect(this, &ImagesetImageList::anyImageSelected, this, &ImagesetImageList::setNextButtonEnabled);
}

ImagesetImageList::~ImagesetImageList() = default;

// Steps of 1024: 1536 bytes read "1.5 KB" and 1572864 read "1.50 MB". Just below the megabyte,
// rounding shows "1024.0 KB".
QString ImagesetImageList::formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

void ImagesetImageList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A negative id means that nothing was requested. An imageset already loaded is left alone, so
    // its checked marks survive hiding and showing.
    if (requestedImagesetId >= 0 && requestedImagesetId != m_loadedImagesetId)
        loadImageset(requestedImagesetId);
}

void ImagesetImageList::loadImageset(int imagesetId)
{
    // An earlier load may still be adding rows; stopping it first keeps its images out of the new
    // list.
    m_loadTimer.stop();
    m_pendingImages.clear();
    m_nextIndex = 0;
    m_loadedImagesetId = imagesetId;
    m_list->clearItems();
    m_checkedById.clear();
    m_fileSizeById.clear();
    emit setNextButtonEnabled(false);
    setEnabled(false);
    emit signalDisplayNotification(QStringLiteral("Loading Images..."), true, -1, QString());
    if (auto imageset = rowaccess::owned(selectImagesetById(imagesetId)))
        m_title->setText(QStringLiteral("Image List - ") + QString::fromStdString(imageset->name));
    // An imageset without images needs no special case: the first tick finds nothing to add, hides
    // the notification and enables the widget.
    m_pendingImages = rowaccess::owned(selectImagesOfImageset(imagesetId));
    m_nextIndex = 0;
    m_loadTimer.start();
}

void ImagesetImageList::addNextRows()
{
    for (int n = 0; n < kRowsPerTick && m_nextIndex < m_pendingImages.size(); ++n, ++m_nextIndex) {
        // Takes the record out so that it is freed after its row is made. The emptied slot stays
        // in the vector, which keeps the index and size() valid until the end.
        std::unique_ptr<ImageRecord> image = std::move(m_pendingImages[m_nextIndex]);
        m_checkedById.insert(image->id, false);
        const QFileInfo file(QString::fromStdString(image->path));
        // A missing file is listed with 0 B and adds nothing to the size limit.
        const qint64 size = file.exists() ? file.size() : 0;
        m_fileSizeById.insert(image->id, size);
        m_list->addItem(QString::fromStdString(image->name) + QStringLiteral(" (") + formatFileSize(size) +
                            QStringLiteral(")"),
                        image->id, false);
    }
    if (m_nextIndex >= m_pendingImages.size()) {
        m_loadTimer.stop();
        m_pendingImages.clear();
        m_nextIndex = 0;
        emit signalHideNotification();
        setEnabled(true);
    }
}

void ImagesetImageList::onImageSelected(int image_id, bool checked)
{
    // At most one image stays marked: checking 7 while 4 is marked leaves only 7.
    if (checked)
        for (auto it = m_checkedById.begin(); it != m_checkedById.end(); ++it)
            it.value() = false;
    // Without this test the index operator would add an unknown id, and selectedImageIds would
    // then return it.
    if (m_checkedById.contains(image_id))
        m_checkedById[image_id] = checked;
    checkSizeLimit();
}

void ImagesetImageList::onAnyCheckboxSelected(bool any)
{
    // Uses the outcome of the last checkSizeLimit, so it is up to date only if onImageSelected has
    // run for the change first. Over the limit, anyImageSelected is not emitted at all.
    if (m_sizeLimitExceeded)
        emit setNextButtonEnabled(false);
    else
        emit anyImageSelected(any);
}

void ImagesetImageList::checkSizeLimit()
{
    qint64 sum = 0;
    for (auto it = m_checkedById.constBegin(); it != m_checkedById.constEnd(); ++it)
        if (it.value())
            sum += m_fileSizeById.value(it.key(), 0);
    // Widened before multiplying, since 2048 MB in bytes no longer fits a 32-bit int. A sum
    // exactly at the limit is still accepted.
    const qint64 limit = qint64(sizeLimitMb) * 1048576;
    if (sum > limit) {
        emit signalDisplayNotification(QStringLiteral("Size Limit Exceeded (max ") + QString::number(sizeLimitMb) +
                                           QStringLiteral("mb)"),
                                       false, 2000, QString());
        m_sizeLimitExceeded = true;
    } else {
        emit signalHideNotification();
        m_sizeLimitExceeded = false;
    }
}

std::vector<int> ImagesetImageList::selectedImageIds() const
{
    std::vector<int> ids;
    for (auto it = m_checkedById.constBegin(); it != m_checkedById.constEnd(); ++it)
        if (it.value())
            ids.push_back(it.key());
    return ids;
}

void ImagesetImageList::clearSelection()
{
    m_list->setAllItemsChecked(false);
    for (auto it = m_checkedById.begin(); it != m_checkedById.end(); ++it)
        it.value() = false;
    emit anyImageSelected(false);
    // With nothing marked the sum is 0, which resets the exceeded flag that would otherwise keep
    // the next button off.
    checkSizeLimit();
}

void ImagesetImageList::clearList()
{
    // Stopped before the pending images go, so that no later tick works on the cleared list.
    m_loadTimer.stop();
    m_pendingImages.clear();
    m_list->clearItems();
    m_nextIndex = 0;
    m_checkedById.clear();
    m_fileSizeById.clear();
    // The next showing loads the rows again, also for the same imageset.
    m_loadedImagesetId = -1;
}

} // namespace oxel_gui
