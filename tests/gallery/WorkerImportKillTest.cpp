#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/TestChild.h"

#include "datasets/formats/CocoImporter.h"
#include "datasets/operations/dialogCropDataset.h"
#include "datasets/operations/dialogExtractDataset.h"
#include "gallery/GalleryStore.h"
#include "gallery/GalleryWorker.h"
#include "gallery/ImagesetXmlOP.h"
#include "session_exchange/OxelSessionExporter.h"
#include "session_exchange/OxelSessionImporter.h"
#include "core/KillPoint.h"
#include "storage/ImageRows.h"
#include "storage/ImportJournal.h"
#include "storage/RoiRows.h"
#include "storage/SessionRows.h"

#include <QDirIterator>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <cstdio>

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
        // A crop's or extraction's folder, here written by the test: no note
        // of the run made it, so it stays (what a crop makes under its own
        // note goes with the import).
        bool resultFolder;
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
        EXPECT_TRUE(QFileInfo::exists(dir.file(c.input))) << c.resultFolder;
        EXPECT_EQ(recoverInterruptedImports(), 0);
        QDir(dir.file(c.input)).removeRecursively();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {kept.id}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE id = ?", {roi->id}), 1);
}

namespace {

// The jobs of the kill-point child; crop and extraction hand their results
// to the gallery's import, as the gallery does after its queued hop. The
// jobs after Session change what is stored: from the source imageset (A)
// into the target (B) of a session of their own.
enum class Job
{
    Coco,
    Images,
    Folders,
    CropThenImport,
    ExtractThenImport,
    Session,
    Duplicate,
    MoveCopy,
    MoveDelete,
    MergeCopy,
    MergeMove,
    DeleteImageset,
    DeleteSession,
    DeleteImages,
    AddImages,
    UndoAddedImages,
};

// The child: runs the job in its working folder. OXEL_TEST_KILL_AT names the
// step at which the process dies: a step of the program's own, or
// "between-jobs" (after the crop or extraction, before the gallery's import;
// after the screen made a duplicate's imageset, before the copy), "done-told"
// (as the job tells that it is done) or "image-added" (as an added image is
// told), all here.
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
    const auto imagesetOf = [](const char* variable) {
        return std::unique_ptr<ImagesetRecord>(selectImagesetByKey(qEnvironmentVariable(variable).toStdString()));
    };
    const auto imagesOf = [](const ImagesetRecord& set) {
        std::vector<ImageRecord> images;
        for (ImageRecord* image : selectImagesOfImageset(set.id)) {
            images.push_back(*image);
            delete image;
        }
        return images;
    };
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
    case Job::Duplicate: {
        const auto source = imagesetOf("OXEL_CHILD_SOURCE");
        // As the folder menu does it, then the worker's job.
        const std::string copy = makeDuplicateTarget(source->name + " Copy (1)", 0);
        killAt("between-jobs");
        gallery.onStartDuplicateImageset(copy, source->id);
        break;
    }
    case Job::MoveCopy:
    case Job::MoveDelete: {
        QVector<int> ids;
        for (const ImageRecord& image : imagesOf(*imagesetOf("OXEL_CHILD_SOURCE")))
            ids << image.id;
        gallery.onMoveImages(ids, qEnvironmentVariable("OXEL_CHILD_TARGET").toStdString(), {},
                             job == Job::MoveDelete);
        break;
    }
    case Job::MergeCopy:
    case Job::MergeMove:
        mergeImagesets({qEnvironmentVariable("OXEL_CHILD_SOURCE").toStdString()},
                       qEnvironmentVariable("OXEL_CHILD_TARGET").toStdString(), job == Job::MergeMove, {});
        break;
    case Job::DeleteImageset: gallery.onStartDeleteImageset({imagesetOf("OXEL_CHILD_SOURCE")->id}); break;
    case Job::DeleteSession: {
        std::unique_ptr<SessionRecord> s(selectSessionByKey(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString()));
        deleteSessionById(s->id);
        break;
    }
    case Job::DeleteImages: deleteImagesCascade(imagesOf(*imagesetOf("OXEL_CHILD_SOURCE"))); break;
    case Job::AddImages:
        QObject::connect(&gallery, &GalleryWorker::signalDisplayNotificationWithPercentage,
                         [] { testKillPoint("image-added"); });
        gallery.onStartImportImages(inputFiles(input, QString()), {}, imagesetOf("OXEL_CHILD_SOURCE")->id, 0);
        break;
    case Job::UndoAddedImages: {
        // Enough images that their folders go on the undo's own worker.
        const int target = imagesetOf("OXEL_CHILD_SOURCE")->id;
        const std::string picture = inputFiles(input, QString()).first().toStdString();
        ImportJournal journal;
        {
            const NotedImageAdditions noted(journal);
            for (int i = 0; i < 300; ++i)
                delete addImageToImageset("u" + std::to_string(i) + ".png", picture, target, 1);
        }
        journal.abandon();
        waitForUndoneFolders();
        break;
    }
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    return 3; // the job ended before the step
}
const bool kKillPointChild = registerTestChild("import-kill-point", runUntilKillPoint);

