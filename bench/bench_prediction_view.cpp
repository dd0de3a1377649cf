// The prediction viewer with 1,000, 10,000 and 100,000 predicted regions on
// one image: from the call that shows the image to the first frame painted
// with every shape, the longest time the GUI thread gave no event (a timer
// ticking every 2 ms measures it), and the peak resident memory. Three
// cases each: the ROI rows already stored with the same polygons (as the
// prediction worker leaves them), the same image shown again, and no rows
// yet (the viewer creates them on a worker while the shapes are shown;
// "drawn s" is when every row is written). Then the view is zoomed in a
// step and out again (also with the picture alone), and the threshold is
// moved while the regions are shown.
#include "annotation/canvas/ShapeLayer.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "bench/BenchMemory.h"
#include "core/Keys.h"
#include "core/LoginState.h"
#include "models/PredictionScene.h"
#include "models/wxImageContainer.h"
#include "shell/ShellState.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/Schema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;

// Watches the GUI thread: the longest gap between two ticks of a 2 ms timer.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// n octagons spread over the picture, in image pixels.
QList<QList<QPointF>> polygons(int n)
{
    QRandomGenerator random(7);
    QList<QList<QPointF>> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double cx = 20 + random.bounded(kWidth - 40);
        const double cy = 20 + random.bounded(kHeight - 40);
        const double r = 4 + random.bounded(12);
        QList<QPointF> ring;
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            ring.append(QPointF(std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))));
        }
        out.append(ring);
    }
    return out;
}

std::string wktOf(const QList<QPointF>& ring)
{
    std::string wkt = "POLYGON((";
    for (int i = 0; i <= ring.size(); ++i) {
        const QPointF p = ring[i % ring.size()];
        wkt += (i ? "," : "") + std::to_string(static_cast<long long>(p.x())) + " "
            + std::to_string(static_cast<long long>(p.y()));
    }
    return wkt + "))";
}

// The rows the prediction worker leaves: one ROI per polygon, its geometry.
void storeRows(int groupId, int imageId, const QList<QList<QPointF>>& rings)
{
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    SQLite::Statement roi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, "
                              "is_approved, is_whole_image_roi, date) VALUES (?, ?, ?, ?, 'u1', '', 0, 0, 0, datetime('now'))");
    SQLite::Statement geometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, '4', ?, ?, datetime('now'))");
    int n = 0;
    for (const QList<QPointF>& ring : rings) {
        roi.bind(1, newKey());
        roi.bind(2, "Roi " + std::to_string(++n));
        roi.bind(3, imageId);
        roi.bind(4, groupId);
        roi.exec();
        roi.reset();
        geometry.bind(1, newKey());
        geometry.bind(2, wktOf(ring));
        geometry.bind(3, static_cast<int64_t>(db.getLastInsertRowid()));
        geometry.exec();
        geometry.reset();
    }
    tx.commit();
}

struct Shown
{
    double seconds = 0;
    double drawnSeconds = 0; // until showImage returned: every shape made and its row stored
    double stallMs = 0;
    int shapes = 0;
};

