/*
 * Runs a GalleryWorker's import slots against a real store and checks what they leave behind:
 * imagesets, images, ROIs, states and folders. A test writes picture files under dir, attaches its
 * signal spies, calls a slot directly on the worker and then compares the recorded signals with
 * SQL counts. Spies and lambdas have to be connected before the slot is called, because the import
 * has run to its end when the call returns. Cancels given during an import are queued, so they
 * take effect only when the running import lets events through.
 */
#include "tests/gallery/GalleryTestSupport.h"

#include "gallery/GalleryWorker.h"
#include "gallery/ImagesetXmlOP.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiRows.h"

#include <QDir>
#include <QDirIterator>
#include <QMetaObject>

using oxel_gui::GalleryWorker;
using oxel_gui::ImagesetXmlOP;
using oxel_gui::RoiMap;

// Adds file and counting helpers to the store fixture. The lookups go by imageset name, so a test
// that imports several times gives its folders different names or deletes the rows in between.
class WorkerImport : public GalleryStoreTest
{
protected:
    // The format argument decides the encoding and the file name does not, so a .jpg name needs
    // "JPEG" passed with it. The returned path is the one writeFile reports, ready for a worker's
    // file list.
    QString picture(const QString& relative, int w = 40, int h = 30, const char* format = "PNG")
    {
        return QString::fromStdString(writeFile(dir.file(relative), pictureBytes(w, h, format)));
    }
    int imagesetCount() { return count("SELECT COUNT(*) FROM imagesets"); }
    // MAX always yields one row and COALESCE turns its NULL into 0, so 0 means that no imageset
    // has this name. If several share the name, the highest id is returned.
    int imagesetId(const std::string& name)
    {
        return count("SELECT COALESCE(MAX(id), 0) FROM imagesets WHERE name = ?", {name});
    }
    // Gives 0 both for an imageset without images and for a name that does not exist. Where that
    // difference matters, check imagesetId or imagesetCount as well.
    int imagesIn(const std::string& name)
    {
        return count("SELECT COUNT(*) FROM images i JOIN imagesets s ON s.id = i.imageset_id WHERE s.name = ?",
                     {name});
    }
    // Builds the string map that writeRoisXml takes, with the flags as "1" or "0". The type is
    // "rect" whatever the rotation, so a "poly" found in the store cannot have been copied from
    // here. The outline is a closed square from 1 1 to 5 5 and repeats its first point at the end.
    static RoiMap cropRoi(const QString& group, const QString& state, const QString& rotation, bool whole = false)
    {
        RoiMap m;
        m["groupName"] = group;
        m["stateName"] = state;
        m["type"] = "rect";
        m["geo"] = "POLYGON((1 1,5 1,5 5,1 5,1 1))";
        m["color"] = "#00FF00";
        m["rotation"] = rotation;
        m["is_locked"] = "1";
        m["is_whole_image_roi"] = whole ? "1" : "0";
        return m;
    }
};

