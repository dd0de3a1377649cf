/*
 * Imports session archives that are broken, incomplete, very large or interrupted, and checks both
 * what is reported and what is left in the store. Small helpers build the session JSON from ROI up
 * to session, writeCraftedZip packs it with its files, and importFrom runs the import and gives
 * back success, reason and notice. A broken archive or an obstacle in the store fails the whole
 * import, while a single unusable image or ROI is left out and counted in the notice. Where
 * nothing may stay behind, the folder is listed before the import and compared afterwards. The
 * kill test runs its import in a child process that shares the test's folder.
 */
#include "tests/session_exchange/ArchiveCrafting.h"
#include "tests/session_exchange/SessionExchangeFixture.h"
#include "tests/support/TestChild.h"

#include "session_exchange/SessionArchive.h"
#include "storage/ImportJournal.h"

#include <QImage>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <limits>

namespace {

// The state id 1 refers to the one state that groupJson lists with oldId 1, so a ROI built here
// fits into such a group as it is. Tests that need another state or other geometries overwrite
// those fields in the returned object.
QJsonObject roiJson(int imageId, const QString& wkt, const QString& name = QStringLiteral("r"))
{
    return QJsonObject{{"name", name},
                       {"key", ""},
                       {"imageId", imageId},
                       {"roiStateId", 1},
                       {"geometries", QJsonArray{QJsonObject{{"key", ""}, {"type", "poly"}, {"wkt", wkt}}}}};
}

// Lists a single state whose oldId is 1, the number roiJson puts into roiStateId. Changing one
// without the other turns the good ROIs of these tests into ROIs of an unlisted state. The ROIs
// are taken as a plain array, so a test can also put in values that are no objects.
QJsonObject groupJson(const QJsonArray& rois)
{
    return QJsonObject{{"name", "Screw"},
                       {"key", ""},
                       {"parent_color", "#ff0000"},
                       {"isPrediction", false},
                       {"states", QJsonArray{QJsonObject{{"name", "ok"}, {"key", ""}, {"state_color", "#00aa00"}, {"oldId", 1}}}},
                       {"rois", rois}};
}

// Takes any JSON value and not just an array, so that a test can put a number where the list of
// imagesets belongs.
QByteArray sessionOf(const QJsonValue& imagesets)
{
    return QJsonDocument(QJsonObject{{"session", QJsonObject{{"name", "Hostile"}, {"imagesets", imagesets}}}}).toJson();
}

std::string integrity()
{
    // Declared before the statement, so the statement is destroyed first and the lock is held for
    // as long as the database is in use.
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), "PRAGMA integrity_check");
    st.executeStep();
    // SQLite answers with a single row "ok" when it finds nothing wrong; otherwise the first row
    // describes a problem, which then shows in the failed comparison.
    return st.getColumn(0).getString();
}

} // namespace

