/*
 * Checks the size limits of session archives from both ends, in two table-driven tests. The first
 * builds a session in the local database from a Texts value that each case alters, exports it, and
 * then expects either a named refusal or a successful import of the same archive. The second skips
 * the exporter and writes crafted zip files, so that the importer meets sizes which would be
 * awkward to produce through the database. Cases of one test run in the same fixture, so sessions
 * pile up from case to case, and checks look at the last session or at a count taken just before
 * the import.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/session_exchange/ArchiveCrafting.h"
#include "tests/session_exchange/SessionExchangeFixture.h"

#include "session_exchange/SessionArchive.h"
#include "storage/Database.h"

#include <cstring>
#include <functional>

namespace {

constexpr int kMiB = 1 << 20;

// The texts of a small session: one imageset, one picture, one annotation
// set with one state and one ROI.
struct Texts
{
    std::string session = "Line A";
    std::string group = "Screw";
    std::string state = "ok";
    std::string roi = "Roi";
    // The corners stay inside the 12 by 9 picture that the export test adds.
    std::string wkt = "POLYGON((1 1,9 1,9 7,1 7,1 1))";
    // Rows added straight to the states table, on top of the one state each case creates.
    int extraStates = 0;
};

// Repeats the letter while another whole one fits, so a multi-byte letter is never split and the
// result can be shorter than count: 4096 bytes of a three-byte letter would give 4095. The letter
// must not be empty, or the loop would not end.
std::string bytesOf(int count, const char* letter)
{
    std::string text;
    while (int(text.size()) + int(std::strlen(letter)) <= count)
        text += letter;
    return text;
}

// Each repeated point takes 4 bytes, so a million of them give 4,000,014 bytes with the opening
// and the last point.
std::string manyPoints(int points)
{
    std::string wkt = "POLYGON((";
    for (int i = 0; i < points; ++i)
        wkt += "1 1,";
    return wkt + "2 2))";
}

} // namespace

// What the exporter writes the importer reads: a text at the bound travels
// there and back whole; beyond it, or beyond the count of rows an archive
// holds, the export fails with the reason and leaves no file, never "done".
TEST_F(SessionArchiveTest, ExportRefusesWhatTheImportWouldRefuse)
{
    struct Case
    {
        const char* what;
        std::function<void(Texts&)> change;
        const char* reason; // nullptr: exported and imported again
    } cases[] = {
        {"a session name of 4096 bytes", [](Texts& t) { t.session = bytesOf(4096, "a"); }, nullptr},
        {"names of 4096 bytes in letters of two and three bytes",
         [](Texts& t) {
             // The bound counts bytes, not characters: this is 2048 letters of two bytes.
             t.group = bytesOf(4096, "\xc3\xa4");
             // 1365 letters of three bytes make 4095, and the "s" fills the last byte up to
             // exactly 4096.
             t.state = bytesOf(4095, "\xe2\x82\xac") + "s";
             t.roi = bytesOf(4096, "r");
         },
         nullptr},
        {"a session name of 4097 bytes", [](Texts& t) { t.session = bytesOf(4097, "a"); },
         "the \"name\" of the session holds more than a session archive can"},
        {"an annotation set name of 5000 bytes", [](Texts& t) { t.group = bytesOf(5000, "\xc3\xa4"); },
         "the \"name\" of annotation set \""},
        {"a state name of 4097 bytes", [](Texts& t) { t.state = bytesOf(4097, "s"); },
         "the \"name\" of state \"sssss"},
        {"a ROI name of 5000 bytes", [](Texts& t) { t.roi = bytesOf(5000, "r"); },
         "the \"name\" of ROI \"rrrr"},
        {"a geometry of a million points", [](Texts& t) { t.wkt = manyPoints(1000000); },
         "the \"wkt\" of ROI \"Roi\" of annotation set \"Screw\" of imageset \"front\""},
        {"more than 100,000 annotation sets and states", [](Texts& t) { t.extraStates = 100000; },
         "it holds more than 100000 imagesets, annotation sets and states together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texts texts;
        c.change(texts);
        const SessionRecord session = makeSession(texts.session);
        const ImagesetRecord set = makeImageset(session, "front");
        const int image = addPicture(set, "a.png", 12, 9);
        // The helpers return raw pointers which the test owns; the records are needed below for
        // their ids.
        std::unique_ptr<RoiGroupRecord> group(addRoiGroup(set.id, texts.group, "#ff0000", false, false));
        ASSERT_TRUE(group);
        std::unique_ptr<StateRecord> state(insertState(group->id, texts.state, "#00aa00"));
        ASSERT_TRUE(state);
        std::unique_ptr<RoiRecord> roi(
            addRoiWithGeometry(texts.roi, image, group->id, true, false, false, "rect", texts.wkt, state->id));
        ASSERT_TRUE(roi);
        // The guard is needed because the recursive query yields its first row, 1, before it tests
        // the limit, so a count of 0 would still insert one state.
        if (texts.extraStates > 0) {
            SQLite::Statement fill(localDatabase(),
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO states (key, name, date, group_id, state_color) "
                                   "SELECT 'k' || i, 's' || i, '', ?, '#fff' FROM n");
            // With 100000 the query yields 1 to 100000, which gives distinct keys and names k1/s1
            // to k100000/s100000. Together with the imageset, the annotation set and its first
            // state that makes 100003 rows, over the 100000 allowed.
            fill.bind(1, texts.extraStates);
            fill.bind(2, group->id);
            fill.exec();
        }

        const QString archive = outside("bounds.zip");
        ImportExport::OxelSessionExporter exporter;
        // Both spies must exist before the export starts, since a spy records only signals emitted
        // after its creation.
        QSignalSpy failed(&exporter, &ImportExport::OxelSessionExporter::exportFailed);
        QSignalSpy done(&exporter, &ImportExport::OxelSessionExporter::exportDone);
        exporter.exportSession(session.id, archive);
        // Waits for the done signal, which is expected after a failure too; the failure text must
        // have arrived by then, as it is read right away.
        ASSERT_TRUE(done.wait(60000 * kSanitizerTimeScale));
        if (c.reason) {
            EXPECT_FALSE(done.first().at(0).toBool());
            ASSERT_EQ(failed.size(), 1);
            EXPECT_TRUE(failed.first().at(0).toString().startsWith("The session can't be exported: "));
            // Only a part of the message is matched, so the expected texts can stop in the middle
            // of a long name.
            EXPECT_TRUE(failed.first().at(0).toString().contains(QString::fromUtf8(c.reason)))
                << failed.first().at(0).toString().toStdString();
            EXPECT_FALSE(QFileInfo::exists(archive));
        } else {
            ASSERT_TRUE(done.first().at(0).toBool());
            // Counted anew for each case, because the originals and imports of earlier cases are
            // still there.
            const size_t before = sessions().size();
            const ImportOutcome outcome = importFrom(archive);
            ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
            ASSERT_EQ(sessions().size(), before + 1);
            // Numbered apart from the original, and cut to make room.
            const std::string arrived = sessions().back().name;
            EXPECT_LE(arrived.size(), 4096u);
            // A match at position 0 is a prefix test. Comparing 4000 bytes leaves a 4096-byte name
            // 96 bytes in which it may be cut and numbered, while a short name such as "Line A" is
            // compared whole.
            EXPECT_EQ(arrived.rfind(texts.session.substr(0, 4000), 0), 0u) << arrived;
            EXPECT_EQ(shapeOf(sessions().back().id).text, shapeOf(session.id).text);
        }
        // The next case uses the same file name, and a leftover archive would break its check that
        // a failed export leaves no file.
        QFile::remove(archive);
    }
}

// The description is streamed on both sides, so its size is no memory
// bound: one of 300 MiB imports; one beyond the bound both sides keep is
// refused before it is read.
TEST_F(SessionArchiveTest, DescriptionsBeyondTheEarlierLimitImport)
{
    const QByteArray head = sessionJson({imagesetJson("front", {imageJson("a.png")})}, "Padded");
    // Splitting before the last brace puts the padding inside the outermost object, where JSON
    // allows any amount of white space, so the content stays the same.
    const int close = head.lastIndexOf('}');
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> write;
        bool imported;
    } cases[] = {
        {"300 MiB of description",
         [&](const QString& p) {
             // Filled in by repeatedDeflate and then stated in the zip entry, so they have to be
             // computed before the entry is built.
             qint64 size = 0;
             quint32 crc = 0;
             const QByteArray deflated =
                 repeatedDeflate(head.left(close), QByteArray(kMiB, ' '), 300, head.mid(close), &size, &crc);
             writeCraftedZip(p, {CraftedEntry::raw("exp_session.json", deflated, size, crc),
                                 {"front/a.png", pictureBytes(6, 4)}});
         },
         true},
        {"a description one byte beyond the bound",
         [](const QString& p) {
             // The size stated for the entry is what puts it over the bound, by a single byte; no
             // description of that length has to be built.
             writeCraftedZip(p, {CraftedEntry::raw("exp_session.json", zeroBomb(1),
                                                   ImportExport::kMaxSessionJsonBytes + 1, 0)},
                             true);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = outside("padded.zip");
        QFile::remove(archive);
        c.write(archive);
        const ImportOutcome outcome = importFrom(archive);
        EXPECT_EQ(outcome.success, c.imported) << outcome.reason.toStdString();
        if (c.imported) {
            ASSERT_FALSE(sessions().empty());
            EXPECT_EQ(sessions().back().name, "Padded");
            // The crafted picture is 6 pixels wide, so this row shows that the import went on past
            // the padded description to the picture.
            EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE width = 6"), 1);
        } else {
            // The exact text matters: it tells the refusal for size from a failure over the
            // entry's content.
            EXPECT_EQ(outcome.reason, "Session import config file is too large!");
        }
    }
}