TEST_F(WorkerImport, EmptyListFailsAndCreatesNothing)
{
    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    QSignalSpy failed(&worker, &GalleryWorker::signalImportFailed);
    QSignalSpy lock(&worker, &GalleryWorker::signalRequestLockScreen);
    QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
    worker.onStartImport({}, false, false, 0);
    EXPECT_EQ(done.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(imagesetCount(), 0);
    // At least one lock and one unlock are expected. The last signal has to carry false, or the
    // screen would stay locked after the failed import.
    ASSERT_GE(lock.count(), 2);
    EXPECT_FALSE(lock.last().at(0).toBool());
    ASSERT_GE(notices.count(), 1);
    EXPECT_EQ(notices.first().at(0).toString(), QStringLiteral("No images are loaded"));
}

// One file exists but holds no picture, the other is not on disk at all. The failure is reported
// once for the whole list, not once per file.
TEST_F(WorkerImport, FilesThatAllFailLeaveNoImageset)
{
    writeFile(dir.file("junk/a.png"), "not a picture");
    GalleryWorker worker;
    QSignalSpy failed(&worker, &GalleryWorker::signalImportFailed);
    worker.onStartImport({dir.file("junk/a.png"), dir.file("junk/missing.png")}, false, false, 0);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(imagesetCount(), 0);
}

// Listed files that no image reader opens (text, an empty file) get no row
// and no folder, and are counted, both into a new imageset and into one that
// stays.
TEST_F(WorkerImport, FilesThatAreNoPicturesAreLeftOutAndCounted)
{
    // One real picture and two files that only have picture names: text in a .png and zero bytes
    // in a .jpg. The extension therefore cannot be what decides, and two of the three must be
    // skipped.
    const QStringList files{picture("mixed/a.png"), QString::fromStdString(writeFile(dir.file("mixed/notes.png"), "text")),
                            QString::fromStdString(writeFile(dir.file("mixed/empty.jpg"), QByteArray()))};
    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    QSignalSpy counts(&worker, &GalleryWorker::importedCount);
    QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
    worker.onStartImport(files, false, false, 0);
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.first().at(0).toBool());
    EXPECT_EQ(imagesIn("mixed"), 1);
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.first().at(2).toString(), "2 files skipped: 2 unreadable");
    const int set = imagesetId("mixed");
    // Image folders are matched by the img_ prefix. One folder for one row shows that the two
    // skipped files left nothing on disk.
    EXPECT_EQ(QDir(QString::fromStdString(imagesetFolderPath(session.id, set))).entryList({"img_*"}, QDir::Dirs).size(), 1);

    // Drops the notices of the first import, so that last() below can only come from the second.
    // The same three files then go into the existing imageset with an empty clash list: a.png is
    // added again and the other two are skipped, giving 1 + 1 = 2 images.
    notices.clear();
    worker.onStartImportImages(files, {}, set, 0);
    EXPECT_EQ(imagesIn("mixed"), 2);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last().at(0).toString(), "Loading finished");
    EXPECT_EQ(notices.last().at(3).toString(), "2 files skipped: 2 unreadable");
    EXPECT_EQ(QDir(QString::fromStdString(imagesetFolderPath(session.id, set))).entryList({"img_*"}, QDir::Dirs).size(), 2);
    // No imports_pending entry may remain in the test folder once both imports are over.
    EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
}

TEST_F(WorkerImport, FilesBecomeAnImagesetNamedAfterTheirFolder)
{
    // The imageset name is the part of the folder name before the dot, so "line.2" becomes "line".
    // The second import comes from another folder with the same name and must get "line (1)"
    // instead of joining the first.
    const QStringList first{picture("line.2/a.png"), picture("line.2/b.jpg", 20, 20, "JPEG")};
    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    QSignalSpy progress(&worker, &GalleryWorker::importProgress);
    QSignalSpy counts(&worker, &GalleryWorker::importedCount);
    worker.onStartImport(first, false, false, 0);
    worker.onStartImport({picture("other/line.2/c.png")}, false, false, 0);
    ASSERT_EQ(done.count(), 2);
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(imagesIn("line"), 2);
    EXPECT_EQ(imagesIn("line (1)"), 1);
    // Two steps come from the first import and one from the second. Index 1 is the second of two
    // files, so its fraction is 2 / 2 = 1.
    ASSERT_EQ(progress.count(), 3);
    EXPECT_FLOAT_EQ(progress.at(1).at(0).toFloat(), 1.0f);
    EXPECT_EQ(counts.first().at(0).toInt(), 2);
    // A folder whose name starts with a dot still gives a name.
    worker.onStartImport({picture(".hidden/d.png")}, false, false, 0);
    // Nothing stands before the dot in ".hidden", so the import falls back to the name "Imageset".
    EXPECT_EQ(imagesIn("Imageset"), 1);
}

