/*
 * Tests two ways of taking a picture into an imageset, by copying a source file and by decoding
 * Base64 data, and the queue that prepares several pictures ahead of their rows. The copy makes
 * its thumbnail at once, fitted into 256 x 256, and hashes the scaled pixels. The Base64 way
 * hashes the bytes it got and leaves a 224 x 224 thumbnail to thumbnailQueue, so tests wait for
 * that queue before they look at the file. Both put the picture and its thumbnail in a folder of
 * the image's own, and the failure tests check that neither a folder nor a row is left behind.
 */
#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>

#include <atomic>

namespace {

// A JPEG whose EXIF block says "rotate 90 degrees clockwise to display"
// (orientation 6): stored w x h, shown h x w.
QByteArray rotatedJpeg(int w, int h)
{
    const QByteArray jpeg = pictureBytes(w, h, "JPG");
    const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,          // header, first IFD at 8
                         0, 1,                                  // one entry
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, // Orientation, SHORT, 1, value 6
                         0, 0, 0, 0};                           // no next IFD
    // The length is given because the text holds two zero bytes, at which a plain C string would
    // end.
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff, sizeof tiff);
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    // The length field counts its own two bytes but not the marker before it: 6 bytes of Exif
    // header, 26 of TIFF data and 2 make 34, written high byte first as 0 and 34.
    const int length = app1.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(app1);
    // A JPEG begins with a two-byte start marker; the segment goes right behind it and the rest
    // follows unchanged.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

std::string sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Answers the size as stored: with the transform off, a rotation noted in the file does not swap
// width and height. A file that cannot be read gives an invalid size, which equals none of the
// expected ones.
QSize sizeOf(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    return reader.size();
}

// Gives each test a session with one imageset and the path of that imageset's folder. The base
// class is set up first and torn down last, around everything done here.
class ImageIntake : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession();
        set = makeImageset(session);
        folder = imagesetFolderPath(session.id, set.id);
    }
    void TearDown() override
    {
        // A test's callback captures that test's locals by reference, so it must not stay set for
        // the thumbnails of a later test.
        thumbnailQueue.setCompletionCallback({});
        SessionStoreTest::TearDown();
    }
    // Each stored image has one folder here, so this counts the images on disk; it does not look
    // inside their folders.
    int entriesInImageset() const
    {
        return QDir(QString::fromStdString(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    }
    SessionRecord session;
    ImagesetRecord set;
    std::string folder;
};

} // namespace

TEST_F(ImageIntake, ByCopyMakesAFittedThumbnailAndHashesItsPixels)
{
    const std::string source = writeFile("in/part.png", pictureBytes(100, 50));
    std::unique_ptr<ImageRecord> r(addImageToImageset("part.png", source, set.id, 2));
    ASSERT_TRUE(r);
    EXPECT_GT(r->id, 0);
    EXPECT_EQ(r->key.size(), 36u);
    EXPECT_EQ(r->path, folder + "/img_" + r->key + "/part.png");
    EXPECT_EQ(r->th_path, folder + "/img_" + r->key + "/th_part.png");
    EXPECT_EQ(r->imageset_id, set.id);
    EXPECT_EQ(r->assign_type, 2);
    EXPECT_EQ(r->width, 100);
    EXPECT_EQ(r->height, 50);
    EXPECT_EQ(r->channel, static_cast<int>(QImage::Format_RGB32));
    // 100 x 50 grows by 2.56 until its width fills the 256 square, which leaves 128 for the
    // height.
    EXPECT_EQ(sizeOf(r->th_path), QSize(256, 128));

    // The hash is taken over scaled pixels in memory, so the expected value repeats the scaling
    // with the same options; another transformation mode would give other bytes.
    const QImage expected = QImage(QString::fromStdString(source))
                                .scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(r->hash, sha256(QByteArray(reinterpret_cast<const char*>(expected.constBits()),
                                         static_cast<int>(expected.sizeInBytes()))));
    EXPECT_EQ(r->hash.size(), 64u);

    std::unique_ptr<ImageRecord> stored(selectImageById(r->id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->hash, r->hash);
    EXPECT_EQ(stored->path, r->path);

    // Small images are enlarged into the square.
    const std::string tiny = writeFile("in/tiny.png", pictureBytes(8, 16));
    std::unique_ptr<ImageRecord> t(addImageToImageset("tiny.png", tiny, set.id, 0));
    ASSERT_TRUE(t);
    EXPECT_EQ(sizeOf(t->th_path), QSize(128, 256));
}

// The folder is named after the image's key, not its name, so equal names do not meet, whichever
// way the pictures came in.
TEST_F(ImageIntake, TwoImagesOfOneNameGetTwoFolders)
{
    const std::string source = writeFile("in/same.png", pictureBytes(10, 10));
    std::unique_ptr<ImageRecord> a(addImageToImageset("same.png", source, set.id, 0));
    std::unique_ptr<ImageRecord> b(addImageToImageset("same.png", source, set.id, 0));
    const std::string data = pictureBytes(10, 10).toBase64().toStdString();
    std::unique_ptr<ImageRecord> c(addImageToImagesetQueued("same.png", data, set.id));
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->path, b->path);
    EXPECT_NE(b->path, c->path);
    EXPECT_TRUE(exists(a->path) && exists(b->path) && exists(c->path));
    EXPECT_EQ(entriesInImageset(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE name = 'same.png'"), 3);
}

TEST_F(ImageIntake, NamesThatAreNotOneComponentAreRefused)
{
    const std::string source = writeFile("in/a.png", pictureBytes(10, 10));
    const std::string data = pictureBytes(10, 10).toBase64().toStdString();
    // The Windows path is refused on every platform, not just where a backslash separates folders,
    // and a trailing slash is refused rather than trimmed.
    for (const char* name : {"../a.png", "../../escape.png", "sub/a.png", "/tmp/a.png", "..", ".", "",
                             "C:\\x\\img.PNG", "a.png/"}) {
        EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImageset(name, source, set.id, 0))) << name;
        EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImagesetQueued(name, data, set.id))) << name;
    }
    // The explicit length keeps the zero byte inside the name; built from the literal alone, the
    // string would stop after its first letter and be an ordinary name.
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(
        addImageToImagesetQueued(std::string("a\0.png", 6), data, set.id)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    EXPECT_EQ(entriesInImageset(), 0);
    EXPECT_FALSE(exists(folder + "/../a.png"));
    EXPECT_FALSE(QFile::exists("sessions/escape.png"));
}

