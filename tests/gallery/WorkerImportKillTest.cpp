#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/TestChild.h"

#include "datasets/formats/CocoImporter.h"
#include "datasets/operations/dialogCropDataset.h"
#include "datasets/operations/dialogExtractDataset.h"
#include "gallery/GalleryWorker.h"
#include "gallery/ImagesetXmlOP.h"
#include "session_exchange/OxelSessionExporter.h"
#include "session_exchange/OxelSessionImporter.h"
#include "storage/ImportJournal.h"
#include "storage/RoiRows.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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

namespace {

// The jobs of the kill-point child; crop and extraction hand their results
// to the gallery's import, as the gallery does after its queued hop.
enum class Job
{
    Coco,
    Images,
    Folders,
    CropThenImport,
    ExtractThenImport,
    Session,
};

// The child: runs the job in its working folder. OXEL_TEST_KILL_AT names the
// step at which the process dies: a step of the program's own, or
// "between-jobs" (after the crop or extraction, before the gallery's import)
// or "done-told" (as the job tells that it is done), both here.
int runUntilKillPoint()
{
    initializeLocalDatabase();
    setActiveSession(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString(), "Line 1");
    const auto job = static_cast<Job>(qEnvironmentVariableIntValue("OXEL_CHILD_JOB"));
    const QString input = qEnvironmentVariable("OXEL_CHILD_INPUT");
    const QString step = qEnvironmentVariable("OXEL_TEST_KILL_AT");
    const auto killAt = [&step](const char* here) {
        if (step == QLatin1String(here))
            std::raise(SIGKILL);
    };
    const auto done = [&] { killAt("done-told"); };
    GalleryWorker gallery;
    QObject::connect(&gallery, &GalleryWorker::signalImportIsDone, done);
    QStringList results;
    switch (job) {
    case Job::Coco: {
        ImportExport::CocoImporter importer;
        QObject::connect(&importer, &ImportExport::CocoImporter::SignalImportFinished, done);
        importer.importFiles({QDir(input).filePath("annotations.json")});
        break;
    }
    case Job::Images: gallery.onStartImport(inputFiles(input, QString()), false, false, 0); break;
    case Job::Folders: gallery.onStartImportFolders(input, 12, true, false); break;
    case Job::CropThenImport: {
        oxel_train_gui::CropWorker crop;
        QObject::connect(&crop, &oxel_train_gui::CropWorker::signalCropFinished, [&](QStringList r) { results = r; });
        crop.onStartCrop(input, "Kept", 0, 0, 0, 0, 0, 100, false, false);
        killAt("between-jobs");
        gallery.onStartImport(results, false, true, 0);
        break;
    }
    case Job::ExtractThenImport: {
        oxel_train_gui::ExtractWorker extract;
        QObject::connect(&extract, &oxel_train_gui::ExtractWorker::signalExtractFinished,
                         [&](QStringList r) { results = r; });
        extract.onStartExtract(input, "Kept", {"Screw"});
        killAt("between-jobs");
        gallery.onStartImport(results, true, false, 0);
        break;
    }
    case Job::Session: {
        ImportExport::ImportWorker importer;
        QObject::connect(&importer, &ImportExport::ImportWorker::done, done);
        importer.work(input);
        break;
    }
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    return 3; // the job ended before the step
}
const bool kKillPointChild = registerTestChild("import-kill-point", runUntilKillPoint);

// Every file and folder of the working folder but the store's own files and
// the logs.
QStringList workingTree(const QString& root)
{
    QStringList tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root).relativeFilePath(it.next());
        if (!path.startsWith(QLatin1String("local.db")) && !path.endsWith(QLatin1String("_log.txt")))
            tree << path;
    }
    tree.sort();
    return tree;
}

} // namespace

