/*
 * Takes pictures into an imageset: each gets its own folder, then its files, and last its row, so
 * a failure on the way can be undone by removing that folder. A picture from a file is prepared
 * without its row by prepareImageFiles and entered by insertPreparedImage; PreparedImageQueue runs
 * the first part as jobs and hands the results out by index. A picture that comes as base64 text
 * is stored and entered at once, and its thumbnail is left to the thumbnail queue. Failures travel
 * as an IntakeError, which makes the user's text.
 */
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "core/DiskWrites.h"
#include "core/Keys.h"
#include "core/OrderedJobs.h"
#include "core/SafePaths.h"
#include "core/ThumbnailQueue.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <SQLiteCpp/Exception.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>

namespace {

// What one intake has settled so far. The folder stays empty until it was really made, and abandon
// relies on that to remove nothing that belongs to another picture.
struct IntakeTarget
{
    int imagesetId = 0;
    std::string imagesetKey;
    std::string imageKey;
    std::string folder; // the per-image folder
    std::string imagePath;
    std::string thumbnailPath;
};

// Sets all the fields together, so no errno of an earlier failure stays behind a new kind.
void setError(IntakeError& error, IntakeError::Kind kind, const std::string& imageName, int systemError = 0)
{
    error.kind = kind;
    error.imageName = imageName;
    error.systemError = systemError;
}

// Checks the name and makes the per-image folder inside the imageset's one.
// Touches no database (but the note of a NotedImageAdditions of the thread).
bool prepareIntakeFolder(const std::string& imageName, const IntakeFolder& imageset, IntakeTarget& target,
                         IntakeError& error)
{
    // The name becomes the last part of a path below, so it is checked before anything is made on
    // the disk.
    if (!isSafeFileNameComponent(imageName)) {
        std::cout << "Image name refused: " << imageName << std::endl;
        setError(error, IntakeError::NameRefused, imageName);
        return false;
    }
    if (imageset.imagesetId <= 0 || !QFileInfo(QString::fromStdString(imageset.path)).isDir()) {
        setError(error, IntakeError::StoreFailed, imageName);
        return false;
    }
    target.imagesetId = imageset.imagesetId;
    target.imagesetKey = imageset.imagesetKey;
    NotedImageAdditions* noted = NotedImageAdditions::current();
    // The key is fixed before the folder is made, because the folder is named after it. An empty
    // key ends the intake while there is still nothing to remove.
    target.imageKey = noted ? noted->nextKey(imageset.path) : newKey();
    if (target.imageKey.empty()) {
        // The note could not be written: its reason (a full disk) is told.
        const int noteError = noted ? noted->writeError() : 0;
        // An errno from the note means a failed write; without one the failure is told as the
        // store's, with no system reason.
        setError(error, noteError ? IntakeError::WriteFailed : IntakeError::StoreFailed, imageName, noteError);
        return false;
    }
    const std::string folderPath = imageset.path + "/img_" + target.imageKey;
    const int made = makeNewFolder(QString::fromStdString(folderPath));
    if (made != 0) {
        // EEXIST means that a folder of this key is there already. It is not this intake's, and
        // target.folder is still empty, so abandon leaves it alone.
        setError(error, made == EEXIST ? IntakeError::StoreFailed : IntakeError::WriteFailed, imageName, made);
        return false;
    }
    target.folder = folderPath; // ours from here on, so a failure removes it
    target.imagePath = target.folder + "/" + imageName;
    target.thumbnailPath = target.folder + "/" + thumbnailFileName(imageName);
    return true;
}

// Checks the name and the imageset and makes the per-image folder.
bool prepareIntake(const std::string& imageName, int imagesetId, IntakeTarget& target, IntakeError& error)
{
    // Checked ahead of the database lookup, so a bad name is told as such even when the imageset
    // is not found either.
    if (!isSafeFileNameComponent(imageName)) {
        std::cout << "Image name refused: " << imageName << std::endl;
        setError(error, IntakeError::NameRefused, imageName);
        return false;
    }
    IntakeFolder imageset;
    if (!findIntakeFolder(imagesetId, imageset)) {
        setError(error, IntakeError::StoreFailed, imageName);
        return false;
    }
    return prepareIntakeFolder(imageName, imageset, target, error);
}

// A refused intake leaves no per-image folder behind.
ImageRecord* abandon(const IntakeTarget& target)
{
    if (!target.folder.empty())
        removeSessionTreeFolder(target.folder);
    // The null lets a caller clean up and report failure in one return statement.
    return nullptr;
}

std::string sha256Hex(const QByteArray& bytes)
{
    // The same digest as QCryptographicHash gives, several times faster:
    // intake hashes every thumbnail's pixels.
    unsigned char digest[EVP_MAX_MD_SIZE];
    // EVP_Digest fills this in: 32 bytes for SHA-256, which become 64 hex digits. The digest is
    // binary and may hold zero bytes, so its length has to be passed on.
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        return std::string();
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex().toStdString();
}

// The picture with the orientation stored in the file applied, and the
// name of its format.
QImage readOriented(const std::string& path, QByteArray& format)
{
    const QString file = QString::fromStdString(path);
    QImageReader reader(file);
    // The content decides, not the suffix, so a PNG file named "a.jpg" is still read as PNG.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    format = QImageReader::imageFormat(file);
    return reader.read();
}

// A default one means "not readable"; measureStored returns it when the picture cannot be decoded.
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
    // Declared before the reader, which keeps a pointer to it, so the buffer is destroyed after
    // the reader.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A JPEG stored as 4000 x 3000 with a quarter turn in its orientation tag is measured as 4000
    // x 3000 here, where readOriented gives 3000 x 4000.
    reader.setAutoTransform(false);
    const QByteArray kind = reader.format().toLower();
    if (kind == "png" || kind == "jpeg" || kind == "jpg") {
        const QSize size = reader.size();
        const QImage::Format format = reader.imageFormat();
        // A header that does not tell both size and pixel format is not trusted halfway: the
        // picture is then read whole, like the other formats.
        if (!size.isEmpty() && format != QImage::Format_Invalid)
            return {size.width(), size.height(), static_cast<int>(format), true};
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return {std::max(0, image.width()), std::max(0, image.height()), std::max(0, static_cast<int>(image.format())),
            true};
}

// Takes the record over. On success the caller gets it back with its new id and must delete it; on
// failure it is freed here and the answer is null, while the files stay for the caller to remove.
ImageRecord* insertRecord(std::unique_ptr<ImageRecord> record)
{
    const int id = insertImage(record.get());
    if (id <= 0)
        return nullptr;
    record->id = id;
    return record.release();
}

} // namespace