TEST_F(ImageIntake, WhatCannotBeReadOrWrittenLeavesNoRowAndNoFolder)
{
    const std::string garbage = writeFile("in/garbage.png", "this is no picture");
    const std::string good = writeFile("in/good.png", pictureBytes(10, 10));
    // 304 bytes is over the 255 that common file systems allow for one name. The picture used with
    // it is good, so it is the name that fails.
    const std::string longName = std::string(300, 'a') + ".png";          // no such file name
    const struct
    {
        const char* what;
        std::string name, source;
    } copies[] = {
        {"unreadable image", "garbage.png", garbage},
        {"missing source", "x.png", "in/missing.png"},
        {"image name too long to write", longName, good},
    };
    for (const auto& c : copies) {
        EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImageset(c.name, c.source, set.id, 0))) << c.what;
        EXPECT_EQ(entriesInImageset(), 0) << c.what;
    }
    // These inputs fail at different depths: a lone Base64 character carries 6 bits, too few for
    // one byte, while the first entry decodes well and only then proves to be no picture.
    const struct
    {
        const char* what;
        std::string name, data;
    } queued[] = {
        {"data that is no picture", "x.png", QByteArray("no picture").toBase64().toStdString()},
        {"no data", "x.png", ""},
        {"one character", "x.png", "A"},
        {"not Base64 at all", "x.png", "!!!!****"},
        {"image name too long to write", longName, pictureBytes(10, 10).toBase64().toStdString()},
    };
    for (const auto& c : queued) {
        EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImagesetQueued(c.name, c.data, set.id))) << c.what;
        EXPECT_EQ(entriesInImageset(), 0) << c.what;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImageset("good.png", good, 999, 0)));
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImagesetQueued("good.png", "AAAA", 999)));
}

// Names as long as a file name may be: the thumbnail's own name is cut to
// fit and never the picture's, so the picture stays as it came.
TEST_F(ImageIntake, LongNamesGetAThumbnailBesideThePicture)
{
    const std::string source = writeFile("in/long.png", pictureBytes(100, 80));
    std::string repeated;
    // 85 times three characters make 255. Put "th_" in front and cut the end back to 255, and the
    // same name comes out again, so a thumbnail named that way would overwrite the picture.
    for (int i = 0; i < 85; ++i)
        repeated += "th_";
    for (const std::string& name : {std::string(250, 'b') + ".png", repeated}) {
        SCOPED_TRACE(name);
        std::unique_ptr<ImageRecord> r(addImageToImageset(name, source, set.id, 0));
        ASSERT_TRUE(r);
        EXPECT_NE(r->th_path, r->path);
        EXPECT_EQ(QFileInfo(QString::fromStdString(r->th_path)).path(), QFileInfo(QString::fromStdString(r->path)).path());
        EXPECT_EQ(sizeOf(r->path), QSize(100, 80));
        // 100 x 80 becomes 256 x 204: QSize drops the fraction of 204.8, so the expected height is
        // not rounded up.
        EXPECT_EQ(sizeOf(r->th_path), QSize(100, 80).scaled(256, 256, Qt::KeepAspectRatio));
    }
}

