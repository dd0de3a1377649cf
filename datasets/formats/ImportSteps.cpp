#include "datasets/formats/ImportSteps.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/ImportReport.h"
#include "core/ColorPalette.h"
#include "core/KillPoint.h"
#include "core/Keys.h"
#include "core/TextBounds.h"
#include "storage/ChangeFailures.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/SessionFolders.h"
#include "storage/StateRows.h"

#include <QColor>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cmath>
#include <iostream>

namespace ImportExport {

namespace {

template <class F>
auto guarded(F&& f, decltype(f()) fallback) -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return fallback;
    }
}

} // namespace

std::string uniqueImagesetName(const std::string& name)
{
    return guarded(
        [&] {
            if (!imagesetNameExists(name))
                return name;
            for (long long n = 1;; ++n) {
                const std::string suffix = " (" + std::to_string(n) + ")";
                const std::string candidate = boundedText(name, int(suffix.size())) + suffix;
                if (!imagesetNameExists(candidate))
                    return candidate;
            }
        },
        name);
}

std::string datasetNameOfFile(const QString& filePath)
{
    return parentFolderName(filePath.toStdString());
}

std::string datasetNameOfFolder(const QString& folderPath)
{
    const int cut = folderPath.lastIndexOf(QLatin1Char('/'));
    return (cut >= 0 ? folderPath.mid(cut + 1) : folderPath).toStdString();
}

ImagesetRecord* createImportImageset(const std::string& datasetName, QString* why)
{
    const auto refuse = [why](const QString& cause) {
        if (why && !cause.isEmpty())
            *why = cause;
        return static_cast<ImagesetRecord*>(nullptr);
    };
    const std::string sessionKey = activeSessionKey();
    if (sessionKey.empty())
        return nullptr;
    // Its key is written down before the row exists: a crash at any moment
    // after finds it noted.
    std::string key = newKey();
    if (ImportCrashScope* scope = ImportCrashScope::current())
        if ((key = scope->recordImageset()).empty())
            return refuse(noteRefusedText(QStringLiteral("nothing was imported"), scope->journal().writeError()));
    testKillPoint("imageset-noted");
    const StoreFaultWatch faults;
    ImagesetRecord* made = guarded([&] { return insertImageset(uniqueImagesetName(datasetName), sessionKey, key); },
                                   static_cast<ImagesetRecord*>(nullptr));
    if (!made)
        return refuse(QString::fromStdString(faults.reason()));
    testKillPoint("imageset-made");
    return made;
}

namespace {
thread_local ImportCrashScope* t_crashScope = nullptr;
} // namespace

ImportCrashScope::ImportCrashScope() : m_outer(t_crashScope)
{
    t_crashScope = this;
}

ImportCrashScope::~ImportCrashScope()
{
    abandon();
    t_crashScope = m_outer;
}

void ImportCrashScope::finish()
{
    if (m_journal)
        m_journal->finish();
    m_journal.reset();
}

void ImportCrashScope::abandon()
{
    if (m_journal)
        m_journal->abandon();
    m_journal.reset();
}

void ImportCrashScope::handOver()
{
    if (m_journal)
        m_journal->handOver();
    m_journal.reset();
}

ImportJournal& ImportCrashScope::journal()
{
    if (!m_journal)
        m_journal = std::make_unique<ImportJournal>();
    return *m_journal;
}

std::string ImportCrashScope::recordImageset()
{
    const std::string key = journal().recordNewImageset();
    if (key.empty())
        std::cout << "The import could not be written down; the imageset is not made" << std::endl;
    return key;
}

void ImportCrashScope::recordFolder(const QString& path)
{
    // Results another job handed over come with that job's note.
    if (!m_journal)
        m_journal = ImportJournal::takeOver(path);
    if (!journal().recordFolder(path))
        std::cout << "The import could not be written down; a crash would leave it half done" << std::endl;
}

void endImportNote()
{
    if (ImportCrashScope* scope = ImportCrashScope::current())
        scope->finish();
}

void abandonImportNote()
{
    if (ImportCrashScope* scope = ImportCrashScope::current())
        scope->abandon();
}

ImportCrashScope* ImportCrashScope::current()
{
    return t_crashScope;
}

bool discardImportImageset(const std::string& imagesetKey)
{
    return guarded([&] { return deleteImagesetByKey(imagesetKey, true); }, false);
}

QString noImageTaken(const ImportReport& report)
{
    const QString skipped = report.message();
    return QStringLiteral("Error: No image could be imported.") + (skipped.isEmpty() ? QString() : QLatin1Char(' ') + skipped);
}

std::string nextPaletteColorName()
{
    return sharedColorPalette().nextColor().name().toStdString();
}

ImportCatalog::ImportCatalog(int imagesetId, ImportReport* report) : m_imagesetId(imagesetId), m_report(report) {}

std::string ImportCatalog::storedName(const std::string& name)
{
    if (!textTooLong(name))
        return name;
    if (m_report)
        m_report->nameShortened(QString::fromStdString(name));
    return boundedText(name);
}

