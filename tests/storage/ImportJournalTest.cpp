#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageIntake.h"
#include "storage/ImportJournal.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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
};

} // namespace

// Notes left behind by an earlier clean-up: the next start takes away only
// the session a note names by its key, never one that merely shares its
// name (the user may have made it since).
TEST_F(ImportJournalTest, TheCleanUpFindsASessionByItsKeyOnly)
{
    const SessionRecord users = makeSession("Line 1");
    const SessionRecord killed = makeSession("Line 1 (1)");
    leaveNote("a.json", QJsonObject{{"session_name", "Line 1"}});
    leaveNote("b.json", QJsonObject{{"session_name", "Line 1"}, {"session_key", QString::fromStdString(killed.key)}});

    EXPECT_EQ(recoverInterruptedImports(), 2);
    EXPECT_TRUE(sessionThere(users));
    EXPECT_FALSE(sessionThere(killed));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(sessionFolderPath(killed.id))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(sessionFolderPath(users.id))));
    EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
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
        EXPECT_TRUE(QFileInfo::exists(outside.filePath("x_processedAb12Cd/keep.txt")));
        EXPECT_TRUE(QFileInfo(dir.file("Kept_processedAb12Cd")).isSymLink());
        EXPECT_TRUE(sessionThere(s));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(stored->path)));
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
    }

    // What its own change made goes.
    writeFile(dir.file("Line_processedQw12Er/p_1.png"), "result");
    writeFile(QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_new/b.png", "copy");
    leaveNote("b.json", {{"folder", dir.file("Line_processedQw12Er")}});
    leaveNote("c.json", {{"witness", uncommitted},
                         {"made", QString::fromStdString(sessionFolderPath(s.id)) + "/ist_9/img_new"}});
    EXPECT_EQ(recoverInterruptedImports(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.file("Line_processedQw12Er")));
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
