// Every writer of a file with a final name, on a real file system that has
// no room (or no free inode) left: the failure is told with its cause, no
// file stands cut under a final name, and nothing crashes.
#include "tests/support/ThreadCpuTime.h"
#include "tests/datasets/formats/FormatTable.h"
#include "tests/session_exchange/SessionExchangeFixture.h"

#include "core/DiskWrites.h"
#include "core/Settings.h"
#include "core/ThumbnailQueue.h"

#include <QDirIterator>
#include <QProcess>

#include <cerrno>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The tmpfs here gives out room in pages of this size, so the rooms of the cases are built from
// whole pages.
constexpr qint64 kPage = 4096;
// Must stay equal to the size=1m mount option in SmallDisk, because the filler's length is worked
// out from it.
constexpr qint64 kMountBytes = 1024 * 1024;

// Every file under folder by relative path, with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so a temporary file with a leading dot cannot go unnoticed;
    // this also brings in .filler, which the test has to skip.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Keys are relative to the folder, so listings taken on different mounts can be compared
        // directly.
        files[QDir(folder).relativeFilePath(path)] = f.readAll();
    }
    return files;
}

qint64 freeBytes(const QString& folder)
{
    struct statvfs st{};
    statvfs(QFile::encodeName(folder).constData(), &st);
    // f_bavail counts units of f_frsize bytes; both are widened before the multiplication.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// A tmpfs of its own at a folder, filled up to the room asked for.
class SmallDisk
{
public:
    // With noInodes the root directory of the tmpfs uses up its one inode, so no file can be
    // created in it, the filler included; that is why the constructor returns early. Otherwise
    // room is what the filler leaves free, and it must lie between 0 and kMountBytes.
    SmallDisk(const QString& folder, qint64 room, bool noInodes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = noInodes ? QByteArray("size=1m,nr_inodes=1") : QByteArray("size=1m");
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted || noInodes)
            return;
        QFile filler(folder + "/.filler");
        filler.open(QIODevice::WriteOnly);
        // Room 0 writes the full 1048576 bytes; room equal to kMountBytes writes none, yet an
        // empty .filler still stands in the folder.
        filler.write(QByteArray(int(kMountBytes - room), 'f'));
        filler.flush();
        filler.close();
    }
    // The unmount comes first, so that the removal works on the plain directory below the mount
    // and the next SmallDisk can use the same path. MNT_DETACH lets the unmount go through even
    // while something still holds a file open there.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        QDir(m_folder).removeRecursively();
    }
    // To be asserted before a writer runs: without the mount it would write to the ordinary disk,
    // which has room.
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

struct Outcome
{
    // Starts as false, so a writer that reports nothing counts as failed.
    bool ok = false;
    QString told; // the message the user gets
};

class FullDiskWriters : public SessionArchiveTest
{
protected:
    // The writers under test: each writes into folder, which it may find
    // holding what prepare put there.
    struct Writer
    {
        // Also chooses the checks: names containing "export", and "session archive", must tell a
        // message that begins with the full-disk text.
        std::string name;
        // May be empty, so the test looks before it calls.
        std::function<void(const QString& folder)> prepare;
        std::function<Outcome(const QString& folder)> run;
    };

