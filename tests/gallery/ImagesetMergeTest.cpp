/*
 * Merges source imagesets into an output imageset by copying or, when the sources are to be
 * deleted, by moving their rows and files. The fixture builds one output and two sources whose
 * component, state and image names overlap on purpose, and its helpers read the result back as
 * sets of labels. The tests cover the merge in both modes, refused input that must change nothing,
 * names and paths that lead out of the folders, and the user written into new rows. Progress
 * arrives through a callback that the fixture records in steps.
 */
#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/ParamNames.h"

#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "gallery/GalleryStore.h"
#include "storage/RowAccess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

// One call of the progress callback, kept so that order and numbers can be compared afterwards.
struct Step
{
    QString status;
    int done, total;
};

} // namespace

class ImagesetMerge : public GalleryStoreTest
{
protected:
    // Output: Scratch/Deep and a.png. First source: Scratch with Deep and
    // Shallow, Dent with Big; a.png (Scratch/Deep), "b" (Dent/Big), c.png
    // (Scratch/Shallow, locked, whole-image). Second source: Dent with Big
    // and a.png (Dent/Big).
    void SetUp() override
    {
        GalleryStoreTest::SetUp();
        output = imageset("Out");
        addImage(output, "a.png");
        const int outScratch = addGroup(output.id, "Scratch");
        // Kept to show later that a source's ROI is linked to this very state and not to a new one
        // of the same name.
        outDeep = addState(outScratch, "Deep");

        first = imageset("First");
        const int scratch = addGroup(first.id, "Scratch");
        const int dent = addGroup(first.id, "Dent");
        addRoi(addImage(first, "a.png"), scratch, addState(scratch, "Deep"));
        // A name without a dot, so there is no extension to put a number in front of.
        addRoi(addImage(first, "b"), dent, addState(dent, "Big"));
        const int locked = addRoi(addImage(first, "c.png"), scratch, addState(scratch, "Shallow"));
        // The flags are set by SQL on this ROI alone. They tell the modes apart: a copy drops
        // them, a move keeps them.
        execSql("UPDATE rois SET is_locked = 1, is_whole_image_roi = 1 WHERE id = ?", {locked});

        second = imageset("Second");
        const int dent2 = addGroup(second.id, "Dent");
        // The same image name as in the output and in the first source, but with another label, so
        // that a.png clashes twice.
        addRoi(addImage(second, "a.png"), dent2, addState(dent2, "Big"));
    }

    // Without keys, both sources are merged, the first one ahead of the second. The order matters
    // to tests that compare image names by position.
    MergeReport merge(bool deleteSources, std::vector<std::string> keys = {})
    {
        if (keys.empty())
            keys = {first.key, second.key};
        // The callback appends to steps on the thread that runs the merge, so steps may be read
        // only after the merge has returned.
        return mergeImagesets(keys, output.key, deleteSources, [this](const QString& status, int done, int total) {
            steps.push_back({status, done, total});
        });
    }

