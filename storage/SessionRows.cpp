/*
 * Reads, inserts, renames and deletes rows of sessions, and creates or removes the folders that
 * belong to them. Single lookups share one SELECT and one row reader; the list reader also serves
 * the name check, on which the choice of a free name rests. Creation inserts the row first,
 * because the folder is named after the new id. Deletion runs in a fixed order: a note of the
 * doomed folders, the rows in one transaction, then the folders themselves.
 */
#include "storage/SessionRows.h"
#include "storage/ImportJournal.h"
#include "storage/ChangeFailures.h"
#include "core/Files.h"
#include "core/TextBounds.h"
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/ImagesetCascade.h"
#include "storage/RowAccess.h"
#include "storage/RowHelpers.h"
#include "storage/SessionFolders.h"

#include <QFileInfo>

#include <iostream>
#include <memory>

using namespace rowaccess;
using namespace rowhelpers;

namespace {

// readSession reads these columns by position, so the order here and the indexes there must change
// together.
const char* const kSessionColumns = "SELECT id, key, name, type FROM sessions";

SessionRecord readSession(SQLite::Statement& st)
{
    // The last argument is the role. The SELECT does not fetch it, so a record read back carries
    // an empty role text.
    return SessionRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3), std::string());
}

// The where text is joined into the SQL and must be a fixed condition with one "?"; the value
// itself is bound.
SessionRecord* selectOneSession(const std::string& where, const SqlValue& value)
{
    const std::string sql = std::string(kSessionColumns) + " WHERE " + where;
    return readLastRecord<SessionRecord>(sql.c_str(), {value}, readSession);
}

} // namespace

std::string sessionTypeText(int type)
{
    switch (type) {
    case 0: return "Local";
    case 1: return "Remote";
    default: return "-";
    }
}

std::string sessionRoleText(int roleType)
{
    return roleType == 0 ? "Editor" : "-";
}

SessionRecord* selectSessionById(int sessionId)
{
    return selectOneSession("id = ?", sessionId);
}

SessionRecord* selectSessionByKey(const std::string& sessionKey)
{
    return selectOneSession("key = ?", sessionKey);
}

SessionRecord* findSessionByKey(const std::string& sessionKey)
{
    return selectSessionByKey(sessionKey);
}

std::vector<SessionRecord*> selectSessionsByColumn(const std::string& column)
{
    std::vector<SessionRecord*> out;
    try {
        // A column name cannot be bound as a parameter, so it has to go into the SQL text. Without
        // this check SQLite could take an unknown quoted name for a string constant and sort by
        // nothing.
        if (!isColumnOf("sessions", column))
            return out;
        // Checked against the table's own columns above.
        const std::string sql = std::string(kSessionColumns) + " ORDER BY \"" + column + "\" ASC";
        out = readRecords<SessionRecord>(sql.c_str(), {}, readSession);
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
    }
    return out;
}

std::vector<SessionRecord*> selectSessionsOrderedBy(const std::string& column)
{
    ensureSessionsFolder();
    return selectSessionsByColumn(column);
}

int insertSession(const SessionRecord* session)
{
    if (!session)
        return 0;
    // The record's numeric type and role are turned back into their stored texts, and the date is
    // set by SQLite in UTC. The record's own id is ignored; the new one is only in the answer.
    return static_cast<int>(execInsertSql(
        "INSERT INTO sessions (key, name, date, type, role_type) VALUES (?, ?, datetime('now'), ?, ?)",
        {session->key, session->name, sessionTypeText(session->type),
         sessionRoleText(session->role_type)}));
}

int createLocalSession(const std::string& name)
{
    return createLocalSession(name, newKey());
}

int createLocalSession(const std::string& name, const std::string& key)
{
    // Id 0 is a placeholder, as the real id comes from the insert.
    SessionRecord session(0, key, name, "Local", "Editor");
    const int id = insertSession(&session);
    if (id <= 0)
        return id;
    // The root must exist before a folder can be made in it. For id 12 the result is
    // ./sessions/ses_12.
    ensureSessionsFolder();
    const std::string folder = sessionFolderPath(id);
    if (!fileExists(folder))
        makeDirectory(folder);
    return id;
}