    // The lambdas capture the fixture and read m_session, m_front and m_picture when they run, so
    // they are usable only after SetUp and during the fixture's life.
    std::vector<Writer> writers()
    {
        std::vector<Writer> all;
        all.push_back({"session archive", nullptr, [this](const QString& folder) {
                           ImportExport::OxelSessionExporter exporter;
                           QSignalSpy done(&exporter, &ImportExport::OxelSessionExporter::exportDone);
                           QSignalSpy failed(&exporter, &ImportExport::OxelSessionExporter::exportFailed);
                           exporter.exportSession(m_session.id, folder + "/line.zip");
                           // The spy's wait counts only signals that arrive after it is called, so
                           // the exporter has to report from the event loop and not from inside
                           // exportSession.
                           EXPECT_TRUE(done.wait(60000 * kSanitizerTimeScale));
                           Outcome o;
                           o.ok = !done.isEmpty() && done.first().at(0).toBool();
                           if (!failed.isEmpty())
                               o.told = failed.first().at(0).toString();
                           return o;
                       }});
        for (const ImportExport::Format f : formattable::kWriters) {
            // The format is captured by value, because the loop variable is gone by the time the
            // writer runs.
            all.push_back({formattable::nameOf(f) + " export", nullptr, [this, f](const QString& folder) {
                               auto exporter = formattable::makeExporter(f);
                               QSignalSpy errors(exporter.get(), &ImportExport::DatasetExporter::signalErrorOccured);
                               Outcome o;
                               o.ok = exporter->exportDataset(m_front.key, {"Screw"}, folder.toStdString(), true);
                               if (!errors.isEmpty())
                                   o.told = errors.first().at(0).toString();
                               return o;
                           }});
        }
        all.push_back({"thumbnail", nullptr, [this](const QString& folder) {
                           ThumbnailQueue queue;
                           // The queue gives no message for a picture, only a count of failed
                           // writes, so the outcome is the difference of that count and the text
                           // is made here.
                           const int before = queue.failedWrites();
                           queue.enqueue(m_picture, (folder + "/th_a.png").toStdString(), "set", "image");
                           EXPECT_TRUE(queue.waitUntilIdle(20000));
                           Outcome o;
                           o.ok = queue.failedWrites() == before;
                           if (!o.ok)
                               o.told = QStringLiteral("%1 thumbnail could not be written")
                                            .arg(queue.failedWrites() - before);
                           queue.requestStop();
                           return o; // the retry it keeps goes with the queue's own folder
                       }});
        // The settings and the work list go to relative paths, so the working directory is moved
        // for the run. It is put back before the disk is unmounted and before later code resolves
        // its own relative paths.
        const auto inFolder = [](const QString& folder, const std::function<Outcome()>& work) {
            const QString before = QDir::currentPath();
            QDir::setCurrent(folder);
            const Outcome o = work();
            QDir::setCurrent(before);
            return o;
        };
        all.push_back({"settings", [](const QString& folder) { writeTextFile(folder + "/settings.json", "{}"); },
                       [inFolder](const QString& folder) {
                           return inFolder(folder, [] {
                               Outcome o;
                               // 20000 spaces and 8 bytes of JSON span five pages, so a disk with
                               // some room left can run out in the middle of the file. The "{}"
                               // from prepare shows whether the old settings survive.
                               o.ok = writeSettingsFile(QByteArray(20000, ' ') + "{\"a\": 1}");
                               if (!o.ok)
                                   o.told = QStringLiteral("settings not written");
                               return o;
                           });
                       }});
        all.push_back({"thumbnail work list",
                       [](const QString& folder) {
                           writeTextFile(folder + "/" + kThumbnailWorkFile, "a.png ./sessions/th_a.png set image\n");
                       },
                       [inFolder, this](const QString& folder) {
                           return inFolder(folder, [this] {
                               {
                                   // Stopped before it makes any: every job is saved at its end.
                                   ThumbnailQueue queue;
                                   queue.requestStop();
                                   for (int i = 0; i < 400; ++i)
                                       queue.enqueue(m_picture, "./sessions/th_" + std::to_string(i) + ".png",
                                                     "set", "image" + std::to_string(i));
                               }
                               Outcome o;
                               QFile list(kThumbnailWorkFile);
                               list.open(QIODevice::ReadOnly);
                               // The prepared list has one line, so an old list left in place
                               // counts 1 and a missing one counts 0; both are failures.
                               o.ok = list.readAll().count('\n') >= 400;
                               if (!o.ok)
                                   o.told = QStringLiteral("work list not written");
                               return o;
                           });
                       }});
        return all;
    }

    static void writeTextFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void SetUp() override
    {
        SessionArchiveTest::SetUp();
        m_session = populate();
        for (const ImagesetRecord& set : imagesetsOf(m_session))
            if (set.name == "front")
                m_front = set;
        m_picture = writeFile(outside("picture.png"), pictureBytes(300, 200));
        // Thumbnails still being made in the background would otherwise write while the free room
        // is measured.
        thumbnailQueue.waitUntilIdle(20000);
    }