// Archives that lie about their sizes or carry a session file of the wrong
// shape: refused with a reason that says what is wrong, before anything is
// written, and nothing stays behind.
TEST_F(SessionArchiveTest, HostileSizesAndSessionFilesAreRefusedWithTheirReason)
{
    const QByteArray json = sessionJson({imagesetJson("front", {imageJson("a.png")})});
    const qint64 huge = std::numeric_limits<qint64>::max();
    // Gives the raw entries a checksum of some real data; their declared sizes are what the import
    // has to stumble over.
    const QByteArray small(1000, '\0');
    // Deflated JSON with a checksum that does not match it.
    QByteArray deflated = qCompress(json);
    // qCompress puts a 4-byte length before the zlib stream, which itself starts with a 2-byte
    // header and ends with a 4-byte Adler-32. Dropping 6 bytes in front and 4 behind leaves the
    // bare deflate data a zip entry holds: of 100 bytes, the 90 from offset 6 to 95.
    deflated = deflated.mid(6, deflated.size() - 10); // zlib stream without header and Adler-32
    // Each of the objects from here on starts as a complete imageset and is broken in one place,
    // so the expected reason can only come from that place.
    QJsonObject withName = imagesetJson("front", {});
    withName.remove("name");
    QJsonObject imagesNotAList = imagesetJson("front", {});
    imagesNotAList["images"] = 5;
    QJsonObject groupsNotAList = imagesetJson("front", {});
    groupsNotAList["roigroups"] = "none";
    QJsonObject roiNotAnObject = imagesetJson("front", {});
    // The only ROI of the group is the number 7. The reasons count from one, so it is reported as
    // ROI 1 of annotation set 1 of imageset 1.
    roiNotAnObject["roigroups"] = QJsonArray{groupJson({7})};

    struct Case
    {
        // The size cases test the sum as well as the single value. huge and -huge add up to 0, so
        // a plain signed total would look harmless. Two times huge / 3 is about 6.1e18, which
        // still fits a qint64, so that pair has to be refused for being too large and not because
        // the sum wrapped round.
        const char* what;
        QList<CraftedEntry> entries;
        const char* reason;
        // Set for the cases with sizes near the 64-bit limit, since the size fields of a plain zip
        // entry have only 32 bits.
        bool zip64 = false;
    } cases[] = {
        // Two declarations that cancel each other out as signed numbers.
        {"sizes that offset each other",
         {{"exp_session.json", json},
          CraftedEntry::raw("front/a.png", zeroBomb(64), huge, crcOf(small)),
          CraftedEntry::raw("front/b.png", zeroBomb(1), -huge, crcOf(small))},
         "declares an impossible size",
         true},
        {"two entries over the limit together",
         {{"exp_session.json", json},
          CraftedEntry::raw("front/a.png", zeroBomb(1), huge / 3, crcOf(small)),
          CraftedEntry::raw("front/b.png", zeroBomb(1), huge / 3, crcOf(small))},
         "declares an impossible size",
         true},
        {"session file of an impossible size",
         {CraftedEntry::raw("exp_session.json", zeroBomb(1), -huge, crcOf(small))},
         "Session import config file is too large!",
         true},
        {"session file with a wrong checksum",
         {CraftedEntry::raw("exp_session.json", deflated, json.size(), 12345)},
         "Session import config file is damaged: its checksum is wrong"},
        {"imagesets of other types",
         {{"exp_session.json", sessionOf(QJsonArray{5, "a", QJsonValue(), true})}},
         "Session import config file is damaged: imageset 1 is not an object"},
        {"imagesets not a list", {{"exp_session.json", sessionOf(QJsonValue(3))}},
         "Session import config file is damaged: \"imagesets\" is not a list"},
        {"imageset without a name", {{"exp_session.json", sessionOf(QJsonArray{withName})}},
         "Session import config file is damaged: imageset 1 has no name"},
        {"images not a list", {{"exp_session.json", sessionOf(QJsonArray{imagesNotAList})}},
         "Session import config file is damaged: the images of imageset 1 are not a list"},
        {"image not an object", {{"exp_session.json", sessionOf(QJsonArray{imagesetJson("front", {QJsonValue("a.png")})})}},
         "Session import config file is damaged: image 1 of imageset 1 is not an object"},
        {"annotation sets not a list", {{"exp_session.json", sessionOf(QJsonArray{groupsNotAList})}},
         "Session import config file is damaged: the annotation sets of imageset 1 are not a list"},
        {"ROI not an object", {{"exp_session.json", sessionOf(QJsonArray{roiNotAnObject})}},
         "Session import config file is damaged: ROI 1 of annotation set 1 of imageset 1 is not an object"},
        {"cut off", {{"exp_session.json", json.left(json.size() / 2)}},
         "Session import config file is damaged: unexpected end of the file"},
        {"root not an object", {{"exp_session.json", "[1, 2]"}},
         "Session import config file is damaged: its root is not an object"},
    };
    // Taken before an archive is written, so the later comparisons also rely on outside() giving a
    // path that is not below this folder.
    const QStringList treeBefore = treeOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = outside("hostile.zip");
        // The cases share one path, so the archive of the case before is removed first.
        QFile::remove(archive);
        writeCraftedZip(archive, c.entries, c.zip64);
        const ImportOutcome outcome = importFrom(archive);
        EXPECT_FALSE(outcome.success);
        // Looks for the expected text within the reason, which may say more than the table does.
        EXPECT_TRUE(outcome.reason.contains(QLatin1String(c.reason))) << outcome.reason.toStdString();
        EXPECT_EQ(sessions().size(), 0u);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
}

// Geometry text that is no geometry, or holds numbers that are none, is
// refused with its ROI; the ROIs beside it arrive.
TEST_F(SessionArchiveTest, UnusableGeometryIsRefusedWithItsRoi)
{
    // The second image has a path for a name, so it is left out, and the ROI "on b" goes with it
    // although its own geometry is good. Of the other ROIs, "nan", "inf", "beyond", "text" and
    // "words" make up the 5 with unusable geometry.
    QJsonObject set = imagesetJson("front", {imageJson("a.png", 1), imageJson("../b.png", 2)});
    set["roigroups"] = QJsonArray{groupJson({
        roiJson(1, "POLYGON((1 1,9 1,9 7,1 7,1 1))", "good"),
        roiJson(2, "POLYGON((1 1,9 1,9 7,1 7,1 1))", "on b"),
        roiJson(1, "POLYGON((nan 1,9 1,9 7,nan 1))", "nan"),
        roiJson(1, "POLYGON((inf 1,9 1,9 7,inf 1))", "inf"),
        roiJson(1, "POLYGON((1e300 1,9 1,9 7,1e300 1))", "beyond"),
        roiJson(1, "POLYGON((a b,c d,e f,a b))", "text"),
        roiJson(1, "DROP TABLE rois", "words"),
        roiJson(1, "POINT(3 4)", "point"),
    })};
    const QString archive = outside("geometry.zip");
    // "../b.png" has no file in the archive either, yet the notice counts it once, under its name
    // and not as a missing file.
    writeCraftedZip(archive, {{"exp_session.json", sessionOf(QJsonArray{set})}, {"front/a.png", pictureBytes(10, 8)}});
    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    std::set<std::string> names;
    // Walks from the session to its first imageset, to that one's first annotation set and to the
    // ROIs in it. The names go into a set, so the order in which the rows come back does not
    // matter.
    for (const auto& roi : rowaccess::owned(selectRoisOfRoiGroup(
             rowaccess::owned(selectRoiGroupsOfImageset(rowaccess::owned(selectImagesetsOfSession(sessions().at(0).id, "id"))
                                                            .at(0)
                                                            ->id))
                 .at(0)
                 ->id)))
        names.insert(roi->name);
    EXPECT_EQ(names, (std::set<std::string>{"good", "point"}));
    // What was left out is told, not only logged.
    EXPECT_EQ(outcome.notice, QStringLiteral("Left out: 1 image whose name is no file name, 5 ROIs with unusable "
                                             "geometry, 1 ROI of an image not imported."));
    // One link each for "good" and "point": a refused ROI must not leave its state link behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 2);
}