    // A multiset keeps duplicates, so a second component of the same name in the output shows up
    // as an extra entry instead of vanishing.
    std::multiset<std::string> componentNames(int imagesetId)
    {
        std::multiset<std::string> names;
        rowaccess::forEachRow("SELECT name FROM roi_groups WHERE imageset_id = ?", {imagesetId},
                              [&](SQLite::Statement& st) { names.insert(rowaccess::columnText(st, 0)); });
        return names;
    }
    std::multiset<std::string> stateNames(int imagesetId)
    {
        std::multiset<std::string> names;
        rowaccess::forEachRow("SELECT g.name || '/' || s.name FROM states s JOIN roi_groups g ON s.group_id = g.id "
                              "WHERE g.imageset_id = ?",
                              {imagesetId},
                              [&](SQLite::Statement& st) { names.insert(rowaccess::columnText(st, 0)); });
        return names;
    }
    // Component/state of every ROI on the imageset's images, where the ROI's
    // component, its state's component and the image are all of it.
    std::multiset<std::string> roiLabels(int imagesetId)
    {
        // The three imageset and component conditions in the query drop a ROI that still points
        // into a source. Such a ROI makes the result smaller, so comparing labels also checks the
        // references.
        std::multiset<std::string> labels;
        rowaccess::forEachRow(
            "SELECT g.name || '/' || s.name FROM rois r JOIN images i ON r.image_id = i.id JOIN roi_groups g ON "
            "r.roi_group_id = g.id JOIN roi_states l ON l.roi_id = r.id JOIN states s ON l.state_id = s.id "
            "WHERE i.imageset_id = ? AND g.imageset_id = i.imageset_id AND s.group_id = g.id",
            {imagesetId}, [&](SQLite::Statement& st) { labels.insert(rowaccess::columnText(st, 0)); });
        return labels;
    }
    // Ordered by id, that is by creation: copies come after the output's own image. Moved rows
    // keep their ids and sort by when they were first added.
    std::vector<std::string> imageNames(int imagesetId)
    {
        std::vector<std::string> names;
        rowaccess::forEachRow("SELECT name FROM images WHERE imageset_id = ? ORDER BY id", {imagesetId},
                              [&](SQLite::Statement& st) { names.push_back(rowaccess::columnText(st, 0)); });
        return names;
    }
    int rows(const char* table)
    {
        return count(std::string("SELECT COUNT(*) FROM ") + table);
    }
    QString folderOf(const ImagesetRecord& set)
    {
        return QString::fromStdString(imagesetFolderPath(session.id, set.id));
    }

public:
    // Public because the set-up lambdas of RefusedCase are no members and read output and first
    // through a reference.
    ImagesetRecord output, first, second;
    int outDeep = 0;
    std::vector<Step> steps;
};

struct MergeCase
{
    const char* label;
    bool deleteSources;
};

// Runs the same checks for copying and for moving, since the labels in the output must not depend
// on the mode.
class ImagesetMergeModes : public ImagesetMerge, public ::testing::WithParamInterface<MergeCase>
{
};

TEST_P(ImagesetMergeModes, ComponentsAndStatesAreReusedByName)
{
    const bool moving = GetParam().deleteSources;
    const MergeReport report = merge(moving);
    ASSERT_TRUE(report.ok);
    // Three images of the first source and one of the second; the output's own a.png is not
    // counted.
    EXPECT_EQ(report.images, 4);
    EXPECT_EQ(report.missingFiles, 0);

    // One Scratch (the output's, with its Deep) and one Dent, made or handed
    // over by the first source and taken by the second.
    EXPECT_EQ(componentNames(output.id), (std::multiset<std::string>{"Dent", "Scratch"}));
    EXPECT_EQ(stateNames(output.id), (std::multiset<std::string>{"Dent/Big", "Scratch/Deep", "Scratch/Shallow"}));
    // Only the ROI on the first source's a.png is Scratch/Deep, so exactly one link leads to the
    // state that was there before.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE state_id = ?", {outDeep}), 1);
    EXPECT_EQ(roiLabels(output.id),
              (std::multiset<std::string>{"Dent/Big", "Dent/Big", "Scratch/Deep", "Scratch/Shallow"}));
    EXPECT_EQ(imageNames(output.id).size(), 5u);

    // Every picture of the output is a file of its own inside its folder.
    std::set<std::string> paths;
    for (ImageRecord* image : selectImagesOfImageset(output.id)) {
        EXPECT_TRUE(QString::fromStdString(image->path).startsWith(folderOf(output) + "/img_")) << image->path;
        EXPECT_TRUE(exists(image->path)) << image->path;
        EXPECT_TRUE(exists(image->th_path)) << image->th_path;
        paths.insert(image->path);
        delete image;
    }
    // Five different paths for five images, although three of them began as a.png: no file was
    // written over another.
    EXPECT_EQ(paths.size(), 5u);

    // One step per source image and component, 1/7 ... 7/7; moving then
    // removes the two sources.
    std::vector<Step> expected;
    // Seven is four source images plus three source components: Scratch and Dent of the first,
    // Dent of the second. Components count even when they are reused.
    for (int i = 1; i <= 7; ++i)
        expected.push_back({QStringLiteral("Merging Datasets"), i, 7});
    if (moving)
        for (int k = 1; k <= 2; ++k)
            expected.push_back({QStringLiteral("Removing input imagesets"), k, 2});
    // Stops here if the lengths differ, as the loop indexes both vectors.
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].status, expected[i].status) << i;
        EXPECT_EQ(steps[i].done, expected[i].done) << i;
        EXPECT_EQ(steps[i].total, expected[i].total) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(KeepAndDelete, ImagesetMergeModes,
                         ::testing::Values(MergeCase{"KeepSources", false}, MergeCase{"DeleteSources", true}),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.label; });

