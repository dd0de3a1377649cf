// The store's note at size: deleting 10,000 of 100,000 images through the
// gallery's model (total time and the longest stall of the GUI thread), the
// undo of 10,000 added images in the job and at a start (until the program
// is usable again, and until their files are all gone), and the clean-up of
// a note of 255 MiB of short lines (paths it deletes, scratch folders, or
// empty blocks of image keys).
// Prints one line per figure.
#include "core/Keys.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImportJournal.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kImages = 100000;
constexpr int kDeleted = 10000;
constexpr int kAdded = 10000;

int g_imagesetId = 0;
const std::string kSetFolder = "./sessions/ses_1/ist_1";

void makeStore()
{
    initializeLocalDatabase();
    ensureSessionsFolder();
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('s', 'S', datetime('now'), 'Local', 'Editor')");
    db.exec("INSERT INTO imagesets (key, name, session_id, date) VALUES ('i', 'I', 1, datetime('now'))");
    g_imagesetId = static_cast<int>(db.getLastInsertRowid());
    tx.commit();
    QDir().mkpath(QString::fromStdString(kSetFolder));
}

// Image rows with their folder and picture, under the given keys.
std::vector<int> addImages(const std::vector<std::string>& keys, bool withFiles)
{
    std::vector<int> ids;
    LocalTransaction tx;
    SQLite::Statement image(localDatabase(),
                            "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, "
                            "height, channel) VALUES (?, ?, 'h', ?, ?, ?, 1, datetime('now'), 64, 48, 4)");
    int n = 0;
    for (const std::string& key : keys) {
        const std::string name = "part_" + std::to_string(++n) + ".png";
        const std::string folder = kSetFolder + "/img_" + key;
        image.bind(1, key);
        image.bind(2, name);
        image.bind(3, folder + "/" + name);
        image.bind(4, folder + "/th_" + name);
        image.bind(5, g_imagesetId);
        image.exec();
        image.reset();
        ids.push_back(static_cast<int>(localDatabase().getLastInsertRowid()));
        if (withFiles) {
            QDir().mkpath(QString::fromStdString(folder));
            QFile f(QString::fromStdString(folder + "/" + name));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(2048, 'p'));
        }
    }
    tx.commit();
    return ids;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void deleteTenThousandOfAHundredThousand()
{
    std::vector<std::string> keys;
    for (int i = 0; i < kImages; ++i)
        keys.push_back(newKey());
    // Files only for the images that go: the rest are rows the deletion reads past.
    std::vector<std::string> doomedKeys(keys.begin(), keys.begin() + kDeleted);
    std::vector<std::string> otherKeys(keys.begin() + kDeleted, keys.end());
    const std::vector<int> doomed = addImages(doomedKeys, true);
    addImages(otherKeys, false);
    oxel_gui::ImageModel model;
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, sinceLast.restart()); });
    beat.start(5);
    sinceLast.start();
    QElapsedTimer total;
    total.start();
    const bool ok = model.deleteImages(QVector<int>(doomed.begin(), doomed.end()));
    const double s = seconds(total);
    longest = std::max(longest, sinceLast.elapsed());
    std::printf("delete %d of %d images: %s in %.2f s, longest GUI stall %lld ms\n", kDeleted, kImages,
                ok ? "done" : "FAILED", s, static_cast<long long>(longest));
}

// 10,000 images added under a note, as an import adds them; the note's
// file, left behind.
QString addUnderANote(bool undoNow)
{
    ImportJournal journal;
    std::vector<std::string> keys;
    for (int i = 0; i < kAdded; ++i)
        keys.push_back(journal.nextImageKey(QString::fromStdString(kSetFolder)));
    addImages(keys, true);
    const QString path = journal.path();
    // What the set-up wrote reaches the disk first: its write-back is the
    // import's cost, not the undo's.
    ::sync();
    if (undoNow) {
        QElapsedTimer t;
        t.start();
        const bool ok = journal.abandon();
        const double usable = seconds(t);
        const bool allGone = waitForUndoneFolders();
        std::printf("undo of %d added images in the job: %s, rows undone (program usable) in %.2f s, files all "
                    "removed in %.2f s, note %s\n",
                    kAdded, ok ? "done" : "FAILED", usable, seconds(t),
                    allGone && !QFile::exists(path) ? "cleared" : "LEFT");
    }
    return path;
}