namespace {

// The child: imports the archive of OXEL_CHILD_ARCHIVE into the store of its
// working folder and kills itself (as kill -9 would) once the import's
// progress reaches OXEL_CHILD_KILL_AT.
int importUntilKilled()
{
    // Opens the store of the folder the child was started in, which is the folder of the parent
    // test. It has to come before the worker, which writes into that store.
    initializeLocalDatabase();
    const float killAt = qEnvironmentVariable("OXEL_CHILD_KILL_AT").toFloat();
    ImportExport::ImportWorker worker;
    // A lambda connected without a context object runs directly in the thread that emits the
    // signal. The kill therefore strikes inside the import, at the very report that reaches the
    // mark. SIGKILL cannot be caught, so no destructor and no rollback code gets to run.
    QObject::connect(&worker, &ImportExport::ImportWorker::importProgress, [killAt](float p) {
        if (p >= killAt)
            std::raise(SIGKILL);
    });
    worker.work(qEnvironmentVariable("OXEL_CHILD_ARCHIVE"));
    // Returning at all means that no kill took place; the parent then fails at its check that the
    // child crashed.
    return 3; // the import ended before the point
}
// Registers the child as a side effect of initialising the variable. The name has to be the one
// handed to runTestChild below.
const bool kChildRegistered = registerTestChild("session-import", importUntilKilled);

} // namespace

// kill -9 during the extraction, the images and the ROIs: the next start
// takes the half-made session and the extraction folder away, the store
// stays whole and the session that was there before is untouched.
TEST_F(SessionArchiveTest, ImportKilledPartWayIsTakenAwayAtTheNextStart)
{
    ASSERT_TRUE(kChildRegistered);
    const SessionRecord kept = populate("Kept");
    // Taken before the first kill and compared after each recovery, to show that cleaning up
    // touches only the interrupted session.
    const SessionShape keptShape = shapeOf(kept.id);

    QJsonArray images;
    QJsonArray rois;
    QList<CraftedEntry> entries;
    const QByteArray picture = pictureBytes(8, 6);
    // Image ids run from 1 to 300 and each image gets 8 ROIs, 2,400 in all. The numbers are this
    // large so that each phase lasts long enough to be hit by a progress mark.
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        images.append(imageJson(name, i + 1));
        entries.push_back({"set/" + name, picture});
        for (int r = 0; r < 8; ++r)
            rois.append(roiJson(i + 1, "POLYGON((1 1,5 1,5 4,1 4,1 1))"));
    }
    QJsonObject set = imagesetJson("set", images);
    set["roigroups"] = QJsonArray{groupJson(rois)};
    entries.push_back({"exp_session.json", sessionOf(QJsonArray{set})});
    const QString archive = outside("crash.zip");
    writeCraftedZip(archive, entries);
    const QStringList treeBefore = treeOf(dir.path());
    const int imagesBefore = count("SELECT COUNT(*) FROM images");
    const int roisBefore = count("SELECT COUNT(*) FROM rois");

    // Items: 300 files, 300 images, 1 state, 2,400 ROIs, 300 thumbnails.
    struct Point
    {
        const char* what;
        // A share of the 3,301 items above. 0.05 is about item 165, among the first 300, the
        // files. 0.15 is about item 495, among the images that follow. 0.6 is about item 1,981,
        // among the ROIs. Changing the number of images or ROIs moves these borders, so the marks
        // have to be checked again.
        float at;
    } points[] = {{"extracting", 0.05f}, {"storing images", 0.15f}, {"storing ROIs", 0.6f}};
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_ARCHIVE", archive);
        env.insert("OXEL_CHILD_KILL_AT", QString::number(p.at));
        // The child works on the same folder as this process, so what it leaves half done is what
        // the recovery below finds.
        const TestChildResult child = runTestChild("session-import", dir.path(), env);
        ASSERT_TRUE(child.started);
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();
        // Without leftovers the checks that follow would pass even if the recovery did nothing.
        EXPECT_NE(treeOf(dir.path()), treeBefore) << "the kill left nothing to clean up";

        // Called directly here, in place of a new start of the program. It reports the number of
        // interrupted imports it took away, which is one for each killed child.
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(sessions().size(), 1u);
        EXPECT_EQ(shapeOf(kept.id).text, keptShape.text);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
        // A second run finds nothing, so the first one also removed the record that an import was
        // under way. Were that to stay, later starts would try to clean up again.
        EXPECT_EQ(recoverInterruptedImports(), 0);
    }
    // The same archive, not interrupted, arrives whole.
    ASSERT_TRUE(importFrom(archive).success);
    // Exactly one full set of ROIs on top of the earlier ones: the three killed attempts added
    // none and do not keep the archive from being imported again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore + 2400);
}