// A COCO dataset in the folder: n pictures "<stem>_<i>.png" as made, a
// triangle on each.
void writeCocoDataset(const QString& folder, const QString& stem, int n, const std::function<QImage()>& picture)
{
    QJsonArray images, annotations;
    QDir().mkpath(folder);
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("%1_%2.png").arg(stem).arg(i);
        ASSERT_TRUE(picture().save(QDir(folder).filePath(name), "PNG"));
        images.append(QJsonObject{{"id", i}, {"file_name", name}});
        annotations.append(QJsonObject{{"image_id", i}, {"category_id", 1},
                                       {"segmentation", QJsonArray{QJsonArray{1, 1, 6, 1, 6, 6}}}});
    }
    writeFile(QDir(folder).filePath("annotations.json"),
              QJsonDocument(QJsonObject{{"images", images},
                                        {"annotations", annotations},
                                        {"categories", QJsonArray{QJsonObject{{"id", 1}, {"name", "spot"}}}}})
                  .toJson());
}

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

// What a whole store holds: every image row's picture is there, every image
// folder of the session tree belongs to a row, every ROI to an image, every
// imageset to a session; nothing is noted any more.
void expectWholeStore(const QString& root)
{
    QSet<QString> folders;
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), "SELECT path FROM images");
        while (st.executeStep()) {
            const QString path = QString::fromStdString(st.getColumn(0).getString());
            EXPECT_TRUE(QFileInfo(QDir(root).filePath(path)).isFile()) << "a row without its picture: " << path.toStdString();
            folders.insert(QDir::cleanPath(QDir(root).filePath(QFileInfo(path).path())));
        }
    }
    QDirIterator it(QDir(root).filePath("sessions"), {"img_*"}, QDir::Dirs, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = QDir::cleanPath(it.next());
        EXPECT_TRUE(folders.contains(folder)) << "a folder without its row: " << folder.toStdString();
    }
    for (const char* orphans : {"SELECT COUNT(*) FROM rois WHERE image_id NOT IN (SELECT id FROM images)",
                                "SELECT COUNT(*) FROM imagesets WHERE session_id NOT IN (SELECT id FROM sessions)"}) {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), orphans);
        ASSERT_TRUE(st.executeStep());
        EXPECT_EQ(st.getColumn(0).getInt(), 0) << orphans;
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("imports_pending")));
}

} // namespace

