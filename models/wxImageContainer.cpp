#include "models/wxImageContainer.h"

#include "annotation/canvas/IShape.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "shell/ShellState.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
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

#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

namespace oxel_gui {

namespace {

// Runs the work on a worker while the window gets all its events, so a show
// may start meanwhile, and answers its result. The work touches no widget.
template <typename T>
T resultBesideTheWindow(const QFuture<T>& future)
{
    QFutureWatcher<T> watcher;
    QEventLoop wait;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!watcher.isFinished())
        wait.exec();
    return watcher.result();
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

// How long the drawing runs before the window gets its events again.
constexpr qint64 kSliceMs = 25;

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

    // Any thread: only rows are read.
    void read(const std::string& imageKey, const std::string& predictionKey)
    {
        this->imageKey = imageKey;
        this->predictionKey = predictionKey;
        image.reset(imageByKey(imageKey));
        group.reset(selectRoiGroupByKey(predictionKey));
        if (!image || !group)
            return;
        const QColor groupColor(QString::fromStdString(group->parent_color));
        std::unordered_map<int, std::size_t> byId;
        const SqlValues ids{group->id, image->id};
        rowaccess::forEachRow("SELECT id, key FROM rois WHERE roi_group_id = ? AND image_id = ? ORDER BY id ASC",
                              ids, [&](SQLite::Statement& st) {
                                  Roi roi;
                                  roi.id = rowaccess::columnInt(st, 0);
                                  roi.key = rowaccess::columnText(st, 1);
                                  roi.color = groupColor;
                                  byId.emplace(roi.id, rois.size());
                                  rois.push_back(std::move(roi));
                              });
        // As a ROI's own reads find them: its last geometry row, the state
        // of its last state link (else the group's colour).
        rowaccess::forEachRow("SELECT g.id, g.key, g.type, g.wkt, g.roi_id FROM geometries g "
                              "JOIN rois r ON r.id = g.roi_id WHERE r.roi_group_id = ? AND r.image_id = ? "
                              "ORDER BY g.roi_id, g.id",
                              ids, [&](SQLite::Statement& st) {
                                  const auto at = byId.find(rowaccess::columnInt(st, 4));
                                  if (at == byId.end())
                                      return;
                                  rois[at->second].geometry = std::make_unique<GeometryRecord>(
                                      rowaccess::columnInt(st, 0), rowaccess::columnText(st, 1),
                                      rowaccess::columnText(st, 2), rowaccess::columnText(st, 3),
                                      rowaccess::columnInt(st, 4));
                              });
        // Read here, beside the window, so that the drawing compares points
        // and writes no text for an outline that is already stored.
        for (Roi& roi : rois) {
            if (!roi.geometry || roi.geometry->wkt.compare(0, 9, "POLYGON((") != 0)
                continue;
            GeometryHelper::Polygon stored;
            stored.fromWkt(roi.geometry->wkt);
            roi.storedRing.reserve(stored.points.size());
            for (const GeometryHelper::Point& p : stored.points)
                roi.storedRing.emplace_back(p.x, p.y);
        }
        rowaccess::forEachRow("SELECT rs.roi_id, s.id, s.state_color FROM roi_states rs "
                              "JOIN rois r ON r.id = rs.roi_id LEFT JOIN states s ON s.id = rs.state_id "
                              "WHERE r.roi_group_id = ? AND r.image_id = ? ORDER BY rs.roi_id, rs.state_id",
                              ids, [&](SQLite::Statement& st) {
                                  const auto at = byId.find(rowaccess::columnInt(st, 0));
                                  if (at == byId.end())
                                      return;
                                  rois[at->second].color = st.getColumn(1).isNull()
                                      ? groupColor
                                      : QColor(QString::fromStdString(rowaccess::columnText(st, 2)));
                              });
    }
};


wxImageContainer::wxImageContainer(wxBaseGraphicsView* view, QWidget* parent) : QWidget(parent), m_view(view)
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
    const std::string& imageKey, const std::string& predictionKey)
{
    return QtConcurrent::run([imageKey, predictionKey] {
        auto read = std::make_shared<ImageDrawing>();
        try {
            read->read(imageKey, predictionKey);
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
    m_view->clearView();
    if (!image) {
        m_currentImageKey.clear();
        return;
    }
    m_currentImageKey = key;
    const unsigned serial = ++m_showSerial;
    // The rows are read while the picture is decoded.
    QFuture<std::shared_ptr<ImageDrawing>> rows;
    if (drawPredictionsToo && !m_predictionKey.empty() && m_imageRoisMap.contains(QString::fromStdString(key)))
        rows = readDrawing(key, m_predictionKey);
    if (image->key != m_view->imageKey()) {
        // The picture is decoded on a worker while the window gets its
        // events; a show that started meanwhile wins.
        const std::string path = image->path;
        const QPointer<wxImageContainer> alive(this);
        wxBaseGraphicsView::DecodedPicture picture =
            resultBesideTheWindow([path] { return wxBaseGraphicsView::decodePicture(path); });
        if (!alive || serial != m_showSerial || !m_view)
            return;
        m_view->loadDecodedImage(image.get(), std::move(picture));
    }
    if (drawPredictionsToo)
        drawPredictions(rows);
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

void wxImageContainer::drawPredictions(QFuture<std::shared_ptr<ImageDrawing>> rows)
{
    if (m_predictionKey.empty() || !m_view || !m_view->scene())
        return;
    const QString key = QString::fromStdString(m_currentImageKey);
    const auto found = m_imageRoisMap.constFind(key);
    if (found == m_imageRoisMap.constEnd())
        return;
    const int count = found->size();

    // Rows are read once per image, not once per polygon, on a worker while
    // the window gets its events; a show that started meanwhile wins.
    const unsigned serial = m_showSerial;
    const std::string imageKey = m_currentImageKey;
    const std::string predictionKey = m_predictionKey;
    const QPointer<wxImageContainer> alive(this);
    if (rows.isCanceled() || !rows.isStarted())
        rows = readDrawing(imageKey, predictionKey);
    std::shared_ptr<ImageDrawing> read = resultBesideTheWindow(rows);
    // The prediction was changed while the picture was decoded.
    if (alive && read->predictionKey != predictionKey)
        read = resultBesideTheWindow(readDrawing(imageKey, predictionKey));
    if (!alive || serial != m_showSerial || !m_view || !m_view->scene() || applicationQuitting.load())
        return;
    ImageDrawing& drawing = *read;
    drawing.pictureHalf = imageHalfSize(nullptr, m_view->scene());

    // The view paints once all shapes are there: painting between slices
    // would draw every shape so far again each time.
    struct PaintLater
    {
        QWidget* viewport;
        bool was;
        ~PaintLater() { viewport->setUpdatesEnabled(was); }
    } paintLater{m_view->viewport(), m_view->viewport()->updatesEnabled()};
    paintLater.viewport->setUpdatesEnabled(false);

    // The polygons go in slices: each slice's rows are written in one
    // transaction, and the window gets its events between slices. A quit
    // ends the loop; so does another image shown meanwhile.
    int i = 0;
    QElapsedTimer slice;
    while (i < count && !applicationQuitting.load()) {
        slice.start();
        {
            std::unique_ptr<rowaccess::AtomicScope> scope;
            try {
                scope = std::make_unique<rowaccess::AtomicScope>();
            } catch (const std::exception& e) {
                qDebug() << "DB Error: " << e.what();
            }
            do {
                drawPrediction(drawing, key, i);
                ++i;
            } while (i < count && !applicationQuitting.load() && slice.elapsed() < kSliceMs);
            try {
                if (scope)
                    scope->release();
            } catch (const std::exception& e) {
                qDebug() << "DB Error: " << e.what();
            }
        }
        QCoreApplication::processEvents();
        // Another show meanwhile (the same image too) cleared the view.
        if (serial != m_showSerial || QString::fromStdString(m_currentImageKey) != key)
            return;
    }
}

bool wxImageContainer::scaledPredictionPolygon(const QList<QPointF>& points, int imageWidth, int imageHeight,
                                               GeometryHelper::Polygon* out) const
{
    if (points.isEmpty()) {
        qDebug() << "Prediction polygon without points skipped";
        return false;
    }
    const QRectF sceneRect = m_view && m_view->scene() ? m_view->scene()->sceneRect() : QRectF();
    const double divisorX = m_pointsInImagePixels ? imageWidth : m_modelInputSize.width();
    const double divisorY = m_pointsInImagePixels ? imageHeight : m_modelInputSize.height();
    if (!(divisorX > 0.0) || !(divisorY > 0.0)) {
        qDebug() << "Prediction polygon skipped: scale divisor is" << divisorX << "x" << divisorY;
        return false;
    }
    const double sx = sceneRect.width() / divisorX;
    const double sy = sceneRect.height() / divisorY;
    out->points.clear();
    out->points.reserve(static_cast<size_t>(points.size()) + 1);
    for (const QPointF& p : points)
        out->points.emplace_back(p.x() * sx, p.y() * sy);
    const GeometryHelper::Point first = out->points.front();
    const GeometryHelper::Point last = out->points.back();
    if (out->points.size() < 3 || last.x != first.x || last.y != first.y)
        out->points.push_back(first);
    return true;
}

void wxImageContainer::drawPrediction(ImageDrawing& drawing, const QString& imageKey, int index)
{
    if (m_currentImageKey.empty() || m_imagesetKey.empty() || !m_view || !m_view->scene())
        return;
    const auto found = m_imageRoisMap.constFind(imageKey);
    if (found == m_imageRoisMap.constEnd()) {
        qDebug() << "Image Key not found in Predictions";
        return;
    }
    if (index < 0 || index >= found->size()) {
        qDebug() << "Prediction Rois position not found" << index;
        return;
    }

    try {
        const ImageRecord* image = drawing.image.get();
        GeometryHelper::Polygon polygon;
        if (!scaledPredictionPolygon(found->at(index), image ? image->width : 0, image ? image->height : 0,
                                     &polygon))
            return;

        auto* shape = new PolygonItem(m_view->scene(), polygon, false, drawing.pictureHalf);

        const RoiGroupRecord* group = drawing.group.get();
        if (!group || !image) {
            if (m_roisHidden) {
                shape->setVisible(false);
                shape->setEnabled(false);
            }
            return;
        }

        // The polygon at this index belongs to the ROI row at the same position.
        std::string roiKey;
        QColor color(QString::fromStdString(group->parent_color));
        if (index < static_cast<int>(drawing.rois.size())) {
            ImageDrawing::Roi& roi = drawing.rois[static_cast<std::size_t>(index)];
            roiKey = roi.key;
            color = roi.color;
            // A geometry that already holds this polygon is left as it is.
            if (roi.geometry && !samePoints(roi.storedRing, polygon.points)) {
                std::string wkt = polygon.toWkt();
                if (roi.geometry->wkt != wkt) {
                    roi.geometry->wkt = std::move(wkt);
                    updateGeometryRow(roi.geometry.get());
                }
            }
        } else {
            // A new ROI has no state link yet: the group's colour.
            roiKey = shape->createRoiWithOutline(shape->toGeometry(drawing.pictureHalf), group->id,
                                                 image->id, false, false);
        }

        shape->setColor(color);
        shape->setRoiKey(roiKey);
        shape->setFlags((shape->flags() & ~(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges))
                        | QGraphicsItem::ItemIsSelectable);
        if (m_customInfoMap && !roiKey.empty()) {
            const auto info = m_customInfoMap->find(roiKey);
            if (info != m_customInfoMap->end() && !info->second.empty())
                shape->setToolTip(oxel_gui::plainToolTip(QString::fromStdString(info->second)));
        }
        if (m_roisHidden) {
            shape->setVisible(false);
            shape->setEnabled(false);
        }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
}

void wxImageContainer::resizeEvent(QResizeEvent* event)
{
    if (!m_imageRoisMap.isEmpty() && m_view)
        m_view->fitToWindow();
    QWidget::resizeEvent(event);
}

} // namespace oxel_gui