// What the archive lists but does not hold is left out and told: an image
// without its file gets no row and no folder, and so do ROIs without
// geometry or of a state their annotation set does not list.
TEST_F(SessionArchiveTest, WhatTheArchiveDoesNotHoldIsLeftOutAndTold)
{
    QJsonArray images{imageJson("a.png", 1)};
    // The ids 100 to 129 belong to images that have no file in the archive. The ROI "on missing"
    // points at 100, the first of them.
    for (int i = 0; i < 30; ++i)
        images.append(imageJson(QStringLiteral("missing%1.png").arg(i), 100 + i));
    QJsonObject emptyGeometries = roiJson(1, "POINT(1 1)", "empty");
    // An empty list and an absent one are both counted as "without geometry", which gives the 2 in
    // the notice.
    emptyGeometries["geometries"] = QJsonArray();
    QJsonObject noGeometries = roiJson(1, "POINT(1 1)", "none");
    noGeometries.remove("geometries");
    QJsonObject unknownState = roiJson(1, "POINT(1 1)", "unknown state");
    // The group lists only state 1, so 7 refers to nothing and the ROI is left out.
    unknownState["roiStateId"] = 7;
    QJsonObject stateless = roiJson(1, "POINT(2 2)", "stateless");
    // Here -1 stands for having no state, which is allowed. The ROI is imported and shows as
    // "state -" in the shape below, unlike the one with the unknown state 7.
    stateless["roiStateId"] = -1;
    QJsonObject set = imagesetJson("front", images);
    set["roigroups"] = QJsonArray{groupJson({roiJson(1, "POINT(3 4)", "good"), roiJson(100, "POINT(3 4)", "on missing"),
                                             emptyGeometries, noGeometries, unknownState, stateless})};
    const QString archive = outside("listed.zip");
    writeCraftedZip(archive, {{"exp_session.json", sessionOf(QJsonArray{set})}, {"front/a.png", pictureBytes(10, 8)}});

    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.notice, QStringLiteral("Left out: 30 images without their files, 2 ROIs without geometry, "
                                             "1 ROI of a state not listed, 1 ROI of an image not imported."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    // The pattern lets no slash follow the folder name, so it finds the image folders themselves
    // and not the files inside them. Folders made for the 30 missing images would be counted here.
    EXPECT_EQ(treeOf(dir.path()).filter(QRegularExpression("/img_[^/]*$")).size(), 1);
    const SessionShape shape = shapeOf(sessions().at(0).id);
    // The geometries keep the type "poly" from the JSON even though their text is a POINT, so the
    // type is stored as given and not worked out from the text.
    EXPECT_EQ(shape.text, "imageset front\n"
                          " image a.png hash h assign 1 size 10x8 channel 4\n"
                          " group Screw #ff0000 pred 0\n"
                          "  state ok #00aa00\n"
                          "  roi good on a.png locked 0 whole 0 state ok\n"
                          "   geometry poly POINT(3 4)\n"
                          "  roi stateless on a.png locked 0 whole 0 state -\n"
                          "   geometry poly POINT(2 2)\n");
}

// A folder, file or row that cannot be made fails the import, and what it
// had made goes again.
TEST_F(SessionArchiveTest, WhatCannotBeMadeFailsTheImport)
{
    QJsonObject a = imageJson("a.png", 1);
    // Fixed keys make the folder names known in advance: the second image goes into "img_key-b",
    // where the obstacles below are put.
    a["key"] = "key-a";
    QJsonObject b = imageJson("b.png", 2);
    b["key"] = "key-b";
    QJsonObject set = imagesetJson("front", {a, b});
    set["roigroups"] = QJsonArray{groupJson({roiJson(1, "POINT(1 1)"), roiJson(2, "POINT(2 2)")})};
    const QString archive = outside("unmade.zip");
    writeCraftedZip(archive, {{"exp_session.json", sessionOf(QJsonArray{set})},
                              {"front/a.png", pictureBytes(10, 8)},
                              {"front/b.png", pictureBytes(10, 8)}});
    const QStringList treeBefore = treeOf(dir.path());

    // What lies in the way of the second image: a file where its folder should be, or a folder
    // under the name of its picture or of its thumbnail.
    enum Plant { NoPlant, FileAsFolder, FolderAsPicture, FolderAsThumbnail };
    struct Case
    {
        const char* what;
        const char* refusingTable; // a trigger refuses rows of it, or ""
        Plant plant;
        // Compared as a whole. The rows for a ROI, its geometry and its state link share one
        // reason, so the table name in the case tells them apart.
        const char* reason;
    } cases[] = {
        {"imageset row", "imagesets", NoPlant, "Can't create new imageset in db!"},
        {"annotation set row", "roi_groups", NoPlant, "Can't create ROI group in db!"},
        {"state row", "states", NoPlant, "Can't create state in db!"},
        {"image row", "images", NoPlant, "Can't create new image in db!"},
        {"ROI row", "rois", NoPlant, "Can't create new ROI in db!"},
        {"geometry row", "geometries", NoPlant, "Can't create new ROI in db!"},
        {"state link", "roi_states", NoPlant, "Can't create new ROI in db!"},
        {"image folder", "", FileAsFolder, "Can't create the folder of image \"b.png\"!"},
        {"picture", "", FolderAsPicture, "Can't move image \"b.png\" into the session!"},
        {"thumbnail", "", FolderAsThumbnail, "Can't write the thumbnail of image \"b.png\"!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = c.refusingTable;
        // RAISE(ABORT) undoes just the refused insert and leaves an open transaction as it is. The
        // rows written before it have to be taken back by the import itself, which is what the
        // counts below check.
        if (!table.empty())
            execSql("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // The folder the second image will get: the next session's, the
        // next imageset's, the image's own key.
        const int nextSession = count("SELECT COALESCE(MAX(id), 0) + 1 FROM sessions");
        // In an empty table MAX is NULL, COALESCE makes it 0 and the next id is 1. The path is
        // right only if the store gives new rows the highest id plus one, and the obstacle misses
        // its target otherwise.
        const int nextSet = count("SELECT COALESCE(MAX(id), 0) + 1 FROM imagesets");
        const QString folder = QString::fromStdString(imagesetFolderPath(nextSession, nextSet)) + "/img_key-b";
        // The obstacle concerns b.png, the second image in the list, so there is an image before
        // it whose folder and row must not survive the failure.
        if (c.plant == FileAsFolder)
            writeFile(folder, "in the way");
        if (c.plant == FolderAsPicture)
            ASSERT_TRUE(QDir().mkpath(folder + "/b.png"));
        if (c.plant == FolderAsThumbnail)
            ASSERT_TRUE(QDir().mkpath(folder + "/th_b.png"));

        const ImportOutcome outcome = importFrom(archive);
        // Dropped before the checks, because the next case creates a trigger of the same name and
        // the import after the loop needs its inserts to pass.
        if (!table.empty())
            execSql("DROP TRIGGER refuse");
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.reason, QLatin1String(c.reason));
        EXPECT_EQ(sessions().size(), 0u);
        for (const char* rows : {"imagesets", "images", "roi_groups", "states", "rois", "geometries", "roi_states"})
            EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + rows), 0) << rows;
        // The listing was taken before anything was planted. The obstacle lies inside the folder
        // of the failed session, so it has to disappear together with that folder.
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
    // The same archive goes in once nothing stands in the way, so the failures above came from the
    // obstacles and not from the archive.
    ASSERT_TRUE(importFrom(archive).success);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 2);
}

