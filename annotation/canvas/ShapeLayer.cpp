#include "annotation/canvas/ShapeLayer.h"

#include "annotation/canvas/CopiedPolygonItem.h"
#include "annotation/canvas/CopiedRectangleItem.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/ResizeBoxes.h"
#include "core/BackgroundWork.h"
#include "core/Parts.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace oxel_gui {

namespace {

// Device pixels a body reaches past its outline: half the pen and the
// antialiased edge.
constexpr int kBodyMargin = 3;
// Device pixels the handles of a selected shape reach past its outline.
constexpr int kHandleReach = int(kHandleSide) + 1;

// Device pixels a shape paints past its outline.
constexpr int reachOf(bool handles)
{
    return kBodyMargin + (handles ? kHandleReach : 0);
}

// Shapes stack by z value, then in the order they entered the scene (the
// order Qt keeps for items without a parent).
template <typename Stacking>
bool stacksBelow(const Stacking& x, const Stacking& y)
{
    return x.z != y.z ? x.z < y.z : x.stamp < y.stamp;
}
// Up to this many shapes changing at once are taken as being edited: their
// items draw them until they stop changing.
constexpr int kEditedLimit = 8;
// Shapes that must leave the image so that the stacking stays right; past
// this the stacking of those few is given up (handles and moved shapes then
// lie over their neighbours) rather than drawing everything item by item.
constexpr int kStackingLimit = 64;
// Beyond these, changes are drawn by drawing the whole image anew.
constexpr int kPatchShapeLimit = 64;
constexpr double kPatchAreaShare = 0.3;
// Shapes in view that the shown image does not hold, past which it is
// drawn anew at once instead of on the worker threads.
constexpr int kUncoveredLimit = 48;
// Past this many shapes the first image is drawn on the worker threads:
// their items draw nothing meanwhile, and the shapes appear together.
constexpr int kFirstDrawLaterShapes = 2000;
// Items one thread of the scan reads at least.
constexpr int kScanItemsPerPart = 8192;
// Pixels of one image: the whole picture when it fits, otherwise the view
// and a margin around it.
constexpr qint64 kMinPixelBudget = 4 * 1024 * 1024;
constexpr int kMinBandHeight = 48;

const QWidget* g_paintingViewport = nullptr;

QThreadPool* drawingPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        pool->setExpiryTimeout(30000);
        backgroundwork::atEnd("drawing of shapes", [] {
            if (pool)
                pool->waitForDone();
        });
    }
    return pool;
}

// Scale and translation only.
bool plainTransform(const QTransform& t)
{
    return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
}

// Whether `to` is `from` moved by whole device pixels, and by how much.
bool wholeShift(const QTransform& from, const QTransform& to, QPoint* shift)
{
    if (from.m11() != to.m11() || from.m22() != to.m22())
        return false;
    const double dx = to.dx() - from.dx();
    const double dy = to.dy() - from.dy();
    const double rx = std::round(dx);
    const double ry = std::round(dy);
    if (std::abs(dx - rx) > 1e-6 || std::abs(dy - ry) > 1e-6)
        return false;
    if (shift)
        *shift = QPoint(int(rx), int(ry));
    return true;
}

// The shape an item is; every shape class answers IShape::Type.
IShape* asShape(QGraphicsItem* item)
{
    return item->type() == IShape::Type ? static_cast<IShape*>(item) : nullptr;
}

bool isFloatingCopy(const QGraphicsItem* item)
{
    return dynamic_cast<const CopiedPolygonItem*>(item) ||
           dynamic_cast<const CopiedRectangleItem*>(item);
}

// Items with their own transform, opacity, parent or children are left to
// draw themselves.
bool plainItem(const QGraphicsItem* item)
{
    return !item->parentItem() && item->childItems().isEmpty() && item->opacity() == 1.0 &&
           item->transform().isIdentity() && !item->graphicsEffect();
}

// Rectangles kept by the cells of a coarse grid they overlap, for asking
// whether a rectangle meets any of them.
class Grid
{
public:
    explicit Grid(const QRectF& span) : m_span(span)
    {
        m_cellW = std::max(1e-9, span.width() / kCells);
        m_cellH = std::max(1e-9, span.height() / kCells);
        m_cells.resize(kCells * kCells);
    }
    void add(const QRectF& r)
    {
        const int index = int(m_rects.size());
        m_rects.push_back(r);
        forCells(r, [&](std::vector<int>& cell) {
            cell.push_back(index);
            return false;
        });
    }
    bool meets(const QRectF& r)
    {
        return forCells(r, [&](std::vector<int>& cell) {
            return std::any_of(cell.begin(), cell.end(),
                               [&](int i) { return m_rects[size_t(i)].intersects(r); });
        });
    }

private:
    static constexpr int kCells = 32;

    template <class F>
    bool forCells(const QRectF& r, F&& f)
    {
        const int x0 = std::clamp(int((r.left() - m_span.left()) / m_cellW), 0, kCells - 1);
        const int x1 = std::clamp(int((r.right() - m_span.left()) / m_cellW), 0, kCells - 1);
        const int y0 = std::clamp(int((r.top() - m_span.top()) / m_cellH), 0, kCells - 1);
        const int y1 = std::clamp(int((r.bottom() - m_span.top()) / m_cellH), 0, kCells - 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (f(m_cells[size_t(y * kCells + x)]))
                    return true;
            }
        }
        return false;
    }

    QRectF m_span;
    double m_cellW = 1;
    double m_cellH = 1;
    std::vector<std::vector<int>> m_cells;
    std::vector<QRectF> m_rects;
};

// Copies of tens of thousands of shapes take a while to free; what holds
// them goes to a worker when nothing else needs it. Shared, so that the
// last owner frees it wherever that is.
template <typename Held>
void letGo(std::shared_ptr<Held> held, size_t shapes)
{
    if (held && shapes > 4096)
        QtConcurrent::run([held]() mutable { held.reset(); });
}

// The same for an image's entries; the pointer is empty afterwards.
template <typename Layer>
void letGoOf(std::unique_ptr<Layer>& layer)
{
    const size_t shapes = layer ? layer->entries.size() : 0;
    letGo(std::shared_ptr<Layer>(std::move(layer)), shapes);
}

// Joins overlapping rectangles.
std::vector<QRect> merged(std::vector<QRect> rects)
{
    bool joined = true;
    while (joined && rects.size() > 1) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                if (rects[i].intersects(rects[j])) {
                    rects[i] |= rects[j];
                    rects.erase(rects.begin() + long(j));
                    joined = true;
                    break;
                }
            }
        }
    }
    return rects;
}

} // namespace

