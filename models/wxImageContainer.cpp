#include "models/wxImageContainer.h"

#include "models/PredictedShapes.h"

#include "annotation/canvas/IShape.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/ShapeLayer.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "shell/ShellState.h"
#include "core/LoginState.h"
#include "core/Parts.h"
#include "storage/RoiBatchWriter.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "storage/StoreFaults.h"
#include "storage/geometry/Geometry.h"
#include "widgets/PlainToolTip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QDebug>
#include <QGraphicsScene>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <memory>
#include <unordered_map>
#include <vector>

namespace oxel_gui {

namespace {

// Waits for work on a worker while the window gets all its events, so a
// show may start meanwhile. The work touches no widget.
template <typename T>
void waitBesideTheWindow(const QFuture<T>& future)
{
    // A watcher learns of the end by an event: the window's events would
    // run first, a paint of the whole view among them.
    if (future.isFinished())
        return;
    QFutureWatcher<T> watcher;
    QEventLoop wait;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!watcher.isFinished())
        wait.exec();
}

template <typename T>
T resultBesideTheWindow(const QFuture<T>& future)
{
    waitBesideTheWindow(future);
    return future.result();
}

template <typename Work>
auto resultBesideTheWindow(Work work) -> decltype(work())
{
    return resultBesideTheWindow(QtConcurrent::run(std::move(work)));
}

template <class T>
void freeRecords(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

// The images of an imageset in id order, or nothing after a database error.
std::vector<ImageRecord*> imagesOfImageset(const std::string& key)
{
    try {
        return selectImagesOfImagesetByKey(key);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return {};
    }
}

bool imagesetExists(const std::string& key)
{
    try {
        return std::unique_ptr<ImagesetRecord>(getImagesetByKey(key)) != nullptr;
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return false;
    }
}

std::unique_ptr<ImageRecord> imageRow(const std::string& key)
{
    try {
        return std::unique_ptr<ImageRecord>(imageByKey(key));
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return nullptr;
    }
}

bool samePoints(const std::vector<QPointF>& a, const std::vector<GeometryHelper::Point>& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x() != b[i].x || a[i].y() != b[i].y)
            return false;
    return true;
}

// How long the drawing runs before the window gets its events again; the
// scene's own work on the new items comes first, before any other event.
constexpr qint64 kSliceMs = 12;
// The same for deleting shapes: the allocator tidies up what a slice freed
// once the slice is over.
constexpr qint64 kDropSliceMs = 12;

// Keeps the viewport from painting until it goes out of scope; the
// viewport may go meanwhile.
struct PaintLater
{
    explicit PaintLater(QWidget* widget) : viewport(widget), was(widget->updatesEnabled())
    {
        widget->setUpdatesEnabled(false);
    }
    ~PaintLater()
    {
        if (viewport)
            viewport->setUpdatesEnabled(was);
    }
    QPointer<QWidget> viewport;
    bool was;
};

// The row writes: polygons looked at in one step, and how long one
// transaction goes on taking steps (another writer waits that long).
constexpr int kRowsPerStep = 256;
constexpr qint64 kHoldMs = 50;
// Stored outlines read by one thread at least.
constexpr int kRoisPerPart = 2048;

} // namespace

// What drawing the polygons of one image reads once: the image row, the
// prediction's group and the group's ROIs on that image in id order, each
// with its geometry row and its colour.
struct wxImageContainer::ImageDrawing
{
    struct Roi
    {
        int id = 0;
        std::string key;
        std::unique_ptr<GeometryRecord> geometry;
        // The stored outline's points, when its text is a plain polygon.
        std::vector<QPointF> storedRing;
        QColor color;
    };
    std::unique_ptr<ImageRecord> image;
    std::unique_ptr<RoiGroupRecord> group;
    std::vector<Roi> rois;
    QPoint pictureHalf;
    std::string imageKey;
    std::string predictionKey;

