#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace SQLite {
class Database;
}

// Faults of the store itself rather than of one request: out of room, an I/O
// error, a lock held past its wait, a file that cannot be written or is
// damaged. A statement that fails so fails the work it belongs to, whatever
// its caller makes of the answer.
bool isStoreFault(int resultCode);
// Records e on this thread when it is such a fault; the runners do it for
// every error they print.
void noteStoreFault(const std::exception& e);
// The text for the user of a store fault: "The disk is full: ..." for a
// full disk, otherwise what SQLite says.
std::string storeFaultText(const std::string& sqliteMessage, int resultCode);

// Watches this thread for store faults while it lives, so work that runs
// many statements through answer-0 runners can tell that one of them failed.
class StoreFaultWatch
{
public:
    StoreFaultWatch();
    bool failed() const;
    // The text of the last fault seen (storeFaultText), empty when none.
    std::string reason() const;

private:
    std::uint64_t m_start;
};

// Whether the shared connection is inside a transaction just now. SQLite
// rolls a transaction back by itself after some faults (a full disk, an I/O
// error); statements after that would each commit on their own.
bool localTransactionOpen();

// Throws SQLite::Exception (SQLITE_ABORT, a store fault) when this thread
// holds a LocalTransaction that SQLite has rolled back by itself: a
// statement then would commit on its own, outside the work it belongs to.
// The runners, the ROI writer and the atomic scopes call it first.
void refuseOutsideRolledBackTransaction(SQLite::Database& db);