// --- drawing on worker threads --------------------------------------------

struct ShapeDraw
{
    ShapeBody body;
    QPointF pos;
    int top = 0;
    int bottom = 0;
};

// Bodies drawn into one image in horizontal bands, each band by whichever
// thread takes it first. The image is only touched through the bands until
// the last one is done.
struct ShapeLayerJob
{
    QImage image;
    uchar* bits = nullptr;
    int bytesPerLine = 0;
    QSize size;
    QTransform sceneToImage;
    double handleSide = 0;
    QPainter::RenderHints hints;
    std::vector<ShapeDraw> draws;
    std::vector<std::pair<int, int>> bands;

    std::atomic<int> next{0};
    std::atomic<int> left{0};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable done;
    bool reportsFuture = false;
    QFutureInterface<void> future;
};

namespace {

void drawBand(ShapeLayerJob& job, int index)
{
    const int y0 = job.bands[size_t(index)].first;
    const int y1 = job.bands[size_t(index)].second;
    QImage band(job.bits + qsizetype(y0) * job.bytesPerLine, job.size.width(), y1 - y0,
                job.bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    QPainter painter(&band);
    painter.setRenderHints(job.hints);
    const QTransform base = job.sceneToImage * QTransform::fromTranslate(0, -y0);
    for (const ShapeDraw& d : job.draws) {
        if (job.cancelled.load(std::memory_order_relaxed))
            break;
        if (d.bottom < y0 || d.top >= y1)
            continue;
        painter.setWorldTransform(QTransform::fromTranslate(d.pos.x(), d.pos.y()) * base);
        paintShapeBody(&painter, d.body, job.handleSide);
    }
}

// One part of the job (a band, or what else it counts) is done; the last
// one tells the waiters.
void finishPart(ShapeLayerJob& job)
{
    if (job.left.fetch_sub(1) == 1) {
        {
            std::lock_guard<std::mutex> lock(job.mutex);
        }
        job.done.notify_all();
        if (job.reportsFuture)
            job.future.reportFinished();
    }
}

void drawBands(const std::shared_ptr<ShapeLayerJob>& job)
{
    const int count = int(job->bands.size());
    for (;;) {
        const int index = job->next.fetch_add(1);
        if (index >= count)
            return;
        drawBand(*job, index);
        finishPart(*job);
    }
}

void makeBands(ShapeLayerJob& job)
{
    const int height = job.size.height();
    const int threads = drawingPool()->maxThreadCount();
    const int bandHeight = std::max(kMinBandHeight, (height + 2 * threads - 1) / (2 * threads));
    for (int y = 0; y < height; y += bandHeight)
        job.bands.emplace_back(y, std::min(height, y + bandHeight));
    job.left = int(job.bands.size());
}

// Helpers take bands beside the caller; the caller, when it draws too,
// never waits for a helper that has not started.
void startHelpers(const std::shared_ptr<ShapeLayerJob>& job, int helpers)
{
    QThreadPool* pool = drawingPool();
    for (int i = 0; i < helpers; ++i)
        pool->start([job] { drawBands(job); });
}

} // namespace

// --- bookkeeping ----------------------------------------------------------

struct ShapeLayer::Signature
{
    ShapeBody body;
    QPointF pos;
    qreal z = 0;
    quint64 stamp = 0;

    // The same outline in the same place: the shape was not changed
    // (selecting it only adds the handles).
    bool sameShape(const Signature& other) const
    {
        return pos == other.pos && body.sameOutlineAs(other.body);
    }
    // Draws the same pixels.
    bool sameLook(const Signature& other) const
    {
        return pos == other.pos && body.sameAs(other.body);
    }
    // And stacks the same.
    bool sameAs(const Signature& other) const
    {
        return sameLook(other) && z == other.z && stamp == other.stamp;
    }
};

struct ShapeLayer::Entry
{
    Signature signature;
    QRectF sceneRect;
    QRect rect;  // image pixels the body may touch
    quint32 visit = 0;
    // The outline and inside alone, made when a change nearby first needs
    // them, over `bodyRect`; the handles are drawn over it.
    QImage sprite;
    QRect bodyRect;
};

struct ShapeLayer::Layer
{
    QImage image;
    QTransform view;          // the viewport transform it is drawn for
    QTransform sceneToImage;  // view moved so that bounds starts at (0, 0)
    QRect bounds;             // device pixels under `view`
    int margin = 0;           // room kept around the viewport
    bool whole = false;       // holds the whole picture
    QPainter::RenderHints hints;
    std::unordered_map<const QGraphicsItem*, Entry> entries;

    QRect imageRect() const { return QRect(QPoint(0, 0), bounds.size()); }
    // Handles in scene units, as the items draw them at this scale.
    double handleSide() const { return kHandleSide / view.m11(); }
};

struct ShapeLayer::Candidate
{
    QGraphicsItem* item = nullptr;
    Signature signature;
    QRectF sceneRect;  // the outline's bounds in the scene
};

void ShapeLayer::Candidates::add(std::vector<Candidate> run)
{
    count += run.size();
    runs.push_back(std::move(run));
}

void ShapeLayer::Candidates::clear()
{
    runs.clear();
    count = 0;
}

namespace {

template <typename Runs, typename Visit>
void forEachCandidate(Runs& runs, const Visit& visit)
{
    for (auto& run : runs) {
        for (auto& c : run)
            visit(c);
    }
}

// Calls work(run, first) for each run on a thread of its own, first being
// the place of the run's first shape among them all.
template <typename Runs, typename Work>
void inEachRun(Runs& runs, const Work& work)
{
    std::vector<size_t> firsts(runs.size() + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r)
        firsts[r + 1] = firsts[r] + runs[r].size();
    const int count = int(runs.size());
    runInParts(count, count, [&](int, int from, int to) {
        for (int r = from; r < to; ++r)
            work(runs[size_t(r)], firsts[size_t(r)]);
    });
}

} // namespace

// A shape drawn by its item, and the scene area it paints.
struct ShapeLayer::Seed
{
    qreal z;
    quint64 stamp;
    QRectF rect;
};

bool ShapeLayer::stackedBelow(const Entry* a, const Entry* b)
{
    return stacksBelow(a->signature, b->signature);
}

struct ShapeLayer::Hot
{
    Signature signature;
    QRectF sceneRect;
    quint32 visit = 0;
};

struct ShapeLayer::Chosen
{
    const Candidate* candidate;
    QRect rect;      // image pixels the shape may touch
    QRect bodyRect;  // the same without the handles
};

struct ShapeLayer::Changes
{
    std::vector<QRect> dirty;
    int shapes = 0;
    qint64 area = 0;
};

// What an image drawn on the workers holds, made there from the candidates
// moved to it: for a first image the GUI thread only marks the shapes; for
// another one they are chosen there too, as the scan left them.
struct ShapeLayer::WorkerDraw
{
    // Moved from the scan.
    Candidates candidates;
    // For another image: the shapes drawn by their items, and where the
    // image lies.
    std::vector<Seed> seeds;
    Layer geometry;
    std::unordered_map<const QGraphicsItem*, Entry> entries;
};

// --- picture --------------------------------------------------------------

PictureItem::PictureItem(ShapeLayer* layer) : QGraphicsPixmapItem(QPixmap()), m_layer(layer) {}

void PictureItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsPixmapItem::paint(painter, option, widget);
    if (m_layer)
        m_layer->paintLayer(painter, widget);
}