    // Any thread: only rows are read. expected: how many polygons the
    // prediction has on the image (room for that many ROIs).
    void read(const std::string& imageKey, const std::string& predictionKey, int expected)
    {
        this->imageKey = imageKey;
        this->predictionKey = predictionKey;
        image.reset(imageByKey(imageKey));
        group.reset(selectRoiGroupByKey(predictionKey));
        if (!image || !group)
            return;
        const QColor groupColor(QString::fromStdString(group->parent_color));
        rois.reserve(static_cast<std::size_t>(std::max(0, expected)));
        const SqlValues ids{group->id, image->id};
        rowaccess::forEachRow("SELECT id, key FROM rois WHERE roi_group_id = ? AND image_id = ? ORDER BY id ASC",
                              ids, [&](SQLite::Statement& st) {
                                  Roi roi;
                                  roi.id = rowaccess::columnInt(st, 0);
                                  roi.key = rowaccess::columnText(st, 1);
                                  roi.color = groupColor;
                                  rois.push_back(std::move(roi));
                              });
        // The rows come in id order: found by halving.
        const auto roiOf = [this](int id) -> Roi* {
            const auto at = std::lower_bound(rois.begin(), rois.end(), id,
                                             [](const Roi& r, int wanted) { return r.id < wanted; });
            return at != rois.end() && at->id == id ? &*at : nullptr;
        };
        // As a ROI's own reads find them: its last geometry row (the highest
        // id; sorting the rows with their text would cost more than the
        // read), the state of its last state link (else the group's colour).
        rowaccess::forEachRow("SELECT g.id, g.roi_id, g.key, g.type, g.wkt FROM geometries g "
                              "JOIN rois r ON r.id = g.roi_id WHERE r.roi_group_id = ? AND r.image_id = ?",
                              ids, [&](SQLite::Statement& st) {
                                  Roi* roi = roiOf(rowaccess::columnInt(st, 1));
                                  const int id = rowaccess::columnInt(st, 0);
                                  if (!roi || (roi->geometry && roi->geometry->id > id))
                                      return;
                                  roi->geometry = std::make_unique<GeometryRecord>(
                                      id, rowaccess::columnText(st, 2), rowaccess::columnText(st, 3),
                                      rowaccess::columnText(st, 4), roi->id);
                              });
        rowaccess::forEachRow("SELECT rs.roi_id, s.id, s.state_color FROM roi_states rs "
                              "JOIN rois r ON r.id = rs.roi_id LEFT JOIN states s ON s.id = rs.state_id "
                              "WHERE r.roi_group_id = ? AND r.image_id = ? ORDER BY rs.roi_id, rs.state_id",
                              ids, [&](SQLite::Statement& st) {
                                  Roi* roi = roiOf(rowaccess::columnInt(st, 0));
                                  if (!roi)
                                      return;
                                  roi->color = st.getColumn(1).isNull()
                                      ? groupColor
                                      : QColor(QString::fromStdString(rowaccess::columnText(st, 2)));
                              });
        // Read here, beside the window and on several threads, so that the
        // drawing compares points and writes no text for an outline that is
        // already stored. An outline that does not read is written anew.
        const auto parse = [](Roi& roi) {
            if (!roi.geometry || roi.geometry->wkt.compare(0, 9, "POLYGON((") != 0)
                return;
            try {
                GeometryHelper::Polygon stored;
                stored.fromWkt(roi.geometry->wkt);
                roi.storedRing.reserve(stored.points.size());
                for (const GeometryHelper::Point& p : stored.points)
                    roi.storedRing.emplace_back(p.x, p.y);
            } catch (const std::exception&) {
                roi.storedRing.clear();
            }
        };
        // In runs on several threads, each handed back through its future:
        // QtConcurrent's map hands its results back inside the library,
        // where a thread checker cannot see it.
        const int count = static_cast<int>(rois.size());
        runInParts(count, partsOf(count, kRoisPerPart), [&](int, int from, int to) {
            std::for_each(rois.begin() + from, rois.begin() + to, parse);
        });
    }
};