bool saveThumbnail(const QImage& thumbnail, const std::string& path, const QByteArray& sourceFormat)
{
    return writeThumbnail(thumbnail, path, sourceFormat) == 0;
}

// Answers 0 or an errno. EINVAL stands for "no format to write it in" or a failed encoding, and
// prepareImageFiles tells it as NotAPicture, unlike the errors of the disk.
int writeThumbnail(const QImage& thumbnail, const std::string& path, const QByteArray& sourceFormat)
{
    // Asked once: the plugins do not change while the program runs, and the
    // question takes a lock that the intake's threads would queue on.
    static const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    const QString file = QString::fromStdString(path);
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    // The suffix of the path wins, then the format of the source: for "t.xyz" from a PNG picture
    // the thumbnail is written as PNG under the name "t.xyz".
    QByteArray format;
    if (!suffix.isEmpty() && writable.contains(suffix))
        format = suffix;
    else if (!sourceFormat.isEmpty() && writable.contains(sourceFormat))
        format = sourceFormat;
    else
        return EINVAL;
    // Encoded in memory, so the write keeps its reason when it fails.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, format).write(thumbnail))
        return EINVAL;
    buffer.close();
    QFile::remove(file); // a file already there is replaced, as a save would
    return writeNewFile(file, bytes);
}

