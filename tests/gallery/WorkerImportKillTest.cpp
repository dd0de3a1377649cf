#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/TestChild.h"

#include "gallery/GalleryWorker.h"
#include "gallery/ImagesetXmlOP.h"
#include "storage/ImportJournal.h"
#include "storage/RoiRows.h"

#include <QDirIterator>
#include <QProcessEnvironment>

#include <csignal>

using oxel_gui::GalleryWorker;

// Each gallery import that makes imagesets, killed (SIGKILL) part-way in a
// child process: the next start takes away what it made, with a crop's or
// an extraction's result folder, and keeps what was stored before.

namespace {

enum class Kind
{
    Images,
    GenAI,
    Crop,
    Extract,
    Folders,
};

// The input files of a kind, sorted, as the gallery hands them over
// (extraction entries carry "|<ROI key>").
QStringList inputFiles(const QString& folder, const QString& roiKey)
{
    QStringList files;
    QDirIterator it(folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    if (!roiKey.isEmpty())
        for (QString& f : files)
            f += QLatin1Char('|') + roiKey;
    return files;
}

// The child: imports the input into the store of its working folder and
// kills itself once the import reported OXEL_CHILD_KILL_AFTER files (never
// with 0).
int importUntilKilled()
{
    initializeLocalDatabase();
    setActiveSession(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString(), "Line 1");
    const auto kind = static_cast<Kind>(qEnvironmentVariableIntValue("OXEL_CHILD_KIND"));
    const QString input = qEnvironmentVariable("OXEL_CHILD_INPUT");
    const int killAfter = qEnvironmentVariableIntValue("OXEL_CHILD_KILL_AFTER");
    GalleryWorker worker;
    int reported = 0;
    QObject::connect(&worker, &GalleryWorker::importProgress, [&](float) {
        if (++reported == killAfter)
            std::raise(SIGKILL);
    });
    const QStringList files = inputFiles(input, qEnvironmentVariable("OXEL_CHILD_ROI"));
    switch (kind) {
    case Kind::Images: worker.onStartImport(files, false, false, 0); break;
    case Kind::GenAI: worker.onStartImport(files, false, false, 2); break;
    case Kind::Crop: worker.onStartImport(files, false, true, 0); break;
    case Kind::Extract: worker.onStartImport(files, true, false, 0); break;
    case Kind::Folders: worker.onStartImportFolders(input, files.size(), true, false); break;
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    return killAfter > 0 ? 3 : 0; // 3: the import ended before the point
}
const bool kChildRegistered = registerTestChild("gallery-import", importUntilKilled);

class WorkerImportKill : public GalleryStoreTest
{
protected:
    QStringList imagesetNames()
    {
        QStringList names;
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), "SELECT name FROM imagesets ORDER BY id");
        while (st.executeStep())
            names << QString::fromStdString(st.getColumn(0).getString());
        return names;
    }
    QStringList sessionFolder()
    {
        return QDir(QString::fromStdString(sessionFolderPath(session.id))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    void pictures(const QString& folder, int n)
    {
        oxel_gui::ImagesetXmlOP xml;
        for (int i = 0; i < n; ++i) {
            const QString path = QDir(dir.file(folder)).filePath(QStringLiteral("p_%1.png").arg(i, 2, 10, QLatin1Char('0')));
            writeFile(path, pictureBytes(12, 10));
            oxel_gui::RoiMap roi{{"groupName", "Screw"}, {"stateName", "OK"}, {"type", "rect"},
                                 {"geo", "POLYGON((1 1,5 1,5 5,1 5,1 1))"}, {"color", "#00FF00"}, {"rotation", "0"},
                                 {"is_locked", "0"}, {"is_whole_image_roi", "0"}};
            xml.writeRoisXml(path, QFileInfo(path).fileName(), {roi});
        }
    }
};

} // namespace

TEST_F(WorkerImportKill, TheNextStartTakesAwayWhatAKilledImportMade)
{
    ASSERT_TRUE(kChildRegistered);
    const ImagesetRecord kept = imageset("Kept");
    const int keptImage = addImage(kept, "kept.png");
    const int group = addGroup(kept.id, "Screw");
    std::unique_ptr<RoiRecord> roi(selectRoiById(addRoi(keptImage, group, addState(group, "Scratch"))));
    ASSERT_TRUE(roi);
    thumbnailQueue.waitUntilIdle(20000);

    struct Case
    {
        const char* what;
        Kind kind;
        const char* input; // a folder of the working folder
        int killAfter;     // 0: the import runs to its end
        bool resultFolder; // a crop's or extraction's folder, gone with the import
    };
    const Case cases[] = {
        {"images", Kind::Images, "shots", 8, false},
        {"GenAI images", Kind::GenAI, "shots", 8, false},
        {"crop results", Kind::Crop, "Kept_processedAb12Cd", 8, true},
        {"extraction results", Kind::Extract, "Kept_extQw12Er", 8, true},
        {"folders", Kind::Folders, "tree", 14, false},
        {"images, not killed", Kind::Images, "shots", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == Kind::Folders) {
            for (const char* sub : {"tree", "tree/a", "tree/b", "tree/c"})
                pictures(sub, 6);
        } else {
            pictures(c.input, 20);
        }
        const QStringList setsBefore = imagesetNames();
        const QStringList folderBefore = sessionFolder();
        const int imagesBefore = count("SELECT COUNT(*) FROM images");
        const int roisBefore = count("SELECT COUNT(*) FROM rois");

        QProcessEnvironment env;
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(session.key));
        env.insert("OXEL_CHILD_KIND", QString::number(int(c.kind)));
        env.insert("OXEL_CHILD_INPUT", dir.file(c.input));
        env.insert("OXEL_CHILD_KILL_AFTER", QString::number(c.killAfter));
        env.insert("OXEL_CHILD_ROI", c.kind == Kind::Extract ? QString::fromStdString(roi->key) : QString());
        const TestChildResult child = runTestChild("gallery-import", dir.path(), env);
        ASSERT_TRUE(child.started);
        if (c.killAfter == 0) {
            ASSERT_FALSE(child.crashed) << child.output.toStdString();
            EXPECT_EQ(recoverInterruptedImports(), 0);
            EXPECT_EQ(imagesetNames(), setsBefore + QStringList{"shots"});
            EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore + 20);
            continue;
        }
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();
        EXPECT_GT(count("SELECT COUNT(*) FROM images"), imagesBefore) << "the kill left nothing to take away";

        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(imagesetNames(), setsBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
        EXPECT_EQ(sessionFolder(), folderBefore);
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
        EXPECT_EQ(QFileInfo::exists(dir.file(c.input)), !c.resultFolder);
        EXPECT_EQ(recoverInterruptedImports(), 0);
        if (!c.resultFolder)
            QDir(dir.file(c.input)).removeRecursively();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {kept.id}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE id = ?", {roi->id}), 1);
}