// --- layer ----------------------------------------------------------------

ShapeLayer::ShapeLayer(QGraphicsView* view) : QObject(view), m_view(view)
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &ShapeLayer::onDrawn);
}

ShapeLayer::~ShapeLayer()
{
    cancelPending();
}

QWidget* ShapeLayer::viewport() const
{
    return m_view ? m_view->viewport() : nullptr;
}

bool ShapeLayer::isPainting(const QWidget* viewport)
{
    return viewport && viewport == g_paintingViewport;
}

void ShapeLayer::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (!on)
        release();
    if (QWidget* vp = viewport())
        vp->update();
}

int ShapeLayer::heldShapes() const
{
    return m_shown ? int(m_shown->entries.size()) : 0;
}

bool ShapeLayer::isCurrent() const
{
    if (!m_shown || m_pending || !m_view)
        return false;
    return wholeShift(m_shown->view, m_view->viewportTransform(), nullptr) &&
           covers(*m_shown, m_view->viewportTransform());
}

void ShapeLayer::cancelPending()
{
    if (m_pendingJob)
        m_pendingJob->cancelled = true;
    m_pendingJob.reset();
    m_pending.reset();
    m_workerDraw.reset();
    m_firstHeld = -1;
    m_firstPending = false;
}

void ShapeLayer::release()
{
    cancelPending();
    m_shown.reset();
    m_hot.clear();
    m_candidates.clear();
    m_scanned = 0;
    m_seeds.clear();
    const QWidget* vp = viewport();
    QGraphicsScene* scene = m_view ? m_view->scene() : nullptr;
    if (!scene || !vp)
        return;
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        IShape* shape = asShape(item);
        if (shape && shape->layerViewport() == vp) {
            shape->setLayerViewport(nullptr);
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        }
    }
}

void ShapeLayer::forgetShapes()
{
    cancelPending();
    struct Held
    {
        std::unique_ptr<Layer> shown;
        Candidates candidates;
        std::unordered_map<const QGraphicsItem*, std::unique_ptr<Hot>> hot;
    };
    auto held = std::make_shared<Held>();
    held->shown = std::move(m_shown);
    std::swap(held->candidates, m_candidates);
    m_scanned = 0;
    held->hot.swap(m_hot);
    m_seeds.clear();
    m_holdsChanged = false;
    const size_t shapes = held->candidates.size() + (held->shown ? held->shown->entries.size() : 0);
    letGo(std::move(held), shapes);
}

void ShapeLayer::beginPaint(const QRegion& exposed)
{
    m_exposed = exposed;
    m_paintView = m_view->viewportTransform();
    m_drawsEveryShape = false;
    prepare();
    if (m_shown || m_firstPending) {
        m_painting = true;
        g_paintingViewport = viewport();
        const Layer* holding = m_firstPending ? m_pending.get() : m_shown.get();
        const size_t held = !holding ? 0
            : m_firstPending && m_firstHeld >= 0 ? size_t(m_firstHeld)
                                                 : holding->entries.size();
        QGraphicsScene* scene = m_view->scene();
        m_drawsEveryShape = holding && m_hot.empty() && m_seeds.empty() && m_otherItems == 0 &&
                            held == m_scanned && scene && scene->selectedItems().isEmpty();
    }
}

void ShapeLayer::endPaint()
{
    m_painting = false;
    m_drawsEveryShape = false;
    g_paintingViewport = nullptr;
}

void ShapeLayer::paintLayer(QPainter* painter, const QWidget* widget)
{
    if (!m_painting || widget != viewport() || !m_shown || m_shown->image.isNull())
        return;
    painter->save();
    QPoint shift;
    if (wholeShift(m_shown->view, m_paintView, &shift)) {
        painter->setWorldTransform(QTransform());
        const QRect target(m_shown->bounds.topLeft() + shift, m_shown->bounds.size());
        const QRect part = target & m_exposed.boundingRect();
        if (!part.isEmpty())
            painter->drawImage(part.topLeft(), m_shown->image,
                               part.translated(-target.topLeft()));
    } else {
        // Stands in, scaled, until the image for this zoom is drawn.
        painter->setWorldTransform(m_shown->sceneToImage.inverted() * m_paintView);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QPointF(0, 0), m_shown->image);
    }
    painter->restore();
}

void ShapeLayer::prepare()
{
    QGraphicsScene* scene = m_view->scene();
    const QTransform view = m_view->viewportTransform();
    const bool usable = m_enabled && scene && m_picture && plainTransform(view) &&
                        viewport()->devicePixelRatioF() == 1.0;
    if (!usable || !scan()) {
        if (m_shown || !m_hot.empty())
            release();
        return;
    }
    if (!m_shown || m_shown->hints != m_view->renderHints()) {
        redraw(view);
        return;
    }
    // Many shapes where the image holds none (a picture shown anew):
    // comparing them one by one would only find too many changes.
    if (m_shown->entries.empty() && int(m_candidates.size()) > kFirstDrawLaterShapes) {
        redraw(view);
        return;
    }
    const Changes changes = sync(*m_shown);
    if (tooMany(changes, *m_shown)) {
        redraw(view);
        return;
    }
    if (!changes.dirty.empty())
        patch(*m_shown, changes.dirty);
    if (changes.shapes > 0 || m_holdsChanged)
        applyHolds();
    if (!wholeShift(m_shown->view, view, nullptr)) {
        // A zoom step: the old image stands in, scaled, unless too much of
        // what is now in view lies outside it.
        if (uncoveredVisible(*m_shown, view) > kUncoveredLimit)
            redraw(view);
        else
            drawLater(view);
    } else if (!covers(*m_shown, view)) {
        drawLater(view);
    } else if (m_pending) {
        // Back where the shown image was drawn.
        cancelPending();
    }
}

