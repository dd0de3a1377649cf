#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImportJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

class ImportJournalTest : public SessionStoreTest
{
protected:
    void leaveNote(const QString& file, const QJsonObject& entry)
    {
        writeFile(dir.file("imports_pending/" + file), QJsonDocument(entry).toJson());
    }
    bool sessionThere(const SessionRecord& s)
    {
        std::unique_ptr<SessionRecord> found(selectSessionByKey(s.key));
        return found && found->name == s.name;
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void appendRaw(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    // Images added under the journal, as an import adds them.
    std::vector<ImageRecord> addUnder(ImportJournal& journal, const ImagesetRecord& set, int n, const char* stem = "p")
    {
        const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
        std::vector<ImageRecord> added;
        const NotedImageAdditions noted(journal);
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<ImageRecord> image(
                addImageToImageset(stem + std::to_string(i) + ".png", source, set.id, 1));
            EXPECT_TRUE(image);
            if (image)
                added.push_back(*image);
        }
        return added;
    }
    // How many of the images have their row and their picture.
    static int there(const std::vector<ImageRecord>& images)
    {
        int n = 0;
        for (const ImageRecord& image : images) {
            std::unique_ptr<ImageRecord> row(queryImageByKey(image.key));
            n += row && QFileInfo::exists(QString::fromStdString(image.path)) ? 1 : 0;
        }
        return n;
    }
    QByteArray exceptionsLog() const { return bytesOf(dir.file("quantivaapp_exceptions_log.txt")); }
};

} // namespace

// Notes that name the user's own session, imageset or image by its key (left
// by hand, damaged, or of an older build) take nothing: the clean-up undoes
// only rows whose keys the note's own secret made. An import cut off with
// its note left is undone, its session with its folder.
TEST_F(ImportJournalTest, TheCleanUpTakesOnlyRowsItsOwnChangeMade)
{
    const SessionRecord users = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(users, "front");
    std::unique_ptr<ImageRecord> picture(
        addImageToImageset("a.png", writeFile(dir.file("src/a.png"), pictureBytes(8, 6)), set.id, 1));
    ASSERT_TRUE(picture);
    const QString session = QString::fromStdString(users.key);
    const QString imageset = QString::fromStdString(set.key);
    const QString image = QString::fromStdString(picture->key);
    const QString setFolder = QString::fromStdString(imagesetFolderPath(users.id, set.id));
    const QJsonObject cases[] = {
        {{"session_name", "Line 1"}, {"session_key", session}},
        {{"note", "00"}, {"session_key", session}, {"n", 0}},
        {{"imageset_keys", QJsonArray{imageset}}},
        {{"imageset_key", imageset}, {"n", 3}},
        {{"image_keys", QJsonObject{{"imageset_folder", setFolder}, {"keys", QJsonArray{image}}}}},
        {{"note", "11"}, {"image_keys", QJsonObject{{"imageset_folder", setFolder}, {"from", 0}, {"count", 64}}}},
    };
    for (const QJsonObject& note : cases) {
        SCOPED_TRACE(QJsonDocument(note).toJson().toStdString());
        leaveNote("a.json", note);
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_TRUE(sessionThere(users));
        std::unique_ptr<ImagesetRecord> stillSet(selectImagesetByKey(set.key));
        EXPECT_TRUE(stillSet);
        std::unique_ptr<ImageRecord> still(queryImageByKey(picture->key));
        EXPECT_TRUE(still);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(picture->path)));
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
    }

    // An import cut off after it made its session: its note's key.
    SessionRecord killed;
    {
        ImportJournal journal;
        const std::string key = journal.recordNewSession("Line 1 (1)");
        ASSERT_FALSE(key.empty());
        killed = SessionRecord(0, key, "Line 1 (1)", "Local", "Editor");
        killed.id = insertSession(&killed);
        QDir().mkpath(QString::fromStdString(sessionFolderPath(killed.id)));
    } // left without finish() or abandon(), as a crash leaves it
    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_FALSE(sessionThere(killed));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(sessionFolderPath(killed.id))));
    EXPECT_TRUE(sessionThere(users));
    EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
}