// Killed at each step of an import (a test seam ends the process there): the
// next start takes away what the import had made, scratch and result folders
// included, and keeps what was stored before; an import that had cleared its
// note and told it was done stays whole.
TEST_F(WorkerImportKill, EachStepIsNotedBeforeItIsMadeAndDoneOnlyAfterTheNoteIsCleared)
{
    ASSERT_TRUE(kKillPointChild);
    const ImagesetRecord kept = imageset("Kept");
    const int keptImage = addImage(kept, "kept.png");
    const int group = addGroup(kept.id, "Screw");
    addRoi(keptImage, group, addState(group, "Scratch"));
    pictures("shots", 6);
    for (const char* sub : {"tree", "tree/a", "tree/b"})
        pictures(sub, 4);
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 160));
        QJsonArray images, annotations;
        QDir().mkpath(dir.file("coco"));
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("c_%1.png").arg(i);
            ASSERT_TRUE(picture.save(dir.file("coco/" + name), "PNG"));
            images.append(QJsonObject{{"id", i}, {"file_name", name}});
            annotations.append(QJsonObject{{"image_id", i}, {"category_id", 1},
                                           {"segmentation", QJsonArray{QJsonArray{1, 1, 6, 1, 6, 6}}}});
        }
        writeFile(dir.file("coco/annotations.json"),
                  QJsonDocument(QJsonObject{{"images", images},
                                            {"annotations", annotations},
                                            {"categories", QJsonArray{QJsonObject{{"id", 1}, {"name", "spot"}}}}})
                      .toJson());
    }
    thumbnailQueue.waitUntilIdle(20000);
    // The session of the store as an archive of the program's own.
    QTemporaryDir outside;
    const QString archive = QDir(outside.path()).filePath("line.zip");
    ImportExport::ExportWorker exporter;
    QSignalSpy exported(&exporter, &ImportExport::ExportWorker::done);
    exporter.work(session.id, archive);
    ASSERT_EQ(exported.size(), 1);
    ASSERT_TRUE(exported.first().at(0).toBool());

    struct Case
    {
        const char* step;
        Job job;
        bool kept; // the import had finished: the next start keeps it
    };
    const Case cases[] = {
        {"imageset-noted", Job::Coco, false},
        {"imageset-made", Job::Coco, false},
        {"imageset-made", Job::Images, false},
        {"imageset-made", Job::Folders, false},
        {"scratch-folder-made", Job::CropThenImport, false},
        {"between-jobs", Job::CropThenImport, false},
        {"imageset-made", Job::CropThenImport, false},
        {"scratch-folder-made", Job::ExtractThenImport, false},
        {"between-jobs", Job::ExtractThenImport, false},
        {"scratch-folder-made", Job::Session, false},
        {"session-noted", Job::Session, false},
        {"session-made", Job::Session, false},
        {"import-note-cleared", Job::Coco, true},
        {"done-told", Job::Coco, true},
        {"done-told", Job::Images, true},
        {"done-told", Job::CropThenImport, true},
        {"done-told", Job::Session, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " of job " + std::to_string(int(c.job)));
        const QStringList setsBefore = imagesetNames();
        const int sessionsBefore = count("SELECT COUNT(*) FROM sessions");
        const int imagesBefore = count("SELECT COUNT(*) FROM images");
        const int roisBefore = count("SELECT COUNT(*) FROM rois");
        const QStringList treeBefore = workingTree(dir.path());

        QProcessEnvironment env;
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(session.key));
        env.insert("OXEL_CHILD_JOB", QString::number(int(c.job)));
        env.insert("OXEL_TEST_KILL_AT", c.step);
        switch (c.job) {
        case Job::Coco: env.insert("OXEL_CHILD_INPUT", dir.file("coco")); break;
        case Job::Images: env.insert("OXEL_CHILD_INPUT", dir.file("shots")); break;
        case Job::Folders: env.insert("OXEL_CHILD_INPUT", dir.file("tree")); break;
        case Job::CropThenImport:
        case Job::ExtractThenImport: env.insert("OXEL_CHILD_INPUT", QString::fromStdString(kept.key)); break;
        case Job::Session: env.insert("OXEL_CHILD_INPUT", archive); break;
        }
        const TestChildResult child = runTestChild("import-kill-point", dir.path(), env);
        ASSERT_TRUE(child.started);
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();

        if (c.kept) {
            EXPECT_EQ(recoverInterruptedImports(), 0);
            EXPECT_GT(count("SELECT COUNT(*) FROM images"), imagesBefore);
            if (c.job == Job::Session)
                EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), sessionsBefore + 1);
            else
                EXPECT_EQ(imagesetNames().size(), setsBefore.size() + 1);
            continue;
        }
        EXPECT_TRUE(QFileInfo::exists(dir.file("imports_pending"))) << "killed with no note";
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(imagesetNames(), setsBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), sessionsBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
        EXPECT_EQ(workingTree(dir.path()), treeBefore);
        EXPECT_EQ(recoverInterruptedImports(), 0);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {kept.id}), 1);
}