// Killed at each step of an import or of a change of the store (a test seam
// ends the process there): the next start takes away what it had made,
// scratch and result folders included, and keeps what was stored before; a
// change that had committed its rows is completed (what it deletes goes);
// an import that had cleared its note and told it was done stays whole.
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
    writeCocoDataset(dir.file("coco"), "c", 6, [] {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 160));
        return picture;
    });
    thumbnailQueue.waitUntilIdle(20000);
    // The session of the store as an archive of the program's own.
    QTemporaryDir outside;
    const QString archive = QDir(outside.path()).filePath("line.zip");
    ImportExport::ExportWorker exporter;
    QSignalSpy exported(&exporter, &ImportExport::ExportWorker::done);
    exporter.work(session.id, archive);
    ASSERT_EQ(exported.size(), 1);
    ASSERT_TRUE(exported.first().at(0).toBool());

    enum class Outcome
    {
        Undone, // the next start takes back what was made
        Whole,  // committed: the next start completes it from its note
        Kept,   // finished, its note cleared: nothing to do at the next start
    };
    struct Case
    {
        const char* step;
        Job job;
        Outcome outcome;
    };
    const Case cases[] = {
        {"imageset-noted", Job::Coco, Outcome::Undone},
        {"imageset-made", Job::Coco, Outcome::Undone},
        {"imageset-made", Job::Images, Outcome::Undone},
        {"imageset-made", Job::Folders, Outcome::Undone},
        {"scratch-folder-made", Job::CropThenImport, Outcome::Undone},
        {"between-jobs", Job::CropThenImport, Outcome::Undone},
        {"imageset-made", Job::CropThenImport, Outcome::Undone},
        {"scratch-folder-made", Job::ExtractThenImport, Outcome::Undone},
        {"between-jobs", Job::ExtractThenImport, Outcome::Undone},
        {"scratch-folder-made", Job::Session, Outcome::Undone},
        {"session-noted", Job::Session, Outcome::Undone},
        {"session-made", Job::Session, Outcome::Undone},
        {"import-note-cleared", Job::Coco, Outcome::Kept},
        {"done-told", Job::Coco, Outcome::Kept},
        {"done-told", Job::Images, Outcome::Kept},
        {"done-told", Job::CropThenImport, Outcome::Kept},
        {"done-told", Job::Session, Outcome::Kept},
        {"imageset-made", Job::Duplicate, Outcome::Undone},
        {"between-jobs", Job::Duplicate, Outcome::Undone},
        {"file-made#2", Job::Duplicate, Outcome::Undone},
        {"change-committed", Job::Duplicate, Outcome::Undone},
        {"import-note-cleared", Job::Duplicate, Outcome::Kept},
        {"change-noted", Job::MoveCopy, Outcome::Undone},
        {"file-made#2", Job::MoveCopy, Outcome::Undone},
        {"change-committed", Job::MoveCopy, Outcome::Whole},
        {"file-made#2", Job::MoveDelete, Outcome::Undone},
        {"change-committed", Job::MoveDelete, Outcome::Whole},
        {"file-removed#1", Job::MoveDelete, Outcome::Whole},
        {"file-made#2", Job::MergeCopy, Outcome::Undone},
        {"change-committed", Job::MergeCopy, Outcome::Whole},
        {"file-made#3", Job::MergeMove, Outcome::Undone},
        {"change-committed", Job::MergeMove, Outcome::Whole},
        {"file-removed#1", Job::MergeMove, Outcome::Whole},
        {"change-noted", Job::DeleteImageset, Outcome::Undone},
        {"change-committed", Job::DeleteImageset, Outcome::Whole},
        {"change-noted", Job::DeleteSession, Outcome::Undone},
        {"change-committed", Job::DeleteSession, Outcome::Whole},
        {"file-removed#1", Job::DeleteSession, Outcome::Whole},
        {"change-committed", Job::DeleteImages, Outcome::Whole},
        {"image-added#2", Job::AddImages, Outcome::Undone},
        {"undo-rows-deleted", Job::UndoAddedImages, Outcome::Undone},
        {"undo-folder-removed#100", Job::UndoAddedImages, Outcome::Undone},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " of job " + std::to_string(int(c.job)));
        // A change of the store works in a session of its own: imageset A
        // (three pictures with a ROI each) and B (one picture).
        const bool change = c.job >= Job::Duplicate;
        SessionRecord own = session;
        ImagesetRecord a, b;
        if (change) {
            own = makeSession("Row " + std::to_string(++row));
            a = makeImageset(own, "A");
            b = makeImageset(own, "B");
            const int component = addGroup(a.id, "Screw");
            const int state = addState(component, "Scratch");
            for (const char* name : {"a1.png", "a2.png", "a3.png"})
                addRoi(addImage(a, name), component, state);
            addImage(b, "b1.png");
            thumbnailQueue.waitUntilIdle(20000);
        }
        const QStringList setsBefore = imagesetNames();
        const int sessionsBefore = count("SELECT COUNT(*) FROM sessions");
        const int imagesBefore = count("SELECT COUNT(*) FROM images");
        const int roisBefore = count("SELECT COUNT(*) FROM rois");
        const QStringList treeBefore = workingTree(dir.path());

        QProcessEnvironment env;
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(own.key));
        env.insert("OXEL_CHILD_JOB", QString::number(int(c.job)));
        env.insert("OXEL_CHILD_SOURCE", QString::fromStdString(a.key));
        env.insert("OXEL_CHILD_TARGET", QString::fromStdString(b.key));
        env.insert("OXEL_TEST_KILL_AT", c.step);
        switch (c.job) {
        case Job::Coco: env.insert("OXEL_CHILD_INPUT", dir.file("coco")); break;
        case Job::Images:
        case Job::AddImages:
        case Job::UndoAddedImages: env.insert("OXEL_CHILD_INPUT", dir.file("shots")); break;
        case Job::Folders: env.insert("OXEL_CHILD_INPUT", dir.file("tree")); break;
        case Job::CropThenImport:
        case Job::ExtractThenImport: env.insert("OXEL_CHILD_INPUT", QString::fromStdString(kept.key)); break;
        case Job::Session: env.insert("OXEL_CHILD_INPUT", archive); break;
        default: break;
        }
        const TestChildResult child = runTestChild("import-kill-point", dir.path(), env);
        ASSERT_TRUE(child.started);
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();

        if (c.outcome == Outcome::Undone) {
            EXPECT_TRUE(QFileInfo::exists(dir.file("imports_pending"))) << "killed with no note";
            // An undo's rows go before its folders: only folders are left.
            if (c.job == Job::UndoAddedImages) {
                EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
            }
            // A duplicate's copy has a note of its own beside the screen's.
            EXPECT_GE(recoverInterruptedImports(), 1);
            waitForUndoneFolders();
            EXPECT_EQ(imagesetNames(), setsBefore);
            EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), sessionsBefore);
            EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
            EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
            EXPECT_EQ(workingTree(dir.path()), treeBefore);
        } else {
            EXPECT_EQ(recoverInterruptedImports(), c.outcome == Outcome::Whole ? 1 : 0);
            if (!change) {
                EXPECT_GT(count("SELECT COUNT(*) FROM images"), imagesBefore);
                if (c.job == Job::Session)
                    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), sessionsBefore + 1);
                else
                    EXPECT_EQ(imagesetNames().size(), setsBefore.size() + 1);
            } else {
                // What the change does, whole: images of A and B afterwards, imagesets gone.
                struct Done
                {
                    int inA, inB, imagesDelta, imagesetsDelta;
                };
                const Done done = c.job == Job::Duplicate      ? Done{3, 1, 3, 1}
                                  : c.job == Job::MoveCopy       ? Done{3, 4, 3, 0}
                                  : c.job == Job::MoveDelete     ? Done{0, 4, 0, 0}
                                  : c.job == Job::MergeCopy      ? Done{3, 4, 3, 0}
                                  : c.job == Job::MergeMove      ? Done{0, 4, 0, -1}
                                  : c.job == Job::DeleteImageset ? Done{0, 1, -3, -1}
                                  : c.job == Job::DeleteSession  ? Done{0, 0, -4, -2}
                                                                 : Done{0, 1, -3, 0};
                EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {a.id}), done.inA);
                EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {b.id}), done.inB);
                EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore + done.imagesDelta);
                EXPECT_EQ(imagesetNames().size(), setsBefore.size() + done.imagesetsDelta);
                if (c.job == Job::DeleteSession) {
                    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QString::fromStdString(sessionFolderPath(own.id)))));
                }
            }
        }
        expectWholeStore(dir.path());
        EXPECT_EQ(recoverInterruptedImports(), 0);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {kept.id}), 1);
}