// What the drawing of one image writes, on a worker beside the window: the
// outline of each row whose polygon changed, and a ROI for each polygon past
// the rows. Transactions of a bounded size, so that another writer waits
// little; it stops after the one in hand at a quit, or when the view goes
// or shows another image.
struct wxImageContainer::RowWrites
{
    struct Stored
    {
        std::unique_ptr<GeometryRecord> geometry;
        std::vector<QPointF> ring;
    };
    int imageId = 0;
    int groupId = 0;
    std::string userKey;
    QList<QList<QPointF>> polygons;
    QPointF scale;
    std::vector<Stored> stored;
    // The keys of the ROIs made, by polygon position; empty where none was.
    std::vector<std::string> madeKeys;
    // Why the writing ended before the last row; read once it is done.
    std::string failure;
    std::atomic<bool> stop{false};

    void run()
    {
        JobUserScope user(userKey);
        const StoreFaultWatch faults;
        const std::string type = storedGeometryType(GeometryHelper::kPolygon);
        const int count = polygons.size();
        madeKeys.assign(static_cast<std::size_t>(count), std::string());
        RoiBatchWriter writer;
        std::vector<std::string> wkts;
        std::vector<int> at;
        int i = 0;
        while (i < count && !stop.load() && !applicationQuitting.load()) {
            std::vector<std::pair<int, std::string>> made;
            try {
                LocalTransaction tx;
                QElapsedTimer held;
                held.start();
                do {
                    wkts.clear();
                    at.clear();
                    for (const int end = std::min(count, i + kRowsPerStep); i < end; ++i) {
                        GeometryHelper::Polygon polygon;
                        if (!scaledPolygon(polygons.at(i), scale, &polygon))
                            continue;
                        if (i >= static_cast<int>(stored.size())) {
                            wkts.push_back(polygon.toWkt());
                            at.push_back(i);
                            continue;
                        }
                        // A geometry that already holds this polygon is left as it is.
                        Stored& row = stored[static_cast<std::size_t>(i)];
                        if (!row.geometry || samePoints(row.ring, polygon.points))
                            continue;
                        std::string wkt = polygon.toWkt();
                        if (row.geometry->wkt != wkt) {
                            row.geometry->wkt = std::move(wkt);
                            updateGeometryRow(row.geometry.get());
                        }
                    }
                    std::vector<std::string> keys = writer.addDrawn(imageId, groupId, type, wkts);
                    if (keys.size() != wkts.size())
                        throw std::runtime_error("the new ROIs could not be stored");
                    for (std::size_t k = 0; k < keys.size(); ++k)
                        made.emplace_back(at[k], std::move(keys[k]));
                } while (i < count && held.elapsed() < kHoldMs && !stop.load() && !applicationQuitting.load());
                tx.commit();
            } catch (const std::exception& e) {
                // Rolled back: none of this transaction's ROIs exist, and a
                // full disk stays full.
                qDebug() << "DB Error: " << e.what();
                failure = faults.failed() ? faults.reason() : std::string(e.what());
                break;
            }
            for (auto& [index, key] : made)
                madeKeys[static_cast<std::size_t>(index)] = std::move(key);
        }
        writer.release();
        // Freed here, not by the window's thread.
        std::vector<Stored>().swap(stored);
        polygons = {};
    }
};