void startWithTenThousandToUndo()
{
    const QString path = addUnderANote(false);
    qint64 reports = 0;
    QElapsedTimer t;
    t.start();
    qint64 firstReport = -1;
    const int notes = recoverInterruptedImports([&](qint64, qint64) {
        if (firstReport < 0)
            firstReport = t.elapsed();
        ++reports;
    });
    const double usable = seconds(t);
    const bool allGone = waitForUndoneFolders();
    std::printf("start with %d added images to undo: %d note(s), rows undone (program usable) in %.2f s, files all "
                "removed in %.2f s, note %s, first progress after %lld ms, %lld reports\n",
                kAdded, notes, usable, seconds(t), allGone && !QFile::exists(path) ? "cleared" : "LEFT",
                static_cast<long long>(firstReport), static_cast<long long>(reports));
}

// A note of 255 MiB of lines of one kind, as written by the program (or as
// a damaged or hand-made note holds them): the clean-up's time and memory.
void aNoteOf255MiB(const char* kind)
{
    QDir().mkpath(QStringLiteral("imports_pending"));
    QFile note(QStringLiteral("imports_pending/big.json"));
    if (!note.open(QIODevice::WriteOnly))
        return;
    const bool folders = qstrcmp(kind, "folder") == 0;
    const bool blocks = qstrcmp(kind, "block") == 0;
    if (folders || blocks)
        note.write("{\"note\":\"0123456789abcdef0123456789abcdef\",\"v\":2}\n");
    else
        note.write("{\"witness\":{\"table\":\"images\",\"key\":\"gone\",\"id\":0,\"when\":\"gone\"}}\n");
    const QByteArray work = QDir::currentPath().toUtf8();
    QByteArray block;
    qint64 written = 0;
    int n = 0;
    const qint64 target = (qint64(255) << 20) - 4096;
    while (written < target) {
        block.clear();
        while (block.size() < (1 << 20)) {
            ++n;
            if (folders)
                block += "{\"folder\":\"" + work + "/shots_processed" + QByteArray::number(n, 36) + "\",\"n\":"
                         + QByteArray::number(n) + "}\n";
            else if (blocks)
                block += "{\"image_keys\":{\"count\":0,\"from\":" + QByteArray::number(n)
                         + ",\"imageset_folder\":\"./sessions/ses_1/ist_1\"}}\n";
            else
                block += "{\"doomed\":\"./sessions/ses_1/ist_1/img_" + QByteArray::number(n) + "\"}\n";
        }
        written += note.write(block);
    }
    note.close();
    QElapsedTimer t;
    t.start();
    const int notes = recoverInterruptedImports();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // The peak of the whole process: alone it is the clean-up's (run the case by its name).
    std::printf("a note of %.0f MiB (%d %s lines): %d note(s) settled in %.2f s, note %s, peak resident %ld MB\n",
                double(written) / (1 << 20), n, kind, notes, seconds(t),
                QFile::exists(QStringLiteral("imports_pending/big.json")) ? "LEFT" : "cleared", usage.ru_maxrss / 1024);
    QFile::remove(QStringLiteral("imports_pending/big.json"));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    makeStore();
    // Cases by name (delete, undo, start, note, folders, blocks); all when none is named.
    const QStringList asked = app.arguments().mid(1);
    const auto run = [&asked](const char* name) { return asked.isEmpty() || asked.contains(QLatin1String(name)); };
    if (run("delete"))
        deleteTenThousandOfAHundredThousand();
    if (run("undo"))
        addUnderANote(true);
    if (run("start"))
        startWithTenThousandToUndo();
    if (run("note"))
        aNoteOf255MiB("doomed");
    if (run("folders"))
        aNoteOf255MiB("folder");
    if (run("blocks"))
        aNoteOf255MiB("block");
    closeLocalDatabase();
    return 0;
}
