/*
 * Turns predicted ROIs into rows of the local database on a worker thread. A request enters
 * through onSetPrediction, which runs store unless a cancel is set and then counts the request
 * down, so that waitUntilIdle can tell when the worker has finished. store first removes old
 * hidden groups, then reads each WKT through readPredictedShape, and after that writes group,
 * states, ROIs, links and geometries in one transaction. Its result leaves in a single
 * predictionIsReady signal, sent after the commit or when there was nothing to store. The quit and
 * cancel flags are polled between rows.
 */
#include "training/prediction/TrainingWorker.h"

#include "core/ColorPalette.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "gallery/ImagesetRecordHelpers.h"
#include "models/PredictionContext.h"
#include "server/Dto.h"
#include "shell/ShellState.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/geometry/Geometry.h"
#include "training/prediction/MispredictionImageset.h"

#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QDebug>

#include <chrono>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_set>

namespace oxel_train_gui {

namespace {

// Decides whether store fills the map from new local ROI keys to predicted keys. For other model
// types that map stays empty, while the detection_info map is filled for every type.
bool isShapeType(const std::string& type)
{
    return type == "detection" || type == "semseg" || type == "anomaly_detection" || type == "pipeline";
}

// Drops the blank after the keyword and after commas first, so that both spellings of one polygon
// get the same answer. The result points to a string literal, which lives for the whole program;
// store relies on that when it keeps the pointer and binds it without a copy.
const char* geometryTypeOfText(const std::string& wkt)
{
    QString text = QString::fromStdString(wkt);
    text.replace(QStringLiteral("POLYGON ("), QStringLiteral("POLYGON("));
    text.replace(QStringLiteral(", "), QStringLiteral(","));
    return isRectangleWkt(canonicalRectangleWkt(text).toStdString()) ? "rect" : "poly";
}

QList<QPointF> polygonPointsOfText(const std::string& wkt)
{
    GeometryHelper::Polygon polygon;
    polygon.fromWkt(wkt);
    QList<QPointF> points;
    points.reserve(static_cast<int>(polygon.points.size()));
    for (const GeometryHelper::Point& p : polygon.points)
        points << QPointF(p.x, p.y);
    return points;
}

// A plain decimal: an optional minus, digits, optionally a point and digits.
bool readPlainNumber(const char*& p, const char* end, double& out)
{
    const char* q = p;
    if (q < end && *q == '-')
        ++q;
    // The start of the digits is remembered so that a lone minus or a text such as ".5" is
    // refused, and likewise below "3." with nothing after the point.
    const char* digits = q;
    while (q < end && std::isdigit(static_cast<unsigned char>(*q)))
        ++q;
    if (q == digits)
        return false;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        while (q < end && std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
        if (q == fraction)
            return false;
    }
    // The scan above settled where the number ends, so from_chars has to consume exactly that
    // span. The bound of 1e30 keeps later casts to float in range, and p moves only on success.
    const auto read = std::from_chars(p, q, out);
    if (read.ec != std::errc() || read.ptr != q || !(std::fabs(out) < 1e30))
        return false;
    p = q;
    return true;
}

// The ring of "POLYGON((x y,x y,...))" with plain decimals, the form the
// server writes, also with one blank after the keyword and after each comma
// (what the general readers accept once those blanks are dropped); false for
// every other form.
bool parsePlainRing(const std::string& text, std::vector<QPointF>& ring)
{
    static const char keyword[] = "POLYGON";
    const size_t keywordSize = sizeof keyword - 1;
    // The length test has to come first: with at least 7 + 4 = 11 characters the comparison at
    // size() - 2 and the reads after the keyword stay inside the text.
    if (text.size() < keywordSize + 4 || text.compare(0, keywordSize, keyword) != 0 ||
        text.compare(text.size() - 2, 2, "))") != 0)
        return false;
    const char* p = text.data() + keywordSize;
    const char* end = text.data() + text.size() - 2;
    if (*p == ' ')
        ++p;
    if (end - p < 2 || p[0] != '(' || p[1] != '(')
        return false;
    p += 2;
    while (true) {
        double x = 0, y = 0;
        // The tests run left to right, so p == end is ruled out before the blank is read. For
        // "POLYGON((0 0,4 0,4 2,0 2,0 0))" the loop runs five times; a comma with no pair after it
        // fails here on the next turn.
        if (!readPlainNumber(p, end, x) || p == end || *p++ != ' ' || !readPlainNumber(p, end, y))
            return false;
        ring.emplace_back(x, y);
        if (p == end)
            return true;
        if (*p++ != ',')
            return false;
        if (p < end && *p == ' ')
            ++p;
    }
}

// The number as the canonical rectangle text writes it (a float, six
// significant digits) and as that text reads back.
double asWrittenInCanonicalText(float value)
{
    // For example 1234.567 is written as "1234.57" and comes back as 1234.57; the final answer
    // must rest on these rounded values, not on the input.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::general, 6);
    double back = 0;
    std::from_chars(buffer, written.ptr, back);
    return back;
}

// For a parsed plain ring, the answer of geometryTypeOfText without its text
// round trips: the five corners as floats, turned to start at the smallest,
// written and read back, must form an axis-parallel rectangle.
const char* geometryTypeOfPlainRing(const std::vector<QPointF>& ring)
{
    if (ring.size() != 5)
        return "poly";
    std::vector<std::pair<float, float>> corners;
    for (const QPointF& p : ring)
        corners.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
    if (corners[4] != corners[0])
        return "poly";
    // Finds the corner with the smallest x, and among equal x the smallest y. Corner 4 repeats
    // corner 0, hence the modulo four afterwards.
    size_t start = 0;
    for (size_t i = 1; i < corners.size(); ++i)
        if (corners[i].first < corners[start].first ||
            (corners[i].first == corners[start].first && corners[i].second < corners[start].second))
            start = i;
    start %= 4;
    QPointF r[4];
    for (size_t k = 0; k < 4; ++k) {
        const auto& c = corners[(start + k) % 4];
        r[k] = QPointF(asWrittenInCanonicalText(c.first), asWrittenInCanonicalText(c.second));
    }
    // Rounding can change which corner is smallest. Corners (1000001, 5) and (1000002, 1) both get
    // x = 1000000, so the second now sorts before the start and the ring counts as "poly".
    for (const QPointF& p : r)
        if (p.x() < r[0].x() || (p.x() == r[0].x() && p.y() < r[0].y()))
            return "poly";
    // At each corner one edge must be vertical and the next horizontal, or the reverse. (0,0),
    // (4,0), (4,2) passes by the second test: equal y, then equal x.
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = r[i];
        const QPointF& q = r[(i + 1) % 4];
        const QPointF& n = r[(i + 2) % 4];
        if (!(p.x() == q.x() && q.y() == n.y()) && !(p.y() == q.y() && q.x() == n.x()))
            return "poly";
    }
    return "rect";
}

} // namespace