// Shown: the shape layer holds every shape at the view's scale and its
// frame is painted. It is watched while showImage still waits for the rows
// to be written, as the user sees it.
Shown showAndPaint(oxel_gui::wxImageContainer& container, oxel_gui::wxBaseGraphicsView& view,
                   const std::string& key, int expected, bool drawPredictions = true)
{
    StallWatch watch;
    watch.start();
    QElapsedTimer clock;
    clock.start();
    double shownAt = -1;
    // The new picture with every shape in the layer: the first paint after
    // which that holds showed them.
    const auto holdsAll = [&] {
        return view.imageKey() == key && view.shapeLayer()->isCurrent() &&
               view.shapeLayer()->heldShapes() >= expected && view.scene()->items().size() > expected;
    };
    struct AfterPaint : QObject
    {
        std::function<void()> look;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                QTimer::singleShot(0, this, look);
            return false;
        }
    } afterPaint;
    afterPaint.look = [&] {
        if (shownAt < 0 && holdsAll())
            shownAt = clock.nsecsElapsed() / 1e9;
    };
    view.viewport()->installEventFilter(&afterPaint);
    container.showImage(key, drawPredictions);
    const double drawn = clock.nsecsElapsed() / 1e9;
    view.fitToWindow();
    while (shownAt < 0 && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (shownAt < 0)
        shownAt = clock.nsecsElapsed() / 1e9;
    view.viewport()->removeEventFilter(&afterPaint);
    Shown s;
    s.drawnSeconds = drawn;
    s.seconds = shownAt;
    s.stallMs = watch.stop();
    s.shapes = view.shapeLayer()->heldShapes();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    LoginState.user_key = "u1";
    initializeLocalDatabase();
    execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
    const int imagesetId =
        static_cast<int>(execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)"));
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(60, 70, 80));

    oxel_gui::PredictionScene scene(nullptr);
    QWidget window;
    window.resize(1600, 1000);
    auto* view = new oxel_gui::wxBaseGraphicsView(&scene, nullptr);
    auto* container = new oxel_gui::wxImageContainer(view, &window);
    container->resize(window.size());
    window.show();
    QCoreApplication::processEvents();

    std::printf("%-8s %-22s %9s %10s %14s %8s %14s\n", "regions", "case", "drawn s", "shown s", "longest stall",
                "shapes", "peak RSS MiB");
    bool allGood = true;
    // Zoomed in a step and back: the stand-in shows at once, the image for
    // the new scale comes beside the window. A stall of `bound` fails the run.
    const auto zoomSteps = [&](int n, const char* what, double bound) {
        for (const bool in : {true, false}) {
            StallWatch watch;
            watch.start();
            QElapsedTimer clock;
            clock.start();
            if (in)
                view->zoomIn();
            else
                view->zoomOut();
            while (!view->shapeLayer()->isCurrent() && clock.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double stall = watch.stop();
            const std::string step = std::string(in ? "zoom in" : "zoom out") + what;
            std::printf("%-8d %-22s %9s %10.3f %11.1f ms\n", n, step.c_str(), "", clock.nsecsElapsed() / 1e9, stall);
            allGood = allGood && stall < bound;
        }
    };
    // OXEL_BENCH_REGIONS=n: that size only.
    std::vector<int> sizes{1000, 10000, 100000};
    if (const int only = qEnvironmentVariableIntValue("OXEL_BENCH_REGIONS"))
        sizes = {only};
    for (int n : sizes) {
        const QList<QList<QPointF>> rings = polygons(n);
        for (bool stored : {true, false}) {
            const std::string key = "img" + std::to_string(n) + (stored ? "s" : "n");
            const QString path = dir.filePath(QString::fromStdString(key) + ".png");
            picture.save(path);
            ImageRecord image(0, key, key + ".png", "h", path.toStdString(), "", imagesetId, 0, kWidth, kHeight, 3);
            const int imageId = insertImage(&image);
            std::unique_ptr<RoiGroupRecord> group(addRoiGroup(imagesetId, "pred" + key, "#ffff00", true, true));
            if (stored)
                storeRows(group->id, imageId, rings);
            oxel_gui::PredictionPolygons map;
            map.insert(QString::fromStdString(key), rings);
            container->setImageset("is1");
            container->setPredictionKey(group->key);
            container->setPredictionRois(map);
            container->setPointsInImagePixels(true);

            if (stored) {
                // The picture alone: what loading it holds the window.
                const Shown s = showAndPaint(*container, *view, key, 0, false);
                std::printf("%-8d %-22s %9.3f %10.3f %11.1f ms\n", n, "picture only", s.drawnSeconds, s.seconds,
                            s.stallMs);
                zoomSteps(n, ", picture only", 100.0);
            }
            const char* firstCase = stored ? "rows stored" : "no rows yet";
            for (const char* what : {firstCase, "shown again"}) {
                const Shown s = showAndPaint(*container, *view, key, n);
                const bool good = s.seconds < 1.0 && s.stallMs < 100.0;
                allGood = allGood && good;
                std::printf("%-8d %-22s %9.3f %10.3f %11.1f ms %8d %14.1f%s\n", n, what, s.drawnSeconds, s.seconds,
                            s.stallMs, s.shapes,
                            peakResidentKiB() / 1024.0, good ? "" : "  (over 1 s or 100 ms)");
                std::fflush(stdout);
            }
            zoomSteps(n, "", 100.0);
            // The threshold moves while the regions are shown.
            StallWatch watch;
            watch.start();
            for (int step = 0; step <= 100; ++step) {
                container->setThreshold(step / 100.0);
                QCoreApplication::processEvents();
            }
            const double thresholdStall = watch.stop();
            std::printf("%-8d %-22s %9s %10s %11.1f ms\n", n, "threshold 0 to 1", "", "", thresholdStall);
            allGood = allGood && thresholdStall < 100.0;
        }
    }
    std::printf("every case shown within 1 s, no stall of 100 ms: %s\n", allGood ? "yes" : "no");
    delete container;
    closeLocalDatabase();
    return 0;
}
