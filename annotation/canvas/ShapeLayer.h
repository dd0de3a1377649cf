#pragma once
#include "annotation/canvas/ShapeBody.h"

#include <QFutureWatcher>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTransform>

#include <memory>
#include <unordered_map>
#include <vector>

class QGraphicsItem;
class QGraphicsView;
class QPainter;
class QWidget;

namespace oxel_gui {

class ShapeLayer;
struct ShapeLayerJob;

// The picture of a view. Right after the picture it paints the view's shape
// layer, below every shape item.
class PictureItem : public QGraphicsPixmapItem
{
public:
    explicit PictureItem(ShapeLayer* layer);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override;

private:
    QPointer<ShapeLayer> m_layer;
};

// One image, at the view's scale, holding the shapes that are not being
// changed (selected ones with their handles); the view puts it over the
// picture, and those shapes' own paint then draws nothing. A shape that is
// moved, resized, edited or drawn, and a shape stacked above such a one
// where they overlap, is drawn by its item as before. Before every paint
// the layer compares each shape with what it holds and redraws at once the
// places that changed, so it never shows a stale shape. After a zoom step or
// a scroll past what it holds, the old image stands in (scaled) while the
// new one is drawn on worker threads into a QImage.
class ShapeLayer : public QObject
{
    Q_OBJECT
public:
    explicit ShapeLayer(QGraphicsView* view);
    ~ShapeLayer() override;

    // Off: every shape draws itself, as without the layer.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setPictureItem(const QGraphicsPixmapItem* picture) { m_picture = picture; }

    // The view's paint event brackets its painting with these.
    void beginPaint(const QRegion& exposed);
    void endPaint();
    // Called by the picture item after the picture is painted.
    void paintLayer(QPainter* painter, const QWidget* widget);
    // Hands every shape back to its own drawing and drops the images.
    void release();
    // Every shape of the scene is about to go: what is held of them is let
    // go (freed beside the window) without looking at their items, so that
    // the shapes that come next are drawn anew, not compared with these.
    void forgetShapes();

    // The shapes are drawn at the view's current scale and place: no
    // scaled stand-in is shown and no drawing is pending.
    bool isCurrent() const;
    // Shapes whose body the shown image holds.
    int heldShapes() const;
    // During a paint: the layer draws every shape of the scene (or, while
    // the first image is drawn, none draws itself), none is selected, and
    // the scene holds nothing else but the picture. The view then needs to
    // paint only the picture with the layer, not walk the scene's items.
    bool drawsEveryShape() const { return m_drawsEveryShape; }

    // Whether a layer is painting that viewport just now.
    static bool isPainting(const QWidget* viewport);

private:
    struct Signature;
    struct Entry;
    struct Layer;
    struct Candidate;
    struct Changes;
    struct Seed;
    struct Chosen;
    struct WorkerDraw;

    void prepare();
    bool scan();
    std::vector<Chosen> choose(const Layer& layer) const;
    struct Candidates;
    static std::vector<Chosen> chooseFrom(const Candidates& candidates, const std::vector<Seed>& seeds,
                                          const Layer& layer);
    static bool stackedBelow(const Entry* a, const Entry* b);
    static QImage drawSprite(const Entry& entry, const Layer& layer);
    Changes sync(Layer& layer);
    bool tooMany(const Changes& changes, const Layer& layer) const;
    void patch(Layer& layer, std::vector<QRect> dirty);
    std::unique_ptr<Layer> makeLayer(const QTransform& view) const;
    std::shared_ptr<ShapeLayerJob> makeJob(Layer& layer) const;
    void drawNow(const QTransform& view);
    void drawLater(const QTransform& view);
    void drawLaterHere(const QTransform& view);
    void drawLaterOnWorkers(const QTransform& view);
    static std::shared_ptr<ShapeLayerJob> blankJob(const Layer& layer);
    std::shared_ptr<WorkerDraw> handToWorker(std::unique_ptr<Layer> layer,
                                             const std::shared_ptr<ShapeLayerJob>& job);
    static void makeAndDraw(const std::shared_ptr<ShapeLayerJob>& job,
                            const std::shared_ptr<WorkerDraw>& made, int threads);
    static void stackInto(ShapeLayerJob& job, const std::vector<Chosen>& chosen);
    static std::shared_ptr<ShapeLayerJob> newJob(const Layer& layer);
    static void beginFuture(ShapeLayerJob& job);
    void drawFirstLater(const QTransform& view);
    bool drawFirstOnWorkers(const QTransform& view);
    void redraw(const QTransform& view);
    void cancelPending();
    void onDrawn();
    void applyHolds();
    bool covers(const Layer& layer, const QTransform& view) const;
    int uncoveredVisible(const Layer& layer, const QTransform& view) const;
    QWidget* viewport() const;

    QGraphicsView* m_view = nullptr;
    const QGraphicsPixmapItem* m_picture = nullptr;
    bool m_enabled = true;
    bool m_painting = false;
    QRegion m_exposed;
    QTransform m_paintView;

    std::unique_ptr<Layer> m_shown;
    std::unique_ptr<Layer> m_pending;
    std::shared_ptr<ShapeLayerJob> m_pendingJob;
    // The entries of an image made on the worker with its drawing; taken
    // when it is done.
    std::shared_ptr<WorkerDraw> m_workerDraw;
    // Shapes marked as held by a first image, which it will hold.
    int m_firstHeld = -1;
    QFutureWatcher<void> m_watcher;

    // Shapes drawn by their items because they are being changed.
    struct Hot;
    std::unordered_map<const QGraphicsItem*, std::unique_ptr<Hot>> m_hot;
    // The shapes the image may hold, in runs in the scene's order, each as
    // one thread of the scan read it.
    struct Candidates
    {
        std::vector<std::vector<Candidate>> runs;
        size_t count = 0;

        void add(std::vector<Candidate> run);
        void clear();
        size_t size() const { return count; }
    };
    Candidates m_candidates;
    // How many the last scan found, the candidates may have gone to a worker.
    size_t m_scanned = 0;
    std::vector<Seed> m_seeds;
    quint32 m_visit = 0;
    bool m_holdsChanged = false;
    // The pending image is the first one; nothing is shown until it is done.
    bool m_firstPending = false;
    // Visible items of the last scan that are neither the picture nor a shape.
    int m_otherItems = 0;
    bool m_drawsEveryShape = false;
};

} // namespace oxel_gui
