#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "core/Keys.h"
#include "core/SafePaths.h"
#include "core/ThumbnailQueue.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

struct IntakeTarget
{
    int imagesetId = 0;
    std::string imagesetKey;
    std::string imageKey;
    std::string folder; // the per-image folder
    std::string imagePath;
    std::string thumbnailPath;
};

// Checks the name and the imageset and makes the per-image folder.
bool prepareIntake(const std::string& imageName, int imagesetId, IntakeTarget& target)
{
    if (!isSafeFileNameComponent(imageName)) {
        std::cout << "Image name refused: " << imageName << std::endl;
        return false;
    }
    std::string imagesetFolder;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(imagesetId));
        if (!imageset)
            return false;
        std::unique_ptr<SessionRecord> session(selectSessionById(imageset->session_id));
        if (!session)
            return false;
        imagesetFolder = imagesetFolderPath(session->id, imageset->id);
        target.imagesetId = imageset->id;
        target.imagesetKey = imageset->key;
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
    if (!QFileInfo(QString::fromStdString(imagesetFolder)).isDir())
        return false;
    target.imageKey = newKey();
    const std::string folderPath = imagesetFolder + "/img_" + target.imageKey;
    const QString folder = QString::fromStdString(folderPath);
    if (QFileInfo::exists(folder) || !QDir().mkdir(folder))
        return false;
    target.folder = folderPath; // ours from here on, so a failure removes it
    target.imagePath = target.folder + "/" + imageName;
    target.thumbnailPath = target.folder + "/th_" + imageName;
    return true;
}

// A refused intake leaves no per-image folder behind.
ImageRecord* abandon(const IntakeTarget& target)
{
    if (!target.folder.empty())
        removeSessionTreeFolder(target.folder);
    return nullptr;
}

std::string sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The picture with the orientation stored in the file applied, and the
// name of its format.
QImage readOriented(const std::string& path, QByteArray& format)
{
    const QString file = QString::fromStdString(path);
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    format = QImageReader::imageFormat(file);
    return reader.read();
}

struct StoredSize
{
    int width = 0, height = 0, format = 0;
    bool readable = false;
};

// Size and pixel format of the picture as stored (no orientation applied),
// as a full read would give them. PNG and JPEG files tell both in their
// header, which is all that is read of them here: their pixels are decoded
// once, by the thumbnail queue. Other formats are read whole.
StoredSize measureStored(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QByteArray kind = reader.format().toLower();
    if (kind == "png" || kind == "jpeg" || kind == "jpg") {
        const QSize size = reader.size();
        const QImage::Format format = reader.imageFormat();
        if (!size.isEmpty() && format != QImage::Format_Invalid)
            return {size.width(), size.height(), static_cast<int>(format), true};
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return {std::max(0, image.width()), std::max(0, image.height()), std::max(0, static_cast<int>(image.format())),
            true};
}

// Saves in the format the path's extension names; a name whose extension
// names no writable format keeps the image's own format.
bool saveThumbnail(const QImage& thumbnail, const std::string& path, const QByteArray& sourceFormat)
{
    const QString file = QString::fromStdString(path);
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix))
        return thumbnail.save(file);
    if (!sourceFormat.isEmpty() && QImageWriter::supportedImageFormats().contains(sourceFormat))
        return thumbnail.save(file, sourceFormat.constData());
    return false;
}

ImageRecord* insertRecord(std::unique_ptr<ImageRecord> record)
{
    const int id = insertImage(record.get());
    if (id <= 0)
        return nullptr;
    record->id = id;
    return record.release();
}

} // namespace

ImageRecord* addImageToImageset(const std::string& imageName, const std::string& sourcePath,
                                int imagesetId, int assignType)
{
    IntakeTarget target;
    if (!prepareIntake(imageName, imagesetId, target))
        return abandon(target);
    if (!copyFileToFolder(imageName, sourcePath, target.folder + "/"))
        return abandon(target);

    QByteArray format;
    const QImage image = readOriented(target.imagePath, format);
    if (image.isNull()) {
        std::cout << "Image cannot be read: " << sourcePath << std::endl;
        return abandon(target);
    }
    const QImage thumbnail = image.scaled(kIntakeThumbnailSize, kIntakeThumbnailSize,
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!saveThumbnail(thumbnail, target.thumbnailPath, format)) {
        std::cout << "Thumbnail cannot be written: " << target.thumbnailPath << std::endl;
        return abandon(target);
    }
    const QByteArray pixels = QByteArray::fromRawData(
        reinterpret_cast<const char*>(thumbnail.constBits()), static_cast<int>(thumbnail.sizeInBytes()));

    auto record = std::make_unique<ImageRecord>(
        0, target.imageKey, imageName, sha256Hex(pixels), target.imagePath, target.thumbnailPath,
        target.imagesetId, assignType, image.width() > 0 ? image.width() : 0,
        image.height() > 0 ? image.height() : 0, std::max(0, static_cast<int>(image.format())));
    ImageRecord* inserted = insertRecord(std::move(record));
    return inserted ? inserted : abandon(target);
}

ImageRecord* addImageToImagesetQueued(const std::string& imageName, const std::string& base64Data,
                                      int imagesetId)
{
    IntakeTarget target;
    if (!prepareIntake(imageName, imagesetId, target))
        return abandon(target);

    const QByteArray bytes = base64Data.size() < 2
        ? QByteArray()
        : QByteArray::fromBase64(QByteArray::fromStdString(base64Data));
    QFile file(QString::fromStdString(target.imagePath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        std::cout << "Image cannot be written: " << target.imagePath << std::endl;
        return abandon(target);
    }
    file.close();

    const StoredSize stored = measureStored(bytes);
    if (!stored.readable) {
        std::cout << "Image cannot be read: " << target.imagePath << std::endl;
        return abandon(target);
    }
    auto record = std::make_unique<ImageRecord>(
        0, target.imageKey, imageName, sha256Hex(bytes), target.imagePath, target.thumbnailPath,
        target.imagesetId, 1, stored.width, stored.height, stored.format);
    ImageRecord* inserted = insertRecord(std::move(record));
    if (!inserted)
        return abandon(target);
    // Queued once the row exists, so a finished thumbnail always has its row.
    thumbnailQueue.enqueue(target.imagePath, target.thumbnailPath, target.imagesetKey,
                           target.imageKey);
    return inserted;
}
