#pragma once
#include "storage/Records.h"

#include <QString>

#include <string>
#include <vector>

// Row functions of the table "sessions". Readers answer newly allocated
// records that the caller owns and let SQLite::Exception through, except
// selectSessionsByColumn, which answers an empty vector on failure.

SessionRecord* selectSessionById(int sessionId);
SessionRecord* selectSessionByKey(const std::string& sessionKey);
SessionRecord* findSessionByKey(const std::string& sessionKey);

// Ordered ascending by the named column; a name that is not a column of
// "sessions" answers an empty vector.
std::vector<SessionRecord*> selectSessionsByColumn(const std::string& column);
// ensureSessionsFolder, then selectSessionsByColumn.
std::vector<SessionRecord*> selectSessionsOrderedBy(const std::string& column);

// New row id; 0 on failure or for a null record.
int insertSession(const SessionRecord* session);

// A new local session row (new key, type Local, role Editor) and its folder
// ./sessions/ses_<id>. The new id; 0 when the row could not be inserted.
// The key may be given (chosen and written down before the row exists).
int createLocalSession(const std::string& name);
int createLocalSession(const std::string& name, const std::string& key);

// Sets the record's name, then writes key and name of the row with the
// record's id. False for a null record or when no row changed.
bool updateSession(SessionRecord* session, const std::string& newName);

// Number of imagesets of the session; 0 on a database error.
int countImagesetsOfSession(int sessionId);

bool sessionNameExists(const std::string& name);
// "New Session" for an empty request; the request when free; else the first
// free "<request> (n)" for n = 1, 2, ...
std::string makeUniqueSessionName(const std::string& requested);

// Deletes the session's imagesets (with their images, components, ROIs and
// folders), the session row and its folder, as one transaction. False when
// there is no such session row, or when the deletion failed and was rolled
// back; folders are removed only after the commit. Why it failed goes to
// why, when given and known ("The disk is full: ...").
bool deleteSessionById(int sessionId, QString* why = nullptr);

// Stored texts of the record's type and role.
std::string sessionTypeText(int type);
std::string sessionRoleText(int roleType);