// Tries the direct parser first and falls back to the text readers for an open ring or any other
// spelling. Either way the points and the type come from the same text.
PredictedShape readPredictedShape(const std::string& wkt)
{
    // Reused by the worker's many calls in a row.
    thread_local std::vector<QPointF> ring;
    ring.clear();
    // The server's usual form is read here directly; a closed ring gives the
    // same points and type as the general readers below.
    if (parsePlainRing(wkt, ring) && ring.front() == ring.back()) {
        QList<QPointF> points;
        points.reserve(static_cast<int>(ring.size()));
        for (const QPointF& p : ring)
            points.append(p);
        return {std::move(points), geometryTypeOfPlainRing(ring)};
    }
    return {polygonPointsOfText(wkt), geometryTypeOfText(wkt)};
}

std::string predictionGeometryTypeOfText(const std::string& wkt)
{
    return geometryTypeOfText(wkt);
}

QList<QPointF> predictionPolygonOfText(const std::string& wkt)
{
    return polygonPointsOfText(wkt);
}

namespace {

// Takes the second blank-separated word as the number: "Roi 41" gives 42. A name without a second
// word gives 1, and so does one whose second word is no number, since toInt then yields 0.
long long roiNumberAfter(const std::string& name)
{
    if (name.empty())
        return 1;
    const QStringList words = QString::fromStdString(name).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    return words.size() >= 2 ? static_cast<long long>(words[1].toInt()) + 1 : 1;
}

template <class T>
void freeRecords(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

} // namespace

// A queued signal or slot call looks its argument types up by name, so this has to run before the
// first one. The names must match the normalised spelling in the signatures.
void TrainingWorker::registerMetaTypes()
{
    Http::registerDtoMetaTypes();
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<oxel_gui::PredictionPolygons>("QMap<QString,QList<QList<QPointF> > >");
    qRegisterMetaType<PredictionJob>("oxel_train_gui::PredictionJob");
    qRegisterMetaType<StoredPredictionPtr>("oxel_train_gui::StoredPredictionPtr");
}

PredictionJob PredictionJob::ofCurrentPrediction(int run)
{
    PredictionJob job;
    job.run = run;
    job.imagesetKey = predictionImagesetKey;
    job.name = predictionName;
    job.modelType = predictionModelType;
    job.userKey = LoginState.user_key;
    return job;
}

// The count is tested under the same mutex that onSetPrediction holds while it counts down, so a
// wake-up cannot slip between the test and the sleep. On the worker's own thread a pending storing
// could not end meanwhile, and the call would wait out the full time.
bool TrainingWorker::waitUntilIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_idleMutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return pendingStorings.load() <= 0; });
}