// Images an interrupted change added to an imageset that stays are noted in
// a few blocks, not one note each, and undone together: rows and folders go,
// the imageset and the user's own image stay.
TEST_F(ImportJournalTest, AddedImagesAreNotedInBlocksAndUndoneTogether)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(s, "front");
    const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
    std::unique_ptr<ImageRecord> users(addImageToImageset("own.png", source, set.id, 1));
    ASSERT_TRUE(users);
    constexpr int kAdded = 300;
    QString note;
    {
        ImportJournal journal;
        const NotedImageAdditions noted(journal);
        for (int i = 0; i < kAdded; ++i) {
            std::unique_ptr<ImageRecord> made(addImageToImageset("p" + std::to_string(i) + ".png", source, set.id, 1));
            ASSERT_TRUE(made);
        }
        note = journal.path();
    }
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_LE(file.readAll().count('\n'), 5); // its secret and blocks of 64, 128, 256
    file.close();
    EXPECT_EQ(recoverInterruptedImports(), 1);
    // Their rows are gone at once; the folders follow on the undo's worker.
    std::vector<ImageRecord*> atOnce = selectImagesOfImageset(set.id);
    EXPECT_EQ(atOnce.size(), 1u);
    for (ImageRecord* r : atOnce)
        delete r;
    EXPECT_TRUE(waitForUndoneFolders());
    EXPECT_FALSE(QFileInfo::exists(note));
    const QString setFolder = QString::fromStdString(imagesetFolderPath(s.id, set.id));
    EXPECT_EQ(QDir(setFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(QString::fromStdString(users->path)).dir().dirName()});
    std::vector<ImageRecord*> left = selectImagesOfImageset(set.id);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front()->key, users->key);
    for (ImageRecord* r : left)
        delete r;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(users->path)));
}

// While the folders of an undo are removed, an import into the same imageset
// goes on under a note of its own: the undo takes none of its rows or files.
TEST_F(ImportJournalTest, AnImportGoesOnWhileAnUndosFoldersAreRemoved)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(s, "front");
    const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
    const auto add = [&](ImportJournal& journal, const char* stem, int n) {
        const NotedImageAdditions noted(journal);
        for (int i = 0; i < n; ++i)
            delete addImageToImageset(stem + std::to_string(i) + ".png", source, set.id, 1);
    };
    ImportJournal undone;
    add(undone, "u", 300);
    const QString undoneNote = undone.path();
    ImportJournal kept;
    add(kept, "k", 20);
    EXPECT_TRUE(undone.abandon());
    ImportJournal later;
    add(later, "l", 20);
    EXPECT_TRUE(kept.finish());
    EXPECT_TRUE(later.finish());
    EXPECT_TRUE(waitForUndoneFolders());
    EXPECT_FALSE(QFileInfo::exists(undoneNote));
    std::vector<ImageRecord*> left = selectImagesOfImageset(set.id);
    EXPECT_EQ(left.size(), 40u);
    QStringList folders;
    for (ImageRecord* r : left) {
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(r->path))) << r->path;
        folders << QFileInfo(QString::fromStdString(r->path)).dir().dirName();
        delete r;
    }
    folders.sort();
    QStringList there = QDir(QString::fromStdString(imagesetFolderPath(s.id, set.id))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    there.sort();
    EXPECT_EQ(there, folders);
    EXPECT_EQ(recoverInterruptedImports(), 0);
}

// A quit while an undo's folders are removed stops the removal: the note
// stays exactly when a folder it names is left, for the next start.
TEST_F(ImportJournalTest, AQuitDuringAnUndosFolderRemovalKeepsTheNoteOfWhatIsLeft)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(s, "front");
    const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
    ImportJournal journal;
    {
        const NotedImageAdditions noted(journal);
        for (int i = 0; i < 300; ++i)
            delete addImageToImageset("u" + std::to_string(i) + ".png", source, set.id, 1);
    }
    const QString note = journal.path();
    EXPECT_TRUE(journal.abandon());
    stopRemovingUndoneFolders();
    // The worker is process-wide: the next test of this process undoes again.
    struct ResumeAtTheEnd
    {
        ~ResumeAtTheEnd() { resumeRemovingUndoneFolders(); }
    } resume;
    EXPECT_TRUE(selectImagesOfImageset(set.id).empty());
    const int left = QDir(QString::fromStdString(imagesetFolderPath(s.id, set.id)))
                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                         .size();
    EXPECT_EQ(QFileInfo::exists(note), left > 0) << left << " folders left";
}