namespace {

// The child of the full-disk case: imports the pictures of its input folder
// (as the gallery does, or as the COCO dataset there lists them) with the
// room that OXEL_TEST_DISK_ROOM gives, and prints how it ended. Exit code 0
// when it failed for the full disk (for the gallery, after storing at least
// one picture).
int importOnAFullDisk()
{
    initializeLocalDatabase();
    setActiveSession(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString(), "Line 1");
    const QString input = qEnvironmentVariable("OXEL_CHILD_INPUT");
    int stored = 0;
    QString reason;
    bool failed = false;
    if (qEnvironmentVariableIntValue("OXEL_CHILD_COCO")) {
        ImportExport::CocoImporter importer;
        QObject::connect(&importer, &ImportExport::CocoImporter::SignalImportProgress, [&] { ++stored; });
        QObject::connect(&importer, &ImportExport::CocoImporter::signalErrorOccured, [&](QString r) { reason = r; });
        failed = !importer.importFiles({QDir(input).filePath("annotations.json")});
    } else {
        GalleryWorker worker;
        QObject::connect(&worker, &GalleryWorker::importProgress, [&] { ++stored; });
        QObject::connect(&worker, &GalleryWorker::signalImportFailed, [&](QString r) {
            failed = true;
            reason = r;
        });
        worker.onStartImport(inputFiles(input, QString()), false, false, 0);
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    std::printf("stored %d, failed %d: %s\n", stored, int(failed), qPrintable(reason));
    std::fflush(stdout);
    // The gallery stores one picture after another, so some went in before
    // the disk was full; COCO's are made on several threads at once.
    const bool someStored = stored > 0 || qEnvironmentVariableIntValue("OXEL_CHILD_COCO");
    return failed && reason.startsWith(QLatin1String("The disk is full: ")) && someStored ? 0 : 4;
}
const bool kFullDiskChild = registerTestChild("import-full-disk", importOnAFullDisk);

} // namespace

// A disk that fills part-way (a test seam makes the import's writes fail
// with ENOSPC past a given room): the gallery import and the COCO import
// fail, say why, and leave no imageset, row, folder or note behind.
TEST_F(WorkerImportKill, AFullDiskFailsTheImportSaysWhyAndLeavesNothing)
{
    ASSERT_TRUE(kFullDiskChild);
    // Pictures of noise, about 60 kB each as PNG, their thumbnails larger.
    writeCocoDataset(dir.file("noise"), "n", 8, [] {
        QImage picture(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, QRandomGenerator::global()->generate());
        return picture;
    });
    const qint64 onePicture = QFileInfo(dir.file("noise/n_0.png")).size();

    for (const bool coco : {false, true}) {
        SCOPED_TRACE(coco ? "COCO" : "gallery images");
        const QStringList treeBefore = workingTree(dir.path());
        const int imagesetsBefore = count("SELECT COUNT(*) FROM imagesets");
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(session.key));
        env.insert("OXEL_CHILD_INPUT", dir.file("noise"));
        env.insert("OXEL_CHILD_COCO", coco ? "1" : "0");
        // Room for a few of the eight pictures with their thumbnails.
        env.insert("OXEL_TEST_DISK_ROOM", QString::number(onePicture * 10));
        const TestChildResult child = runTestChild("import-full-disk", dir.path(), env);
        ASSERT_TRUE(child.started);
        EXPECT_FALSE(child.crashed);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), imagesetsBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(workingTree(dir.path()), treeBefore);
        EXPECT_EQ(recoverInterruptedImports(), 0);
    }
}
