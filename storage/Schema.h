#pragma once
#include <string>

// Makes local.db and its -wal and -shm files owner-only where they exist (an
// earlier build left them readable by others); failures are logged.
void restrictLocalDatabaseFiles();

// Creates local.db with its schema when it is missing, otherwise migrates it
// (later columns, "T" in imageset dates, orphan rows, server_urls, indexes).
// SQL errors are not caught: they end start-up. The files are made
// owner-only first. Then keeps the room an undo needs (keepRoomForUndo).
void initializeLocalDatabase();

// Adds a column added by a later version when the table lacks it. Only the
// program's own fixed columns are accepted (std::invalid_argument otherwise);
// SQL errors leave as SQLite::Exception.
void addColumnIfMissing(const std::string& table, const std::string& column,
                        const std::string& type, const std::string& defaultValue);

// Deletes geometries whose ROI row is gone; answers the rows deleted.
int deleteOrphanGeometries();

// In one transaction, deletes the ROIs whose image row is gone together with
// their geometries; answers the rows deleted, 0 after an error (rolled back).
int deleteOrphanRois();