bool ShapeLayer::scan()
{
    QGraphicsScene* scene = m_view->scene();
    const QWidget* vp = viewport();
    const QList<QGraphicsItem*> all = scene->items();
    ++m_visit;
    if (m_candidates.size() > 0) {
        auto old = std::make_shared<Candidates>();
        std::swap(*old, m_candidates);
        const size_t shapes = old->size();
        letGo(std::move(old), shapes);
    }
    m_scanned = 0;

    // How a shape read by the scan stands.
    struct Seen
    {
        bool selected;
        bool changed;
        bool hot;
    };
    // What a run of the items gives: its shapes, which stay in the run as
    // candidates, and beside them how each stands. Shapes their items draw
    // (seeds): the shapes stacked above them that they overlap must not be
    // drawn below them, in the image.
    struct Part
    {
        std::vector<Candidate> shapes;
        std::vector<Seen> seen;
        std::vector<Seed> seeds;
        int otherItems = 0;
        int changed = 0;
        bool holdsChanged = false;
        bool pictureFound = false;
        bool otherPicture = false;
    };
    // Only reads the items and the layer.
    const auto look = [&](int from, int to, Part& part) {
        part.shapes.reserve(size_t(to - from));
        part.seen.reserve(size_t(to - from));
        for (int i = from; i < to; ++i) {
            QGraphicsItem* item = all.at(i);
            const int type = item->type();
            if (type == QGraphicsPixmapItem::Type) {
                if (item == m_picture) {
                    part.pictureFound = true;
                } else if (item->isVisible()) {
                    // The image lies on our picture; another one would cover it.
                    part.otherPicture = true;
                    return;
                }
                continue;
            }
            if (!item->isVisible())
                continue;
            if (type != IShape::Type) {
                ++part.otherItems;
                continue;
            }
            auto* shape = static_cast<IShape*>(item);
            Candidate c{item, Signature(), QRectF()};
            const bool layerable = plainItem(item) && shape->describeBody(&c.signature.body) &&
                                   (!shape->layerViewport() || shape->layerViewport() == vp);
            c.signature.z = item->zValue();
            c.signature.stamp = shape->sceneStamp();
            if (!layerable) {
                if (shape->layerViewport() == vp)
                    part.holdsChanged = true;
                if (!isFloatingCopy(item))
                    part.seeds.push_back(Seed{c.signature.z, c.signature.stamp, item->sceneBoundingRect()});
                continue;
            }
            c.signature.pos = item->pos();
            const Entry* entry = nullptr;
            if (m_shown) {
                const auto it = m_shown->entries.find(item);
                if (it != m_shown->entries.end())
                    entry = &it->second;
            }
            const auto hot = m_hot.find(item);
            const bool held = entry && shape->layerViewport() == vp;
            // Marked as held by an image that no longer holds it (taken out
            // of the scene and put back), or the other way round.
            if ((shape->layerViewport() == vp) != (entry != nullptr))
                part.holdsChanged = true;
            const bool lookAsShown = held && entry->signature.sameShape(c.signature);
            const bool lookAsHot = hot != m_hot.end() && hot->second->signature.sameShape(c.signature);
            Seen s{item->isSelected(), false, hot != m_hot.end()};
            s.changed = (held && !lookAsShown) || (s.hot && !lookAsHot);
            part.changed += s.changed ? 1 : 0;
            if (held && lookAsShown)
                c.sceneRect = entry->sceneRect;
            else if (lookAsHot)
                c.sceneRect = hot->second->sceneRect;
            else
                c.sceneRect = c.signature.body.bounds().translated(c.signature.pos);
            part.shapes.push_back(std::move(c));
            part.seen.push_back(s);
        }
    };
    // Tens of thousands of items are read on several threads, in runs in
    // the scene's order; this thread waits for them anyway, and nothing
    // changes the items meanwhile.
    const int count = all.size();
    std::vector<Part> results(size_t(partsOf(count, kScanItemsPerPart)));
    runInParts(count, int(results.size()),
               [&](int part, int from, int to) { look(from, to, results[size_t(part)]); });

    std::vector<Seed>& seeds = m_seeds;
    seeds.clear();
    bool pictureFound = false;
    int changed = 0;
    m_otherItems = 0;
    for (Part& part : results) {
        if (part.otherPicture)
            return false;
        pictureFound = pictureFound || part.pictureFound;
        changed += part.changed;
        m_otherItems += part.otherItems;
        m_holdsChanged = m_holdsChanged || part.holdsChanged;
        seeds.insert(seeds.end(), part.seeds.begin(), part.seeds.end());
    }
    if (!pictureFound || !m_picture->isVisible() || m_picture->pixmap().isNull())
        return false;

    // A selected shape stays in the image, handles and all, until its
    // outline, colour or place changes; then its item draws it while it
    // stays selected. A few shapes changing at once are being edited (a box
    // being drawn, an undo step): their items draw them until they stop
    // changing. Many changing at once (a state's colour, a group shown
    // again) go to the image. A new stacking alone only redraws the image.
    const bool edited = changed <= kEditedLimit;
    const auto isLive = [edited](const Seen& s) {
        return s.selected ? (s.changed || s.hot) : (edited && s.changed);
    };
    // The few live shapes go to the hot ones and leave their run; the runs
    // are the candidates as they are. A hot shape that is not live any
    // more is not visited and goes below.
    for (Part& part : results) {
        size_t kept = 0;
        for (size_t i = 0; i < part.shapes.size(); ++i) {
            Candidate& c = part.shapes[i];
            if (!isLive(part.seen[i])) {
                if (kept != i)
                    part.shapes[kept] = std::move(c);
                ++kept;
                continue;
            }
            auto& hot = m_hot[c.item];
            if (!hot)
                hot.reset(new Hot);
            hot->signature = c.signature;
            hot->sceneRect = c.sceneRect;
            hot->visit = m_visit;
            seeds.push_back(Seed{c.signature.z, c.signature.stamp, c.item->sceneBoundingRect()});
        }
        part.shapes.resize(kept);
        if (kept > 0)
            m_candidates.add(std::move(part.shapes));
    }
    for (auto it = m_hot.begin(); it != m_hot.end();) {
        if (it->second->visit != m_visit)
            it = m_hot.erase(it);
        else
            ++it;
    }
    m_scanned = m_candidates.size();
    return true;
}