QString IntakeError::text() const
{
    const QString name = QString::fromStdString(imageName);
    switch (kind) {
    case WriteFailed:
        if (isDiskFullError(systemError))
            return QStringLiteral("The disk is full: the picture \"%1\" could not be stored.").arg(name);
        return QStringLiteral("The picture \"%1\" could not be stored: %2.").arg(name, qt_error_string(systemError));
    case StoreFailed:
        // The system's reason is added when there is one, such as EEXIST for the picture's folder
        // or ENOENT for a missing imageset folder.
        if (systemError != 0)
            return QStringLiteral("The picture \"%1\" could not be stored in the imageset (%2).")
                .arg(name, qt_error_string(systemError));
        return QStringLiteral("The picture \"%1\" could not be stored in the imageset.").arg(name);
    case NameRefused:
        return QStringLiteral("The name \"%1\" is no usable file name.").arg(name);
    case Missing:
        return QStringLiteral("The picture \"%1\" is missing.").arg(name);
    case NotAPicture:
        return QStringLiteral("\"%1\" is no picture that can be read.").arg(name);
    case None:
        break;
    }
    return QString();
}

// Goes from the imageset to its session, as the folder path needs both ids. The folder is filled
// in before the last check, so a false answer with a path set means that the rows exist but the
// directory does not; addImageToImageset uses this.
bool findIntakeFolder(int imagesetId, IntakeFolder& folder)
{
    try {
        // The select functions hand over records that the caller must delete; the unique_ptr does
        // so on each way out.
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(imagesetId));
        if (!imageset)
            return false;
        std::unique_ptr<SessionRecord> session(selectSessionById(imageset->session_id));
        if (!session)
            return false;
        folder.imagesetId = imageset->id;
        folder.imagesetKey = imageset->key;
        folder.path = imagesetFolderPath(session->id, imageset->id);
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
    return QFileInfo(QString::fromStdString(folder.path)).isDir();
}

