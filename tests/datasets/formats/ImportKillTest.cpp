#include "FormatTable.h"
#include "FormatsFixture.h"
#include "datasets/formats/DatasetPaths.h"
#include "storage/ImportJournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <QThread>

#include <csignal>
#include <cstdio>

using namespace ImportExport;

// A process killed (SIGKILL) in the middle of an import leaves whole images
// with all their ROIs, geometries and state links, or none of them. The test
// program runs itself as the child that imports, and is killed part-way.

namespace {

const char* const kChildDataset = "OXEL_IMPORT_KILL_DATASET"; // "<format>:<folder>"
const char* const kChildWorkDir = "OXEL_IMPORT_KILL_WORKDIR";
const char* const kChildKillAt = "OXEL_IMPORT_KILL_AT"; // progress value at which it kills itself

// Image i of a dataset has this many square annotations.
int annotationsOfImage(int i)
{
    return 2 + i % 4;
}

QString imageName(int i)
{
    return QStringLiteral("img_%1.png").arg(i, 3, 10, QLatin1Char('0'));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A dataset of the format with `images` pictures of 16 x 16 pixels.
void makeDataset(Format format, const QString& folder, int images)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    QJsonArray cocoImages, cocoAnnotations;
    for (int i = 0; i < images; ++i) {
        const QString name = imageName(i);
        QDir().mkpath(folder);
        ASSERT_TRUE(picture.save(QDir(folder).filePath(name), "PNG"));
        QJsonArray shapes;
        QByteArray labels;
        for (int k = 0; k < annotationsOfImage(i); ++k) {
            const double x = k, y = k;
            shapes.append(QJsonObject{{"label", "spot"}, {"group_id", "Part"}, {"shape_type", "polygon"},
                                      {"points", QJsonArray{QJsonArray{x, y}, QJsonArray{x + 4, y},
                                                            QJsonArray{x + 4, y + 4}}}});
            cocoAnnotations.append(QJsonObject{{"image_id", i}, {"category_id", 1},
                                               {"segmentation", QJsonArray{QJsonArray{x, y, x + 4, y, x + 4, y + 4}}}});
            labels += QByteArray("0 0.5 0.5 0.25 0.") + QByteArray::number(k + 1) + "\n";
        }
        cocoImages.append(QJsonObject{{"id", i}, {"file_name", name}});
        if (format == LabelMe)
            writeBytes(QDir(folder).filePath(QStringLiteral("img_%1.json").arg(i, 3, 10, QLatin1Char('0'))),
                       QJsonDocument(QJsonObject{{"imagePath", name}, {"imageData", QJsonValue::Null},
                                                 {"shapes", shapes}})
                           .toJson());
        if (format == YoloDarknet)
            writeBytes(QDir(folder).filePath(ImportExport::withoutExtension(name) + ".txt"), labels);
    }
    if (format == COCO)
        writeBytes(QDir(folder).filePath("annotations.json"),
                   QJsonDocument(QJsonObject{{"images", cocoImages},
                                             {"annotations", cocoAnnotations},
                                             {"categories", QJsonArray{QJsonObject{
                                                 {"id", 1}, {"name", "spot"}, {"supercategory", "Part"}}}}})
                       .toJson());
    if (format == YoloDarknet)
        writeBytes(QDir(folder).filePath("x.labels"), "Part;;;spot");
}

// What the store holds for the dataset: every image must carry exactly the
// ROIs of its dataset entry, each with one geometry and one state link.
struct StoreCheck
{
    int images = 0;
    int rois = 0;
    std::vector<std::string> problems;
};

StoreCheck checkStore(SQLite::Database& db, int datasetImages)
{
    StoreCheck c;
    SQLite::Statement images(db, "SELECT i.name, (SELECT COUNT(*) FROM rois r WHERE r.image_id = i.id) "
                                 "FROM images i");
    while (images.executeStep()) {
        ++c.images;
        const std::string name = images.getColumn(0).getText("");
        const int rois = images.getColumn(1).getInt();
        c.rois += rois;
        const int index = std::atoi(name.substr(4, 3).c_str());
        if (index < 0 || index >= datasetImages || rois != annotationsOfImage(index))
            c.problems.push_back(name + " has " + std::to_string(rois) + " ROIs");
    }
    SQLite::Statement parts(db, "SELECT r.id, (SELECT COUNT(*) FROM geometries g WHERE g.roi_id = r.id), "
                                "(SELECT COUNT(*) FROM roi_states s WHERE s.roi_id = r.id) FROM rois r");
    while (parts.executeStep())
        if (parts.getColumn(1).getInt() != 1 || parts.getColumn(2).getInt() != 1)
            c.problems.push_back("ROI " + std::to_string(parts.getColumn(0).getInt()) +
                                 " without its geometry or link");
    return c;
}

class ImportKillChild : public FormatsTest
{
};

// In the child it imports the dataset it is given, telling its progress;
// run on its own it imports a small dataset of each format whole.
TEST_F(ImportKillChild, ImportsTheGivenDataset)
{
    const QString given = qEnvironmentVariable(kChildDataset);
    std::vector<std::pair<Format, QString>> runs;
    if (given.isEmpty()) {
        for (Format f : {COCO, LabelMe, YoloDarknet}) {
            const QString folder = data(QString::fromStdString(formattable::nameOf(f)));
            makeDataset(f, folder, 5);
            runs.emplace_back(f, folder);
        }
    } else {
        // The parent reads the store of the folder it gave.
        closeLocalDatabase();
        QDir::setCurrent(qEnvironmentVariable(kChildWorkDir));
        ASSERT_TRUE(openStoreWithActiveSession(session));
        runs.emplace_back(static_cast<Format>(given.section(':', 0, 0).toInt()), given.section(':', 1));
    }
    for (const auto& run : runs) {
        bool ok = false;
        if (!given.isEmpty()) {
            // Progress lines for the parent, which kills this process.
            // With a kill point it dwells past the import's batch time on
            // the last reports before it, the end of the image before
            // included (so that the batch ending there commits, however fast
            // the rows went in), and kills itself.
            const int killAt = qEnvironmentVariableIntValue(kChildKillAt);
            const auto report = [killAt](int, int, int value) {
                std::printf("progress %d\n", value);
                std::fflush(stdout);
                if (killAt > 0 && value >= killAt - 3)
                    QThread::msleep(150);
                // Killed by the parent: slow enough to be caught part-way.
                if (killAt == 0)
                    QThread::msleep(2);
                if (killAt > 0 && value == killAt)
                    std::raise(SIGKILL);
            };
            if (run.first == COCO) {
                CocoImporter importer;
                QObject::connect(&importer, &CocoImporter::SignalImportProgress, report);
                ok = importer.importFiles({QDir(run.second).filePath("annotations.json")});
            } else if (run.first == LabelMe) {
                QStringList files;
                for (const QString& n : QDir(run.second).entryList({"*.json"}, QDir::Files, QDir::Name))
                    files << QDir(run.second).filePath(n);
                LabelMeImporter importer;
                QObject::connect(&importer, &LabelMeImporter::SignalImportProgress, report);
                ok = importer.importFiles(files);
            } else {
                YoloDarknetImporter importer;
                QObject::connect(&importer, &YoloDarknetImporter::SignalImportProgress, report);
                ok = importer.importFolder(run.second);
            }
        } else {
            ok = formattable::importFolderAs(run.first, run.second);
        }
        ASSERT_TRUE(ok);
    }
    if (given.isEmpty()) {
        const StoreCheck c = checkStore(localDatabase(), 5);
        EXPECT_EQ(c.images, 15);
        EXPECT_EQ(c.rois, 3 * (2 + 3 + 4 + 5 + 2));
        EXPECT_EQ(c.problems, std::vector<std::string>());
    }
}

// Starts the test program as the importing child of a fresh dataset.
class ImportKillTest : public ::testing::TestWithParam<Format>
{
protected:
    static constexpr int kImages = 400;

