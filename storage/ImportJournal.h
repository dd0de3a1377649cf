#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A note per running change of the store in the working folder's
// "imports_pending/", written before the change begins what it names: one
// JSON object a line, appended. The change clears its note once it has ended
// and what the note names is dealt with; after a crash the next start deals
// with it (recoverInterruptedImports), so no change stays half done. A
// change that finished leaves a mark in the store, so that no note of it (a
// copy, one put back from a backup) undoes it later.
//
// What a note can name:
// - an import's session and imagesets (by the keys they are made under) and
//   the images it adds to an imageset that stays: taken away again unless
//   the import was committed (finish());
// - scratch folders: always removed, once the change has ended;
// - a change of rows in one transaction with its files (a copy, move, merge
//   or deletion): the row that shows whether the transaction was committed
//   (its witness), the folders the change makes, removed unless it was, and
//   the folders and files it deletes once committed, deleted when it was.
class ImportJournal
{
public:
    ImportJournal();
    // The file stays when neither finish() nor abandon() cleared it: what it
    // names is then dealt with at the next start.
    ~ImportJournal() = default;
    ImportJournal(const ImportJournal&) = delete;
    ImportJournal& operator=(const ImportJournal&) = delete;

    // Each answers false (or "") when the note could not be written; the
    // change must not begin what it cannot record.
    //
    // A scratch folder named by its caller: only kept in mind for handOver(),
    // never removed by the clean-up (it cannot tell it from the user's own).
    bool recordFolder(const QString& path);
    // The key for the session the import is about to make: noted before the
    // row exists. Keys a note makes are derived from a secret of that note,
    // so the clean-up can tell a row the change made from any other; it
    // never takes a row by a key the note merely names.
    std::string recordNewSession(const std::string& name);
    // The key for an imageset the import makes; an import may make several.
    std::string recordNewImageset();
    // The key for the next image the change adds to the imageset whose
    // folder is given (in a folder "img_<key>" of it); keys are noted in
    // blocks that double in size, so N images cost a few syncs, not N.
    std::string nextImageKey(const QString& imagesetFolder);

    // The row that shows whether the change's transaction was committed: a
    // row of the table ("images", "imagesets" or "sessions") with that key,
    // and that id when it is above 0, is there (RowMade) or gone (RowGone).
    // Recorded first, before what it decides.
    enum class Witness
    {
        RowMade,
        RowGone,
    };
    bool recordWitness(const char* table, const std::string& key, int id, Witness when);
    // Folders of the session tree the change makes: removed unless committed.
    bool recordMade(const QStringList& paths);
    // Folders and files of the session tree the change deletes once its rows
    // are committed: deleted when it was.
    bool recordDoomed(const QStringList& paths);

    // The change is committed (an import also when it was stopped with what
    // it took kept): the store is marked that it finished (in a transaction
    // of its own; in the note itself when the store cannot take it), then
    // what is still to go (its scratch folder, what it deletes) goes, then
    // the note. When something could not be removed the note stays, marked,
    // for the next start, and it answers false.
    bool finish();
    // The change was not committed (it failed or was stopped, its own
    // clean-up made): removes what the note says it made, and clears the
    // note once all it names is gone; a session or imageset of the import
    // still there keeps the note for the next start (false).
    bool abandon();

    // The results in the recorded folder go on to another job of this run:
    // the file stays, and that job takes it over with takeOver(folder), so no
    // moment between the two jobs goes without a note.
    void handOver();
    // The same under a tag of the caller's (a key of what the next job fills).
    void handOver(const QString& tag);
    // The journal handed over for that folder or tag; none when there is none.
    static std::unique_ptr<ImportJournal> takeOver(const QString& folderOrTag);

    QString path() const { return m_path; }
    // The errno of the last write of the note that failed; 0 when none did.
    // A write that fails part-way is cut off again, so the note keeps its
    // last whole line; when even that fails, every later write is refused
    // with the same errno (the change stops there).
    int writeError() const { return m_writeError; }

    // What goes on to the job that takes a journal over.
    struct State;

private:
    explicit ImportJournal(const State& state);
    bool append(const QList<QJsonObject>& lines);
    // The note's file, no longer this object's; "" when it was never written.
    QString releasePath();
    // A scratch folder name of the stem with six characters that this note
    // alone makes, noted; "" when the note could not be written.
    QString recordNewFolder(const QString& stem);
    std::string madeKey(quint64 n) const;

    QString m_path;
    QString m_folder; // the scratch folder it names, for handOver()
    QByteArray m_secret;
    quint64 m_nextKey = 0;
    bool m_hasWitness = false;
    // The image-key block being handed out.
    QString m_blockFolder;
    quint64 m_blockNext = 0;
    quint64 m_blockEnd = 0;
    int m_blockSize = 0;
    int m_writeError = 0;
    bool m_stopped = false; // a cut line stays in the note