// Does the slow part of an intake: copying, decoding, scaling and hashing. It inserts no image
// row, so PreparedImageQueue can run it as a job; the record keeps id 0 until insertPreparedImage
// enters it. After a failure the result holds the error and no folder.
PreparedImage prepareImageFiles(const std::string& imageName, const std::string& sourcePath,
                                const IntakeFolder& imageset, int assignType)
{
    PreparedImage prepared;
    IntakeTarget target;
    IntakeError& error = prepared.error;
    if (sourcePath.empty() || !QFileInfo(QString::fromStdString(sourcePath)).isFile()) {
        // A bad name is told ahead of a missing source, as the name would be refused even if the
        // file were there.
        setError(error, isSafeFileNameComponent(imageName) ? IntakeError::Missing : IntakeError::NameRefused,
                 imageName);
        return prepared;
    }
    if (!prepareIntakeFolder(imageName, imageset, target, error)) {
        abandon(target);
        return prepared;
    }
    const int copied = copyToNewFile(QString::fromStdString(sourcePath), QString::fromStdString(target.imagePath));
    if (copied != 0) {
        std::cout << "Image cannot be copied: " << sourcePath << ": " << qt_error_string(copied).toStdString()
                  << std::endl;
        // A source that went meanwhile is missing; anything else is the write's.
        setError(error, copied == ENOENT ? IntakeError::Missing : IntakeError::WriteFailed, imageName, copied);
        abandon(target);
        return prepared;
    }
    QByteArray format;
    // Reads the copy and not the source, so size, format and thumbnail describe the file that is
    // kept even if the source changes meanwhile.
    const QImage image = readOriented(target.imagePath, format);
    if (image.isNull()) {
        std::cout << "Image cannot be read: " << sourcePath << std::endl;
        setError(error, IntakeError::NotAPicture, imageName);
        abandon(target);
        return prepared;
    }
    // The longer side gets the full thumbnail size: a 4000 x 2000 picture ends up twice as wide as
    // high. A picture smaller than that is enlarged.
    const QImage thumbnail = image.scaled(kIntakeThumbnailSize, kIntakeThumbnailSize,
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int written = writeThumbnail(thumbnail, target.thumbnailPath, format);
    if (written != 0) {
        std::cout << "Thumbnail cannot be written: " << target.thumbnailPath << std::endl;
        // No format to keep it in: the picture cannot be kept either.
        setError(error, written == EINVAL ? IntakeError::NotAPicture : IntakeError::WriteFailed, imageName, written);
        abandon(target);
        return prepared;
    }
    // Wraps the pixels without copying them, so the thumbnail has to live, unchanged, until the
    // hash is made. The hash covers the thumbnail's pixels, where addImageToImagesetQueued hashes
    // the bytes of the file.
    const QByteArray pixels = QByteArray::fromRawData(
        reinterpret_cast<const char*>(thumbnail.constBits()), static_cast<int>(thumbnail.sizeInBytes()));
    prepared.record = ImageRecord(0, target.imageKey, imageName, sha256Hex(pixels), target.imagePath,
                                  target.thumbnailPath, target.imagesetId, assignType,
                                  image.width() > 0 ? image.width() : 0,
                                  image.height() > 0 ? image.height() : 0,
                                  std::max(0, static_cast<int>(image.format())));
    // Set as the last step, so a result that failed earlier has no folder and discardPreparedImage
    // does nothing for it.
    prepared.folder = target.folder;
    return prepared;
}

// Removes the files of a picture that was prepared but will not get a row. It must not be called
// once the row is in, because the row points to these files.
void discardPreparedImage(const PreparedImage& prepared)
{
    if (!prepared.folder.empty())
        removeSessionTreeFolder(prepared.folder);
}

// Enters the row of a prepared picture. When the insert fails, the prepared folder is removed, so
// the same result cannot be tried again. On success "why" is left as it was; the caller owns the
// returned record.
ImageRecord* insertPreparedImage(const PreparedImage& prepared, IntakeError* why)
{
    if (!prepared.ready()) {
        if (why)
            *why = prepared.error;
        return nullptr;
    }
    ImageRecord* inserted = insertRecord(std::make_unique<ImageRecord>(prepared.record));
    if (!inserted) {
        discardPreparedImage(prepared);
        if (why)
            setError(*why, IntakeError::StoreFailed, prepared.record.name);
    }
    return inserted;
}

ImageRecord* addImageToImageset(const std::string& imageName, const std::string& sourcePath,
                                int imagesetId, int assignType, IntakeError* why)
{
    // Kept apart from "why" and copied at the end, so a success also overwrites an old error with
    // None.
    IntakeError error;
    ImageRecord* added = nullptr;
    if (!isSafeFileNameComponent(imageName)) {
        std::cout << "Image name refused: " << imageName << std::endl;
        setError(error, IntakeError::NameRefused, imageName);
    } else {
        IntakeFolder imageset;
        // The lookup may fail after filling in the path; that path is what tells a folder that is
        // gone (ENOENT) from an imageset that was not found (0).
        if (!findIntakeFolder(imagesetId, imageset))
            // An imageset whose folder is gone says so.
            setError(error, IntakeError::StoreFailed, imageName, imageset.path.empty() ? 0 : ENOENT);
        else
            added = insertPreparedImage(prepareImageFiles(imageName, sourcePath, imageset, assignType), &error);
    }
    if (why)
        *why = error;
    return added;
}

ImageRecord* addImageToImagesetQueued(const std::string& imageName, const std::string& base64Data,
                                      int imagesetId, IntakeError* why)
{
    IntakeError ignored;
    IntakeError& error = why ? *why : ignored;
    // Cleared first, as the caller may pass an error left from an earlier picture.
    error = IntakeError();
    IntakeTarget target;
    if (!prepareIntake(imageName, imagesetId, target, error))
        return abandon(target);

    // One base64 character carries 6 bits, less than a byte, so such a text counts as empty and is
    // refused below as no picture.
    const QByteArray bytes = base64Data.size() < 2
        ? QByteArray()
        : QByteArray::fromBase64(QByteArray::fromStdString(base64Data));
    // Measured in memory before the write, so data that is no picture never gets an image file;
    // the folder made above is all there is to remove.
    const StoredSize stored = measureStored(bytes);
    if (!stored.readable) {
        std::cout << "Image cannot be read: " << target.imagePath << std::endl;
        setError(error, IntakeError::NotAPicture, imageName);
        return abandon(target);
    }
    // The decoded bytes are stored as they came, without encoding the picture again.
    const int written = writeNewFile(QString::fromStdString(target.imagePath), bytes);
    if (written != 0) {
        std::cout << "Image cannot be written: " << target.imagePath << std::endl;
        setError(error, IntakeError::WriteFailed, imageName, written);
        return abandon(target);
    }
    // The assign type is fixed at 1 here, where the intake from a file takes it from the caller.
    // The thumbnail path is entered although that file is still to be made.
    auto record = std::make_unique<ImageRecord>(
        0, target.imageKey, imageName, sha256Hex(bytes), target.imagePath, target.thumbnailPath,
        target.imagesetId, 1, stored.width, stored.height, stored.format);
    ImageRecord* inserted = insertRecord(std::move(record));
    if (!inserted) {
        setError(error, IntakeError::StoreFailed, imageName);
        return abandon(target);
    }
    // Queued once the row exists, so a finished thumbnail always has its row.
    thumbnailQueue.enqueue(target.imagePath, target.thumbnailPath, target.imagesetKey,
                           target.imageKey);
    return inserted;
}

// The jobs share one constant copy of the imageset, which lives as long as a job holds it. Entries
// given here are not started yet; take starts them in portions.
PreparedImageQueue::PreparedImageQueue(IntakeFolder imageset, int assignType, std::vector<Entry> entries)
    : m_imageset(std::make_shared<const IntakeFolder>(std::move(imageset))), m_assignType(assignType),
      m_jobs(std::make_unique<OrderedJobs<PreparedImage>>(discardPreparedImage)), m_entries(std::move(entries))
{
    // How far the jobs may run ahead of take: with 8 threads, 32 entries. This bounds the prepared
    // pictures that wait on the disk for their rows.
    m_window = static_cast<size_t>(m_jobs->threadCount()) * 4;
}

// The jobs end, and what they made untaken goes, before the imageset may.
PreparedImageQueue::~PreparedImageQueue() = default;

int PreparedImageQueue::threadCount() const
{
    return m_jobs->threadCount();
}

// Starts the new entry at once, along with earlier ones still waiting, so the window does not hold
// here. The answer is the index to pass to take.
size_t PreparedImageQueue::add(Entry entry)
{
    m_entries.push_back(std::move(entry));
    scheduleUpTo(m_entries.size());
    return m_entries.size() - 1;
}

// m_scheduled only grows, so each entry gets one job, in order, and job i always belongs to entry
// i. take relies on that.
void PreparedImageQueue::scheduleUpTo(size_t end)
{
    end = std::min(end, m_entries.size());
    for (; m_scheduled < end; ++m_scheduled) {
        // The entry is copied into the job, because m_entries may move its elements when add makes
        // it grow.
        m_jobs->add([imageset = m_imageset, assignType = m_assignType, e = m_entries[m_scheduled]] {
            // An entry without a source still gets a job and a result, so the numbers of jobs and
            // entries stay in step.
            if (e.source.empty()) {
                PreparedImage image;
                setError(image.error, isSafeFileNameComponent(e.name) ? IntakeError::Missing : IntakeError::NameRefused,
                         e.name);
                return image;
            }
            return prepareImageFiles(e.name, e.source, *imageset, assignType);
        });
    }
}

// Hands out the result of entry i; an index past the end gives a default PreparedImage.
PreparedImage PreparedImageQueue::take(size_t i)
{
    if (i >= m_entries.size())
        return PreparedImage();
    // Comes before the take, as the job has to exist by then. With a window of 32, take(0) starts
    // entries 0 to 32, and take(1) adds entry 33.
    scheduleUpTo(i + 1 + m_window);
    return m_jobs->take(i);
}