// The shapes the layer holds: those that lie inside it, less those stacked
// above a shape its item draws and overlapping it (they are drawn by their
// items too, so that the stacking stays as it is). Shapes stack by z value,
// then in the order they entered the scene.
std::vector<ShapeLayer::Chosen> ShapeLayer::choose(const Layer& layer) const
{
    return chooseFrom(m_candidates, m_seeds, layer);
}

std::vector<ShapeLayer::Chosen> ShapeLayer::chooseFrom(const Candidates& candidates,
                                                       const std::vector<Seed>& seeds,
                                                       const Layer& layer)
{
    const QRect inside = layer.imageRect();
    const double unit = 1 / std::max(1e-9, layer.view.m11());
    // Where each candidate lies in the image, each run on a thread.
    std::vector<Chosen> chosen(candidates.size());
    std::atomic<bool> allInside{true};
    inEachRun(candidates.runs, [&](const std::vector<Candidate>& run, size_t first) {
        bool in = true;
        Chosen* place = chosen.data() + first;
        for (const Candidate& c : run) {
            const int reach = reachOf(c.signature.body.handles);
            const QRect outline = layer.sceneToImage.mapRect(c.sceneRect).toAlignedRect();
            place->candidate = &c;
            place->rect = outline.adjusted(-reach, -reach, reach, reach);
            place->bodyRect = outline.adjusted(-kBodyMargin, -kBodyMargin, kBodyMargin, kBodyMargin);
            in = in && inside.contains(place->rect);
            ++place;
        }
        if (!in)
            allInside = false;
    });
    if (allInside && seeds.empty())
        return chosen;  // no shape draws itself

    struct Stacked
    {
        qreal z;
        quint64 stamp;
        QRectF rect;     // what it paints
        int chosen;      // index into `chosen`, or -1: drawn by its item
    };
    std::vector<Stacked> stacked;
    stacked.reserve(seeds.size() + chosen.size());
    for (const Seed& seed : seeds)
        stacked.push_back(Stacked{seed.z, seed.stamp, seed.rect, -1});
    // Past the edge of the image: its item draws it.
    size_t kept = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Candidate& c = *chosen[i].candidate;
        const int reach = reachOf(c.signature.body.handles);
        const QRectF painted = c.sceneRect.adjusted(-reach * unit, -reach * unit, reach * unit,
                                                    reach * unit);
        const bool in = inside.contains(chosen[i].rect);
        stacked.push_back(Stacked{c.signature.z, c.signature.stamp, painted, in ? int(kept) : -1});
        if (in)
            chosen[kept++] = chosen[i];
    }
    chosen.resize(kept);
    if (stacked.size() == chosen.size())
        return chosen;

    std::sort(stacked.begin(), stacked.end(), stacksBelow<Stacked>);
    // One lifted shape may lie over the next, so every shape is looked at.
    // What lies below is kept in a coarse grid, so that many shapes drawn by
    // their items do not make this quadratic.
    QRectF span;
    for (const Stacked& s : stacked)
        span |= s.rect;
    Grid below(span);
    std::vector<int> lifted;
    for (const Stacked& s : stacked) {
        if (s.chosen >= 0) {
            if (!below.meets(s.rect))
                continue;
            if (int(lifted.size()) >= kStackingLimit)
                return chosen;
            lifted.push_back(s.chosen);
        }
        below.add(s.rect);
    }
    std::sort(lifted.begin(), lifted.end());
    for (auto i = lifted.rbegin(); i != lifted.rend(); ++i)
        chosen.erase(chosen.begin() + *i);
    return chosen;
}

ShapeLayer::Changes ShapeLayer::sync(Layer& layer)
{
    Changes changes;
    // More shapes gone than a patch takes (a view cleared): the image is
    // drawn anew, so looking at each one would only cost time.
    if (layer.entries.size() > m_candidates.size() + size_t(kPatchShapeLimit)) {
        changes.shapes = kPatchShapeLimit + 1;
        return changes;
    }
    const quint32 visit = ++m_visit;
    const QRect inside = layer.imageRect();
    const auto dirty = [&](const QRect& r) {
        const QRect clipped = r & inside;
        if (clipped.isEmpty())
            return;
        changes.dirty.push_back(clipped);
        changes.area += qint64(clipped.width()) * clipped.height();
    };
    const std::vector<Chosen> chosenOnes = choose(layer);
    // Looked up on several threads for many; the entries themselves stay
    // where they are, and each thread marks only its own.
    const int count = int(chosenOnes.size());
    std::vector<char> kept(chosenOnes.size(), 0);
    std::vector<size_t> foundCounts(size_t(partsOf(count, kScanItemsPerPart)), 0);
    runInParts(count, int(foundCounts.size()), [&](int part, int from, int to) {
        for (int i = from; i < to; ++i) {
            const Candidate& c = *chosenOnes[size_t(i)].candidate;
            const auto it = layer.entries.find(c.item);
            if (it == layer.entries.end())
                continue;
            ++foundCounts[size_t(part)];
            if (it->second.signature.sameAs(c.signature)) {
                it->second.visit = visit;
                kept[size_t(i)] = 1;
            }
        }
    });
    size_t found = 0;
    for (const size_t n : foundCounts)
        found += n;
    // Every entry is one of the chosen: none went.
    const bool noneGone = found == layer.entries.size();
    for (size_t i = 0; i < chosenOnes.size(); ++i) {
        if (kept[i])
            continue;
        const Chosen& chosen = chosenOnes[i];
        const Candidate& c = *chosen.candidate;
        const QRect& rect = chosen.rect;
        auto it = layer.entries.find(c.item);
        QImage sprite;
        if (it != layer.entries.end()) {
            dirty(it->second.rect);
            // Selected or stacked anew, the outline the same: its pixels stay.
            if (it->second.signature.sameShape(c.signature) &&
                it->second.bodyRect == chosen.bodyRect)
                sprite = std::move(it->second.sprite);
        }
        dirty(rect);
        ++changes.shapes;
        Entry& entry = layer.entries[c.item];
        entry.signature = c.signature;
        entry.sceneRect = c.sceneRect;
        entry.rect = rect;
        entry.bodyRect = chosen.bodyRect;
        entry.visit = visit;
        entry.sprite = std::move(sprite);
    }
    if (noneGone)
        return changes;
    for (auto it = layer.entries.begin(); it != layer.entries.end();) {
        if (it->second.visit != visit) {
            dirty(it->second.rect);
            ++changes.shapes;
            it = layer.entries.erase(it);
        } else {
            ++it;
        }
    }
    return changes;
}