    friend class StoreChangeNote;
    friend class ImportScratchFolder;
};

// A change of rows in one transaction with its files, under a note (see
// ImportJournal): begin() writes the note before anything is made;
// markFinished() inside the transaction marks the store that it finished,
// committed with the rows; committed() after the commit deletes what the
// change deletes and clears the note. Going without committed() is the
// undo: what the change made goes.
class StoreChangeNote
{
public:
    StoreChangeNote() = default;
    ~StoreChangeNote();
    StoreChangeNote(const StoreChangeNote&) = delete;
    StoreChangeNote& operator=(const StoreChangeNote&) = delete;

    // False when the note could not be written: the change must not begin.
    bool begin(const char* table, const std::string& key, int id, ImportJournal::Witness when,
               const QStringList& made, const QStringList& doomed);
    // Inside the change's transaction, just before its commit. Throws
    // SQLite::Exception when the mark cannot be written: the transaction
    // then rolls back. Nothing without a note (begin() wrote none).
    void markFinished();
    // After the commit. False when something could not be deleted (the note
    // stays for the next start).
    bool committed();
    // The errno of the note's write that failed in begin(); 0 when none did.
    int writeError() const { return m_writeError; }

private:
    std::unique_ptr<ImportJournal> m_journal;
    int m_writeError = 0;
};

// While one lives on a thread, the images that the intake adds on that
// thread (addImageToImageset and the rest) are noted in the journal before
// their folders are made, by keys noted a block at a time.
class NotedImageAdditions
{
public:
    explicit NotedImageAdditions(ImportJournal& journal);
    ~NotedImageAdditions();
    NotedImageAdditions(const NotedImageAdditions&) = delete;
    NotedImageAdditions& operator=(const NotedImageAdditions&) = delete;

    // The key for the next image of the imageset with that folder, noted
    // already; empty when the note could not be written.
    std::string nextKey(const std::string& imagesetFolder);
    // The errno of the note's last write that failed; 0 when none did.
    int writeError() const { return m_journal.writeError(); }
    static NotedImageAdditions* current();

private:
    ImportJournal& m_journal;
    NotedImageAdditions* m_outer = nullptr;
};

// A scratch folder of an import, named in its journal before it is made, so
// that a crash at any moment leaves it noted. The path template ends in
// "XXXXXX", which six letters and digits that only its note can make
// replace, so the clean-up never takes a folder of the user's named alike;
// the folder lies directly in the working folder. Removed with what it holds
// when the object goes, unless setAutoRemove(false).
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
    // The errno behind errorString(); 0 when it is no system error.
    int errorCode() const { return m_errorCode; }
    void setAutoRemove(bool on) { m_autoRemove = on; }
    bool remove();

private:
    QString m_path;
    QString m_error;
    int m_errorCode = 0;
    bool m_autoRemove = true;
};

// Largest note the clean-up reads: far beyond any real change. A larger file
// is left as it is, with a log line.
inline constexpr qint64 kMaxImportNoteBytes = qint64(256) << 20;

// An undo of many added images is over once their rows are gone: their
// folders are then removed on a worker of their own, and the note is cleared
// when the last has gone. Waits until that worker has nothing left (false
// when timeoutMs, if not negative, passed first).
bool waitForUndoneFolders(int timeoutMs = -1);
// Stops that worker once the folders it is removing are gone (at quit); the
// notes of what is left stay, and the next start removes it.
void stopRemovingUndoneFolders();
// Lets that worker take work again after a stop, for a process that goes on.
void resumeRemovingUndoneFolders();

// Makes the working folder's room for undoing (".undo_room", a few MiB)
// when it is missing and the disk has it. An undo that deletes rows gives
// it back first and makes it again after, so on a disk that stays full the
// rows can still go before their pictures. The store makes it when it is
// opened, and a new note when it is begun.
void keepRoomForUndo();

// Deals with what the notes of interrupted changes name: takes away what an
// interrupted import or an uncommitted change made, and deletes what a
// committed one was to delete. A change whose mark is in the store finished:
// nothing of it is undone. Only rows the change made are deleted (by the
// keys its note's secret makes, where the note says, and none made after it:
// the first undo writes the store's highest row ids into the note, its only
// write there), and a note's lines that do not read are left out. Called
// once at start, after the working folder's lock is taken and before the
// store is used. Rows always go before their pictures, with the room given
// back for it (keepRoomForUndo). Many added images' folders are left to the
// worker above, and a note it holds is not counted again. Progress (done of
// total steps, the total known once the notes are read) may come on this
// thread at any time. Answers the number of notes found.
int recoverInterruptedImports(const std::function<void(qint64 done, qint64 total)>& progress = {});