    std::vector<ImagesetRecord> imagesetsOf(const SessionRecord& session)
    {
        std::vector<ImagesetRecord> out;
        for (ImagesetRecord* r : selectImagesetsOfSession(session.id, "id")) {
            // The rows come back as owned pointers: each is copied, then deleted here.
            out.push_back(*r);
            delete r;
        }
        return out;
    }

    SessionRecord m_session;
    ImagesetRecord m_front;
    std::string m_picture;
};

TEST_F(FullDiskWriters, EveryWriterTellsTheCauseAndLeavesNoCutFile)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounting the small file systems needs root";
    // Absolute, because some writers change the working directory while they run.
    const QString folder = QDir::current().absoluteFilePath("sessions/full");
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        // What the writer makes with room to spare, and how much room it takes.
        std::map<QString, QByteArray> whole;
        qint64 needed = 0;
        {
            SmallDisk disk(folder, kMountBytes, false);
            ASSERT_TRUE(disk.mounted());
            if (w.prepare)
                w.prepare(folder);
            const std::map<QString, QByteArray> before = filesUnder(folder);
            // Measured after prepare, so that needed holds the writer's own use and not that of
            // the files already there.
            const qint64 room = freeBytes(folder);
            const Outcome o = w.run(folder);
            ASSERT_TRUE(o.ok) << o.told.toStdString();
            needed = room - freeBytes(folder);
            whole = filesUnder(folder);
            ASSERT_NE(whole, before) << "the writer wrote nothing";
            whole.erase(".filler");
        }
        ASSERT_GT(needed, 0);
        struct Case
        {
            const char* what;
            qint64 room;
            bool noInodes;
        };
        // If a writer needs 20480 bytes, half is 10240, rounded down to 8192 or two pages, and one
        // page short is 16384. The last case has free pages but no inode for a new file.
        const Case cases[] = {
            {"no room", 0, false},
            {"half the room", (needed / 2) / kPage * kPage, false},
            {"one page short", needed - kPage, false},
            {"no inode", 0, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A writer that needs less than one page makes "one page short" negative, and there is
            // no such disk to build.
            if (c.room < 0)
                continue;
            SmallDisk disk(folder, c.room, c.noInodes);
            ASSERT_TRUE(disk.mounted());
            std::map<QString, QByteArray> before;
            if (w.prepare && !c.noInodes) {
                w.prepare(folder);
                // Read back from the disk instead of assumed: with no room the prepared file
                // itself may be empty, and that is then the old state to compare with. With no
                // inode nothing can be prepared, so before stays empty.
                before = filesUnder(folder);
            }
            const Outcome o = w.run(folder);
            EXPECT_FALSE(o.ok);
            EXPECT_FALSE(o.told.isEmpty());
            // Qt gives this text when no error was recorded, so it would mean that the cause was
            // lost on the way.
            EXPECT_FALSE(o.told.contains("Unknown error")) << o.told.toStdString();
            if (w.name.find("export") != std::string::npos || w.name == "session archive") {
                EXPECT_TRUE(o.told.startsWith("The disk is full: ")) << o.told.toStdString();
            }
            // Whatever stands under a final name is what was there before or
            // exactly what a whole write makes; no temporary file stays.
            for (const auto& [name, bytes] : filesUnder(folder)) {
                if (name == ".filler")
                    continue;
                EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
                const auto old = before.find(name);
                const bool asBefore = old != before.end() && old->second == bytes;
                const auto made = whole.find(name);
                // An export of several files may leave those it completed, so each file is judged
                // alone. Settings still holding "{}" pass as before, while their first 8192 bytes
                // match neither side and fail. This relies on a writer giving the same bytes in
                // each run.
                const bool asWhole = made != whole.end() && made->second == bytes;
                EXPECT_TRUE(asBefore || asWhole) << name.toStdString() << " is cut";
            }
        }
    }
}

} // namespace