TEST_F(ImageIntake, AFailedInsertLeavesNoFolder)
{
    const std::string good = writeFile("in/good.png", pictureBytes(10, 10));
    // Picture, name and imageset are all good, so the trigger leaves the row insert as the step
    // that fails, and whatever was written for the image must be gone afterwards.
    execSql("CREATE TRIGGER refuse BEFORE INSERT ON images BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImageset("good.png", good, set.id, 0)));
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(
        addImageToImagesetQueued("good.png", pictureBytes(10, 10).toBase64().toStdString(), set.id)));
    EXPECT_EQ(entriesInImageset(), 0);
}

TEST_F(ImageIntake, QueuedGetsTheSquareThumbnailLaterAndTheHashOfTheBytes)
{
    // The callback may run on another thread, so both it and the final comparison take this lock.
    std::mutex m;
    std::vector<std::string> reported;
    thumbnailQueue.setCompletionCallback(
        [&](const std::string& setKey, const std::string& imageKey, const std::string& th) {
            std::lock_guard<std::mutex> lock(m);
            reported = {setKey, imageKey, th};
        });
    const QByteArray bytes = pictureBytes(100, 50);
    std::unique_ptr<ImageRecord> r(addImageToImagesetQueued("part.png", bytes.toBase64().toStdString(), set.id));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->assign_type, 1);
    EXPECT_EQ(r->width, 100);
    EXPECT_EQ(r->height, 50);
    EXPECT_EQ(r->channel, static_cast<int>(QImage::Format_RGB32));
    EXPECT_EQ(r->hash, sha256(bytes));
    EXPECT_EQ(r->path, folder + "/img_" + r->key + "/part.png");
    EXPECT_EQ(r->th_path, folder + "/img_" + r->key + "/th_part.png");
    QFile written(QString::fromStdString(r->path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);

    // The record already names the thumbnail, but its file is sure to be there only once the queue
    // is idle.
    ASSERT_TRUE(thumbnailQueue.waitUntilIdle(20000));
    EXPECT_EQ(sizeOf(r->th_path), QSize(224, 224));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(reported, (std::vector<std::string>{set.key, r->key, r->th_path}));
}

TEST_F(ImageIntake, UnpaddedBase64IsTakenIn)
{
    QByteArray data = pictureBytes(7, 5).toBase64();
    // Base64 text is filled up with = signs to a multiple of four characters; chopping them off
    // loses none of the encoded bytes.
    while (data.endsWith('='))
        data.chop(1);
    std::unique_ptr<ImageRecord> r(addImageToImagesetQueued("p.png", data.toStdString(), set.id));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 7);
}

// By copy the size is measured after the stored orientation is applied; the
// queued intake measures the image as stored. Both ways hash differently.
TEST_F(ImageIntake, StoredOrientation)
{
    const QByteArray jpeg = rotatedJpeg(100, 50);
    {
        // Makes sure Qt honours the inserted segment; otherwise the checks below would fail
        // because of the picture and not because of the intake.
        QImageReader check(QString::fromStdString(writeFile("in/check.jpg", jpeg)));
        check.setAutoTransform(true);
        ASSERT_EQ(check.read().size(), QSize(50, 100)) << "the test picture carries its orientation";
    }
    const std::string source = writeFile("in/photo.jpg", jpeg);
    std::unique_ptr<ImageRecord> copied(addImageToImageset("photo.jpg", source, set.id, 0));
    std::unique_ptr<ImageRecord> queued(addImageToImagesetQueued("photo.jpg", jpeg.toBase64().toStdString(), set.id));
    ASSERT_TRUE(copied && queued);
    EXPECT_EQ(QSize(copied->width, copied->height), QSize(50, 100));
    EXPECT_EQ(sizeOf(copied->th_path), QSize(128, 256));
    EXPECT_EQ(QSize(queued->width, queued->height), QSize(100, 50));
    EXPECT_NE(copied->hash, queued->hash);
    ASSERT_TRUE(thumbnailQueue.waitUntilIdle(20000));
    EXPECT_EQ(sizeOf(queued->th_path), QSize(224, 224));
}