wxImageContainer::wxImageContainer(wxBaseGraphicsView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_dropSliceMs(kDropSliceMs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    if (view) {
        layout->addWidget(view);
        // Predicted shapes are only looked at and selected.
        view->setLayerPaintsAlone(true);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void wxImageContainer::setImageset(const std::string& key)
{
    m_imagesetKey = key;
    if (!m_view)
        return;
    std::vector<ImageRecord*> images = imagesOfImageset(key);
    if (!images.empty())
        m_view->loadImage(images.front());
    freeRecords(images);
}

void wxImageContainer::setRoisHidden(bool hidden)
{
    m_roisHidden = hidden;
    if (!m_view || !m_view->scene())
        return;
    const QList<QGraphicsItem*> all = m_view->scene()->items();
    for (QGraphicsItem* item : all) {
        if (!dynamic_cast<IShape*>(item))
            continue;
        item->setVisible(!hidden);
        item->setEnabled(!hidden);
    }
    // Shapes painted by the layer alone leave Qt no place to repaint.
    m_view->viewport()->update();
}

// The rows the polygons of an image need, read on a worker.
QFuture<std::shared_ptr<wxImageContainer::ImageDrawing>> wxImageContainer::readDrawing(
    const std::string& imageKey, const std::string& predictionKey, int expected, QFuture<void> writesBefore)
{
    return QtConcurrent::run([imageKey, predictionKey, expected, writesBefore] {
        // The rows of an earlier drawing are read once they are written.
        QFuture<void>(writesBefore).waitForFinished();
        auto read = std::make_shared<ImageDrawing>();
        try {
            read->read(imageKey, predictionKey, expected);
        } catch (const std::exception& e) {
            qDebug() << "DB Error: " << e.what();
        }
        return read;
    });
}

void wxImageContainer::showImage(const std::string& key, bool drawPredictionsToo)
{
    if (m_imagesetKey.empty() || !m_view)
        return;
    // The row first: after the many frees of a full view's clearing, the
    // allocator's first large request tidies its free lists, which would
    // add to the same wait.
    std::unique_ptr<ImageRecord> image = imageRow(key);
    const unsigned serial = ++m_showSerial;
    m_storeFailure.clear();
    // The last drawing's writes end with its shapes.
    if (m_rowWrites)
        m_rowWrites->stop.store(true);
    m_currentImageKey = image ? key : std::string();
    // The picture is decoded and the rows are read on workers while the
    // old shapes go.
    QFuture<wxBaseGraphicsView::DecodedPicture> decoding;
    QFuture<std::shared_ptr<ImageDrawing>> rows;
    if (image) {
        const std::string path = image->path;
        decoding = QtConcurrent::run([path] { return wxBaseGraphicsView::decodePicture(path); });
        const auto polygons = m_imageRoisMap.constFind(QString::fromStdString(key));
        if (drawPredictionsToo && !m_predictionKey.empty() && polygons != m_imageRoisMap.constEnd())
            rows = readDrawing(key, m_predictionKey, polygons->size(), m_rowWritesDone);
    }
    const QPointer<wxImageContainer> alive(this);
    if (!dropShapesBesideTheWindow(serial))
        return;
    m_view->clearView();
    m_drawnShapes.clear();
    if (!image)
        return;
    // A show that started while the picture was decoded wins.
    wxBaseGraphicsView::DecodedPicture picture = resultBesideTheWindow(decoding);
    if (!alive || serial != m_showSerial || !m_view)
        return;
    m_view->loadDecodedImage(image.get(), std::move(picture));
    if (drawPredictionsToo)
        drawPredictions(rows);
}

bool wxImageContainer::dropShapesBesideTheWindow(unsigned serial)
{
    if (m_drawnShapes.empty() || !m_view->scene())
        return true;
    m_view->scene()->clearSelection();
    if (ShapeLayer* layer = m_view->shapeLayer())
        layer->forgetShapes();
    // The layer no longer draws the shapes still there: Qt would paint
    // each one itself.
    const PaintLater paintLater(m_view->viewport());
    const QPointer<wxImageContainer> alive(this);
    while (!m_drawnShapes.empty()) {
        const std::shared_ptr<PredictedShapes> shapes = m_drawnShapes.front();
        QElapsedTimer clock;
        clock.start();
        // At a quit the view's clearing takes the rest.
        while (!shapes->deleteSome(clock, m_dropSliceMs) && !applicationQuitting.load()) {
            QCoreApplication::processEvents();
            if (!alive || serial != m_showSerial)
                return false;
            clock.start();
        }
        if (applicationQuitting.load())
            return true;
        m_drawnShapes.erase(m_drawnShapes.begin());
    }
    return true;
}

void wxImageContainer::showNextImage()
{
    showNeighbour(1);
}

void wxImageContainer::showPreviousImage()
{
    showNeighbour(-1);
}

void wxImageContainer::showNeighbour(int step)
{
    if (m_imagesetKey.empty() || m_currentImageKey.empty() || !imagesetExists(m_imagesetKey))
        return;
    std::vector<ImageRecord*> images = imagesOfImageset(m_imagesetKey);
    if (images.empty())
        return;
    const int count = static_cast<int>(images.size());
    int target = 0;
    for (int i = 0; i < count; ++i) {
        if (images[i]->key == m_currentImageKey) {
            target = (i + step + count) % count;
            break;
        }
    }
    const std::string key = images[target]->key;
    freeRecords(images);
    showImage(key, true);
}

bool wxImageContainer::predictionScale(int imageWidth, int imageHeight, QPointF* scale) const
{
    const QRectF sceneRect = m_view && m_view->scene() ? m_view->scene()->sceneRect() : QRectF();
    const double divisorX = m_pointsInImagePixels ? imageWidth : m_modelInputSize.width();
    const double divisorY = m_pointsInImagePixels ? imageHeight : m_modelInputSize.height();
    if (!(divisorX > 0.0) || !(divisorY > 0.0)) {
        qDebug() << "Prediction polygons skipped: scale divisor is" << divisorX << "x" << divisorY;
        return false;
    }
    *scale = QPointF(sceneRect.width() / divisorX, sceneRect.height() / divisorY);
    return true;
}

bool wxImageContainer::scaledPolygon(const QList<QPointF>& points, QPointF scale, GeometryHelper::Polygon* out)
{
    if (points.isEmpty())
        return false;
    out->points.clear();
    out->points.reserve(static_cast<size_t>(points.size()) + 1);
    for (const QPointF& p : points)
        out->points.emplace_back(p.x() * scale.x(), p.y() * scale.y());
    const GeometryHelper::Point first = out->points.front();
    const GeometryHelper::Point last = out->points.back();
    if (out->points.size() < 3 || last.x != first.x || last.y != first.y)
        out->points.push_back(first);
    return true;
}

wxImageContainer::~wxImageContainer()
{
    // The writes touch the store only: they end after their transaction.
    if (m_rowWrites)
        m_rowWrites->stop.store(true);
    m_rowWritesDone.waitForFinished();
}

void wxImageContainer::drawPredictions(QFuture<std::shared_ptr<ImageDrawing>> rows)
{
    if (m_predictionKey.empty() || !m_view || !m_view->scene())
        return;
    const QString key = QString::fromStdString(m_currentImageKey);
    const auto found = m_imageRoisMap.constFind(key);
    if (found == m_imageRoisMap.constEnd())
        return;
    const QList<QList<QPointF>> polygons = *found;
    const int count = polygons.size();

    // Rows are read once per image, not once per polygon, on a worker while
    // the window gets its events; a show that started meanwhile wins.
    const unsigned serial = m_showSerial;
    const std::string imageKey = m_currentImageKey;
    const std::string predictionKey = m_predictionKey;
    const QPointer<wxImageContainer> alive(this);
    if (rows.isCanceled() || !rows.isStarted())
        rows = readDrawing(imageKey, predictionKey, count, m_rowWritesDone);
    std::shared_ptr<ImageDrawing> read = resultBesideTheWindow(rows);
    // The prediction was changed while the picture was decoded.
    if (alive && read->predictionKey != predictionKey)
        read = resultBesideTheWindow(readDrawing(imageKey, predictionKey, count, m_rowWritesDone));
    if (!alive || serial != m_showSerial || !m_view || !m_view->scene() || applicationQuitting.load())
        return;
    ImageDrawing& drawing = *read;
    const QPoint pictureHalf = imageHalfSize(nullptr, m_view->scene());
    const ImageRecord* image = drawing.image.get();
    QPointF scale;
    if (!predictionScale(image ? image->width : 0, image ? image->height : 0, &scale))
        return;

    // The rows are written on a worker while the shapes are made; the
    // shapes of new rows get their keys when it is done.
    std::shared_ptr<RowWrites> writes;
    if (drawing.group && image) {
        writes = std::make_shared<RowWrites>();
        writes->imageId = image->id;
        writes->groupId = drawing.group->id;
        writes->userKey = rowUserKey();
        writes->polygons = polygons;
        writes->scale = scale;
        writes->stored.reserve(drawing.rois.size());
        for (ImageDrawing::Roi& roi : drawing.rois)
            writes->stored.push_back(RowWrites::Stored{std::move(roi.geometry), std::move(roi.storedRing)});
        m_rowWrites = writes;
        m_rowWritesDone = QtConcurrent::run([writes] { writes->run(); });
    }
    const QFuture<void> written = m_rowWritesDone;
    const QColor groupColor = drawing.group ? QColor(QString::fromStdString(drawing.group->parent_color)) : QColor();
    std::vector<std::pair<int, IShape*>> waiting;

    {
        // The view paints once all shapes are there: painting between
        // slices would draw every shape so far again each time.
        const PaintLater paintLater(m_view->viewport());
        auto shapes = std::make_shared<PredictedShapes>(count);
        m_drawnShapes.push_back(shapes);

        // The shapes go in slices, and the window gets its events between
        // them. A quit ends the loop; so does another image shown meanwhile.
        int i = 0;
        QElapsedTimer slice;
        while (i < count && !applicationQuitting.load()) {
            slice.start();
            do {
                GeometryHelper::Polygon polygon;
                if (scaledPolygon(polygons.at(i), scale, &polygon)) {
                    IShape* shape = drawShape(*shapes, polygon, pictureHalf, drawing, groupColor, i);
                    if (writes && i >= static_cast<int>(drawing.rois.size()))
                        waiting.emplace_back(i, shape);
                } else {
                    qDebug() << "Prediction polygon without points skipped";
                }
                ++i;
            } while (i < count && !applicationQuitting.load() && slice.elapsed() < kSliceMs);
            QCoreApplication::processEvents();
            // Another show meanwhile (the same image too) cleared the view.
            if (!alive || serial != m_showSerial || QString::fromStdString(m_currentImageKey) != key)
                return;
        }
    }
    if (!writes)
        return;
    // The shapes are shown meanwhile.
    waitBesideTheWindow(written);
    if (!alive || serial != m_showSerial || QString::fromStdString(m_currentImageKey) != key)
        return;
    for (const auto& [index, shape] : waiting) {
        const std::string& roiKey = writes->madeKeys[static_cast<std::size_t>(index)];
        if (roiKey.empty())
            continue;
        shape->setRoiKey(roiKey);
        setInfoTip(shape, roiKey);
    }
    if (!writes->failure.empty()) {
        m_storeFailure = QStringLiteral("Not every region of this image could be stored. %1 The regions stay "
                                        "shown; show the image again once there is room.")
                             .arg(QString::fromStdString(writes->failure));
        emit rowsNotStored(m_storeFailure);
    }
}

void wxImageContainer::setInfoTip(IShape* shape, const std::string& roiKey) const
{
    if (!m_customInfoMap || roiKey.empty())
        return;
    const auto info = m_customInfoMap->find(roiKey);
    if (info != m_customInfoMap->end() && !info->second.empty())
        shape->setToolTip(oxel_gui::plainToolTip(QString::fromStdString(info->second)));
}

IShape* wxImageContainer::drawShape(PredictedShapes& shapes, const GeometryHelper::Polygon& polygon,
                                    QPoint pictureHalf, const ImageDrawing& drawing, const QColor& groupColor,
                                    int index)
{
    auto* shape = new (shapes) PredictedPolygon(m_view->scene(), polygon, false, pictureHalf);
    if (drawing.group && drawing.image) {
        // The polygon at this index belongs to the ROI row at the same
        // position; a new ROI has no state link yet: the group's colour.
        QColor color = groupColor;
        if (index < static_cast<int>(drawing.rois.size())) {
            const ImageDrawing::Roi& roi = drawing.rois[static_cast<std::size_t>(index)];
            color = roi.color;
            shape->setRoiKey(roi.key);
            setInfoTip(shape, roi.key);
        }
        shape->setColor(color);
        shape->setFlags((shape->flags() & ~(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges))
                        | QGraphicsItem::ItemIsSelectable);
    }
    if (m_roisHidden) {
        shape->setVisible(false);
        shape->setEnabled(false);
    }
    return shape;
}

void wxImageContainer::resizeEvent(QResizeEvent* event)
{
    if (!m_imageRoisMap.isEmpty() && m_view)
        m_view->fitToWindow();
    QWidget::resizeEvent(event);
}

} // namespace oxel_gui