bool updateSession(SessionRecord* session, const std::string& newName)
{
    if (!session)
        return false;
    // The record keeps the new name even when the update then changes no row. The folder needs no
    // renaming, since its path holds the id and not the name.
    session->name = newName;
    return execSql("UPDATE sessions SET key = ?, name = ? WHERE id = ?",
                   {session->key, session->name, session->id}) > 0;
}

int countImagesetsOfSession(int sessionId)
{
    int count = 0;
    try {
        forEachRow("SELECT COUNT(*) FROM imagesets WHERE session_id = ?", {sessionId},
                   [&](SQLite::Statement& st) { count = columnInt(st, 0); });
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
    }
    return count;
}

// Compares whole names exactly, so "Run" and "run" are different. Each call reads the full table
// again.
bool sessionNameExists(const std::string& name)
{
    ensureSessionsFolder();
    std::vector<SessionRecord*> all = selectSessionsByColumn("id");
    bool found = false;
    for (const SessionRecord* s : all)
        found = found || s->name == name;
    freeAll(all);
    return found;
}

std::string makeUniqueSessionName(const std::string& requested)
{
    if (requested.empty())
        return "New Session";
    if (!sessionNameExists(requested))
        return requested;
    // With "Run" and "Run (1)" taken, n = 1 fails and n = 2 gives "Run (2)". The number is always
    // added to the requested name, not to the last candidate.
    for (long long n = 1;; ++n) {
        // Cut first, so the numbered name stays within what an archive carries.
        const std::string suffix = " (" + std::to_string(n) + ")";
        const std::string candidate = boundedText(requested, int(suffix.size())) + suffix;
        if (!sessionNameExists(candidate))
            return candidate;
    }
}

bool deleteSessionById(int sessionId, QString* why)
{
    const QString notDeleted = QStringLiteral("the session could not be deleted");
    std::vector<std::string> folders;
    bool sessionDeleted = false;
    // Noted first: the folders go only after the rows are committed gone, and
    // a crash in between still takes them at the next start.
    StoreChangeNote note;
    try {
        std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
        QStringList doomed;
        // 0 means that no imageset has been seen yet; the first row read sets both the id and the
        // key, which identify the note when the session row is missing.
        int firstImageset = 0;
        std::string firstImagesetKey;
        forEachRow("SELECT id, key FROM imagesets WHERE session_id = ? ORDER BY id", {sessionId},
                   [&](SQLite::Statement& st) {
                       if (firstImageset == 0) {
                           firstImageset = columnInt(st, 0);
                           firstImagesetKey = columnText(st, 1);
                       }
                       doomed << QString::fromStdString(imagesetFolderPath(sessionId, columnInt(st, 0)));
                   });
        // The note is tied to a row that this deletion removes: the session row when there is one,
        // otherwise the first imageset. With neither there is no folder to note, and the work goes
        // on without a note. A refused note ends the call before any row is touched.
        if (session) {
            doomed << QString::fromStdString(sessionFolderPath(sessionId));
            if (!note.begin("sessions", session->key, session->id, ImportJournal::Witness::RowGone, {}, doomed)) {
                if (why)
                    *why = noteRefusedText(notDeleted, note.writeError());
                return false;
            }
        } else if (firstImageset > 0
                   && !note.begin("imagesets", firstImagesetKey, firstImageset, ImportJournal::Witness::RowGone, {},
                                  doomed)) {
            if (why)
                *why = noteRefusedText(notDeleted, note.writeError());
            return false;
        }
        // Declared inside the try block, so an exception before the commit leaves the rows as they
        // were. The folder paths are collected in the same step and are not used unless the commit
        // succeeds.
        LocalTransaction transaction;
        imagesetcascade::deleteImagesetsOfSessionRows(sessionId, folders);
        if (session)
            sessionDeleted = runChecked("DELETE FROM sessions WHERE id = ?", {sessionId}) > 0;
        // Without a session row the rows of its imagesets are still cleared
        // (and kept cleared), but the answer is false.
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        if (why)
            *why = changeFailureText(e);
        return false;
    }
    // Rows gone is the deletion; a folder that could not go yet stays noted.
    note.committed();
    // Must stay after the commit: a rollback can bring rows back, but not deleted files.
    imagesetcascade::removeFolders(folders);
    return sessionDeleted;
}
