#pragma once
#include <QJsonObject>
#include <QString>

#include <memory>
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
    // The session the import is about to make, with the key it will make it
    // under: written before the row, and never a name alone, so the clean-up
    // finds only that session.
    bool recordSession(const std::string& name, const std::string& key);
    // Each imageset the import makes, by the key it will make it under; an
    // import may make several.
    bool recordImagesetKey(const std::string& key);
    // The import ended (done, failed or stopped, with its own clean-up made).
    void finish();

    // The results in the recorded folder go on to another job of this run:
    // the file stays, and that job takes it over with takeOver(folder), so no
    // moment between the two jobs goes without a note.
    void handOver();
    // The journal handed over for that folder; none when there is none.
    static std::unique_ptr<ImportJournal> takeOver(const QString& folder);

    QString path() const { return m_path; }

private:
    ImportJournal(const QString& path, const QJsonObject& entry);
    bool write();

    QString m_path;
    QJsonObject m_entry;
};

// A scratch folder of an import, named in its journal before it is made, so
// that a crash at any moment leaves it noted. The path template ends in
// "XXXXXX", which six random letters and digits replace. Removed with what
// it holds when the object goes, unless setAutoRemove(false).
class ImportScratchFolder
{
public:
    ImportScratchFolder(ImportJournal& journal, const QString& templatePath);
    ~ImportScratchFolder();
    ImportScratchFolder(const ImportScratchFolder&) = delete;
    ImportScratchFolder& operator=(const ImportScratchFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // Why the folder is not there (the journal or the folder could not be written).
    QString errorString() const { return m_error; }
    void setAutoRemove(bool on) { m_autoRemove = on; }
    bool remove();

private:
    QString m_path;
    QString m_error;
    bool m_autoRemove = true;
};

// Removes what the files of interrupted imports name: their sessions and
// imagesets with their rows and folders, and their scratch folders (only
// inside the working folder). Called once at start, before any screen.
// Answers the number of interrupted imports found.
int recoverInterruptedImports();