int ImportCatalog::componentId(const std::string& given)
{
    auto it = m_components.find(given);
    if (it != m_components.end())
        return it->second;
    const std::string name = storedName(given);
    const int id = guarded(
        [&] {
            std::unique_ptr<RoiGroupRecord> found(selectRoiGroupByName(name, m_imagesetId));
            if (found)
                return found->id;
            std::unique_ptr<RoiGroupRecord> made(
                addRoiGroup(m_imagesetId, name, nextPaletteColorName(), false, false));
            return made ? made->id : 0;
        },
        0);
    if (id > 0)
        m_components.emplace(given, id);
    return id;
}

int ImportCatalog::stateId(int componentId, const std::string& given)
{
    if (componentId <= 0)
        return 0;
    const auto key = std::make_pair(componentId, given);
    auto it = m_states.find(key);
    if (it != m_states.end())
        return it->second;
    const std::string name = storedName(given);
    const int id = guarded(
        [&] {
            std::unique_ptr<StateRecord> found(selectStateByName(name, componentId));
            if (found)
                return found->id;
            std::unique_ptr<StateRecord> made(
                insertState(componentId, name, nextPaletteColorName()));
            return made ? made->id : 0;
        },
        0);
    if (id > 0)
        m_states.emplace(key, id);
    return id;
}

bool isUsableCoordinate(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate;
}

ShapeFault shapeFault(const GeometryHelper::Polygon& polygon)
{
    const auto& pts = polygon.points;
    for (const GeometryHelper::Point& p : pts)
        if (!isUsableCoordinate(p.x) || !isUsableCoordinate(p.y))
            return ShapeFault::BadNumbers;
    // Degenerate: every point on the line through the first two distinct ones
    // (also when there are fewer than two).
    const GeometryHelper::Point* a = pts.empty() ? nullptr : &pts.front();
    const GeometryHelper::Point* b = nullptr;
    for (const GeometryHelper::Point& p : pts) {
        if (!b) {
            if (p.x != a->x || p.y != a->y)
                b = &p;
            continue;
        }
        if ((b->x - a->x) * (p.y - a->y) != (b->y - a->y) * (p.x - a->x))
            return ShapeFault::None;
    }
    return ShapeFault::Degenerate;
}

const char* shapeFaultReason(ShapeFault fault)
{
    return fault == ShapeFault::BadNumbers ? skipReason::kBadNumbers : skipReason::kDegenerate;
}

int ImportedRois::add(int imageId, int componentId, int stateId, const std::string& geometryType,
                      const GeometryHelper::Polygon& polygon, bool locked, bool wholeImage)
{
    if (imageId <= 0 || componentId <= 0 || stateId <= 0)
        return 0;
    return m_writer.add(imageId, componentId, stateId, locked, wholeImage, geometryType,
                        polygon.toWkt());
}

int addImportedRoi(int imageId, int componentId, int stateId, const std::string& geometryType,
                   const GeometryHelper::Polygon& polygon, bool locked, bool wholeImage)
{
    return ImportedRois().add(imageId, componentId, stateId, geometryType, polygon, locked,
                              wholeImage);
}

ImportBatch::ImportBatch(int maxMilliseconds)
    : m_maxMs(maxMilliseconds), m_watch(std::make_unique<StoreFaultWatch>())
{
}

ImportBatch::~ImportBatch()
{
    commit();
}

void ImportBatch::fail(const std::string& reason)
{
    if (m_failure.isEmpty()) {
        std::cout << reason << std::endl;
        m_failure = QString::fromStdString(reason);
    }
    m_tx.reset(); // rolled back
}

static std::string failureOf(const SQLite::Exception& e)
{
    return isStoreFault(e.getErrorCode()) ? storeFaultText(e.getErrorStr(), e.getErrorCode())
                                          : "The local store could not be written (" + std::string(e.what()) + ").";
}

void ImportBatch::begin()
{
    if (m_tx || failed())
        return;
    try {
        m_tx = std::make_unique<LocalTransaction>();
        m_age.start();
    } catch (const SQLite::Exception& e) {
        fail(failureOf(e));
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

bool ImportBatch::tick()
{
    if (m_watch->failed() || (m_tx && m_age.elapsed() >= m_maxMs))
        return commit();
    return !failed();
}

bool ImportBatch::commit()
{
    // Any statement of the import that failed on the store, in the batch or
    // before it (its catalogue rows, its imageset): nothing of it is kept.
    if (m_watch->failed())
        fail(m_watch->reason());
    if (!m_tx)
        return !failed();
    try {
        if (!localTransactionOpen())
            throw SQLite::Exception("the store rolled the import's rows back", SQLITE_ABORT);
        m_tx->commit();
    } catch (const SQLite::Exception& e) {
        fail(failureOf(e));
        return false;
    } catch (const std::exception& e) {
        fail(e.what());
        return false;
    }
    m_tx.reset();
    return true;
}

} // namespace ImportExport
