/*
 * Takes sessions out of the store into a zip archive and back, and checks rows, keys, pictures and
 * folders on both sides. The good cases export a populated session, import it into the same store
 * or a second one, and compare the two shapes. The others craft archives by hand and expect either
 * a refusal that leaves no trace or an import that says what it left out. Where a second store is
 * used, the open database must be closed before the working folder changes, and closed again
 * before that folder goes away.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/session_exchange/ArchiveCrafting.h"
#include "tests/session_exchange/SessionExchangeFixture.h"

#include "core/SafePaths.h"
#include "core/SharedConstants.h"
#include "session_exchange/SessionArchive.h"

#include <QJsonArray>
#include <QUuid>

#include <map>
#include <set>

using ImportExport::readSessionPlan;

namespace {

// Sorted, because the order of entries in the zip is not part of what the tests promise. It also
// checks on the way that the archive has no comment.
QStringList entryNames(const QString& zipPath)
{
    QuaZip zip(zipPath);
    // Set before any name is read, since the codec decides how the stored bytes become a QString.
    zip.setFileNameCodec("UTF-8");
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names = zip.getFileNameList();
    EXPECT_TRUE(zip.getComment().isEmpty());
    names.sort();
    return names;
}

QByteArray entryBytes(const QString& zipPath, const QString& name)
{
    QuaZip zip(zipPath);
    zip.setFileNameCodec("UTF-8");
    // A function that returns a value cannot use the ASSERT macros, so a failed open is recorded
    // and the function goes on. The caller then sees empty bytes.
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    EXPECT_TRUE(zip.setCurrentFile(name));
    // Reads through the zip object without owning it. Declared after it, the file is destroyed
    // first.
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A file that cannot be opened gives a failed expectation and an empty array, so comparing two
// missing files would look equal but the test would still fail.
QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

} // namespace

// Another workstation: the session arrives under its name with every row,
// key and picture, the files in the store's own folders.
TEST_F(SessionArchiveTest, RoundTripIntoAnotherStoreKeepsRowsKeysAndFiles)
{
    const SessionRecord original = populate();
    // Read while the first store is open, because it is closed before the import into the other
    // one.
    const SessionShape before = shapeOf(original.id);
    // Filed by image key, as row ids and paths change with the store while the keys are expected
    // to survive the trip.
    std::map<std::string, QByteArray> pictures;
    for (const auto& set : rowaccess::owned(selectImagesetsOfSession(original.id, "id")))
        for (const auto& image : rowaccess::owned(selectImagesOfImageset(set->id)))
            pictures[image->key] = fileBytes(image->path);
    // Also guards the map: two images with the same key would overwrite each other and leave fewer
    // than four.
    ASSERT_EQ(pictures.size(), 4u);

    const QString archive = outside("line.zip");
    ASSERT_TRUE(exportTo(original.id, archive));
    closeLocalDatabase();
    {
        // Moves the test to an empty working folder until the end of the block. The database is
        // opened after this line so that it is created there, and closed on the last line of the
        // block while the folder still exists.
        ScopedWorkDir other;
        initializeLocalDatabase();
        const ImportOutcome outcome = importFrom(archive);
        ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
        const std::vector<SessionRecord> list = sessions();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, "Line A");
        // The session itself gets a new key even in an empty store. Its contents keep theirs, as
        // the comparison of the shapes shows.
        EXPECT_NE(list[0].key, original.key);
        const SessionShape after = shapeOf(list[0].id);
        EXPECT_EQ(after.text, before.text);
        EXPECT_EQ(after.keys, before.keys);

        for (const auto& set : rowaccess::owned(selectImagesetsOfSession(list[0].id, "id"))) {
            for (const auto& image : rowaccess::owned(selectImagesOfImageset(set->id))) {
                SCOPED_TRACE(image->name);
                // Built from the new ids of session and imageset and the old key of the image, so
                // a path carried over from the first store would not match.
                const std::string folder = imagesetFolderPath(list[0].id, set->id) + "/img_" + image->key;
                EXPECT_EQ(image->path, folder + "/" + image->name);
                EXPECT_EQ(image->th_path, folder + "/th_" + image->name);
                EXPECT_EQ(fileBytes(image->path), pictures[image->key]);
                // The thumbnail fills a 256 x 256 square along its longer side, and small pictures
                // are enlarged: 12 x 9 becomes 256 x 192.
                EXPECT_EQ(QImage(QString::fromStdString(image->th_path)).size(),
                          QImage(QString::fromStdString(image->path)).size().scaled(256, 256, Qt::KeepAspectRatio));
            }
        }
        // Only the store is left in the working folder: no extraction folder.
        QStringList top = QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        top.removeAll(QStringLiteral("local.db-wal")); // SQLite's own, beside the open store
        top.removeAll(QStringLiteral("local.db-shm"));
        EXPECT_EQ(top, QStringList({"local.db", "sessions"}));
        closeLocalDatabase();
    }
}

// Back into the store it came from: a second session under "(1)", equal in
// content, and no key of it repeats a key of the original.
TEST_F(SessionArchiveTest, ImportIntoTheSameStoreGivesNewKeysWhereTheyAreTaken)
{
    const SessionRecord original = populate();
    // The text part of the shape must compare equal between copies whose keys differ, so the keys
    // are kept in a list apart from it.
    const SessionShape before = shapeOf(original.id);
    const QString archive = outside("again.zip");
    ASSERT_TRUE(exportTo(original.id, archive));
    ASSERT_TRUE(importFrom(archive).success);
    // The second import meets both the original and the first copy, so its name has to move on to
    // "(2)" and its keys must avoid those of two sessions.
    ASSERT_TRUE(importFrom(archive).success);

    const std::vector<SessionRecord> list = sessions();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "Line A (1)");
    EXPECT_EQ(list[2].name, "Line A (2)");
    // Starts with the keys of the original and grows with each copy. An insert that adds nothing
    // therefore reveals a key repeated from the original, from the other copy or within the same
    // one.
    std::set<std::string> seen(before.keys.begin(), before.keys.end());
    for (size_t i = 1; i < list.size(); ++i) {
        const SessionShape copy = shapeOf(list[i].id);
        EXPECT_EQ(copy.text, before.text);
        for (const std::string& key : copy.keys)
            EXPECT_TRUE(seen.insert(key).second) << "key used twice: " << key;
    }
}

// The archive: the JSON and one folder per imageset, no folder entries, no
// comment; the JSON carries the rows as the format lists them.
TEST_F(SessionArchiveTest, ArchiveHoldsTheJsonAndOneFolderPerImageset)
{
    const SessionRecord original = populate();
    // A second session in the store, of which nothing may turn up in the archive.
    SessionRecord empty = makeSession("Other");
    // With no pictures it has no folder in the zip, yet it is still listed in the JSON, which is
    // why three imagesets are expected there and only two folders.
    makeImageset(original, "no images");
    (void)empty;
    const QString archive = outside("layout.zip");
    ASSERT_TRUE(exportTo(original.id, archive));

    EXPECT_EQ(entryNames(archive),
              QStringList({"back/d.png", "exp_session.json", "front/a.png", "front/b.png", "front/c.png"}));
    const QByteArray description = entryBytes(archive, "exp_session.json");
    // Written piece by piece, yet exactly the indented form of Qt's writer.
    EXPECT_EQ(QJsonDocument::fromJson(description).toJson(QJsonDocument::Indented), description);
    const QJsonObject root = QJsonDocument::fromJson(description).object();
    ASSERT_EQ(root.keys(), QStringList({"session"}));
    const QJsonObject session = root.value("session").toObject();
    EXPECT_EQ(session.value("name").toString(), "Line A");
    EXPECT_EQ(session.value("oldId").toInt(), original.id);
    EXPECT_EQ(session.value("type").toInt(), 0);
    EXPECT_EQ(session.value("roleType").toInt(), 0);
    const QJsonArray imagesets = session.value("imagesets").toArray();
    ASSERT_EQ(imagesets.size(), 3);

    // Looked up by name, so the checks do not depend on the order in which the imagesets were
    // exported.
    std::map<QString, QJsonObject> byName;
    for (const QJsonValue& v : imagesets)
        byName[v.toObject().value("name").toString()] = v.toObject();
    // An imageset without images or annotation sets leaves these members out altogether instead of
    // writing empty lists.
    EXPECT_FALSE(byName["no images"].contains("images"));
    EXPECT_FALSE(byName["no images"].contains("roigroups"));
    const QJsonObject front = byName["front"];
    EXPECT_EQ(front.value("date").toString(), "");
    const QJsonArray images = front.value("images").toArray();
    ASSERT_EQ(images.size(), 3);
    // keys() returns the names sorted, and the list has to match as a whole: a member added to or
    // dropped from the format fails here even if its value would be harmless.
    EXPECT_EQ(images.at(0).toObject().keys(),
              QStringList({"assignType", "date", "hash", "imageset_id", "key", "name", "oldId"}));
    EXPECT_EQ(images.at(1).toObject().value("assignType").toInt(), 2);
    EXPECT_EQ(images.at(2).toObject().value("assignType").toInt(), 3);

    const QJsonObject group = front.value("roigroups").toArray().at(0).toObject();
    EXPECT_EQ(group.keys(), QStringList({"group_key", "imageset_id", "isPrediction", "key", "name", "oldId",
                                         "parent_color", "rois", "states", "user_key"}));
    const QJsonArray rois = group.value("rois").toArray();
    ASSERT_EQ(rois.size(), 3);
    EXPECT_EQ(rois.at(0).toObject().keys(),
              QStringList({"date", "geometries", "group_key", "imageId", "isApproved", "isLocked",
                           "isWholeImageRoi", "key", "name", "oldId", "roiGroupId", "roiStateId", "user_key"}));
    EXPECT_TRUE(rois.at(0).toObject().value("isLocked").toBool());
    EXPECT_EQ(rois.at(1).toObject().value("geometries").toArray().size(), 2);
    // The member is written even where its value is -1, so a reader finds it on every one of these
    // ROIs.
    EXPECT_EQ(rois.at(2).toObject().value("roiStateId").toInt(), -1);
    const QJsonObject geometry = rois.at(0).toObject().value("geometries").toArray().at(0).toObject();
    EXPECT_EQ(geometry.keys(), QStringList({"key", "oldId", "roi_id", "type", "wkt"}));
    // The ring repeats its first point at the end and has no space after the commas. The text is
    // compared literally, so a change of number format would show.
    EXPECT_EQ(geometry.value("wkt").toString(), "POLYGON((1 1,9 1,9 7,1 7,1 1))");
    EXPECT_EQ(group.value("states").toArray().at(0).toObject().keys(),
              QStringList({"groupid", "key", "name", "oldId", "state_color"}));
    EXPECT_TRUE(byName["back"].value("roigroups").toArray().at(0).toObject().value("isPrediction").toBool());
}

// Two imagesets of one name, a name that is no file name, two images of
// one name and an image whose file is gone: every present picture travels,
// under a name of its own in the entry and in the JSON alike.
TEST_F(SessionArchiveTest, CollidingAndUnsafeNamesTravelUnderNamesOfTheirOwn)
{
    SessionRecord s = makeSession("Names");
    ImagesetRecord first = makeImageset(s, "set");
    ImagesetRecord second = makeImageset(s, "set");
    // A slash would add a folder level and ".." would climb out of one, so the entries are
    // expected as "a_b" and "__".
    ImagesetRecord slashed = makeImageset(s, "a/b");
    ImagesetRecord dots = makeImageset(s, "..");
    addPicture(first, "x.png", 10, 10);
    // Added under a name of its own so that it gets a separate file, and renamed in the row only
    // further down.
    const int twin = addPicture(first, "y.png", 11, 11);
    addPicture(second, "x.png", 12, 12);
    addPicture(slashed, "z.png", 13, 13);
    addPicture(dots, "w.png", 14, 14);
    const int gone = addPicture(first, "gone.png", 15, 15);
    {
        std::unique_ptr<ImageRecord> image(selectImageById(twin));
        // Now two rows of one imageset are called x.png while their files still differ, which is
        // the collision the export has to resolve.
        image->name = "x.png";
        updateImage(image.get());
        std::unique_ptr<ImageRecord> missing(selectImageById(gone));
        // Only the file goes, the row stays. The export must skip this image instead of failing,
        // so five of the six pictures arrive.
        QFile::remove(QString::fromStdString(missing->path));
    }
    const QString archive = outside("names.zip");
    ASSERT_TRUE(exportTo(s.id, archive));
    // Imagesets go in the order of the store's listing, the later one first.
    EXPECT_EQ(entryNames(archive), QStringList({"__/w.png", "a_b/z.png", "exp_session.json", "set/x.png",
                                                "set_2/x.png", "set_2/x_2.png"}));

    closeLocalDatabase();
    ScopedWorkDir other;
    initializeLocalDatabase();
    ASSERT_TRUE(importFrom(archive).success);
    const std::vector<SessionRecord> list = sessions();
    ASSERT_EQ(list.size(), 1u);
    // A multiset, so that two images arriving under the same name would count twice and not merge
    // into one.
    std::multiset<std::string> names;
    int sized = 0;
    for (const auto& set : rowaccess::owned(selectImagesetsOfSession(list[0].id, "id")))
        for (const auto& image : rowaccess::owned(selectImagesOfImageset(set->id))) {
            names.insert(set->name + "/" + image->name);
            // A width above zero shows that the file belonging to the row was found and read as a
            // picture, not just that the row exists.
            sized += image->width > 0 ? 1 : 0;
        }
    EXPECT_EQ(names, (std::multiset<std::string>{"__/w.png", "a_b/z.png", "set/x.png", "set_2/x.png",
                                                 "set_2/x_2.png"}));
    // One for each of the five names above.
    EXPECT_EQ(sized, 5);
    closeLocalDatabase();
}

// Progress comes every fifth item (images, ROIs, states, components) and
// 1.0 once the JSON is written; 13 items give 5/13, 10/13, 1.
TEST_F(SessionArchiveTest, ExportProgressEveryFifthItemThenOne)
{
    const SessionRecord s = populate();
    // Collects what is reported during the export. The last three of the 13 items get no report of
    // their own and are covered by the final 1.0.
    QList<float> fractions;
    ASSERT_TRUE(exportTo(s.id, outside("progress.zip"), &fractions));
    // Compared exactly: both sides divide the same small whole numbers as floats, so no tolerance
    // is needed.
    EXPECT_EQ(fractions, (QList<float>{5.0f / 13.0f, 10.0f / 13.0f, 1.0f}));
}

// Runs exports that cannot succeed, for lack of contents, of a session or of a usable path, and
// checks that no archive appears, neither at the requested path nor under a similar name beside
// it.
TEST_F(SessionArchiveTest, ExportFailuresWriteNothing)
{
    const SessionRecord full = populate();
    const SessionRecord bare = makeSession("Bare");
    struct Case
    {
        const char* what;
        int session;
        QString path;
    } cases[] = {
        {"session without imagesets", bare.id, outside("bare.zip")},
        {"no such session", 9999, outside("none.zip")},
        {"folder that does not exist", full.id, outside("missing/full.zip")},
        {"empty path", full.id, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(exportTo(c.session, c.path));
        // An empty path names no file, so there is nothing to look up. The listing after the loop
        // still covers that case.
        if (!c.path.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.path));
        }
    }
    // The filter matches ".zip" anywhere in a name, so a leftover such as "bare.zip.tmp" would be
    // found too.
    EXPECT_EQ(QDir(m_outside.path()).entryList(QDir::Files).filter(".zip"), QStringList());
}

// A failed export leaves what was at the path as it was.
TEST_F(SessionArchiveTest, FailedExportKeepsTheFileThatWasThere)
{
    const SessionRecord bare = makeSession("Bare");
    const QString path = outside("keep.zip");
    // Not a zip on purpose: the bytes can only be equal afterwards if the failing export neither
    // emptied nor replaced the file.
    writeFile(path, "earlier");
    EXPECT_FALSE(exportTo(bare.id, path));
    EXPECT_EQ(fileBytes(path.toStdString()), QByteArray("earlier"));
}

// Archives that cannot be imported: a clear reason, and no session, row,
// folder or extraction folder afterwards.
TEST_F(SessionArchiveTest, ImportFailuresLeaveNothingBehind)
{
    // Gives the store one session, so the checks show that a failed import leaves existing data
    // alone and not just that the store stays empty.
    populate();
    const QStringList treeBefore = treeOf(dir.path());
    const QString notZip = outside("text.zip");
    writeFile(notZip, "this is not a zip archive");
    const QString noJson = outside("nojson.zip");
    writeCraftedZip(noJson, {{"front/a.png", pictureBytes(4, 4)}});
    const QString noImagesets = outside("noimagesets.zip");
    // The session object is there and has a name, but its list of imagesets is empty. That has a
    // reason of its own, apart from an empty session object or an empty root.
    writeCraftedZip(noImagesets, {{"exp_session.json", sessionJson({})}});
    const QString garbage = outside("garbage.zip");
    // The first character that does not fit is the n, third in the text, and the reason reports it
    // as offset 3, so it counts from 1.
    writeCraftedZip(garbage, {{"exp_session.json", "{ not json"}});
    const QString emptyRoot = outside("emptyroot.zip");
    writeCraftedZip(emptyRoot, {{"exp_session.json", "{}"}});
    const QString noSession = outside("nosession.zip");
    writeCraftedZip(noSession, {{"exp_session.json", "{\"session\": {}}"}});

    struct Case
    {
        QString path;
        const char* reason;
    } cases[] = {
        {outside("absent.zip"), "Can't find session file archive!"},
        {notZip, "Can't extract session file archive"},
        {noJson, "Session import config file does not exist!"},
        {noImagesets, "Session import config file imagesets array empty!"},
        {garbage, "Session import config file is damaged: '\"' expected at offset 3"},
        {emptyRoot, "Session import config file root object empty!"},
        {noSession, "Session import config file session object empty!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImportOutcome outcome = importFrom(c.path);
        EXPECT_FALSE(outcome.success);
        // The whole reason is compared here, so a change of wording in the importer has to be made
        // in this table as well.
        EXPECT_EQ(outcome.reason, QString::fromLatin1(c.reason));
        EXPECT_EQ(sessions().size(), 1u);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
}

// Stop once the new session exists: the import ends as stopped and takes
// its session, rows and folders with it.
TEST_F(SessionArchiveTest, StopPartWayLeavesNothingBehind)
{
    // Must still be there after the stop, which proves that only the new session is taken back.
    makeSession("Kept");
    QJsonArray images;
    QList<CraftedEntry> entries;
    const QByteArray picture = pictureBytes(64, 48);
    // Enough pictures that the import is still busy when the stop arrives. They share the same
    // bytes, so making the archive stays quick.
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        images.append(imageJson(name, i + 1));
        entries.push_back({"set/" + name, picture});
    }
    // The JSON comes last in the zip, behind all the pictures, so the importer has to find it by
    // name and not by position.
    entries.push_back({"exp_session.json", sessionJson({imagesetJson("set", images)}, "Many")});
    const QString archive = outside("many.zip");
    writeCraftedZip(archive, entries);
    const QStringList treeBefore = treeOf(dir.path());

    ImportExport::OxelSessionImporter importer;
    QSignalSpy done(&importer, &ImportExport::OxelSessionImporter::importDone);
    QSignalSpy failed(&importer, &ImportExport::OxelSessionImporter::importFailed);
    importer.importArchive(archive);
    // Waits until the second session shows up in the store, so the stop hits an import that has
    // something to undo. If the import ends first the wait ends too, and the check of the result
    // below fails unless it was unsuccessful.
    ASSERT_TRUE(waitFor([&] { return sessions().size() == 2 || !done.isEmpty(); }, 30000));
    importer.onImportStop();
    // wait() only notices a signal that arrives while it runs. The second condition covers an
    // import that had already reported its end.
    ASSERT_TRUE(done.wait(30000 * kSanitizerTimeScale) || !done.isEmpty());
    EXPECT_FALSE(done.first().at(0).toBool());
    // A stop asked for by the user ends with importDone(false) alone and is not reported as a
    // failure.
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(sessions().size(), 1u);
    // Counts the whole table. "Kept" has no imagesets or images, so zero means that every row of
    // the stopped import is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 0);
    EXPECT_EQ(treeOf(dir.path()), treeBefore);
}

// Entries that would write outside the extraction folder, links, and
// entries whose data is not what they declare: refused before anything of
// them is written, with the reason, and nothing stays behind.
TEST_F(SessionArchiveTest, HostileArchivesWriteNothingOutside)
{
    // A new name for each run, so a file left in /tmp by something else cannot be mistaken for one
    // written by this test.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString evil = QStringLiteral("evil_") + unique + QStringLiteral(".png");
    const QByteArray picture = pictureBytes(4, 4);
    const QByteArray json = sessionJson({imagesetJson("front", {imageJson("a.png")})});
    // Supplies a checksum that fits the declared 1000 bytes. The false declaration is thus
    // consistent in itself, and only unpacking shows that more data follows.
    const QByteArray smallZeros(1000, '\0');

    struct Case
    {
        const char* what;
        // Name, data and, for the link, the Unix mode: octal 0120777 marks a symbolic link with
        // full permissions, and its data is the target path.
        CraftedEntry entry;
        // Part of the expected reason. For the wrong checksum the declared size of 1 MiB is
        // correct, so the checksum is the only ground left for calling the entry damaged.
        const char* reason;
    } cases[] = {
        {"parent folder", {"../" + evil, picture}, "would leave its folder"},
        {"two levels up", {"front/../../" + evil, picture}, "would leave its folder"},
        {"absolute path", {"/tmp/" + evil, picture}, "has an absolute path"},
        {"drive letter", {"C:/" + evil, picture}, "has an absolute path"},
        {"backslash separator", {"front\\..\\..\\" + evil, picture}, "holds a separator"},
        {"symbolic link", {"front/a.png", "/etc/passwd", 0120777}, "is not a plain file"},
        {"10 GiB declared as 1000 bytes",
         CraftedEntry::raw("front/a.png", zeroBomb(10240), 1000, crcOf(smallZeros)),
         "holds more data than it declares"},
        {"wrong checksum", CraftedEntry::raw("front/a.png", zeroBomb(1), 1 << 20, 12345), "is damaged"},
    };
    const QStringList treeBefore = treeOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = outside("hostile.zip");
        QFile::remove(archive);
        // The JSON is valid. A listed image without its file would merely be left out, so the
        // refusal has to come from the second entry.
        writeCraftedZip(archive, {{"exp_session.json", json}, c.entry});
        const ImportOutcome outcome = importFrom(archive);
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(outcome.reason.contains(QLatin1String(c.reason))) << outcome.reason.toStdString();
        EXPECT_EQ(sessions().size(), 0u);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
        // The three places the names aim at: beside the working folder, directly in /tmp, and in
        // the folder where the archive lies.
        EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("../" + evil)));
        EXPECT_FALSE(QFileInfo::exists("/tmp/" + evil));
        EXPECT_FALSE(QFileInfo::exists(QDir(m_outside.path()).filePath(evil)));
    }
}

// Names in the JSON are not paths: an imageset called ".." takes no file
// from beside the extraction folder (its image has none and is left out),
// and an image called "../x" is left out.
TEST_F(SessionArchiveTest, NamesInTheJsonNeverReachOutsideTheArchive)
{
    // 6 x 6 pixels, against 5 x 5 for the picture in the archive, so the width in the rows below
    // tells which of the two was taken.
    writeFile(dir.file("victim.png"), pictureBytes(6, 6));
    const QByteArray json = sessionJson({imagesetJson("..", {imageJson("victim.png", 1)}),
                                         imagesetJson("front", {imageJson("../victim.png", 2), imageJson("a.png", 3)})});
    const QString archive = outside("names.zip");
    writeCraftedZip(archive, {{"exp_session.json", json}, {"front/a.png", pictureBytes(5, 5)}});

    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("victim.png")));
    const std::vector<SessionRecord> list = sessions();
    ASSERT_EQ(list.size(), 1u);
    std::multiset<std::string> rows;
    for (const auto& set : rowaccess::owned(selectImagesetsOfSession(list[0].id, "id")))
        for (const auto& image : rowaccess::owned(selectImagesOfImageset(set->id))) {
            // Name and width together: "front/a.png 5" can only stand for the picture from the
            // archive.
            rows.insert(set->name + "/" + image->name + " " + std::to_string(image->width));
            EXPECT_TRUE(pathLiesUnderSessions(image->path)) << image->path;
        }
    EXPECT_EQ(rows, (std::multiset<std::string>{"front/a.png 5"}));
    // Each rejected image is counted under its own heading: "../victim.png" has a name that is no
    // file name, while victim.png in the imageset ".." has a proper name but no entry in the
    // archive.
    EXPECT_EQ(outcome.notice,
              QStringLiteral("Left out: 1 image whose name is no file name, 1 image without its file."));
}

// An image the JSON lists but the archive lacks gets no row and no folder;
// the import says it left it out.
TEST_F(SessionArchiveTest, ListedImageWithoutFileIsLeftOut)
{
    const QByteArray json = sessionJson({imagesetJson("front", {imageJson("a.png", 1), imageJson("lost.png", 2)})});
    const QString archive = outside("lost.zip");
    writeCraftedZip(archive, {{"exp_session.json", json}, {"front/a.png", pictureBytes(7, 3)}});
    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.notice, QStringLiteral("Left out: 1 image without its file."));
    std::vector<std::string> names;
    for (const auto& set : rowaccess::owned(selectAllImagesets()))
        for (const auto& image : rowaccess::owned(selectImagesOfImageset(set->id))) {
            names.push_back(image->name);
            // The folder of the image holds the picture and its thumbnail, nothing more.
            EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(image->path)).path()).entryList(QDir::Files).size(), 2);
        }
    // A vector, so an extra row for the lost image would fail the comparison, whatever its path
    // says.
    EXPECT_EQ(names, std::vector<std::string>{"a.png"});
}

// The assign type travels; an archive without it gives training images.
TEST_F(SessionArchiveTest, AssignTypeArrivesAndDefaultsToTraining)
{
    QJsonObject none = imageJson("none.png", 1);
    // Removes the member entirely. A missing assign type becomes 1, which is not the same as one
    // with an unknown value.
    none.remove("assignType");
    QJsonObject test = imageJson("test.png", 2);
    test["assignType"] = 2;
    QJsonObject odd = imageJson("odd.png", 3);
    // Not a value the import takes over: it arrives as 0, neither kept as 9 nor turned into the
    // default of 1.
    odd["assignType"] = 9;
    const QByteArray json = sessionJson({imagesetJson("front", {none, test, odd})});
    const QString archive = outside("assign.zip");
    writeCraftedZip(archive, {{"exp_session.json", json},
                              {"front/none.png", pictureBytes(4, 3)},
                              {"front/test.png", pictureBytes(5, 3)},
                              {"front/odd.png", pictureBytes(6, 3)}});
    ASSERT_TRUE(importFrom(archive).success);
    std::map<std::string, int> assigned;
    for (const auto& set : rowaccess::owned(selectAllImagesets()))
        for (const auto& image : rowaccess::owned(selectImagesOfImageset(set->id)))
            assigned[image->name] = image->assign_type;
    EXPECT_EQ(assigned, (std::map<std::string, int>{{"none.png", 1}, {"test.png", 2}, {"odd.png", 0}}));
}

// Imports three archives in a row into one store and checks the name each session arrives under.
// The cases build on each other, because every imported session stays and takes its name from the
// next one.
TEST_F(SessionArchiveTest, ImportedSessionNameIsMadeUnique)
{
    makeSession("Crafted");
    struct Case
    {
        QString name;
        // The order matters: "Crafted (2)" is only right because the first case has already used
        // "(1)". An empty name is replaced by "New Session".
        const char* arrives;
    } cases[] = {{"Crafted", "Crafted (1)"}, {"", "New Session"}, {"Crafted", "Crafted (2)"}};
    for (const Case& c : cases) {
        const QString archive = outside("named.zip");
        QFile::remove(archive);
        writeCraftedZip(archive, {{"exp_session.json", sessionJson({imagesetJson("s", {})}, c.name)}});
        ASSERT_TRUE(importFrom(archive).success);
        // The session imported last stands at the end of the list.
        EXPECT_EQ(sessions().back().name, c.arrives);
    }
}

// The check of the import page reads the imageset count from the archive.
TEST_F(SessionArchiveTest, SessionObjectIsReadStraightFromTheArchive)
{
    const QString archive = outside("count.zip");
    writeCraftedZip(archive, {{"exp_session.json", sessionJson({imagesetJson("a", {}), imagesetJson("b", {})})}});
    ImportExport::SessionPlan plan;
    QString error;
    // Called directly, with no importer and no import: the plan is filled from the archive alone,
    // and error holds the reason if that fails.
    ASSERT_TRUE(readSessionPlan(archive, &plan, &error)) << error.toStdString();
    EXPECT_EQ(plan.imagesets.size(), 2u);
    // Zero and one have wordings of their own, and from two on the number is simply put before the
    // plural. 12 shows that more than one digit works.
    EXPECT_EQ(ImportExport::imagesetCountText(0), "Zero image sets detected");
    EXPECT_EQ(ImportExport::imagesetCountText(1), "1 image set");
    EXPECT_EQ(ImportExport::imagesetCountText(2), "2 image sets");
    EXPECT_EQ(ImportExport::imagesetCountText(12), "12 image sets");
}
