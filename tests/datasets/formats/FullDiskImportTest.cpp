#include "FormatTable.h"
#include "YoloFixture.h"
#include "datasets/formats/ClsImporter.h"
#include "storage/ImportJournal.h"
#include "tests/support/TestChild.h"

#include <QBuffer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace ImportExport;

// Every importer on a disk that is full part-way through and stays full:
// the import fails and says so, and what it made is gone (rows, img_
// folders, its note), though the undo finds no room to write anything.
// As root the disk is a real small tmpfs; else a test seam makes the
// pictures' writes fail past a given room.

namespace {

constexpr int kClassFolders = -1;

QImage noise(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, QRandomGenerator::global()->generate());
    return picture;
}

QByteArray pngOf(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A COCO dataset of pictures (of noise, or of one colour), each with
// `polygons` triangles.
void writeCoco(const QString& folder, int pictures, int side, int polygons, bool noisy = true)
{
    QJsonArray images, annotations;
    QImage flat(side, side, QImage::Format_RGB32);
    flat.fill(qRgb(90, 120, 40));
    for (int i = 0; i < pictures; ++i) {
        const QString name = QStringLiteral("p_%1.png").arg(i);
        writeBytes(QDir(folder).filePath(name), pngOf(noisy ? noise(side, side) : flat));
        images.append(QJsonObject{{"id", i}, {"file_name", name}});
        for (int k = 0; k < polygons; ++k) {
            const double x = k % side, y = (k / side) % side;
            annotations.append(QJsonObject{{"image_id", i}, {"category_id", 1},
                                           {"segmentation", QJsonArray{QJsonArray{x, y, x + 2, y, x + 2, y + 2}}}});
        }
    }
    writeBytes(QDir(folder).filePath("annotations.json"),
               QJsonDocument(QJsonObject{{"images", images},
                                         {"annotations", annotations},
                                         {"categories", QJsonArray{QJsonObject{{"id", 1}, {"name", "spot"}, {"supercategory", "Part"}}}}})
                   .toJson(QJsonDocument::Compact));
}

// The child: imports the input folder as its format into the store of its
// working folder and prints how it ended; 0 when it failed and told why.
int importOnAFullDisk()
{
    initializeLocalDatabase();
    setActiveSession(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString(), "S");
    const QString input = qEnvironmentVariable("OXEL_CHILD_INPUT");
    const int format = qEnvironmentVariableIntValue("OXEL_CHILD_FORMAT");
    QString told;
    bool ok = false;
    // What the import tells, by its error signal or its closing message.
    const auto folderImport = [&](auto&& importer) {
        QObject::connect(&importer, &std::decay_t<decltype(importer)>::signalErrorOccured, [&](QString e) { told = e; });
        ok = importer.importFolder(input);
        if (told.isEmpty())
            told = importer.finishMessage();
    };
    switch (format) {
    case kClassFolders: folderImport(ClsImporter()); break;
    case YoloDarknet: folderImport(YoloDarknetImporter()); break;
    case YoloV3: folderImport(YoloV3Importer()); break;
    case YoloV4: folderImport(YoloV4Importer()); break;
    case YoloV5: folderImport(YoloV5Importer()); break;
    case LabelMe: {
        QStringList files;
        for (const QString& name : QDir(input).entryList({"*.json"}, QDir::Files, QDir::Name))
            files << QDir(input).filePath(name);
        LabelMeImporter importer;
        QObject::connect(&importer, &LabelMeImporter::signalErrorOccured, [&](QString e) { told = e; });
        ok = importer.importFiles(files);
        if (told.isEmpty())
            told = importer.finishMessage();
        break;
    }
    default: {
        CocoImporter importer;
        QObject::connect(&importer, &CocoImporter::signalErrorOccured, [&](QString e) { told = e; });
        ok = importer.importFiles({QDir(input).filePath("annotations.json")});
        if (told.isEmpty())
            told = importer.finishMessage();
    }
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    std::printf("ok %d: %s\n", int(ok), qPrintable(told));
    std::fflush(stdout);
    return !ok && !told.isEmpty() ? 0 : 3;
}
const bool kChild = registerTestChild("import-on-a-full-disk", importOnAFullDisk);

// The child: a start of the program on its working folder, as far as the
// store and the clean-up of interrupted changes; 0 when it ran.
int startOnAFullDisk()
{
    initializeLocalDatabase();
    const int notes = recoverInterruptedImports();
    waitForUndoneFolders();
    closeLocalDatabase();
    std::printf("notes %d\n", notes);
    std::fflush(stdout);
    return 0;
}
const bool kStartChild = registerTestChild("start-on-a-full-disk", startOnAFullDisk);

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class FullDiskImportTest : public YoloTest
{
protected:
    void TearDown() override
    {
        if (!m_mounted.isEmpty())
            run("umount", {"-l", m_mounted});
        YoloTest::TearDown();
    }

    // A working folder with a store and a session, on a disk (or with a
    // room) of only `room` bytes more (a negative room: the disk as it is).
    QString fullWorkingFolder(const QString& name, qint64 room, QProcessEnvironment& env, const char* size = "8m")
    {
        const QString work = dir.file(name);
        QDir().mkpath(work);
        if (::geteuid() == 0) {
            if (!run("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=") + size, "tmpfs", work}))
                return QString();
            m_mounted = work;
        } else {
            env.insert("OXEL_TEST_DISK_ROOM", QString::number(room));
        }
        // The store is made by a first child with room to spare: an empty
        // import folder fails at once.
        const QString old = QDir::currentPath();
        closeLocalDatabase();
        QDir::setCurrent(work);
        SessionRecord s;
        const bool made = openStoreWithActiveSession(s);
        closeLocalDatabase();
        QDir::setCurrent(old);
        initializeLocalDatabase();
        setActiveSession(session.key, session.name);
        if (!made)
            return QString();
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(s.key));
        if (::geteuid() == 0 && room >= 0) {
            // Filled to the last `room` bytes.
            QFile filler(QDir(work).filePath("filler"));
            filler.open(QIODevice::WriteOnly);
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            struct statvfs fs{};
            ::statvfs(QFile::encodeName(work).constData(), &fs);
            const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
            filler.resize(std::max<qint64>(0, filler.size() + free - room));
        }
        return work;
    }

    static int countIn(const QString& work, const char* sql)
    {
        SQLite::Database db(QDir(work).filePath(kLocalDatabaseFile).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement st(db, sql);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }

    // The pictures the rows name that are not there.
    static QStringList picturesGone(const QString& work)
    {
        QStringList gone;
        SQLite::Database db(QDir(work).filePath(kLocalDatabaseFile).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement st(db, "SELECT path FROM images");
        while (st.executeStep()) {
            const QString path = QString::fromUtf8(st.getColumn(0).getText(""));
            if (!QFileInfo::exists(QDir(work).filePath(path)))
                gone << path;
        }
        return gone;
    }

    static QStringList leftIn(const QString& work)
    {
        QStringList left;
        QDirIterator it(QDir(work).filePath("sessions"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (QFileInfo(it.next()).fileName().startsWith("img_") || it.fileName().startsWith("ist_"))
                left << it.filePath();
        for (const QString& note : QDir(QDir(work).filePath("imports_pending")).entryList(QDir::Files))
            left << note;
        return left;
    }

    QString m_mounted;
};

TEST_F(FullDiskImportTest, EveryImporterFailsToldAndKeepsNothingWhileTheDiskStaysFull)
{
    ASSERT_TRUE(kChild);
    // The source: 40 pictures of noise with a polygon each, written out in
    // every format that an export makes.
    const Set source = makeImageset("Source");
    for (int i = 0; i < 40; ++i) {
        const QString src = data(QStringLiteral("src/n_%1.png").arg(i));
        writeBytes(src, pngOf(noise(64, 48)));
        std::unique_ptr<ImageRecord> r(addImageToImageset(QFileInfo(src).fileName().toStdString(), src.toStdString(), source.id, 1));
        ASSERT_TRUE(r);
        addShape(source, r->id, "Part", "Scratch", rect(2, 2, 20, 20));
    }
    for (Format f : {YoloDarknet, YoloV3, YoloV4, YoloV5, LabelMe}) {
        const QString out = data(QString::fromStdString(formattable::nameOf(f)));
        QDir().mkpath(out);
        ASSERT_TRUE(formattable::makeExporter(f)->exportDataset(source.key, {"Part"}, out.toStdString(), true));
    }
    // LabelMe with its pictures inside its files.
    const QString labelme = data("LabelMe");
    for (const QString& name : QDir(labelme).entryList({"*.json"}, QDir::Files)) {
        QFile f(QDir(labelme).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        const QString picture = QDir(labelme).filePath(o.value("imagePath").toString());
        QFile p(picture);
        ASSERT_TRUE(p.open(QIODevice::ReadOnly)) << picture.toStdString();
        o.insert("imageData", QString::fromLatin1(p.readAll().toBase64()));
        p.close();
        QFile::remove(picture);
        writeBytes(f.fileName(), QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    for (const char* cls : {"good", "bad"})
        for (int i = 0; i < 20; ++i)
            writeBytes(data(QStringLiteral("classes/%1/c_%2.png").arg(cls).arg(i)), pngOf(noise(64, 48)));
    writeCoco(data("coco_heavy"), 40, 32, 600);
    writeCoco(data("coco_many"), 1500, 8, 1);

    struct Case
    {
        const char* what;
        int format;
        QString input;
        bool rowsFill; // the rows, not the pictures, fill the disk
    };
    const Case cases[] = {
        {"Darknet", YoloDarknet, data("YoloDarknet"), false},
        {"YOLOv3", YoloV3, data("YoloV3"), false},
        {"YOLOv4", YoloV4, data("YoloV4"), false},
        {"YOLOv5", YoloV5, data("YoloV5"), false},
        {"class folders", kClassFolders, data("classes"), false},
        {"LabelMe with its pictures inside", LabelMe, labelme, false},
        {"COCO with heavy rows", COCO, data("coco_heavy"), true},
        {"COCO of many small pictures", COCO, data("coco_many"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rowsFill && ::geteuid() != 0)
            continue; // the seam limits the pictures only; the rows need a real disk
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_INPUT", c.input);
        env.insert("OXEL_CHILD_FORMAT", QString::number(c.format));
        const QString work = fullWorkingFolder(QStringLiteral("disk_%1").arg(++n), 120 * 1024, env);
        ASSERT_FALSE(work.isEmpty());
        const TestChildResult child = runTestChild("import-on-a-full-disk", work, env);
        ASSERT_TRUE(child.started);
        EXPECT_FALSE(child.crashed);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(countIn(work, "SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(countIn(work, "SELECT COUNT(*) FROM imagesets"), 0);
        EXPECT_EQ(leftIn(work), QStringList());
        if (!m_mounted.isEmpty()) {
            run("umount", {"-l", m_mounted});
            m_mounted.clear();
        }
    }
}

// The rows of an import fill a small real disk, which stays full: the import
// fails and says so, and its undo takes its rows before their pictures,
// with the room the store keeps for it. Killed at a step of that undo, the
// next start on the same full disk finishes it. At no moment does a row
// name a picture that is gone.
TEST_F(FullDiskImportTest, RowsThatFillTheDiskGoBeforeTheirPicturesWhileItStaysFull)
{
    ASSERT_TRUE(kChild && kStartChild);
    ASSERT_EQ(::geteuid(), 0u) << "a small real disk is a tmpfs, which needs root (the tests run as root)";
    writeCoco(data("coco_rows"), 200, 8, 600, false);
    // Nothing, or the step of the undo at which the import's process is killed.
    const char* const kills[] = {"", "undo-begun", "undo-rows-deleted#1", "undo-folder-removed#3"};
    int n = 0;
    for (const char* kill : kills) {
        SCOPED_TRACE(kill);
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_INPUT", data("coco_rows"));
        env.insert("OXEL_CHILD_FORMAT", QString::number(COCO));
        const QString work = fullWorkingFolder(QStringLiteral("rows_%1").arg(++n), -1, env, "24m");
        ASSERT_FALSE(work.isEmpty());
        EXPECT_TRUE(QFileInfo(QDir(work).filePath(".undo_room")).size() > 0);
        if (*kill)
            env.insert("OXEL_TEST_KILL_AT", kill);
        const TestChildResult child = runTestChild("import-on-a-full-disk", work, env);
        ASSERT_TRUE(child.started);
        if (*kill) {
            EXPECT_TRUE(child.crashed) << child.output.toStdString();
            EXPECT_EQ(picturesGone(work).join('\n').toStdString(), "");
            // The next start, on the disk as the kill left it.
            env.remove("OXEL_TEST_KILL_AT");
            const TestChildResult start = runTestChild("start-on-a-full-disk", work, env);
            EXPECT_EQ(start.exitCode, 0) << start.output.toStdString();
            EXPECT_TRUE(start.output.contains("notes 1")) << start.output.toStdString();
        } else {
            EXPECT_FALSE(child.crashed);
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            EXPECT_TRUE(child.output.contains("The disk is full")) << child.output.toStdString();
        }
        EXPECT_EQ(countIn(work, "SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(countIn(work, "SELECT COUNT(*) FROM imagesets"), 0);
        EXPECT_EQ(countIn(work, "SELECT COUNT(*) FROM rois"), 0);
        EXPECT_EQ(leftIn(work).join('\n').toStdString(), "");
        run("umount", {"-l", m_mounted});
        m_mounted.clear();
    }
}