TEST_F(WorkerImport, CancelAfterThreeFilesKeepsThemAndTheNextImportRuns)
{
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << picture(QStringLiteral("ten/%1.png").arg(i));
    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    QSignalSpy counts(&worker, &GalleryWorker::importedCount);
    int seen = 0;
    // The lambda runs inside the import, at the moment progress is emitted. The queued call only
    // posts the cancel, which the worker receives when it next handles events, before the fourth
    // file is taken in. The test for exactly 3 posts it once.
    QObject::connect(&worker, &GalleryWorker::importProgress, [&](float) {
        if (++seen == 3)
            QMetaObject::invokeMethod(&worker, "onCancelImport", Qt::QueuedConnection);
    });
    worker.onStartImport(files, false, false, 0);
    ASSERT_EQ(done.count(), 1);
    // A cancelled import still ends with signalImportIsDone, but carrying false. The three images
    // already stored stay, and the counts report 3 of 10.
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_EQ(imagesIn("ten"), 3);
    EXPECT_EQ(counts.last().at(0).toInt(), 3);
    EXPECT_EQ(counts.last().at(1).toInt(), 10);
    // The cancel request must be cleared by the end of the import it stopped, or it would carry
    // over to the next one.
    EXPECT_FALSE(worker.isCancelRequested());

    // A stray cancel while nothing runs does not stop the next import.
    worker.onCancelImport();
    // Puts the counter well past 3, because the lambda is still connected and must not post a
    // cancel during the next import.
    seen = 100;
    worker.onStartImport({picture("next/a.png")}, false, false, 0);
    ASSERT_EQ(done.count(), 2);
    EXPECT_TRUE(done.at(1).at(0).toBool());
    EXPECT_EQ(imagesIn("next"), 1);
}

// Crop results: the geometry type follows the rotation, names pair into one
// component and one state, and the result folder goes.
TEST_F(WorkerImport, CropResultsTakeTheirRoisAndTheFolderGoes)
{
    const QString folder = QStringLiteral("Parts_processedAb12Cd");
    struct Case
    {
        const char* rotation;
        bool whole;
        const char* type;
    };
    // The expected type for each rotation: 0, 90, 180, 270 and 360 keep a rect, while 45, -90 and
    // an empty rotation give a poly. The last row repeats 45 with the whole-image flag set, and
    // there the flag wins over the rotation and gives a rect.
    const Case cases[] = {{"0", false, "rect"},   {"90", false, "rect"},  {"180", false, "rect"},
                          {"270", false, "rect"}, {"360", false, "rect"}, {"45", false, "poly"},
                          {"-90", false, "poly"}, {"", false, "poly"},    {"45", true, "rect"}};
    QStringList files;
    ImagesetXmlOP xml;
    int i = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("p_%1.png").arg(i++);
        const QString path = picture(folder + "/" + name);
        // The ROI file has to be written before the import starts, since the import reads the ROIs
        // from it. Each picture gets one ROI, and the number in its name is the index of its case,
        // which the check at the end uses to find it again.
        xml.writeRoisXml(path, name, {cropRoi("Screw", "OK", c.rotation, c.whole)});
        files << path;
    }
    // Two ROIs of one image with the same names, and one without a polygon.
    const QString twice = picture(folder + "/p_twice.png");
    // Same names as the valid ROIs, but with a point for geometry. The import has to leave out
    // this ROI alone and keep the two others of the same image.
    RoiMap broken = cropRoi("Screw", "OK", "0");
    broken["geo"] = "POINT(1 1)";
    xml.writeRoisXml(twice, "p_twice.png", {cropRoi("Screw", "OK", "0"), cropRoi("Screw", "OK", "0"), broken});
    files << twice;

    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    worker.onStartImport(files, false, true, 0);
    ASSERT_EQ(done.count(), 1);
    const int set = imagesetId("Parts_processedAb12Cd");
    ASSERT_GT(set, 0);
    // All ROIs carry the names "Screw" and "OK", so they must share a single component and a
    // single state, even though they come from ten different images.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {set}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE g.imageset_id = ?",
                    {set}),
              1);
    // Nine cases with one ROI each plus the two valid ones of p_twice.png make 11. The ROI with
    // the point adds no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON i.id = r.image_id WHERE i.imageset_id = ?", {set}),
              int(std::size(cases)) + 2);
    // Each stored ROI has one link to the shared state, so this count equals the number of ROIs. A
    // missing or doubled link would show here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states rs JOIN rois r ON r.id = rs.roi_id JOIN images i ON "
                    "i.id = r.image_id WHERE i.imageset_id = ?",
                    {set}),
              int(std::size(cases)) + 2);
    for (int k = 0; k < int(std::size(cases)); ++k) {
        // Declared before the statement, so it is destroyed after it and the database stays locked
        // for as long as the statement lives. It is released at the end of each pass.
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(),
                             "SELECT g.type FROM geometries g JOIN rois r ON r.id = g.roi_id JOIN images i ON "
                             "i.id = r.image_id WHERE i.name = ? AND i.imageset_id = ?");
        st.bind(1, QStringLiteral("p_%1.png").arg(k).toStdString());
        st.bind(2, set);
        ASSERT_TRUE(st.executeStep());
        EXPECT_EQ(st.getColumn(0).getString(), cases[k].type) << cases[k].rotation;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(folder)));
}

