#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImportJournal.h"

#include <QJsonDocument>
#include <QJsonObject>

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
