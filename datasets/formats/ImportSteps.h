#pragma once
#include "datasets/formats/DatasetFormat.h"
#include "datasets/formats/ImportReport.h"
#include "storage/Database.h"
#include "storage/StoreFaults.h"
#include "storage/ImportJournal.h"
#include "storage/Records.h"
#include "storage/RoiBatchWriter.h"
#include "storage/geometry/Geometry.h"

#include <QElapsedTimer>
#include <QString>

#include <map>
#include <memory>
#include <string>

// The steps by which every dataset importer writes into local.db: the new
// imageset, components and states made once per name, ROIs with their
// geometry and state link. Call them on the importer's own thread.
namespace ImportExport {

// Name of the folder that holds the file (dataset name of a file list).
std::string datasetNameOfFile(const QString& filePath);
// The part of the folder path after its last "/" (the whole path without one).
std::string datasetNameOfFolder(const QString& folderPath);

// A new imageset of the active session named uniqueImagesetName(datasetName),
// with its folder. None when there is no active session or the insert failed.
// Inside an ImportCrashScope its key is written down first (none is made
// when that fails), until the scope ends. When none was made for a known
// cause, why (when given) gets it: "The disk is full: ...", or the system's
// or the store's reason; it is left as it is otherwise.
ImagesetRecord* createImportImageset(const std::string& datasetName, QString* why = nullptr);

// Spans one import on its thread: an imageset that createImportImageset makes
// meanwhile is named in an ImportJournal until the import is committed
// (finish) or, when the scope ends without that, until what it made is gone
// (the importer's own clean-up, checked and completed by the note's). A
// crash in between skips the end, and the next start takes the half-made
// imageset away.
class ImportCrashScope
{
public:
    ImportCrashScope();
    ~ImportCrashScope();
    ImportCrashScope(const ImportCrashScope&) = delete;
    ImportCrashScope& operator=(const ImportCrashScope&) = delete;

    // The key the imageset is to be made under, noted; "" when the note
    // could not be written.
    std::string recordImageset();
    // A scratch folder of the import (inside the working folder), removed
    // with what the import made when it was interrupted. A folder whose
    // results another job handed over takes that job's note over.
    void recordFolder(const QString& path);
    // The note, made when first needed (for an ImportScratchFolder).
    ImportJournal& journal();
    // The import is committed: the note goes now (once its scratch folder is gone).
    void finish();
    // The import failed and its own clean-up is made: what the note still
    // names goes, then the note (the destructor does the same).
    void abandon();
    // The folder's results go on to the job that records it next (see
    // ImportJournal::handOver); the note stays until that job ends.
    void handOver();
    static ImportCrashScope* current();

private:
    std::unique_ptr<ImportJournal> m_journal;
    ImportCrashScope* m_outer = nullptr;
};

// Ends the note of the import running on this thread: call it once the
// import is committed (or cleaned up), before its outcome is told, so that a
// crash after "done" never takes the import away.
void endImportNote();
// The same for an import that failed, once its own clean-up is made.
void abandonImportNote();

// Removes an imageset the import made, with everything in it (a failed
// import leaves no imageset behind). Commit any open ImportBatch first.
bool discardImportImageset(const std::string& imagesetKey);

// The failure text of an import that was offered pictures but took none:
// "Error: No image could be imported." and what the report skipped.
QString noImageTaken(const ImportReport& report);

// The next colour of the shared palette as "#rrggbb".
std::string nextPaletteColorName();

// Components and states of the imageset being imported, made lazily in the
// order in which the dataset first names them; a name met again reuses its
// row. Lookups are remembered, so a large dataset asks the store once per name.
// A name longer than the program keeps is stored shortened (and told to the
// report, when there is one); names that meet when shortened share a row.
class ImportCatalog
{
public:
    explicit ImportCatalog(int imagesetId, ImportReport* report = nullptr);

    // The component of that name (found or created); 0 when it cannot be made.
    int componentId(const std::string& name);
    // The state of that name within the component; 0 when it cannot be made.
    int stateId(int componentId, const std::string& name);

    int imagesetId() const { return m_imagesetId; }

private:
    // The name as it is stored.
    std::string storedName(const std::string& name);

    int m_imagesetId;
    ImportReport* m_report;
    std::map<std::string, int> m_components;
    std::map<std::pair<int, std::string>, int> m_states;
};

// Largest coordinate magnitude an import stores and an export writes: far
// beyond any picture, so a larger one is a broken file, and small enough
// that every integer conversion of it is safe.
inline constexpr double kMaxCoordinate = 1e6;

// Finite and within kMaxCoordinate.
bool isUsableCoordinate(double v);

// Why a shape is not stored: coordinates that are no usable numbers, or a
// ring without area (fewer than three distinct points, all on one line).
enum class ShapeFault
{
    None,
    BadNumbers,
    Degenerate,
};
ShapeFault shapeFault(const GeometryHelper::Polygon& polygon);
// The skip reason of the import message for a fault.
const char* shapeFaultReason(ShapeFault fault);

// The ROIs an import writes: each a new ROI ("Roi n", no user key) with its
// geometry and its state link, all three or none, with the statements
// prepared once for the whole import. Inside an ImportBatch a ROI goes with
// the batch.
class ImportedRois
{
public:
    // The ROI id, 0 on failure.
    int add(int imageId, int componentId, int stateId, const std::string& geometryType,
            const GeometryHelper::Polygon& polygon, bool locked, bool wholeImage);

    // Frees what the writer prepared; the end of every import calls it, so
    // the connection can close while the importer object still lives.
    void release() { m_writer.release(); }

private:
    RoiBatchWriter m_writer;
};

// One ROI as ImportedRois::add writes it, for a single shape.
int addImportedRoi(int imageId, int componentId, int stateId, const std::string& geometryType,
                   const GeometryHelper::Polygon& polygon, bool locked, bool wholeImage);

// Groups the rows of an import into short transactions, so a large dataset
// does not pay one commit per row, while other threads wait at most one
// batch for the database. Call begin() before an image's rows and tick()
// after its last one: a batch then always holds whole images with all their
// ROIs, so a process killed part-way leaves whole images or none. What was
// committed stays when the import stops.
//
// A statement of the import's thread that fails on the store while the
// batch lives (out of room, an I/O error, a lock held past its wait), a
// transaction SQLite rolled back by itself, or a commit that fails, fails
// the batch: what it held is rolled
// back, tick() and commit() answer false from then on and failure() says
// why. The import then fails through its own clean-up.
class ImportBatch
{
public:
    explicit ImportBatch(int maxMilliseconds = 100);
    ~ImportBatch();
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    // Opens a transaction when none is open.
    void begin();
    // Commits when the open transaction is older than the limit; false once
    // the batch has failed.
    bool tick();
    // Commits the open transaction, if any; false once the batch has failed.
    bool commit();

    bool failed() const { return !m_failure.isEmpty(); }
    // Why the batch failed, for the user; empty while it has not.
    QString failure() const { return m_failure; }

private:
    void fail(const std::string& reason);

    int m_maxMs;
    std::unique_ptr<LocalTransaction> m_tx;
    std::unique_ptr<StoreFaultWatch> m_watch;
    QElapsedTimer m_age;
    QString m_failure;
};

} // namespace ImportExport