TEST_F(WorkerImport, ResultFolderGoesAfterACancelButOtherFoldersStay)
{
    const QString folder = QStringLiteral("Parts_extZz99Yy");
    // Entries for extracted ROIs have the form path|key. The store holds no ROI with the key
    // "nokey", which does not matter here because the import is cancelled.
    QStringList files{picture(folder + "/a.png") + "|nokey", picture(folder + "/b.png") + "|nokey"};
    GalleryWorker worker;
    worker.onCancelImport();
    // Queues a cancel as soon as the import locks the screen, so it arrives while the import is
    // under way. Without the test on locked, the unlock at the end would queue another one.
    QObject::connect(&worker, &GalleryWorker::signalRequestLockScreen, [&](bool locked) {
        if (locked)
            QMetaObject::invokeMethod(&worker, "onCancelImport", Qt::QueuedConnection);
    });
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    worker.onStartImport(files, true, false, 0);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.at(0).at(0).toBool());
    // The extraction folder is removed even though the import was cancelled and reported false.
    EXPECT_FALSE(QFileInfo::exists(dir.file(folder)));

    // A folder not made by a crop or an extraction is never removed.
    const QString mine = picture("my pictures/a.png");
    GalleryWorker other;
    // The flags are the same as for crop results, so only the folder itself can make the
    // difference.
    other.onStartImport({mine}, false, true, 0);
    EXPECT_TRUE(QFileInfo::exists(mine));
    // This folder has the name of a crop result but lies one level deeper, and it has to stay. The
    // name alone is not enough to have a folder removed.
    const QString nested = picture("deep/Parts_processedAb12Cd/a.png");
    other.onStartImport({nested}, false, true, 0);
    EXPECT_TRUE(QFileInfo::exists(nested));
}