// A name made of "th_" as long as a file name may be: the thumbnail gets a
// name of its own and the picture stays as it came.
TEST_F(SessionArchiveTest, AThumbnailNeverReplacesItsPicture)
{
    // 85 times 3 bytes is 255, the usual limit for a file name. Putting "th_" in front would make
    // 258 bytes, and cutting that back to 255 gives the picture's own name again, because the name
    // repeats every 3 bytes. A thumbnail named that way would overwrite the picture.
    const QString name = QStringLiteral("th_").repeated(85);
    ASSERT_EQ(name.toUtf8().size(), 255);
    QJsonObject set = imagesetJson("front", {imageJson(name, 1)});
    set["roigroups"] = QJsonArray{groupJson({roiJson(1, "POLYGON((900 700,990 700,990 790,900 700))")})};
    const QString archive = outside("thumb.zip");
    writeCraftedZip(archive, {{"exp_session.json", sessionOf(QJsonArray{set})}, {"front/" + name, pictureBytes(1000, 800)}});
    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    const auto sets = rowaccess::owned(selectImagesetsOfSession(sessions().at(0).id, "id"));
    const auto stored = rowaccess::owned(selectImagesOfImageset(sets.at(0)->id));
    ASSERT_EQ(stored.size(), 1u);
    const ImageRecord& image = *stored.at(0);
    EXPECT_NE(image.th_path, image.path);
    // Both files lie in the same folder, so only their names keep them apart.
    EXPECT_EQ(QFileInfo(QString::fromStdString(image.th_path)).path(), QFileInfo(QString::fromStdString(image.path)).path());
    EXPECT_EQ(QSize(image.width, image.height), QSize(1000, 800));
    // Reads the file itself, since the size in the row would still be right if a thumbnail had
    // replaced the picture on disk.
    EXPECT_EQ(QImage(QString::fromStdString(image.path)).size(), QSize(1000, 800));
    // The longer side becomes 256 and the other follows in whole numbers: 1000x800 gives 256 and
    // 256 * 800 / 1000 = 204.
    EXPECT_EQ(QImage(QString::fromStdString(image.th_path)).size(), QSize(1000, 800).scaled(256, 256, Qt::KeepAspectRatio));
}