bool ShapeLayer::tooMany(const Changes& changes, const Layer& layer) const
{
    const qint64 pixels = qint64(layer.bounds.width()) * layer.bounds.height();
    return changes.shapes > kPatchShapeLimit || changes.area > pixels * kPatchAreaShare;
}

void ShapeLayer::patch(Layer& layer, std::vector<QRect> dirty)
{
    dirty = merged(std::move(dirty));
    QRect all;
    for (const QRect& r : dirty)
        all |= r;
    if (all.isEmpty() || layer.image.isNull())
        return;
    // Every body that may touch a changed pixel is drawn again there, in
    // stacking order, so the pixels come out as a full drawing makes them.
    std::vector<Entry*> touching;
    for (auto& e : layer.entries) {
        if (e.second.rect.intersects(all))
            touching.push_back(&e.second);
    }
    std::sort(touching.begin(), touching.end(), stackedBelow);

    // Each body is drawn once into a sprite of its own, which later changes
    // nearby put together again in stacking order: drawing an antialiased
    // outline costs far more than laying its pixels over the others.
    QPainter target(&layer.image);
    target.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : dirty) {
        QImage part(r.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        {
            QPainter painter(&part);
            painter.setRenderHints(layer.hints);
            const QTransform toPart =
                layer.sceneToImage * QTransform::fromTranslate(-r.left(), -r.top());
            for (Entry* e : touching) {
                if (!e->rect.intersects(r))
                    continue;
                if (e->sprite.isNull())
                    e->sprite = drawSprite(*e, layer);
                painter.setWorldTransform(QTransform());
                painter.drawImage(e->bodyRect.topLeft() - r.topLeft(), e->sprite);
                const ShapeBody& body = e->signature.body;
                if (body.handles) {
                    const QPointF pos = e->signature.pos;
                    painter.setWorldTransform(QTransform::fromTranslate(pos.x(), pos.y()) * toPart);
                    paintHandleSquares(&painter, handleSquares(body.bounds(), layer.handleSide()));
                }
            }
        }
        target.drawImage(r.topLeft(), part);
    }
}