TEST_F(WorkerImport, ExtractedRoisShareOneComponentAndState)
{
    const ImagesetRecord source = imageset("Source");
    const int image = addImage(source, "src.png");
    const int group = addGroup(source.id, "Screw");
    const int state = addState(group, "Scratch");
    QStringList files;
    const QString folder = QStringLiteral("Source_extQw12Er");
    // Three source ROIs with the same component and state, each with its own picture and its key
    // after the bar. The widths are 12, 13 and 14, so the outline checked at the end belongs to
    // one picture only.
    for (int i = 0; i < 3; ++i) {
        const int roi = addRoi(image, group, state);
        // The unique_ptr takes ownership of the record that selectRoiById returns and frees it at
        // the end of each pass.
        std::unique_ptr<RoiRecord> r(selectRoiById(roi));
        files << picture(QStringLiteral("%1/r%2.png").arg(folder).arg(i), 12 + i, 8) + "|"
                     + QString::fromStdString(r->key);
    }
    // A picture whose key matches no source ROI is still imported, but gets no ROI of its own.
    // That is why four images and only three ROIs are expected below.
    files << picture(folder + "/lost.png") + "|no-such-key";
    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    worker.onStartImport(files, true, false, 0);
    ASSERT_EQ(done.count(), 1);
    const int set = imagesetId("Source_extQw12Er");
    ASSERT_GT(set, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set}), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ? AND name = 'Screw'", {set}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE g.imageset_id = ? "
                    "AND s.name = 'Scratch'",
                    {set}),
              1);
    // The new ROIs are locked, cover the whole image and have an empty user_key. All conditions
    // sit in one query, so a ROI that misses any of them lowers the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON i.id = r.image_id WHERE i.imageset_id = ? AND "
                    "r.name = 'Roi 1_ext' AND r.is_locked = 1 AND r.is_whole_image_roi = 1 AND r.user_key = ''",
                    {set}),
              3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states rs JOIN rois r ON r.id = rs.roi_id JOIN images i ON i.id = "
                    "r.image_id WHERE i.imageset_id = ?",
                    {set}),
              3);
    LocalDbLock lock;
    // r2.png was written 12 + 2 = 14 wide and 8 high. The outline is therefore the full picture
    // from 0 0 to 14 8, stored as a rect, not the shape the ROI had in its source image.
    SQLite::Statement st(localDatabase(), "SELECT g.type, g.wkt FROM geometries g JOIN rois r ON r.id = g.roi_id "
                                          "JOIN images i ON i.id = r.image_id WHERE i.name = 'r2.png' AND "
                                          "i.imageset_id = ?");
    st.bind(1, set);
    ASSERT_TRUE(st.executeStep());
    EXPECT_EQ(st.getColumn(0).getString(), "rect");
    EXPECT_EQ(st.getColumn(1).getString(), "POLYGON((0 0,14 0,14 8,0 8,0 0))");
}

TEST_F(WorkerImport, GenAIImportsSetUpTheirComponent)
{
    struct Case
    {
        int type;
        std::vector<std::pair<std::string, std::string>> states;
        bool opensAnnotation;
    };
    // Type 1 sets up two states and opens the annotation tab; type 2 sets up one state and does
    // not open it. The type is also what usage_type must hold afterwards.
    const Case cases[] = {{1, {{"Defect_Area", "#ff0000"}, {"No_Defect_Area", "#008000"}}, true},
                          {2, {{"Defect", "#FF0000"}}, false}};
    for (const Case& c : cases) {
        const std::string name = "gen" + std::to_string(c.type);
        const QStringList files{picture(QString::fromStdString(name) + "/b.png"),
                                picture(QString::fromStdString(name) + "/a.png")};
        GalleryWorker worker;
        QSignalSpy annotate(&worker, &GalleryWorker::signalGoToAnnotateTabImage);
        QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
        QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
        worker.onStartImport(files, false, false, c.type);
        ASSERT_EQ(done.count(), 1) << c.type;
        const int set = imagesetId(name);
        EXPECT_EQ(count("SELECT usage_type FROM imagesets WHERE id = ?", {set}), c.type);
        EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ? AND name = 'GenAI' AND parent_color = "
                        "'#FF0000'",
                        {set}),
                  1);
        // Checks the total first, so that together with the search by name and colour below no
        // extra state can go unnoticed.
        EXPECT_EQ(count("SELECT COUNT(*) FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE g.imageset_id = ?",
                        {set}),
                  int(c.states.size()));
        for (const auto& [state, color] : c.states)
            EXPECT_EQ(count("SELECT COUNT(*) FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE "
                            "g.imageset_id = ? AND s.name = ? AND s.state_color = ?",
                            {set, state, color}),
                      1)
                << state;
        ASSERT_EQ(annotate.count(), c.opensAnnotation ? 1 : 0);
        if (c.opensAnnotation) {
            // The image to open is the one with the lowest id in the new imageset, whatever the
            // files are called; b.png is listed before a.png here.
            EXPECT_EQ(annotate.at(0).at(0).toInt(), count("SELECT MIN(id) FROM images WHERE imageset_id = ?", {set}));
            // When the annotation tab opens, the usual "Images are loaded" notice must not be
            // sent.
            for (const QList<QVariant>& n : notices)
                EXPECT_NE(n.at(0).toString(), QStringLiteral("Images are loaded"));
        }
    }
}