// A listed file that no image reader opens (text, empty, a damaged picture)
// is left out as a missing one is: no row, no folder, its ROIs not imported,
// and the finish notice counts it.
TEST_F(SessionArchiveTest, AListedFileThatIsNoPictureIsLeftOutAndTold)
{
    QByteArray damaged = pictureBytes(40, 30);
    // Only the first third stays, so the file starts like a real picture and breaks off later. It
    // has to be read, not just recognised by its beginning, to be found out.
    damaged.truncate(damaged.size() / 3);
    // Only a.png holds a picture. Three others also end in .png, so the content decides and not
    // the ending. Each ROI is named after its image, which lets the shape below show whose ROI was
    // kept.
    const QStringList names{"a.png", "notes.png", "empty.png", "damaged.png", "plain.txt"};
    QJsonArray images;
    QJsonArray rois;
    for (int i = 0; i < names.size(); ++i) {
        images.append(imageJson(names[i], i + 1));
        rois.append(roiJson(i + 1, "POINT(1 1)", names[i]));
    }
    QJsonObject set = imagesetJson("front", images);
    set["roigroups"] = QJsonArray{groupJson(rois)};
    const QString archive = outside("nopicture.zip");
    writeCraftedZip(archive, {{"exp_session.json", sessionOf(QJsonArray{set})},
                              {"front/a.png", pictureBytes(10, 8)},
                              {"front/notes.png", "not a picture at all"},
                              {"front/empty.png", QByteArray()},
                              {"front/damaged.png", damaged},
                              {"front/plain.txt", "a text file"}});
    const QStringList treeBefore = treeOf(dir.path());

    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.notice,
              QStringLiteral("Left out: 4 images whose files are no pictures, 4 ROIs of images not imported."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    // An unreadable picture that got a row all the same would show up here with a size of zero.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE width = 0 OR height = 0"), 0);
    const QStringList made = treeOf(dir.path()).filter(QRegularExpression("/img_[^/]*/"));
    EXPECT_EQ(made.size(), 2) << made.join(' ').toStdString(); // a.png and its thumbnail
    // The listing holds paths relative to the folder, so the pattern finds extraction folders at
    // its top level. They have to go after a successful import too.
    EXPECT_TRUE(treeOf(dir.path()).filter(QRegularExpression("^extracted_")).isEmpty());
    const SessionShape shape = shapeOf(sessions().at(0).id);
    EXPECT_EQ(shape.text, "imageset front\n"
                          " image a.png hash h assign 1 size 10x8 channel 4\n"
                          " group Screw #ff0000 pred 0\n"
                          "  state ok #00aa00\n"
                          "  roi a.png on a.png locked 0 whole 0 state ok\n"
                          "   geometry poly POINT(1 1)\n");
    // Deleting the session leaves the store as it was.
    ASSERT_TRUE(deleteSessionById(sessions().at(0).id));
    EXPECT_EQ(treeOf(dir.path()), treeBefore);
}

namespace {

// Three imagesets of many pictures, each of its own size, one ROI on each,
// with pictures missing and files that are no pictures among them; the key
// of the picture `lateKey` names is "key-late".
struct ManyPictures
{
    QList<CraftedEntry> entries;
    // Counts only the files that can be read as pictures. Together with noPictures it gives the
    // number of image files in the archive, as the missing ones have no entry at all.
    int pictures = 0;
    int missing = 0;
    int noPictures = 0;
    // An index from 0, so 2 is the last of the three imagesets. The test also adds it to the next
    // free imageset id to find that set's folder.
    int lateSet = 2;
    QString lateName;
};

ManyPictures manyPictures(int perSet)
{
    ManyPictures many;
    QJsonArray sets;
    // Runs on through all three sets, so ids and picture names are unique in the whole archive and
    // show an image's place in it.
    int oldId = 0;
    for (int s = 0; s < 3; ++s) {
        const QString setName = QStringLiteral("set%1").arg(s);
        QJsonArray images;
        QJsonArray rois;
        for (int i = 0; i < perSet; ++i) {
            ++oldId;
            const QString name = QStringLiteral("p%1.png").arg(oldId);
            QJsonObject image = imageJson(name, oldId);
            // With 500 per set this is i = 480 in the third set, so oldId 1481 and "p1481.png".
            // That number is divisible by neither 7 nor 11, so it is a real picture. It has to be
            // one, as the test waits for its folder to fail; check this again when perSet changes,
            // which also must not fall below 20.
            if (s == many.lateSet && i == perSet - 20) {
                image["key"] = "key-late";
                many.lateName = name;
            }
            images.append(image);
            rois.append(roiJson(oldId, "POINT(1 1)", name));
            // Tested before 11, so multiples of 77 count as missing only. Of 1,500 images 214 are
            // missing, 117 are no pictures (136 multiples of 11 less the 19 of 77) and 1,169
            // remain.
            if (oldId % 7 == 0) {
                ++many.missing;
                continue;
            }
            if (oldId % 11 == 0) {
                ++many.noPictures;
                many.entries.push_back({setName + "/" + name, "text"});
                continue;
            }
            ++many.pictures;
            // The width runs from 4 to 16 and the height from 3 to 7. As 13 and 5 have no common
            // factor, a pair of sizes comes back only after 65 ids, so a mix-up between
            // neighbouring pictures shows in their sizes.
            many.entries.push_back({setName + "/" + name, pictureBytes(4 + oldId % 13, 3 + oldId % 5)});
        }
        QJsonObject set = imagesetJson(setName, images);
        set["roigroups"] = QJsonArray{groupJson(rois)};
        sets.append(set);
    }
    many.entries.push_back({"exp_session.json", sessionOf(sets)});
    return many;
}

} // namespace

// Many pictures are made on every core and their rows written in the
// archive's order, each with its own size, thumbnail and ROI. A picture
// that cannot be made late in the run fails it and takes away all it made,
// the pictures the pool had made ahead included; a stop in the middle of
// the pictures ends the import within a second and leaves nothing.
TEST_F(SessionArchiveTest, ManyPicturesAreMadeOnEveryCoreAndStoredInOrder)
{
    const int perSet = 500;
    ManyPictures many = manyPictures(perSet);
    ASSERT_EQ(many.pictures, 3 * perSet - many.missing - many.noPictures);
    const QString archive = outside("many.zip");
    writeCraftedZip(archive, many.entries);
    const QStringList treeBefore = treeOf(dir.path());

    {
        SCOPED_TRACE("whole");
        const ImportOutcome outcome = importFrom(archive);
        ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.notice, QStringLiteral("Left out: %1 images without their files, %2 images whose files are "
                                                 "no pictures, %3 ROIs of images not imported.")
                                      .arg(many.missing)
                                      .arg(many.noPictures)
                                      .arg(many.missing + many.noPictures));
        const int session = sessions().at(0).id;
        std::vector<std::unique_ptr<ImageRecord>> stored;
        for (const auto& set : rowaccess::owned(selectImagesetsOfSession(session, "id")))
            for (auto& image : rowaccess::owned(selectImagesOfImageset(set->id)))
                stored.push_back(std::move(image));
        // Row ids grow in the order of insertion, so sorting by them restores the order of writing
        // whatever order the queries used.
        std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
        int lastOldId = 0;
        for (const auto& image : stored) {
            // Takes the number back out of the name: "p12.png" becomes "12.png" and then 12. The
            // numbers need only rise, not be consecutive, because the images left out make gaps.
            const int oldId = QString::fromStdString(image->name).mid(1).section('.', 0, 0).toInt();
            // Rows in the archive's order.
            EXPECT_GT(oldId, lastOldId) << image->name;
            lastOldId = oldId;
            EXPECT_EQ(QSize(image->width, image->height), QSize(4 + oldId % 13, 3 + oldId % 5)) << image->name;
            // Small pictures are enlarged for their thumbnails: p1.png is 5x4 and its thumbnail
            // 256x204.
            EXPECT_EQ(QImage(QString::fromStdString(image->th_path)).size(),
                      QSize(4 + oldId % 13, 3 + oldId % 5).scaled(256, 256, Qt::KeepAspectRatio))
                << image->name;
            EXPECT_EQ(QImage(QString::fromStdString(image->path)).size(), QSize(image->width, image->height));
        }
        EXPECT_EQ(int(stored.size()), many.pictures);
        // Each ROI on the picture it names.
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON i.id = r.image_id WHERE r.name = i.name"),
                  many.pictures);
        // The count above finds the ROIs that sit on the right picture. The total being the same
        // means that no other ROI was stored.
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), many.pictures);
        EXPECT_EQ(treeOf(dir.path()).filter(QRegularExpression("/img_[^/]*$")).size(), many.pictures);
        // The next two parts expect a store without sessions, so this one is taken away first.
        ASSERT_TRUE(deleteSessionById(session));
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
    {
        SCOPED_TRACE("a picture late in the run cannot be made");
        const int nextSession = count("SELECT COALESCE(MAX(id), 0) + 1 FROM sessions");
        // The imagesets get their ids one after the other, so the third set is two beyond the next
        // free id.
        const int nextSet = count("SELECT COALESCE(MAX(id), 0) + 1 FROM imagesets") + many.lateSet;
        const QString late = QString::fromStdString(imagesetFolderPath(nextSession, nextSet)) + "/img_key-late";
        writeFile(late, "in the way");
        const ImportOutcome outcome = importFrom(archive);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.reason, QStringLiteral("Can't create the folder of image \"%1\"!").arg(many.lateName));
        EXPECT_EQ(sessions().size(), 0u);
        for (const char* rows : {"imagesets", "images", "roi_groups", "states", "rois", "geometries", "roi_states"})
            EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + rows), 0) << rows;
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
    {
        SCOPED_TRACE("stopped among the pictures");
        // On this thread, so that the stop comes at a known item: halfway
        // through the pictures, with the pool at work ahead of the rows.
        const int files = many.pictures + many.noPictures;
        // Files, images, states, ROIs and a thumbnail for each image listed.
        const int items = files + 3 * perSet + 3 + 3 * perSet + 3 * perSet;
        // With 500 per set there are 1,169 + 117 = 1,286 files and 5,789 items. Halfway through
        // the images is item 1,286 + 750 = 2,036, a progress of about 0.352. The sum above has to
        // match the way the worker counts, or the stop comes in another phase.
        const float halfway = float(files + 3 * perSet / 2) / float(items);
        ImportExport::ImportWorker worker;
        // -1 until the stop is asked for, then the number of progress reports that came after it.
        // The handler has to look at this first, since later reports would lie above halfway as
        // well.
        int progressAfterStop = -1;
        // Starts as true, so the check below passes only if done was really emitted with false.
        bool success = true;
        QObject::connect(&worker, &ImportExport::ImportWorker::importProgress, [&](float p) {
            if (progressAfterStop >= 0) {
                ++progressAfterStop;
            } else if (p >= halfway) {
                // Called from within the progress signal, while work() is still running further up
                // the same call stack.
                worker.onImportStop();
                progressAfterStop = 0;
            }
        });
        QObject::connect(&worker, &ImportExport::ImportWorker::done, [&](bool ok) { success = ok; });
        QSignalSpy failed(&worker, &ImportExport::ImportWorker::importFailed);
        worker.work(archive);
        EXPECT_FALSE(success);
        EXPECT_EQ(progressAfterStop, 0) << "the stop waits for no picture beyond the ones in hand";
        // A stop asked for by the user is not a failure: done reports false, but no reason is
        // sent.
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_EQ(sessions().size(), 0u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
}

// An archive large enough to be extracted on several threads tells the
// first damaged entry in its order, as one thread would, wherever the
// others lie, and leaves nothing behind.
TEST_F(SessionArchiveTest, ALargeArchiveTellsItsFirstDamagedEntry)
{
    const int kEntries = 3000;
    const QByteArray picture = pictureBytes(4, 3);
    QByteArray deflated = qCompress(picture);
    deflated = deflated.mid(6, deflated.size() - 10); // the raw stream: no zlib header, no Adler-32
    const QStringList treeBefore = treeOf(dir.path());
    struct Case
    {
        // The pairs put the damage late, far apart and next to each other. In the first two, a
        // thread working near the end can meet entry 2900 before another gets to the earlier one.
        // 1499 and 1500 lie on either side of the middle, where an even split into two parts would
        // cut.
        int first;
        int second;
    } cases[] = {{2100, 2900}, {40, 2900}, {1499, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        QJsonArray images;
        QList<CraftedEntry> entries;
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("set/p%1.png").arg(i);
            // The JSON names the image without its folder, so the 4 characters of "set/" are cut
            // off.
            images.append(imageJson(name.mid(4), i + 1));
            // The data of the damaged entries unpacks without error to the declared size. Only the
            // checksum differs, by one bit, so the damage comes to light when the unpacked bytes
            // are checked against it.
            if (i == c.first || i == c.second)
                entries.push_back(CraftedEntry::raw(name, deflated, picture.size(), crcOf(picture) ^ 1));
            else
                entries.push_back({name, picture});
        }
        entries.push_back({"exp_session.json", sessionOf(QJsonArray{imagesetJson("set", images)})});
        const QString archive = outside("damaged.zip");
        QFile::remove(archive);
        writeCraftedZip(archive, entries);
        const ImportOutcome outcome = importFrom(archive);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.reason, QStringLiteral("Can't extract session file archive: the entry \"set/p%1.png\" is damaged")
                                      .arg(c.first));
        EXPECT_EQ(sessions().size(), 0u);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
}