// A picture of another row that lies in a deleted image's folder stays, and
// so does the folder; the deleted image's own picture goes.
TEST_F(ImportJournalTest, APictureOfAnotherRowKeepsItsFolder)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(s, "front");
    const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
    std::unique_ptr<ImageRecord> doomed(addImageToImageset("a.png", source, set.id, 1));
    std::unique_ptr<ImageRecord> other(addImageToImageset("b.png", source, set.id, 1));
    ASSERT_TRUE(doomed && other);
    const QString folder = QFileInfo(QString::fromStdString(doomed->path)).path();
    other->path = writeFile(folder + "/b.png", pictureBytes(8, 6));
    ASSERT_GT(updateImage(other.get()), 0);
    EXPECT_EQ(deleteImagesCascade({*doomed}), 1);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(other->path)));
    std::unique_ptr<ImageRecord> still(queryImageByKey(other->key));
    EXPECT_TRUE(still);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(doomed->path)));
    EXPECT_EQ(recoverInterruptedImports(), 0);
}

// Threads that make noted changes at once never refuse each other because of
// the notes' own folder.
TEST_F(ImportJournalTest, ManyThreadsNoteTheirChangesAtOnce)
{
    std::atomic<int> refused{0};
    const auto changes = [&refused](int thread) {
        for (int i = 0; i < 300; ++i) {
            StoreChangeNote note;
            const QString doomed = QStringLiteral("sessions/ses_9%1/ist_%2").arg(thread).arg(i);
            if (!note.begin("images", newKey(), 0, ImportJournal::Witness::RowGone, {}, {doomed}))
                ++refused;
            else
                note.committed();
        }
    };
    std::thread a(changes, 1);
    std::thread b(changes, 2);
    a.join();
    b.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(recoverInterruptedImports(), 0);
}