    void startChild(Format format, int killAt = 0)
    {
        dataset = root.filePath("dataset/shots");
        makeDataset(format, dataset, kImages);
        work = root.filePath("work");
        QDir().mkpath(work);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildDataset, QStringLiteral("%1:%2").arg(int(format)).arg(dataset));
        env.insert(kChildWorkDir, work);
        if (killAt > 0)
            env.insert(kChildKillAt, QString::number(killAt));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setWorkingDirectory(work);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ImportKillChild.ImportsTheGivenDataset"});
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    // Opening the database rolls back a transaction the kill left open.
    StoreCheck storeOfChild()
    {
        SQLite::Database db(QDir(work).filePath(kLocalDatabaseFile).toStdString(),
                            SQLite::OPEN_READWRITE);
        const StoreCheck c = checkStore(db, kImages);
        SQLite::Statement integrity(db, "PRAGMA integrity_check");
        EXPECT_TRUE(integrity.executeStep());
        EXPECT_EQ(integrity.getColumn(0).getText(""), std::string("ok"));
        return c;
    }

    // What the next start finds after the kill: it takes the half-made
    // imageset away with its rows and folders. Answers the imagesets, images
    // and session folder entries left, and whether a journal entry is left.
    struct Recovered
    {
        int interrupted = 0;
        int imagesets = 0;
        int images = 0;
        QStringList sessionFolderEntries;
        bool journalLeft = false;
    };
    Recovered recoverAsTheNextStart()
    {
        const QString old = QDir::currentPath();
        QDir::setCurrent(work);
        initializeLocalDatabase();
        Recovered r;
        r.interrupted = recoverInterruptedImports();
        {
            SQLite::Statement sets(localDatabase(), "SELECT COUNT(*) FROM imagesets");
            sets.executeStep();
            r.imagesets = sets.getColumn(0).getInt();
            SQLite::Statement images(localDatabase(), "SELECT COUNT(*) FROM images");
            images.executeStep();
            r.images = images.getColumn(0).getInt();
        }
        for (const QFileInfo& session : QDir(QStringLiteral("sessions")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            r.sessionFolderEntries << QDir(session.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        r.journalLeft = QFileInfo::exists(QStringLiteral("imports_pending"));
        closeLocalDatabase();
        QDir::setCurrent(old);
        return r;
    }

    QTemporaryDir root;
    QString dataset, work;
    QProcess child;
};

TEST_P(ImportKillTest, AKilledImportLeavesWholeImagesOrNone)
{
    startChild(GetParam());
    // Killed once about a tenth of the work is reported and the first
    // batches had time to commit (COCO counts images and annotations, the
    // others images or files).
    const int killAt = GetParam() == COCO ? 140 : kImages / 10;
    int progress = 0;
    QElapsedTimer sinceFirst;
    QByteArray pending;
    while ((progress < killAt || !sinceFirst.isValid() || sinceFirst.elapsed() < 250) &&
           child.state() == QProcess::Running) {
        child.waitForReadyRead(20);
        pending += child.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("progress ")) {
                progress = line.mid(9).toInt();
                if (!sinceFirst.isValid())
                    sinceFirst.start();
            }
        }
    }
    ASSERT_EQ(child.state(), QProcess::Running) << "the import ended before it could be killed";
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const StoreCheck c = storeOfChild();
    EXPECT_GT(c.images, 0);
    EXPECT_LT(c.images, kImages);
    EXPECT_EQ(c.problems, std::vector<std::string>());

    // The next start takes the half-imported imageset away, with its rows
    // and its folder of pictures.
    const Recovered r = recoverAsTheNextStart();
    EXPECT_EQ(r.interrupted, 1);
    EXPECT_EQ(r.imagesets, 0);
    EXPECT_EQ(r.images, 0);
    EXPECT_EQ(r.sessionFolderEntries, QStringList());
    EXPECT_FALSE(r.journalLeft);
    EXPECT_EQ(storeOfChild().problems, std::vector<std::string>());
}

// An import that runs to its end leaves nothing for the next start to take.
TEST_P(ImportKillTest, AWholeImportIsKeptAtTheNextStart)
{
    startChild(GetParam());
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const Recovered r = recoverAsTheNextStart();
    EXPECT_EQ(r.interrupted, 0);
    EXPECT_EQ(r.imagesets, 1);
    EXPECT_EQ(r.images, kImages);
    EXPECT_FALSE(r.journalLeft);
}

INSTANTIATE_TEST_SUITE_P(Readers, ImportKillTest, ::testing::Values(COCO, LabelMe, YoloDarknet),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return formattable::nameOf(info.param);
                         });

// Killed between two annotations of one image, after waiting longer than a
// batch lasts: the image goes with none of its annotations.
TEST_F(ImportKillTest, AKillBetweenTheAnnotationsOfAnImageLeavesNoneOfIt)
{
    // COCO reports each image, then each of its annotations.
    constexpr int kImage = 20;
    int value = 0;
    for (int i = 0; i < kImage; ++i)
        value += 1 + annotationsOfImage(i);
    const int secondAnnotation = value + 1 + 2;
    startChild(COCO, secondAnnotation);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const StoreCheck c = storeOfChild();
    EXPECT_GT(c.images, 0);
    EXPECT_LE(c.images, kImage);
    EXPECT_EQ(c.problems, std::vector<std::string>());
}

} // namespace