QImage ShapeLayer::drawSprite(const Entry& entry, const Layer& layer)
{
    QImage sprite(entry.bodyRect.size(), QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHints(layer.hints);
    const Signature& s = entry.signature;
    const QPoint corner = entry.bodyRect.topLeft();
    painter.setWorldTransform(QTransform::fromTranslate(s.pos.x(), s.pos.y()) *
                              layer.sceneToImage *
                              QTransform::fromTranslate(-corner.x(), -corner.y()));
    ShapeBody outline = s.body;
    outline.handles = false;
    paintShapeBody(&painter, outline);
    return sprite;
}

std::unique_ptr<ShapeLayer::Layer> ShapeLayer::makeLayer(const QTransform& view) const
{
    auto layer = std::make_unique<Layer>();
    layer->entries.reserve(m_candidates.size());
    layer->view = view;
    layer->hints = m_view->renderHints();
    const QRect picture = view.mapRect(m_picture->sceneBoundingRect())
                              .toAlignedRect()
                              .adjusted(-kBodyMargin, -kBodyMargin, kBodyMargin, kBodyMargin);
    const QRect visible = viewport()->rect();
    const qint64 budget =
        std::max(kMinPixelBudget, 2 * qint64(visible.width()) * visible.height());
    if (qint64(picture.width()) * picture.height() <= budget) {
        layer->bounds = picture;
        layer->whole = true;
    } else {
        // The largest margin m with (w + 2m)(h + 2m) within the budget.
        const double w = visible.width();
        const double h = visible.height();
        const double m = (-(w + h) + std::sqrt((w + h) * (w + h) - 4 * (w * h - budget))) / 4;
        layer->margin = std::max(0, int(m));
        layer->bounds = visible.adjusted(-layer->margin, -layer->margin, layer->margin,
                                         layer->margin) &
                        picture;
    }
    layer->sceneToImage =
        view * QTransform::fromTranslate(-layer->bounds.left(), -layer->bounds.top());
    return layer;
}

// An image for the layer, nothing of it drawn yet and nothing to draw.
std::shared_ptr<ShapeLayerJob> ShapeLayer::blankJob(const Layer& layer)
{
    auto job = std::make_shared<ShapeLayerJob>();
    job->size = layer.bounds.size();
    job->image = QImage(job->size, QImage::Format_ARGB32_Premultiplied);
    job->bits = job->image.bits();
    job->bytesPerLine = job->image.bytesPerLine();
    job->sceneToImage = layer.sceneToImage;
    job->handleSide = layer.handleSide();
    job->hints = layer.hints;
    return job;
}

std::shared_ptr<ShapeLayerJob> ShapeLayer::makeJob(Layer& layer) const
{
    std::shared_ptr<ShapeLayerJob> job = blankJob(layer);
    std::vector<const Entry*> order;
    order.reserve(layer.entries.size());
    for (const auto& e : layer.entries)
        order.push_back(&e.second);
    std::sort(order.begin(), order.end(), stackedBelow);
    job->draws.reserve(order.size());
    for (const Entry* e : order) {
        job->draws.push_back(
            ShapeDraw{e->signature.body, e->signature.pos, e->rect.top(), e->rect.bottom()});
    }

    makeBands(*job);
    return job;
}

// Draws the image for the view at once, on this thread and the helpers.
void ShapeLayer::drawNow(const QTransform& view)
{
    cancelPending();
    std::unique_ptr<Layer> layer = makeLayer(view);
    sync(*layer);
    if (!layer->bounds.isEmpty()) {
        std::shared_ptr<ShapeLayerJob> job = makeJob(*layer);
        const int bands = int(job->bands.size());
        startHelpers(job, std::min(drawingPool()->maxThreadCount(), bands) - 1);
        drawBands(job);
        std::unique_lock<std::mutex> lock(job->mutex);
        job->done.wait(lock, [&] { return job->left.load() == 0; });
        lock.unlock();
        layer->image = std::move(job->image);
    }
    letGoOf(m_shown);
    m_shown = std::move(layer);
    applyHolds();
}

// Draws an image for the view on the worker threads; the shown one stays
// until it is done. For many shapes, which of them it holds is worked out
// there too.
void ShapeLayer::drawLater(const QTransform& view)
{
    if (m_pending && wholeShift(m_pending->view, view, nullptr) && covers(*m_pending, view))
        return;
    if (int(m_candidates.size()) > kFirstDrawLaterShapes)
        drawLaterOnWorkers(view);
    else
        drawLaterHere(view);
}

// An image to be drawn on the workers, its bands laid out and its future
// begun; what it draws comes later.
std::shared_ptr<ShapeLayerJob> ShapeLayer::newJob(const Layer& layer)
{
    std::shared_ptr<ShapeLayerJob> job = blankJob(layer);
    makeBands(*job);
    beginFuture(*job);
    return job;
}

// The watcher learns of the image's end through this future.
void ShapeLayer::beginFuture(ShapeLayerJob& job)
{
    job.reportsFuture = true;
    job.future.reportStarted();
}

// The candidates and the shapes drawn by their items go to a worker, which
// chooses what the image holds, makes its entries and stacks them, then
// draws with the helpers: this thread only lays the image out.
void ShapeLayer::drawLaterOnWorkers(const QTransform& view)
{
    std::unique_ptr<Layer> layer = makeLayer(view);
    if (layer->bounds.isEmpty()) {
        drawLaterHere(view);
        return;
    }
    cancelPending();
    std::shared_ptr<ShapeLayerJob> job = newJob(*layer);
    std::shared_ptr<WorkerDraw> made = handToWorker(std::move(layer), job);
    // The threads start once this paint is over, so that the stand-in is
    // shown first, and leave one core to this thread.
    QThreadPool* pool = drawingPool();
    const int helpers = std::min(std::max(1, pool->maxThreadCount() - 1), int(job->bands.size()));
    QMetaObject::invokeMethod(
        this,
        [this, job, made, helpers, pool] {
            if (m_pendingJob != job)
                return;
            pool->start([job, made, helpers] { makeAndDraw(job, made, helpers); });
        },
        Qt::QueuedConnection);
}

void ShapeLayer::drawLaterHere(const QTransform& view)
{
    cancelPending();
    std::unique_ptr<Layer> layer = makeLayer(view);
    sync(*layer);
    std::shared_ptr<ShapeLayerJob> job = makeJob(*layer);
    beginFuture(*job);
    m_pending = std::move(layer);
    m_pendingJob = job;
    m_watcher.setFuture(job->future.future());
    if (job->bands.empty()) {
        job->future.reportFinished();
        return;
    }
    // The threads start once this paint is over, so that the stand-in is
    // shown first, and leave one core to this thread.
    const int helpers = std::min(std::max(1, drawingPool()->maxThreadCount() - 1),
                                 int(job->bands.size()));
    QMetaObject::invokeMethod(
        this,
        [this, job, helpers] {
            if (m_pendingJob == job)
                startHelpers(job, helpers);
        },
        Qt::QueuedConnection);
}

// A whole new image: at once, or for many shapes on the worker threads with
// nothing shown until it is done (the old image may hold stale shapes).
void ShapeLayer::redraw(const QTransform& view)
{
    if (int(m_candidates.size()) <= kFirstDrawLaterShapes) {
        drawNow(view);
        return;
    }
    letGoOf(m_shown);
    drawFirstLater(view);
}

// The first image for the view on the worker threads. The shapes it will
// hold draw nothing until it is shown, so the view never paints them one by
// one.
void ShapeLayer::drawFirstLater(const QTransform& view)
{
    if (m_firstPending && m_pending && wholeShift(m_pending->view, view, nullptr) &&
        covers(*m_pending, view))
        return;
    if (drawFirstOnWorkers(view))
        return;
    // The shapes it holds are marked at once: worked out here.
    drawLaterHere(view);
    m_firstPending = true;
    const QWidget* vp = viewport();
    forEachCandidate(m_candidates.runs, [&](const Candidate& c) {
        auto* shape = static_cast<IShape*>(c.item);
        if (m_pending->entries.count(c.item)) {
            shape->setLayerViewport(vp);
            if (c.item->cacheMode() != QGraphicsItem::NoCache)
                c.item->setCacheMode(QGraphicsItem::NoCache);
        } else if (shape->layerViewport() == vp) {
            shape->setLayerViewport(nullptr);
            c.item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        }
    });
}

// With nothing drawn by its item and every shape inside the image, what
// the image holds is known at once (all of them); the entries are made and
// stacked on the worker that then draws, so this paint only marks them.
bool ShapeLayer::drawFirstOnWorkers(const QTransform& view)
{
    if (!m_seeds.empty())
        return false;
    std::unique_ptr<Layer> layer = makeLayer(view);
    if (layer->bounds.isEmpty())
        return false;
    const QRect inside = layer->imageRect();
    const QTransform sceneToImage = layer->sceneToImage;
    // Many are looked at, and marked below, each run on a thread; the items
    // are only read and their marks written, each by one thread.
    std::atomic<bool> allInside{true};
    inEachRun(m_candidates.runs, [&](const std::vector<Candidate>& run, size_t) {
        for (const Candidate& c : run) {
            const int reach = reachOf(c.signature.body.handles);
            const QRect outline = sceneToImage.mapRect(c.sceneRect).toAlignedRect();
            if (!inside.contains(outline.adjusted(-reach, -reach, reach, reach))) {
                allInside = false;
                return;
            }
        }
    });
    if (!allInside)
        return false;  // the stacking needs the full choice
    cancelPending();
    std::shared_ptr<ShapeLayerJob> job = newJob(*layer);

    const QWidget* vp = viewport();
    // A cache mode is changed here: that touches the scene.
    std::vector<std::vector<QGraphicsItem*>> cached(m_candidates.runs.size());
    const std::vector<Candidate>* firstRun = m_candidates.runs.data();
    inEachRun(m_candidates.runs, [&](const std::vector<Candidate>& run, size_t) {
        std::vector<QGraphicsItem*>& mine = cached[size_t(&run - firstRun)];
        for (const Candidate& c : run) {
            static_cast<IShape*>(c.item)->setLayerViewport(vp);
            if (c.item->cacheMode() != QGraphicsItem::NoCache)
                mine.push_back(c.item);
        }
    });
    for (const auto& items : cached) {
        for (QGraphicsItem* item : items)
            item->setCacheMode(QGraphicsItem::NoCache);
    }
    m_firstHeld = int(m_candidates.size());
    // The candidates go to the worker: copying them here would hold the
    // window as long as the scan did.
    std::shared_ptr<WorkerDraw> first = handToWorker(std::move(layer), job);
    m_firstPending = true;
    // Nothing is shown until it is done: every drawing thread takes part.
    const int threads = drawingPool()->maxThreadCount();
    drawingPool()->start([job, first, threads] { makeAndDraw(job, first, threads); });
    return true;
}

// The pending image and its job, with the scan's candidates and the shapes
// their items draw, for a worker to choose, stack and draw from.
std::shared_ptr<ShapeLayer::WorkerDraw> ShapeLayer::handToWorker(std::unique_ptr<Layer> layer,
                                                                 const std::shared_ptr<ShapeLayerJob>& job)
{
    auto made = std::make_shared<WorkerDraw>();
    made->candidates = std::move(m_candidates);
    m_candidates.clear();
    made->seeds = m_seeds;
    made->geometry.view = layer->view;
    made->geometry.sceneToImage = layer->sceneToImage;
    made->geometry.bounds = layer->bounds;
    m_pending = std::move(layer);
    m_pendingJob = job;
    m_workerDraw = made;
    m_watcher.setFuture(job->future.future());
    // The entries are one more part of the job, so it is done only once
    // they are made too.
    job->left += 1;
    return made;
}

// On a worker: what the image holds is chosen, laid out for drawing in
// stacking order, and drawn by `threads` threads, this one among them once
// it has made the entries (one more part of the job).
void ShapeLayer::makeAndDraw(const std::shared_ptr<ShapeLayerJob>& job,
                             const std::shared_ptr<WorkerDraw>& made, int threads)
{
    std::vector<Chosen> chosen;
    if (!job->cancelled.load()) {
        chosen = chooseFrom(made->candidates, made->seeds, made->geometry);
        stackInto(*job, chosen);
    }
    QThreadPool* pool = drawingPool();
    for (int i = 0; i < std::min(threads - 1, int(job->bands.size())); ++i)
        pool->start([job] { drawBands(job); });
    if (!job->cancelled.load()) {
        made->entries.reserve(chosen.size());
        for (const Chosen& c : chosen) {
            Entry& e = made->entries[c.candidate->item];
            e.signature = c.candidate->signature;
            e.sceneRect = c.candidate->sceneRect;
            e.rect = c.rect;
            e.bodyRect = c.bodyRect;
        }
    }
    chosen.clear();
    made->candidates.clear();
    finishPart(*job);
    drawBands(job);
}

// The bodies in stacking order. The shapes mostly come in that order
// already (the scene's own, as they entered it one after another): then
// they are only copied, on several threads for many.
void ShapeLayer::stackInto(ShapeLayerJob& job, const std::vector<Chosen>& chosen)
{
    const auto drawOf = [](const Chosen& c) {
        return ShapeDraw{c.candidate->signature.body, c.candidate->signature.pos, c.rect.top(),
                         c.rect.bottom()};
    };
    bool ordered = true;
    for (size_t i = 1; i < chosen.size() && ordered; ++i)
        ordered = stacksBelow(chosen[i - 1].candidate->signature, chosen[i].candidate->signature);
    if (ordered) {
        const int count = int(chosen.size());
        job.draws.resize(chosen.size());
        runInParts(count, partsOf(count, kScanItemsPerPart), [&](int, int from, int to) {
            for (int i = from; i < to; ++i)
                job.draws[size_t(i)] = drawOf(chosen[size_t(i)]);
        });
        return;
    }
    std::vector<const Chosen*> stacked;
    stacked.reserve(chosen.size());
    for (const Chosen& c : chosen)
        stacked.push_back(&c);
    std::sort(stacked.begin(), stacked.end(), [&](const Chosen* a, const Chosen* b) {
        return stacksBelow(a->candidate->signature, b->candidate->signature);
    });
    job.draws.reserve(stacked.size());
    for (const Chosen* c : stacked)
        job.draws.push_back(drawOf(*c));
}

void ShapeLayer::onDrawn()
{
    if (!m_pendingJob || m_pendingJob->left.load() != 0)
        return;
    m_firstPending = false;
    std::shared_ptr<ShapeLayerJob> job = std::move(m_pendingJob);
    std::unique_ptr<Layer> layer = std::move(m_pending);
    layer->image = std::move(job->image);
    if (m_workerDraw) {
        layer->entries = std::move(m_workerDraw->entries);
        letGo(std::move(m_workerDraw), layer->entries.size());
    }
    m_firstHeld = -1;
    letGo(std::move(job), layer->entries.size());
    QWidget* vp = viewport();
    QGraphicsScene* scene = m_view->scene();
    if (!m_enabled || !scene || !vp)
        return;
    const QTransform view = m_view->viewportTransform();
    if (!plainTransform(view) || !wholeShift(layer->view, view, nullptr)) {
        // The view moved on meanwhile; the next paint asks for another one.
        letGoOf(layer);
        vp->update();
        return;
    }
    // Whatever changed while it was drawn is drawn into it by the paint
    // asked for here, whose preparation compares every shape anyway: doing
    // it here too would hold the window twice as long.
    letGoOf(m_shown);
    m_shown = std::move(layer);
    vp->update();
}

void ShapeLayer::applyHolds()
{
    m_holdsChanged = false;
    const QWidget* vp = viewport();
    QGraphicsScene* scene = m_view->scene();
    if (!scene || !vp)
        return;
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        IShape* shape = asShape(item);
        if (!shape)
            continue;
        const bool held = m_shown && m_shown->entries.count(item) != 0;
        if (held) {
            shape->setLayerViewport(vp);
            // The image holds the body; a device pixmap per item would only
            // cost memory and time.
            if (item->cacheMode() != QGraphicsItem::NoCache)
                item->setCacheMode(QGraphicsItem::NoCache);
        } else if (shape->layerViewport() == vp) {
            shape->setLayerViewport(nullptr);
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        }
    }
}

bool ShapeLayer::covers(const Layer& layer, const QTransform& view) const
{
    QPoint shift;
    if (!wholeShift(layer.view, view, &shift))
        return false;
    const QRect picture = layer.view.mapRect(m_picture->sceneBoundingRect())
                              .toAlignedRect()
                              .adjusted(-kBodyMargin, -kBodyMargin, kBodyMargin, kBodyMargin);
    // Asks for a new image before the view reaches the edge of this one.
    const int keep = layer.margin / 2;
    const QRect needed =
        layer.whole ? picture
                    : viewport()->rect().translated(-shift).adjusted(-keep, -keep, keep, keep) &
                          picture;
    return needed.isEmpty() || layer.bounds.contains(needed);
}

int ShapeLayer::uncoveredVisible(const Layer& layer, const QTransform& view) const
{
    const QRectF visible = view.inverted().mapRect(QRectF(viewport()->rect()));
    int count = 0;
    forEachCandidate(m_candidates.runs, [&](const Candidate& c) {
        if (c.sceneRect.intersects(visible) && !layer.entries.count(c.item))
            ++count;
    });
    return count;
}

} // namespace oxel_gui