TEST_F(WorkerImport, FolderImportTakesImagesOfAnyCaseAndItsSubFolders)
{
    // The tree has a picture with an upper-case extension beside a text file, a folder that holds
    // only another folder, a mixed-case .Jpg below that, and a folder with nothing in it.
    picture("tree/A.PNG");
    writeFile(dir.file("tree/notes.txt"), "text");
    picture("tree/only_dirs/deeper/x.Jpg", 10, 10, "JPEG");
    QDir().mkpath(dir.file("tree/empty"));
    struct Case
    {
        bool subDirs;
        bool emptyDirs;
        std::vector<std::pair<std::string, int>> imagesets;
    };
    // Each folder with pictures becomes its own imageset, named after that folder alone. With sub
    // folders on, only_dirs and empty still appear only if empty folders are wanted too, and then
    // with 0 images.
    const Case cases[] = {
        {false, false, {{"tree", 1}}},
        {true, false, {{"tree", 1}, {"deeper", 1}}},
        {true, true, {{"tree", 1}, {"deeper", 1}, {"only_dirs", 0}, {"empty", 0}}},
    };
    for (const Case& c : cases) {
        // Clears the rows of the previous case so that its names and counts do not mix with this
        // one. Images go first because they refer to their imagesets.
        execSql("DELETE FROM images");
        execSql("DELETE FROM imagesets");
        GalleryWorker worker;
        QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
        QSignalSpy progress(&worker, &GalleryWorker::importProgress);
        // The 2 is the number of images the caller has counted, and progress is measured against
        // it. It stays 2 even in the first case, which takes in one image, and no fraction may go
        // above 1.
        worker.onStartImportFolders(dir.file("tree"), 2, c.subDirs, c.emptyDirs);
        ASSERT_EQ(done.count(), 1);
        EXPECT_TRUE(done.at(0).at(0).toBool());
        EXPECT_EQ(imagesetCount(), int(c.imagesets.size())) << c.subDirs << c.emptyDirs;
        for (const auto& [name, images] : c.imagesets) {
            // Needed besides the image count, which would also be 0 if the empty imageset were
            // missing altogether.
            EXPECT_GT(imagesetId(name), 0) << name;
            EXPECT_EQ(imagesIn(name), images) << name;
        }
        for (const QList<QVariant>& p : progress)
            EXPECT_LE(p.at(0).toFloat(), 1.0f);
    }
    // A chosen folder without images of its own becomes an imageset only
    // with empty folders; with nothing to make the import fails.
    QDir().mkpath(dir.file("bare/inner"));
    picture("bare/inner/deep/y.png");
    const Case bare[] = {
        {true, false, {{"deep", 1}}},
        {true, true, {{"bare", 0}, {"inner", 0}, {"deep", 1}}},
        {false, false, {}},
    };
    for (const Case& c : bare) {
        execSql("DELETE FROM images");
        execSql("DELETE FROM imagesets");
        GalleryWorker worker;
        QSignalSpy failed(&worker, &GalleryWorker::signalImportFailed);
        worker.onStartImportFolders(dir.file("bare"), 1, c.subDirs, c.emptyDirs);
        // Failure is expected only in the last case, where the chosen folder has no pictures, sub
        // folders are off and empty folders are not wanted.
        EXPECT_EQ(failed.count(), c.imagesets.empty() ? 1 : 0) << c.subDirs << c.emptyDirs;
        EXPECT_EQ(imagesetCount(), int(c.imagesets.size())) << c.subDirs << c.emptyDirs;
        for (const auto& [name, images] : c.imagesets)
            EXPECT_EQ(imagesIn(name), images) << name;
        EXPECT_EQ(imagesetId("bare") > 0, c.emptyDirs);
    }
    // No images counted: the fraction never divides by zero.
    GalleryWorker worker;
    QSignalSpy progress(&worker, &GalleryWorker::importProgress);
    // The tree has one picture at its top level, so one step is sent, and with a total of 0 it
    // must still read 1.
    worker.onStartImportFolders(dir.file("tree"), 0, false, false);
    ASSERT_EQ(progress.count(), 1);
    EXPECT_FLOAT_EQ(progress.at(0).at(0).toFloat(), 1.0f);
}