std::vector<std::string> distinctImageKeysOfPredictions(const std::vector<DtoPredictionRoi>& rois)
{
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const DtoPredictionRoi& roi : rois)
        if (seen.insert(roi.image_key).second)
            keys.push_back(roi.image_key);
    return keys;
}

std::vector<DtoPredictionRoi> predictionsOfImage(const std::vector<DtoPredictionRoi>& rois, const std::string& imageKey)
{
    std::vector<DtoPredictionRoi> out;
    for (const DtoPredictionRoi& roi : rois)
        if (roi.image_key == imageKey)
            out.push_back(roi);
    return out;
}

// name() brings a valid colour into one form, so "red" becomes "#ff0000". An empty text draws from
// the shared palette, so two calls can differ; store therefore calls this once per class and
// reuses the state.
std::string predictionStateColor(const std::string& classColor)
{
    if (classColor.empty())
        return sharedColorPalette().nextColor().name().toStdString();
    const QColor color(QString::fromStdString(classColor));
    return color.isValid() ? color.name().toStdString() : std::string("#000000");
}

bool deleteHiddenRoiGroups()
{
    std::vector<RoiGroupRecord*> hidden;
    try {
        hidden = selectHiddenRoiGroups();
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return false;
    }
    std::vector<int> ids;
    for (RoiGroupRecord* g : hidden)
        ids.push_back(g->id);
    freeRecords(hidden);
    if (ids.empty())
        return true;

    // The order matters: geometries and links are found through their ROIs, so they have to go
    // while the rows in rois still exist. Deleting rois first would leave the subqueries empty and
    // the dependent rows behind.
    static const char* const steps[] = {
        "DELETE FROM geometries WHERE roi_id IN (SELECT id FROM rois WHERE roi_group_id = ?)",
        "DELETE FROM roi_states WHERE roi_id IN (SELECT id FROM rois WHERE roi_group_id = ?)",
        "DELETE FROM rois WHERE roi_group_id = ?",
        "DELETE FROM roi_groups WHERE id = ?",
        "DELETE FROM states WHERE group_id = ?",
    };
    try {
        LocalTransaction transaction;
        for (const char* sql : steps) {
            SQLite::Statement st(localDatabase(), sql);
            for (int id : ids) {
                st.bind(1, id);
                st.exec();
                st.reset();
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return false;
    }
    return true;
}

void TrainingWorker::reportProgress(double done, double total)
{
    if (total <= 0)
        return;
    const double fraction = done >= total ? 1.0 : done / total;
    // Once per thousandth, and always the end: a large prediction would
    // otherwise queue one report per row on the GUI thread.
    if (fraction < 1.0 && fraction - m_lastReported < 0.001)
        return;
    m_lastReported = fraction;
    emit predictionProgress(fraction);
}

// Ends a request in the same way whether store wrote rows, returned early or was skipped: at most
// one count down, then a wake-up for waitUntilIdle.
void TrainingWorker::onSetPrediction(const std::vector<DtoPredictionRoi>& rois, const PredictionJob& job)
{
    // A storing asked for after a cancel (an abort, a log-out) stores nothing.
    if (!cancelRequested.load())
        store(rois, job);
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        // Only this thread counts down; a direct call (no count) leaves it.
        if (pendingStorings.load() > 0)
            --pendingStorings;
    }
    m_idle.notify_all();
}

// Works in stages: index the ROIs by image, clean up, find the imageset, read the shapes, write
// the rows, send the result. Reading the shapes before the transaction opens keeps that parsing
// out of it. An early return sends no predictionIsReady and leaves predictionGroupKey as the last
// completed storing set it.
void TrainingWorker::store(const std::vector<DtoPredictionRoi>& rois, const PredictionJob& job)
{
    // Lies a full unit below any share, so the first report of this storing passes the step test.
    m_lastReported = -1.0;
    const JobUserScope user(job.userKey);
    // Filled here and handed over whole with predictionIsReady.
    auto stored = std::make_shared<StoredPrediction>();
    stored->run = job.run;
    RoiKeyMap* detection_roi_map = &stored->detectionRoiMap;
    RoiKeyMap* custom_info_map = &stored->customInfoMap;
    // The distinct image keys in order of first appearance and the ROIs of
    // each, found in one pass, so that the row pass does not compare every
    // image with every ROI.
    std::vector<std::string> imageKeys;
    // Holds positions in rois, not copies. ROIs for images A, B, A give imageKeys A, B and the
    // lists {0, 2} and {1}.
    std::unordered_map<std::string, std::vector<size_t>> roisOfImage;
    for (size_t i = 0; i < rois.size(); ++i) {
        const auto entry = roisOfImage.try_emplace(rois[i].image_key);
        if (entry.second)
            imageKeys.push_back(rois[i].image_key);
        entry.first->second.push_back(i);
    }

    qDebug() << "Cleaning hidden ROIs";
    // This runs in its own transaction, so a later cancel does not bring the old groups back. Its
    // result is not used: a failed clean-up does not stop the storing.
    deleteHiddenRoiGroups();

    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(getImagesetByKey(job.imagesetKey));
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    if (!imageset) {
        consoleLog("Imageset Key does not exists in local " + job.imagesetKey, 1);
        return;
    }
    stored->name = job.name.empty() ? imageset->name : job.name;

    // The units are distinct image keys, then ROIs, then all images of the imageset. With 2 keys,
    // 10 ROIs and 5 images the total is 17. Geometries are not counted, so the share reaches 1
    // before they are written; only predictionIsReady marks the end.
    double total = static_cast<double>(imageKeys.size());
    double done = 0;
    std::unique_ptr<RoiGroupRecord> group;
    std::vector<ImageRecord*> images;
    if (!rois.empty()) {
        if (applicationQuitting.load())
            return;
        try {
            images = selectImagesOfImagesetByKey(imageset->key);
        } catch (const std::exception& e) {
            qDebug() << "DB Error: " << e.what();
        }
        total += static_cast<double>(rois.size() + images.size());
    }
    // Frees the records on every way out. Being declared after images, it is destroyed before the
    // vector it refers to.
    struct ImagesGuard {
        std::vector<ImageRecord*>& v;
        ~ImagesGuard() { freeRecords(v); }
    } imagesGuard{images};

    // Each WKT is read once: its points for the map, its type for the row.
    oxel_gui::PredictionPolygons imageRoisMap;
    std::vector<const char*> geometryTypes(rois.size(), "poly");
    for (const std::string& key : imageKeys) {
        const std::vector<size_t>& ofImage = roisOfImage.find(key)->second;
        QList<QList<QPointF>> polygons;
        polygons.reserve(static_cast<int>(ofImage.size()));
        for (size_t i : ofImage) {
            if (applicationQuitting.load())
                return;
            PredictedShape shape = readPredictedShape(rois[i].wkt);
            geometryTypes[i] = shape.type;
            polygons.append(std::move(shape.points));
        }
        imageRoisMap.insert(QString::fromStdString(key), polygons);
        reportProgress(++done, total);
    }

    if (!rois.empty()) {
        // Every row of the storing, the group's own included, is written in
        // one transaction: a quit, a cancel or a failure at any pass rolls it
        // back and leaves no row of this prediction behind.
        auto revert = [this](std::unique_ptr<LocalTransaction>& transaction) {
            qDebug() << "ABORTING STARTS";
            emit signalRequestLockScreen(true);
            emit signalDisplayNotification(QStringLiteral("Reverting back the operation"), true, -1, QString());
            // Destroying the transaction rolls it back, here between the lock and unlock signals;
            // at scope exit it would come after them.
            transaction.reset();
            emit signalHideNotification();
            emit signalRequestLockScreen(false);
            qDebug() << "ABORTING DONE";
        };
        // Asked between rows: a quit leaves at once (the transaction rolls
        // back as it goes), a cancel shows its revert.
        auto stopped = [this, &revert](std::unique_ptr<LocalTransaction>& transaction) {
            if (applicationQuitting.load())
                return true;
            if (cancelRequested.load()) {
                revert(transaction);
                return true;
            }
            return false;
        };
        try {
            auto transaction = std::make_unique<LocalTransaction>();
            SQLite::Database& db = localDatabase();
            if (stopped(transaction))
                return;
            group.reset(addRoiGroup(imageset->id, stored->name, "#ffff00", true, true));
            if (!group)
                throw std::runtime_error("the prediction's group was not made");

            // The state of each ROI's class, looked up once per ROI here and
            // reused by the row pass.
            std::unordered_map<std::string, int> stateIds;
            std::vector<int> stateOfRoi(rois.size(), 0);
            SQLite::Statement insertState(db, "INSERT INTO states (key, name, group_id, state_color, date) "
                                              "VALUES (?, ?, ?, ?, datetime('now'))");
            insertState.bind(3, group->id);
            for (size_t i = 0; i < rois.size(); ++i) {
                if (stopped(transaction))
                    return;
                const DtoPredictionRoi& roi = rois[i];
                const auto known = stateIds.find(roi.class_name);
                if (known != stateIds.end()) {
                    stateOfRoi[i] = known->second;
                } else {
                    insertState.bind(1, newKey());
                    insertState.bind(2, roi.class_name);
                    insertState.bind(4, predictionStateColor(roi.class_color));
                    insertState.exec();
                    insertState.reset();
                    // Has to be read before any other insert on this connection, which would
                    // replace it.
                    stateOfRoi[i] = static_cast<int>(db.getLastInsertRowid());
                    stateIds.emplace(roi.class_name, stateOfRoi[i]);
                }
                reportProgress(++done, total);
            }

            qDebug() << "onSetPrediction - going through images";
            long long roiNumber = roiNumberAfter(selectLastRoiName());
            const std::string date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
            const bool shapes = isShapeType(job.modelType);
            if (shapes)
                detection_roi_map->reserve(detection_roi_map->size() + rois.size());
            SQLite::Statement insertRoi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, "
                                            "is_locked, is_approved, is_whole_image_roi, date) "
                                            "VALUES (?, ?, ?, ?, ?, '', 0, 0, 0, ?)");
            SQLite::Statement insertLink(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)");
            // The same for every row: bound once, kept by each reset.
            insertRoi.bind(4, group->id);
            insertRoi.bind(5, job.userKey);
            insertRoi.bind(6, date);
            struct QueuedGeometry {
                const char* type;
                const std::string* wkt;
                long long roiId;
            };
            std::vector<QueuedGeometry> geometries;
            geometries.reserve(rois.size());
            std::string key;
            std::string name;
            // The walk goes by the imageset's images, not by the ROIs: a predicted ROI whose image
            // key is not among them gets no row, though its shape is still in the map sent to the
            // screen.
            for (ImageRecord* image : images) {
                if (stopped(transaction))
                    return;
                const auto found = roisOfImage.find(image->key);
                if (found != roisOfImage.end()) {
                    insertRoi.bind(3, image->id);
                    for (size_t i : found->second) {
                        if (stopped(transaction))
                            return;
                        const DtoPredictionRoi& roi = rois[i];
                        key = newKey();
                        name = "Roi " + std::to_string(roiNumber);
                        // Both texts live until the statement is bound again.
                        insertRoi.bindNoCopy(1, key);
                        insertRoi.bindNoCopy(2, name);
                        const int changed = insertRoi.exec();
                        insertRoi.reset();
                        // No row was made, so the number is kept for the next ROI and no link or
                        // geometry is queued.
                        if (changed != 1)
                            continue;
                        ++roiNumber;
                        const long long roiId = db.getLastInsertRowid();
                        // Keeps a pointer to the caller's WKT, which stays valid because rois
                        // outlives this list.
                        geometries.push_back({geometryTypes[i], &roi.wkt, roiId});
                        insertLink.bind(1, static_cast<int64_t>(roiId));
                        insertLink.bind(2, stateOfRoi[i]);
                        insertLink.exec();
                        insertLink.reset();
                        // Has to come before the block below, which moves key away. insertRoi does
                        // not need the moved text, as it is bound anew before it runs again.
                        if (!roi.detection_info.empty())
                            custom_info_map->emplace(key, roi.detection_info);
                        if (shapes)
                            detection_roi_map->emplace(std::move(key), roi.key);
                    }
                }
                reportProgress(++done, total);
            }

            SQLite::Statement insertGeometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) "
                                                 "VALUES (?, ?, ?, ?, datetime('now'))");
            for (const QueuedGeometry& g : geometries) {
                if (stopped(transaction))
                    return;
                key = newKey();
                insertGeometry.bindNoCopy(1, key);
                insertGeometry.bindNoCopy(2, g.type);
                insertGeometry.bindNoCopy(3, *g.wkt);
                insertGeometry.bind(4, static_cast<int64_t>(g.roiId));
                insertGeometry.exec();
                insertGeometry.reset();
            }
            // The last moment a cancel can still undo the storing.
            if (stopped(transaction))
                return;
            transaction->commit();
        } catch (const std::exception& e) {
            // Nothing half stored: the transaction, group and all, rolled
            // back; the screen is told.
            qDebug() << "DB Error: " << e.what();
            detection_roi_map->clear();
            custom_info_map->clear();
            emit signalDisplayNotification(QStringLiteral("Storing the predictions failed"), false, 3000, QString());
            return;
        }
    }

    // Reached after a commit, or with no ROIs at all; then no group exists and the key is empty,
    // which the receiver also sees from the false flag.
    predictionGroupKey = group ? group->key : std::string();
    emit predictionIsReady(imageRoisMap, rois, predictionGroupKey, group != nullptr, stored);
}

// The result starts as MispredictionsNotSaved, so an exception still leads to an answer: the one
// signal at the end is sent either way.
void TrainingWorker::onSaveMispredictions(const std::vector<std::string>& imageKeys,
                                          const std::string& trainingImagesetKey, const std::string& userKey)
{
    const JobUserScope user(userKey);
    int result = MispredictionsNotSaved;
    try {
        result = saveMispredictionsAsImageset(imageKeys, trainingImagesetKey);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    emit mispredictionsSaved(result);
}

} // namespace oxel_train_gui
