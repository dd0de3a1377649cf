#pragma once
#include "storage/Records.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QByteArray;
class QImage;
template <typename Result>
class OrderedJobs;

// Size into which the thumbnail made at intake is fitted.
inline constexpr int kIntakeThumbnailSize = 256;

// Saves a thumbnail in the format its path's extension names; a name whose
// extension names no writable format takes the picture's own format.
bool saveThumbnail(const QImage& thumbnail, const std::string& path, const QByteArray& sourceFormat);
// The same, answering 0, the errno of the write that failed, or EINVAL when
// no format can be written for the path.
int writeThumbnail(const QImage& thumbnail, const std::string& path, const QByteArray& sourceFormat);

// Why the intake did not take an image in.
struct IntakeError
{
    enum Kind
    {
        None,
        NameRefused, // not one safe file-name component
        Missing,     // no file at the source path
        NotAPicture, // no image reader opens it (or no thumbnail of it can be kept)
        WriteFailed, // a folder or file could not be written (a full disk, ...)
        StoreFailed, // the imageset or its folder is gone, or the row could not be written
    };
    Kind kind = None;
    int systemError = 0;   // errno of a failed write
    std::string imageName; // the picture it was about
    // An import stops on these: what it made goes, and the reason is told.
    bool stopsImport() const { return kind == WriteFailed || kind == StoreFailed; }
    // "The disk is full: ..." and the like, for the user.
    QString text() const;
};

// Copies the file into a folder of its own inside the imageset's folder,
// makes its "th_" thumbnail (fitted into 256 x 256, after the orientation
// stored in the file), hashes the thumbnail's pixels and inserts the row.
// None when the name is not one safe file-name component, the imageset, its
// session or its folder is missing, or the image cannot be copied, read or
// thumbnailed, or the row cannot be inserted; nothing is left behind then.
// While a NotedImageAdditions lives on the thread, its key is noted first.
// The reason of a refusal goes to why, when given.
ImageRecord* addImageToImageset(const std::string& imageName, const std::string& sourcePath,
                                int imagesetId, int assignType, IntakeError* why = nullptr);

// The same intake in two steps, so that many images can have their files
// made on several threads while one thread writes their rows in order.

// Where the images of an imageset go; read once from the store.
struct IntakeFolder
{
    int imagesetId = 0;
    std::string imagesetKey;
    std::string path; // the imageset's folder
};
// False when the imageset, its session or its folder is missing.
bool findIntakeFolder(int imagesetId, IntakeFolder& folder);

// An image's folder, copy and thumbnail, and its row yet to be inserted.
struct PreparedImage
{
    ImageRecord record; // id 0 until inserted
    std::string folder; // the per-image folder; empty when nothing was made
    IntakeError error;  // why it is not ready
    bool ready() const { return !folder.empty(); }
};
// Copies, thumbnails and hashes as addImageToImageset does, without
// touching the database: safe on any thread. Not ready (and nothing left
// behind) when the name is refused or the image cannot be copied, read or
// thumbnailed.
PreparedImage prepareImageFiles(const std::string& imageName, const std::string& sourcePath,
                                const IntakeFolder& imageset, int assignType);
// Inserts the row of a ready image; none, with its folder removed, on failure
// (why tells it: the image's own error when it was not ready).
ImageRecord* insertPreparedImage(const PreparedImage& prepared, IntakeError* why = nullptr);
// Removes the folder of an image whose row will not be inserted.
void discardPreparedImage(const PreparedImage& prepared);

// Writes the Base64 data as the image file, hashes the file bytes, inserts
// the row (assigned to the training set, 1) and queues the 224 x 224
// thumbnail on thumbnailQueue. The size is measured as stored. None under
// the same conditions as above, also when the data is no readable image.
ImageRecord* addImageToImagesetQueued(const std::string& imageName, const std::string& base64Data,
                                      int imagesetId, IntakeError* why = nullptr);

// Makes the files of a list of images ahead of the thread that inserts
// their rows, on a pool of threads of its own, and hands them out in list
// order. Given the whole list, it works at most a window of images beyond
// the last one taken; entries added one by one are started at once, the
// caller keeping its own distance. What was made but never taken (a
// stopped import, an entry passed over) is removed, at the latest when the
// queue goes.
class PreparedImageQueue
{
public:
    struct Entry
    {
        std::string name;
        std::string source; // empty: nothing to make, take() answers not ready (Missing)
    };
    PreparedImageQueue(IntakeFolder imageset, int assignType, std::vector<Entry> entries = {});
    ~PreparedImageQueue();
    PreparedImageQueue(const PreparedImageQueue&) = delete;
    PreparedImageQueue& operator=(const PreparedImageQueue&) = delete;

    // Appends an entry and starts making its files; answers its index.
    size_t add(Entry entry);

    // Entry i, waiting until its files are made. Take in rising order; an
    // entry may be left out.
    PreparedImage take(size_t i);

    // Threads that make the files.
    int threadCount() const;

private:
    void scheduleUpTo(size_t end);
    std::shared_ptr<const IntakeFolder> m_imageset;
    int m_assignType = 1;
    std::unique_ptr<OrderedJobs<PreparedImage>> m_jobs;
    std::vector<Entry> m_entries; // this thread's only; a job gets its own copy
    size_t m_scheduled = 0;
    size_t m_window = 0;
};
