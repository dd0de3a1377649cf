// A session archive whose exp_session.json is just under the 256 MiB limit
// (10 images, one annotation set, about a million ROIs, of which one in a
// hundred lies on an imported image and is stored; the others are read and
// left out), and three whose size sits in one value (a 255 MiB state name, a
// 255 MiB image name, a ring of 33 million points), which are refused: each
// import's peak resident memory, measured in a process of its own, against
// the goal of twice the JSON's size plus 100 MB, and its time.
#include "bench/BenchSessionImport.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipnewinfo.h>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kTargetJsonBytes = 255LL * 1024 * 1024;
constexpr int kImages = 10;

QByteArray png(int i)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(i * 20, 100, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes the archive entry by entry; the JSON goes out in pieces, so the
// generator itself stays small. Answers the JSON's size.
qint64 writeArchive(const QString& path)
{
    QuaZip zip(path);
    zip.setZip64Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return -1;
    for (int i = 0; i < kImages; ++i) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("parts/p%1.png").arg(i)));
        file.write(png(i));
        file.close();
    }
    QuaZipFile json(&zip);
    json.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("exp_session.json")));
    qint64 size = 0;
    const auto put = [&](const QByteArray& bytes) {
        json.write(bytes);
        size += bytes.size();
    };
    put("{\"session\": {\"name\": \"Large\", \"imagesets\": [{\"name\": \"parts\", \"key\": \"\", \"images\": [");
    for (int i = 0; i < kImages; ++i)
        put(QStringLiteral("%1{\"name\": \"p%2.png\", \"key\": \"\", \"hash\": \"h\", \"oldId\": %3, \"assignType\": 1}")
                .arg(i ? "," : "")
                .arg(i)
                .arg(i + 1)
                .toUtf8());
    put("], \"roigroups\": [{\"name\": \"Screw\", \"key\": \"\", \"parent_color\": \"#ff0000\", \"isPrediction\": false,"
        " \"states\": [{\"name\": \"ok\", \"key\": \"\", \"state_color\": \"#00aa00\", \"oldId\": 1}], \"rois\": [");
    QByteArray chunk;
    for (int r = 0; size + chunk.size() < kTargetJsonBytes - 4096; ++r) {
        chunk += QStringLiteral("%1{\"name\": \"roi %2\", \"key\": \"\", \"imageId\": %3, \"roiStateId\": 1,"
                                " \"isLocked\": false, \"isWholeImageRoi\": false, \"geometries\": [{\"key\": \"\","
                                " \"type\": \"poly\", \"wkt\": \"POLYGON((1 1,40 1,40 30,20 35,1 30,1 1))\"}]}")
                     .arg(r ? "," : "")
                     .arg(r)
                     .arg(r % 100 == 0 ? (r / 100) % kImages + 1 : 999999)
                     .toUtf8();
        if (chunk.size() > (1 << 20)) {
            put(chunk);
            chunk.clear();
        }
    }
    put(chunk);
    put("]}]}]}}");
    json.close();
    zip.close();
    return zip.getZipError() == 0 ? size : -1;
}

// An archive whose JSON is before, `repeat` times block, and after.
qint64 writeOneValueArchive(const QString& path, const QByteArray& before, const QByteArray& block, int repeat,
                            const QByteArray& after)
{
    QuaZip zip(path);
    zip.setZip64Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return -1;
    QuaZipFile json(&zip);
    json.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("exp_session.json")));
    json.write(before);
    for (int i = 0; i < repeat; ++i)
        json.write(block);
    json.write(after);
    json.close();
    zip.close();
    return zip.getZipError() == 0 ? before.size() + qint64(block.size()) * repeat + after.size() : -1;
}

const QByteArray kSetStart = "{\"session\": {\"name\": \"Big\", \"imagesets\": [{\"name\": \"parts\", ";

qint64 writeStateName(const QString& path)
{
    return writeOneValueArchive(path,
                                kSetStart + "\"images\": [], \"roigroups\": [{\"name\": \"g\", \"states\": [{\"name\": \"",
                                QByteArray(1 << 20, 's'), 255, "\", \"oldId\": 1}], \"rois\": []}]}]}}");
}

qint64 writeImageName(const QString& path)
{
    return writeOneValueArchive(path, kSetStart + "\"images\": [{\"name\": \"", QByteArray(1 << 20, 'i'), 255,
                                ".png\", \"key\": \"\", \"oldId\": 1}]}]}}");
}

qint64 writeLongRing(const QString& path)
{
    return writeOneValueArchive(path,
                                kSetStart + "\"images\": [{\"name\": \"a.png\", \"oldId\": 1}], \"roigroups\": [{\"name\": "
                                            "\"g\", \"states\": [], \"rois\": [{\"imageId\": 1, \"geometries\": [{\"type\": "
                                            "\"poly\", \"wkt\": \"POLYGON((",
                                QByteArray("1 1,").repeated(1 << 18), 126, "1 1))\"}]}]}]}]}}");
}

// The child: one import into a fresh store in its working folder.
int importChild(const QString& archive)
{
    initializeLocalDatabase();
    ensureSessionsFolder();
    const bool ok = runSessionImport(archive);
    closeLocalDatabase();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--import")
        return importChild(QString::fromLocal8Bit(argv[2]));

    struct Case
    {
        const char* what;
        std::function<qint64(const QString&)> write;
        bool taken; // false: the import must refuse it
    } cases[] = {
        {"many small values", writeArchive, true},
        {"a 255 MiB state name", writeStateName, false},
        {"a 255 MiB image name", writeImageName, false},
        {"a ring of 33 million points", writeLongRing, false},
    };
    int failures = 0;
    for (const Case& c : cases) {
        QTemporaryDir work;
        const QString archive = QDir(work.path()).filePath(QStringLiteral("large.zip"));
        QElapsedTimer timer;
        timer.start();
        const qint64 jsonBytes = c.write(archive);
        if (jsonBytes <= 0) {
            std::printf("could not write the archive\n");
            return 1;
        }
        std::printf("%s: exp_session.json %.1f MiB, archive %.1f MiB, written in %.1f s\n", c.what,
                    jsonBytes / 1048576.0, QFileInfo(archive).size() / 1048576.0, timer.elapsed() / 1000.0);
        std::fflush(stdout);

        const QString store = QDir(work.path()).filePath(QStringLiteral("store"));
        QDir().mkpath(store);
        QProcess child;
        child.setWorkingDirectory(store);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), archive});
        child.waitForFinished(-1);
        const double goalMiB = 2.0 * jsonBytes / 1048576.0 + 100.0 * 1000 * 1000 / 1048576.0;
        std::printf("  goal: peak under %.0f MiB (twice the JSON plus 100 MB), the import %s\n", goalMiB,
                    c.taken ? "done" : "refused");
        if ((child.exitCode() == 0) != c.taken)
            ++failures;
    }
    return failures;
}