TEST_F(ImagesetMerge, KeepingTheSourcesCopiesWithFreeNames)
{
    // Counted before the merge, when the sources hold four ROIs and the output none. Copying adds
    // four more, so eight are expected.
    const int sourceRois = rows("rois");
    ASSERT_TRUE(merge(false).ok);
    // The sources are as they were.
    EXPECT_EQ(imageNames(first.id), (std::vector<std::string>{"a.png", "b", "c.png"}));
    EXPECT_EQ(imageNames(second.id), (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(roiLabels(first.id).size(), 3u);
    EXPECT_EQ(rows("rois"), sourceRois + 4);

    // a.png clashes twice: each copy gets its own five-digit number; a name
    // without a dot stays as it is.
    const std::vector<std::string> names = imageNames(output.id);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "a.png");
    // A number from 10000 to 99999 between stem and extension, for example a_12345.png. The digits
    // are not fixed, so the test compares the pattern and then that the two names differ.
    const QRegularExpression numbered(QStringLiteral("^a_[1-9][0-9]{4}\\.png$"));
    EXPECT_TRUE(numbered.match(QString::fromStdString(names[1])).hasMatch()) << names[1];
    EXPECT_EQ(names[2], "b");
    EXPECT_EQ(names[3], "c.png");
    EXPECT_TRUE(numbered.match(QString::fromStdString(names[4])).hasMatch()) << names[4];
    EXPECT_NE(names[1], names[4]);

    // Copies are neither locked nor whole-image ROIs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON r.image_id = i.id WHERE i.imageset_id = ? AND "
                    "(r.is_locked <> 0 OR r.is_whole_image_roi <> 0)",
                    {output.id}),
              0);
}

TEST_F(ImagesetMerge, DeletingTheSourcesMovesRowsAndFiles)
{
    std::vector<ImageRecord*> before = selectImagesOfImageset(first.id);
    ASSERT_EQ(before.size(), 3u);
    const int firstImage = before[0]->id;
    // Key and path are copied out, because the records are deleted before the merge and the path
    // in the row changes with it.
    const std::string firstKey = before[0]->key;
    const std::string oldPath = before[0]->path;
    for (ImageRecord* r : before)
        delete r;

    ASSERT_TRUE(merge(true).ok);
    // The rows moved: same ids and keys, names unchanged.
    std::unique_ptr<ImageRecord> moved(selectImageById(firstImage));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->imageset_id, output.id);
    EXPECT_EQ(moved->key, firstKey);
    EXPECT_EQ(moved->name, "a.png");
    EXPECT_FALSE(exists(oldPath));
    // Moving does not rename, so three rows named a.png stand side by side. Sorted by id, the
    // output's own image comes first, then the three of the first source, then the one of the
    // second.
    EXPECT_EQ(imageNames(output.id), (std::vector<std::string>{"a.png", "a.png", "b", "c.png", "a.png"}));
    // The moved ROI keeps its flags.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE is_locked = 1 AND is_whole_image_roi = 1"), 1);

    // Nothing of the sources is left: rows, leftover components and states,
    // folders.
    for (const ImagesetRecord& source : {first, second}) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE id = ?", {source.id}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {source.id}), 0);
        EXPECT_FALSE(QFileInfo::exists(folderOf(source)));
    }
    // The next three counts search whole tables for references into nothing. The sources' Dent and
    // Scratch are merged away, so states, links and ROIs that still named them would show up here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM states WHERE group_id NOT IN (SELECT id FROM roi_groups)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE state_id NOT IN (SELECT id FROM states)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE roi_group_id NOT IN (SELECT id FROM roi_groups)"), 0);
    // The same four ROIs as before the merge: moved, neither copied nor lost.
    EXPECT_EQ(rows("rois"), 4);
}