TEST_F(WorkerImport, FolderImportStopsOnCancel)
{
    for (int i = 0; i < 6; ++i)
        picture(QStringLiteral("many/%1.png").arg(i));
    picture("many/sub/z.png");
    GalleryWorker worker;
    // Queues a cancel at every step, so the first one arrives after one image. That image stays,
    // the other five are not read, and the sub folder is never reached, so it gets no imageset.
    QObject::connect(&worker, &GalleryWorker::importProgress, [&](float) {
        QMetaObject::invokeMethod(&worker, "onCancelImport", Qt::QueuedConnection);
    });
    QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
    worker.onStartImportFolders(dir.file("many"), 7, true, false);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_EQ(imagesIn("many"), 1);
    EXPECT_EQ(imagesetId("sub"), 0);
}

// A store that runs out of room part-way (SQLite's own "database or disk is
// full"): the file import and the folder import fail with the reason and
// keep no imageset, no image row and no image folder.
TEST_F(WorkerImport, AStoreThatRunsOutOfRoomFailsTheImportAndKeepsNothing)
{
    QStringList files;
    for (int i = 0; i < 60; ++i)
        files << picture(QStringLiteral("many/p%1.png").arg(i));
    const QString sessionFolder = QString::fromStdString(sessionFolderPath(session.id));
    // Lists all folders below the session folder at any depth. QDirIterator promises no order, so
    // the list is sorted to make two snapshots comparable.
    const auto foldersNow = [&] {
        QStringList out;
        QDirIterator it(sessionFolder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        out.sort();
        return out;
    };
    const QStringList foldersBefore = foldersNow();
    {
        // Caps the database at two pages more than it uses now, so an import of 60 files can begin
        // but not finish. The limit belongs to the connection, so it has to be set on the one the
        // worker also uses. The block ends the lock before the imports start.
        LocalDbLock lock;
        const int pages = localDatabase().execAndGet("PRAGMA page_count").getInt();
        localDatabase().exec("PRAGMA max_page_count = " + std::to_string(pages + 2));
    }
    // The cap stays in force for both passes. Both compare against the same folder snapshot, so
    // anything the file import left behind would also show in the folder import.
    for (const bool folderImport : {false, true}) {
        SCOPED_TRACE(folderImport ? "folder import" : "file import");
        GalleryWorker worker;
        QSignalSpy failed(&worker, &GalleryWorker::signalImportFailed);
        QSignalSpy done(&worker, &GalleryWorker::signalImportIsDone);
        if (folderImport)
            worker.onStartImportFolders(dir.file("many"), files.size(), false, false);
        else
            worker.onStartImport(files, false, false, 0);
        EXPECT_EQ(done.count(), 0);
        ASSERT_EQ(failed.count(), 1);
        // Only the start of the message is fixed; the rest is the detail of the error, printed if
        // the check fails.
        EXPECT_TRUE(failed.first().at(0).toString().startsWith("The disk is full: "))
            << failed.first().at(0).toString().toStdString();
        EXPECT_EQ(imagesetCount(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(foldersNow(), foldersBefore);
    }
}