// A name whose extension names no format Qt can write keeps the image's own
// format for its thumbnail.
TEST_F(ImageIntake, NameWithoutAWritableExtension)
{
    const std::string source = writeFile("in/scan001", pictureBytes(40, 20));
    std::unique_ptr<ImageRecord> r(addImageToImageset("scan001", source, set.id, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(sizeOf(r->th_path), QSize(256, 128));
}

// The queued intake reads PNG and JPEG only as far as their header; the
// size and pixel format it stores are those of a full read, for every kind
// of picture.
TEST_F(ImageIntake, QueuedMeasuresAsAFullReadWould)
{
    auto encoded = [](QImage::Format format, const char* type) {
        QImage image(37, 23, QImage::Format_ARGB32);
        // The colours stay within a byte: x reaches 36 for a red of 252, y reaches 22 for a green
        // of 242. Alpha alternates between 255 and 128, so formats with alpha have real
        // transparency to keep.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 7, y * 11, 90, (x + y) % 2 ? 255 : 128));
        // These two formats hold fewer colours than the source; threshold dithering picks the
        // closest colour for each pixel instead of spreading the error to its neighbours.
        const QImage converted = format == QImage::Format_Indexed8 || format == QImage::Format_Mono
            ? image.convertToFormat(format, Qt::ThresholdDither)
            : image.convertToFormat(format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(converted.save(&buffer, type)) << type;
        return bytes;
    };
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"PNG RGB", encoded(QImage::Format_RGB32, "PNG")},
        {"PNG with alpha", encoded(QImage::Format_ARGB32, "PNG")},
        {"PNG grey", encoded(QImage::Format_Grayscale8, "PNG")},
        {"PNG 16-bit grey", encoded(QImage::Format_Grayscale16, "PNG")},
        {"PNG 16-bit RGBA", encoded(QImage::Format_RGBA64, "PNG")},
        {"PNG palette", encoded(QImage::Format_Indexed8, "PNG")},
        {"PNG one bit", encoded(QImage::Format_Mono, "PNG")},
        {"JPEG", encoded(QImage::Format_RGB32, "JPG")},
        {"JPEG grey", encoded(QImage::Format_Grayscale8, "JPG")},
        {"JPEG with a stored rotation", rotatedJpeg(40, 20)},
        {"BMP", encoded(QImage::Format_RGB32, "BMP")},
        {"BMP palette", encoded(QImage::Format_Indexed8, "BMP")},
        {"ICO", encoded(QImage::Format_ARGB32, "ICO")},
        {"PGM", encoded(QImage::Format_Grayscale8, "PGM")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.setData(c.bytes);
        QImageReader reader(&buffer);
        // The yardstick is a full decode without the stored rotation, so the rotated JPEG is
        // expected as 40 x 20 and not as 20 x 40.
        reader.setAutoTransform(false);
        const QImage full = reader.read();
        ASSERT_FALSE(full.isNull());
        // The extension names no picture format, so the format has to be told from the bytes.
        std::unique_ptr<ImageRecord> r(addImageToImagesetQueued("p.img", c.bytes.toBase64().toStdString(), set.id));
        ASSERT_TRUE(r);
        EXPECT_EQ(QSize(r->width, r->height), full.size());
        EXPECT_EQ(r->channel, static_cast<int>(full.format()));
    }
}

// Entries added one by one are made at once and handed out in their order
// with the pictures of their own sources; what is made but never taken goes
// with the queue, so only the taken images keep a folder.
TEST_F(ImageIntake, AQueueFedOneByOneHandsOutItsEntriesInOrderAndRemovesTheRest)
{
    IntakeFolder target;
    ASSERT_TRUE(findIntakeFolder(set.id, target));
    std::vector<std::unique_ptr<ImageRecord>> inserted;
    {
        // The block ends the queue before the folders are counted, since its destruction is what
        // removes the entries never taken.
        PreparedImageQueue queue(target, 1);
        EXPECT_GE(queue.threadCount(), 1);
        constexpr int kEntries = 24;
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = "p" + std::to_string(i) + ".png";
            // Every third entry has nothing to make.
            const std::string source =
                i % 3 == 2 ? std::string()
                       : writeFile(QString::fromStdString("in/" + name), pictureBytes(10 + i, 8));
            // The answer is the entry's index counted from 0, the same number that take() is given
            // below.
            EXPECT_EQ(queue.add({name, source}), static_cast<size_t>(i));
        }
        // Takes entries 0 to 11. Of these 2, 5, 8 and 11 have no source, so 8 pictures are
        // inserted; the 8 with a source among 12 to 23 are left for the queue to remove.
        for (int i = 0; i < kEntries / 2; ++i) {
            const PreparedImage prepared = queue.take(static_cast<size_t>(i));
            EXPECT_EQ(prepared.ready(), i % 3 != 2) << i;
            if (!prepared.ready())
                continue;
            EXPECT_EQ(prepared.record.name, "p" + std::to_string(i) + ".png");
            // No two entries share a width, so a picture made from another entry's source would
            // show here: entry 4 must be 14 wide.
            EXPECT_EQ(prepared.record.width, 10 + i);
            inserted.emplace_back(insertPreparedImage(prepared));
            ASSERT_TRUE(inserted.back());
        }
    }
    EXPECT_EQ(entriesInImageset(), static_cast<int>(inserted.size()));
    for (const auto& r : inserted) {
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(r->path)));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(r->th_path)));
    }
}