// Input that cannot be merged changes nothing, rows or files.
struct RefusedCase
{
    const char* label;
    bool deleteSources;
    // Changes the database or the arguments before the counts are taken, so its own changes belong
    // to the state that must be kept.
    std::function<void(ImagesetMerge&, std::vector<std::string>& keys, std::string& outputKey)> setUp;
};

class ImagesetMergeRefused : public ImagesetMerge, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(ImagesetMergeRefused, NothingChanges)
{
    std::vector<std::string> keys{first.key, second.key};
    std::string outputKey = output.key;
    GetParam().setUp(*this, keys, outputKey);
    // The counts cover the whole tables, so rows added to or lost from any imageset are noticed.
    const int images = rows("images"), groups = rows("roi_groups"), states = rows("states"), rois = rows("rois"),
              links = rows("roi_states"), imagesets = rows("imagesets");
    // Moving a picture leaves the row counts as they are, so the first source's files are followed
    // by path as well.
    std::vector<std::string> pathsBefore;
    for (ImageRecord* image : selectImagesOfImageset(first.id)) {
        pathsBefore.push_back(image->path);
        delete image;
    }
    // Sorted by name, so that the listings before and after can be compared as lists.
    const QStringList outputFiles =
        QDir(folderOf(output)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);

    // An empty callback is passed, so the merge has to run without anyone listening to its
    // progress.
    EXPECT_FALSE(mergeImagesets(keys, outputKey, GetParam().deleteSources, {}).ok);
    EXPECT_EQ(rows("images"), images);
    EXPECT_EQ(rows("roi_groups"), groups);
    EXPECT_EQ(rows("states"), states);
    EXPECT_EQ(rows("rois"), rois);
    EXPECT_EQ(rows("roi_states"), links);
    EXPECT_EQ(rows("imagesets"), imagesets);
    for (const std::string& path : pathsBefore)
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_EQ(QDir(folderOf(output)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name), outputFiles);
}

// The first three cases have unusable keys: an unknown output, an unknown source beside two good
// ones, and the output as its own only source. The next two fail at an SQL statement, and the last
// has a name from which no file name can be made.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImagesetMergeRefused,
    ::testing::Values(
        RefusedCase{"NoOutput", false, [](ImagesetMerge&, std::vector<std::string>&, std::string& out) { out = "gone"; }},
        RefusedCase{"MissingSource", true,
                    [](ImagesetMerge&, std::vector<std::string>& keys, std::string&) { keys.push_back("gone"); }},
        RefusedCase{"OnlyTheOutput", true,
                    [](ImagesetMerge& t, std::vector<std::string>& keys, std::string&) { keys = {t.output.key}; }},
        RefusedCase{"CopyFailsAtAStatement", false,
                    [](ImagesetMerge&, std::vector<std::string>&, std::string&) {
                        // Copying has to insert ROIs, so this stops a merge that keeps its
                        // sources.
                        execSql("CREATE TRIGGER no_rois BEFORE INSERT ON rois BEGIN SELECT RAISE(ABORT, 'no'); END");
                    }},
        RefusedCase{"MoveFailsAtAStatement", true,
                    [](ImagesetMerge&, std::vector<std::string>&, std::string&) {
                        // Moving inserts no ROIs, so the failure is set at the deletion of the
                        // source's row instead. Files that were already moved by then have to be
                        // back at their old paths.
                        execSql("CREATE TRIGGER keep BEFORE DELETE ON imagesets BEGIN SELECT RAISE(ABORT, 'no'); END");
                    }},
        RefusedCase{"ANameThatIsNoFileName", false,
                    [](ImagesetMerge& t, std::vector<std::string>&, std::string&) {
                        // Unlike "../../evil.png", which is cut down to its last part, ".." leaves
                        // nothing to use as a name, so the merge is refused.
                        execSql("UPDATE images SET name = '..' WHERE imageset_id = ?", {t.first.id});
                    }}),
                         NameByMembers<&RefusedCase::label>());

