#pragma once
#include <QJsonObject>
#include <QString>

#include <string>

// A file per running import under the working folder's "imports_pending/"
// names what the import has begun: its scratch folder and the session or
// imageset it fills. An import that ends, whichever way, calls finish() and
// the file goes; after a crash the next start takes away what the file names
// (recoverInterruptedImports), so no half-imported session or imageset and
// no scratch folder of thousands of files stays behind.
class ImportJournal
{
public:
    ImportJournal();
    // The file stays when finish() was not called: whatever the import had
    // begun is then recovered at the next start.
    ~ImportJournal() = default;
    ImportJournal(const ImportJournal&) = delete;
    ImportJournal& operator=(const ImportJournal&) = delete;

    // Each answers false when the file could not be written; the import
    // should not begin what it cannot record.
    bool recordFolder(const QString& path);
    // A session the import is about to make under this name, unique when it
    // was chosen; its key once it is made.
    bool recordSessionName(const std::string& name);
    bool recordSessionKey(const std::string& key);
    // Each imageset the import makes; an import may make several.
    bool recordImagesetKey(const std::string& key);
    // The import ended (done, failed or stopped, with its own clean-up made).
    void finish();

    QString path() const { return m_path; }

private:
    bool write();

    QString m_path;
    QJsonObject m_entry;
};

// Removes what the files of interrupted imports name: their sessions and
// imagesets with their rows and folders, and their scratch folders (only
// inside the working folder). Called once at start, before any screen.
// Answers the number of interrupted imports found.
int recoverInterruptedImports();