// Notes that name what no import of the program made, among them a link
// named like a scratch folder that leads to sessions/, or what the store
// still holds: the clean-up removes nothing of it (nor through it), and
// clears the note, since nothing of its own is left. A real scratch folder of its name, and a made image folder
// of an uncommitted change, go.
TEST_F(ImportJournalTest, TheCleanUpRemovesOnlyWhatItsOwnChangeMade)
{
    const SessionRecord s = makeSession("Line 1");
    const QString sessions = dir.file("sessions");
    const QString picture = QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_k/a.png";
    writeFile(picture, "picture");
    QTemporaryDir outside;
    writeFile(outside.filePath("x_processedAb12Cd/keep.txt"), "keep");
    writeFile(dir.file("photos/keep.txt"), "keep");
    writeFile(dir.file("extracted_my_backup/backup.zip"), "zip");
    ASSERT_TRUE(QFile::link(sessions, dir.file("Kept_processedAb12Cd")));
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath(QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9"),
                            QString::fromStdString(sessionFolderPath(s.id)) + "/img_link"));
    const QJsonObject uncommitted{{"table", "images"}, {"key", "never made"}, {"id", 0}, {"when", "made"}};
    const QJsonObject committed{{"table", "images"}, {"key", "gone"}, {"id", 0}, {"when", "gone"}};
    // A picture the store holds, in its own folder.
    const ImagesetRecord set = makeImageset(s, "front");
    std::unique_ptr<ImageRecord> stored(
        addImageToImageset("b.png", writeFile(dir.file("src/b.png"), pictureBytes(8, 6)), set.id, 1));
    ASSERT_TRUE(stored);
    const QString storedFolder = QFileInfo(QString::fromStdString(stored->path)).path();
    struct Case
    {
        const char* what;
        QJsonObject note;
    };
    const Case cases[] = {
        {"a link with a scratch name, to sessions/", {{"folder", dir.file("Kept_processedAb12Cd")}}},
        {"a folder of the working folder without a scratch name", {{"folder", dir.file("photos")}}},
        {"the user's folder named like a scratch folder", {{"folder", dir.file("extracted_my_backup")}}},
        {"the same under a note's secret", {{"note", "ab"}, {"folder", dir.file("extracted_my_backup")}, {"n", 0}}},
        {"a scratch name outside the working folder", {{"folder", outside.filePath("x_processedAb12Cd")}}},
        {"the session tree's own folder", {{"folder", sessions}}},
        {"a made folder that is a link in the tree",
         {{"witness", uncommitted}, {"made", QString::fromStdString(sessionFolderPath(s.id)) + "/img_link"}}},
        {"a made folder of the tree not named as an image's",
         {{"witness", uncommitted}, {"made", QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9"}}},
        {"a doomed path outside the tree",
         {{"witness", committed}, {"doomed", outside.filePath("x_processedAb12Cd/keep.txt")}}},
        {"a made folder of a picture the store holds", {{"witness", uncommitted}, {"made", storedFolder}}},
        {"a doomed folder of a session the store holds",
         {{"witness", committed}, {"doomed", QString::fromStdString(sessionFolderPath(s.id))}}},
        {"a doomed picture the store holds", {{"witness", committed}, {"doomed", QString::fromStdString(stored->path)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        leaveNote("a.json", c.note);
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_TRUE(QFileInfo::exists(picture));
        EXPECT_TRUE(QFileInfo::exists(dir.file("photos/keep.txt")));
        EXPECT_TRUE(QFileInfo::exists(dir.file("extracted_my_backup/backup.zip")));
        EXPECT_TRUE(QFileInfo::exists(outside.filePath("x_processedAb12Cd/keep.txt")));
        EXPECT_TRUE(QFileInfo(dir.file("Kept_processedAb12Cd")).isSymLink());
        EXPECT_TRUE(sessionThere(s));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(stored->path)));
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
    }

    // What its own change made goes.
    QString scratch;
    {
        ImportJournal journal;
        ImportScratchFolder folder(journal, dir.file("Line_processedXXXXXX"));
        ASSERT_TRUE(folder.isValid());
        folder.setAutoRemove(false);
        scratch = folder.path();
        writeFile(scratch + "/p_1.png", "result");
    } // left as a crash leaves it
    writeFile(QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_new/b.png", "copy");
    leaveNote("c.json", {{"witness", uncommitted},
                         {"made", QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_new"}});
    EXPECT_EQ(recoverInterruptedImports(), 2);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_TRUE(QFileInfo::exists(dir.file("extracted_my_backup/backup.zip")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_new"));
    EXPECT_TRUE(QFileInfo::exists(picture));
}

// A note larger than any change writes is not read at all: it is left as it
// is, with a line in the log, and nothing it might name is touched.
TEST_F(ImportJournalTest, ANoteLargerThanAnyRealOneIsRefused)
{
    const SessionRecord s = makeSession("Line 1");
    leaveNote("big.json", QJsonObject{{"session_key", QString::fromStdString(s.key)}});
    {
        QFile big(dir.file("imports_pending/big.json"));
        ASSERT_TRUE(big.open(QIODevice::ReadWrite));
        ASSERT_TRUE(big.resize(kMaxImportNoteBytes + 1)); // sparse: no disk taken
    }
    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_TRUE(sessionThere(s));
    EXPECT_TRUE(QFileInfo::exists(dir.file("imports_pending/big.json")));
    QFile log(dir.file("quantivaapp_exceptions_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("is larger than any change writes"));
}

// A committed deletion cut off before its files went, whose note names many
// things in one folder (so the folder is listed once rather than asked path
// by path), some of them twice, some not there, some with names that JSON
// escapes: what it names goes; a link and what the store still holds stay.
TEST_F(ImportJournalTest, AManyPathNoteTakesWhatItNamesAndNothingElse)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(s, "front");
    std::unique_ptr<ImageRecord> stored(
        addImageToImageset("b.png", writeFile(dir.file("src/b.png"), pictureBytes(8, 6)), set.id, 1));
    ASSERT_TRUE(stored);
    const QString setFolder = QString::fromStdString(imagesetFolderPath(s.id, set.id));
    QTemporaryDir outside;
    writeFile(outside.filePath("keep/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), setFolder + "/img_link"));
    QStringList doomed;
    for (int i = 0; i < 40; ++i) {
        const QString folder = setFolder + QStringLiteral("/img_d%1").arg(i);
        writeFile(folder + "/p.png", "picture");
        doomed << folder << folder;
    }
    for (const QString& name : {QStringLiteral("img_\u00fcber"), QStringLiteral("img_a\"b\\c")}) {
        writeFile(setFolder + "/" + name + "/p.png", "picture");
        doomed << setFolder + "/" + name;
    }
    doomed << setFolder + "/img_link" << QFileInfo(QString::fromStdString(stored->path)).path()
           << QString::fromStdString(stored->path);
    for (int i = 0; i < 200; ++i)
        doomed << setFolder + QStringLiteral("/img_none%1").arg(i);
    QByteArray note = QJsonDocument(QJsonObject{{"note", "ab"}}).toJson(QJsonDocument::Compact) + '\n';
    note += QJsonDocument(QJsonObject{{"witness", QJsonObject{{"table", "images"}, {"key", "gone"}, {"id", 0}, {"when", "gone"}}}})
                .toJson(QJsonDocument::Compact)
            + '\n';
    for (const QString& path : doomed)
        note += QJsonDocument(QJsonObject{{"doomed", path}}).toJson(QJsonDocument::Compact) + '\n';
    writeFile(dir.file("imports_pending/a.json"), note);

    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
    QStringList left = QDir(setFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    QStringList kept{QStringLiteral("img_link"), QFileInfo(QFileInfo(QString::fromStdString(stored->path)).path()).fileName()};
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(QFileInfo(setFolder + "/img_link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(stored->path)));
    std::unique_ptr<ImageRecord> still(queryImageByKey(stored->key));
    EXPECT_TRUE(still);
}

// The note of a change that finished, copied while it ran (a backup of the
// working folder put back later), finds the mark the change left in the
// store: nothing of it is undone. An interrupted change's block that names
// another imageset's folder than its images lie in takes none of them, nor
// their folders.
TEST_F(ImportJournalTest, AFinishedChangeIsNeverUndoneWhateverNoteNamesIt)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord front = makeImageset(s, "front");
    const ImagesetRecord back = makeImageset(s, "back");
    std::vector<ImageRecord> finished;
    QByteArray copy;
    {
        ImportJournal journal;
        finished = addUnder(journal, front, 3);
        copy = bytesOf(journal.path());
        ASSERT_TRUE(journal.finish());
    }
    writeFile(dir.file("imports_pending/copy.json"), copy);
    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_EQ(there(finished), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));

    // A change of one transaction whose witness row was deleted since: the
    // mark it committed with keeps the folder it made.
    const QString made = QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_made";
    writeFile(made + "/a.png", "copy");
    {
        StoreChangeNote change;
        ASSERT_TRUE(change.begin("images", newKey(), 0, ImportJournal::Witness::RowMade, {made}, {}));
        const QStringList notes = QDir(dir.file("imports_pending")).entryList(QDir::Files);
        ASSERT_EQ(notes.size(), 1);
        copy = bytesOf(dir.file("imports_pending/" + notes.front()));
        LocalTransaction transaction;
        change.markFinished();
        transaction.commit();
        ASSERT_TRUE(change.committed());
    }
    writeFile(dir.file("imports_pending/copy.json"), copy);
    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_TRUE(QFileInfo::exists(made + "/a.png"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));

    std::vector<ImageRecord> cut;
    QString note;
    {
        ImportJournal journal;
        cut = addUnder(journal, front, 2, "q");
        note = journal.path();
    } // left as a crash leaves it
    const QByteArray frontFolder = QByteArray::fromStdString(imagesetFolderPath(s.id, front.id));
    const QByteArray backFolder = QByteArray::fromStdString(imagesetFolderPath(s.id, back.id));
    QByteArray bytes = bytesOf(note);
    ASSERT_TRUE(bytes.contains("\"" + frontFolder + "\""));
    writeFile(note, bytes.replace("\"" + frontFolder + "\"", "\"" + backFolder + "\""));
    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_EQ(there(cut), 2);
    EXPECT_EQ(there(finished), 3);
    EXPECT_FALSE(QFileInfo::exists(note));
    EXPECT_EQ(QDir(QString::fromUtf8(backFolder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(exceptionsLog().contains("lies elsewhere"));
}

// The first undo of an interrupted import writes the store's highest row
// ids into its note. When that undo cannot finish (here the store refuses
// every write) the imageset stays, with its pictures, and the user may add
// to it: a later undo then leaves the imageset and all it holds, with a
// line in the log.
TEST_F(ImportJournalTest, RowsMadeAfterTheChangeKeepWhatHoldsThem)
{
    const SessionRecord s = makeSession("Line 1");
    ImportJournal journal;
    const std::string key = journal.recordNewImageset();
    ASSERT_FALSE(key.empty());
    std::unique_ptr<ImagesetRecord> made(insertImageset("import", s.key, key));
    ASSERT_TRUE(made);
    const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
    std::unique_ptr<ImageRecord> imported(addImageToImageset("a.png", source, made->id, 1));
    ASSERT_TRUE(imported);
    const QString note = journal.path();
    const auto queryOnly = [](bool on) {
        LocalDbLock lock;
        localDatabase().exec(on ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0");
    };
    queryOnly(true);
    EXPECT_EQ(recoverInterruptedImports(), 1);
    queryOnly(false);
    EXPECT_TRUE(QFileInfo::exists(note));
    EXPECT_TRUE(bytesOf(note).contains("\"seen\""));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(imported->path)));

    std::unique_ptr<ImageRecord> users(addImageToImageset("mine.png", source, made->id, 1));
    ASSERT_TRUE(users);
    EXPECT_EQ(recoverInterruptedImports(), 1);
    std::unique_ptr<ImagesetRecord> still(selectImagesetByKey(key));
    EXPECT_TRUE(still);
    EXPECT_EQ(there({*imported, *users}), 2);
    EXPECT_FALSE(QFileInfo::exists(note));
    EXPECT_TRUE(exceptionsLog().contains("holds rows made after its change"));
}

// A note whose tail does not read (an append an earlier build left cut,
// perhaps with the next one glued to it) is undone by its whole lines: up
// to the last one before, and every one after. The lines that do not read
// are left out, with a line in the log.
TEST_F(ImportJournalTest, ANoteIsUndoneByTheLinesThatRead)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord front = makeImageset(s, "front");
    const ImagesetRecord back = makeImageset(s, "back");
    const QByteArray cutLine = "{\"image_keys\":{\"count\":128,\"fr";
    {
        ImportJournal journal;
        const std::vector<ImageRecord> added = addUnder(journal, front, 2);
        appendRaw(journal.path(), cutLine);
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(there(added), 0);
        EXPECT_FALSE(QFileInfo::exists(journal.path()));
    }
    {
        ImportJournal journal;
        const std::vector<ImageRecord> before = addUnder(journal, front, 2, "a");
        appendRaw(journal.path(), cutLine);
        // Glued to the cut line: what it names is not read.
        const std::vector<ImageRecord> glued = addUnder(journal, back, 1, "b");
        const std::vector<ImageRecord> after = addUnder(journal, front, 1, "c");
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(there(before), 0);
        EXPECT_EQ(there(after), 0);
        EXPECT_EQ(there(glued), 1);
        EXPECT_FALSE(QFileInfo::exists(journal.path()));
    }
    EXPECT_TRUE(exceptionsLog().contains("do not read"));
}

// An append the full disk takes only in part is cut back to the note's
// last whole line, so the next one begins a line of its own and the note
// reads whole: the next start undoes what both named. On a small real disk
// (a tmpfs, which needs root), filled when the note ends a little short of
// a page, so the next line crosses into a page the disk does not have.
TEST_F(ImportJournalTest, ACutAppendIsTakenBackAndTheNextOneReads)
{
    ASSERT_EQ(::geteuid(), 0u) << "a small real disk is a tmpfs, which needs root (the tests run as root)";
    const QString work = dir.file("small");
    QDir().mkpath(work);
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(work).constData(), "tmpfs", 0, "size=2m"), 0);
    struct Unmount
    {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{work};
    closeLocalDatabase();
    struct Back
    {
        QString to;
        ~Back()
        {
            closeLocalDatabase();
            QDir::setCurrent(to);
        }
    } back{QDir::currentPath()};
    QDir::setCurrent(work);
    initializeLocalDatabase();
    ensureSessionsFolder();
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord front = makeImageset(s, "front");
    const ImagesetRecord other = makeImageset(s, "other");
    ImportJournal journal;
    const std::vector<ImageRecord> first = addUnder(journal, front, 1, "a");
    ASSERT_EQ(first.size(), 1u);
    constexpr qint64 kPage = 4096;
    constexpr qint64 kShort = 24;
    const qint64 size = QFileInfo(journal.path()).size();
    qint64 line = ((kPage - kShort - size % kPage) % kPage + kPage) % kPage;
    if (line < 40)
        line += kPage;
    // {"made":"<path>"} and its end of line: 12 bytes besides the path,
    // which is of names no longer than a file system takes.
    QString pad = QStringLiteral("sessions/pad");
    while (pad.size() < line - 12)
        pad += QLatin1Char(pad.size() % 100 == 0 ? '/' : 'p');
    ASSERT_TRUE(journal.recordMade({pad}));
    ASSERT_EQ(QFileInfo(journal.path()).size() % kPage, kPage - kShort);
    {
        QFile filler(QStringLiteral("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QByteArray whole = bytesOf(journal.path());
    EXPECT_TRUE(journal.nextImageKey(QString::fromStdString(imagesetFolderPath(s.id, other.id))).empty());
    EXPECT_EQ(journal.writeError(), ENOSPC);
    EXPECT_EQ(bytesOf(journal.path()), whole);
    QFile::remove(QStringLiteral("filler"));
    const std::vector<ImageRecord> second = addUnder(journal, other, 1, "b");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(recoverInterruptedImports(), 1);
    EXPECT_EQ(there(first), 0);
    EXPECT_EQ(there(second), 0);
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
}