// Names and keys with "/" or ".." never write outside the output's folder,
// and a move never takes or deletes a file outside the source's folder.
TEST_F(ImagesetMerge, NamesWithSeparatorsStayInsideTheWorkingFolder)
{
    execSql("UPDATE images SET name = '../../evil.png' WHERE imageset_id = ?", {second.id});
    ASSERT_TRUE(merge(false, {second.key}).ok);
    const std::vector<std::string> names = imageNames(output.id);
    ASSERT_EQ(names.size(), 2u);
    // Only the part after the last slash is kept, and as the output has no evil.png yet, no number
    // is added.
    EXPECT_EQ(names[1], "evil.png");
    std::unique_ptr<ImageRecord> copy(selectImageByName(output.id, "evil.png"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(pathLiesInside(QString::fromStdString(copy->path), folderOf(output)));
    EXPECT_FALSE(QFile::exists(QDir(folderOf(output)).filePath("../../evil.png")));
}

TEST_F(ImagesetMerge, AMoveLeavesFilesOutsideTheSourceWhereTheyAre)
{
    // A real picture outside the imageset's folder, so that the merge could read it and, if it
    // took it for its own, move it away.
    const std::string outside = writeFile(QDir::current().filePath("outside.png"), pictureBytes(8, 8));
    // The key is changed too, because it would otherwise go unnoticed if a folder name were built
    // from it: "img_" with this key leads upwards.
    execSql("UPDATE images SET path = ?, key = '../../k' WHERE imageset_id = ?", {outside, second.id});
    ASSERT_TRUE(merge(true, {second.key}).ok);
    EXPECT_TRUE(exists(outside));
    // The row changes its imageset but keeps the outside path, so the picture can still be found
    // after the source is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE path = ? AND imageset_id = ?", {outside, output.id}), 1);
    // Its thumbnail moved into a folder of the output, not to "../../k".
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE th_path LIKE ? AND imageset_id = ?",
                    {folderOf(output).toStdString() + "/img_%", output.id}),
              2);
    EXPECT_FALSE(QFileInfo::exists(folderOf(second)));
    EXPECT_FALSE(QFile::exists(QDir(folderOf(output)).filePath("img_../../k")));
}

// The merge runs on a worker: the rows it makes carry the user it was asked
// for, while the GUI thread signs users in and out meanwhile (a worker that
// read the signed-in user would race with these writes; the thread sanitizer
// run says so).
TEST_F(ImagesetMerge, CopiedRowsCarryTheUserOfTheJobWhileTheSignedInUserChanges)
{
    // Gives the source ROIs a user of their own, so that a copy which took over the source's user
    // would be noticed.
    execSql("UPDATE rois SET user_key = 'someone'");
    // Puts the login record back when the test ends, however it ends, as the loop below overwrites
    // it.
    const QScopedValueRollback<LoginStateRecord> keepLogin(LoginState);
    std::atomic<bool> finished{false};
    MergeReport report;
    std::thread worker([&] {
        // Made inside the thread and alive until the merge has returned, so that the rows are
        // written under this user.
        const JobUserScope user("job-user");
        report = merge(false);
        // Set last, after report is written, so the loop goes on for as long as the merge runs.
        finished = true;
    });
    int changes = 0;
    while (!finished.load()) {
        LoginState.user_key = "gui-user-" + std::to_string(++changes);
        std::this_thread::yield();
    }
    // Joining comes before report is read: after it, the worker's writes are visible here and no
    // thread is left running if the assertion fails.
    worker.join();
    ASSERT_TRUE(report.ok);
    // The output's new component (Dent) and every copied ROI are the job's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ? AND name = 'Dent' AND user_key = 'job-user'",
                    {output.id}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON r.image_id = i.id WHERE i.imageset_id = ?",
                    {output.id}),
              4);
    // Together with the count of four above, this shows that no copy carries "someone" or one of
    // the changing GUI users.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON r.image_id = i.id WHERE i.imageset_id = ? AND "
                    "r.user_key <> 'job-user'",
                    {output.id}),
              0);
}
