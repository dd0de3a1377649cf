/*
 * Measures how long the annotation canvas takes to repaint, scroll, hover, select, drag and zoom
 * with many polygons over a picture. Each benchmark builds its own Canvas, which renders into an
 * off-screen image, and times single steps by hand. Most compare their median with that of a bare
 * picture at the same zoom. The medians go through report() into one shared list, which main
 * prints as a table after the run. The shape layer draws while events are processed, so a Canvas
 * has to settle before a steady state can be measured.
 */
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/ShapeLayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/OxelApp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPictureWidth = 2048;
constexpr int kPictureHeight = 1536;
constexpr int kPolygons = 1000;
constexpr int kNodes = 50;

// The annotation canvas at a usual window size with a camera-sized picture
// fitted into it, and `polygons` shapes of `nodes` nodes each over it.
struct Canvas
{
    // Passing false for layer switches the shape layer off, which gives the figures to compare it
    // with. The constructor returns with the first frame painted and the layer settled, so this
    // work stays out of the samples.
    Canvas(int polygons, int nodes, bool layer = true) : scene(nullptr)
    {
        parent.resize(1280, 800);
        view = std::make_unique<oxel_gui::GraphicsView>(&scene, nullptr, &parent);
        view->resize(1280, 800);
        QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, kPictureWidth, kPictureHeight);
        gradient.setColorAt(0, QColor(40, 60, 80));
        gradient.setColorAt(1, QColor(200, 180, 120));
        p.fillRect(picture.rect(), gradient);
        p.end();
        view->setPixmap(QPixmap::fromImage(picture));
        parent.show();
        view->fitToWindow();

        // The fixed seed gives the same shapes in every Canvas and every run, which keeps the
        // figures comparable.
        QRandomGenerator random(42);
        for (int i = 0; i < polygons; ++i) {
            // The margin of 60 exceeds the largest radius below, 25 + 20 + 2 = 47, so no shape
            // reaches over the picture's edge.
            const double cx = 60 + random.bounded(kPictureWidth - 120);
            const double cy = 60 + random.bounded(kPictureHeight - 120);
            std::ostringstream wkt;
            wkt << "POLYGON((";
            // Runs one step past the last node, and n % nodes leads back to node 0: 50 nodes write
            // 51 points, the last equal to the first, as a WKT ring must be closed.
            for (int n = 0; n <= nodes; ++n) {
                const double a = 2 * M_PI * (n % nodes) / nodes;
                // A star with five lobes whose radius stays between 5 and 47. It never reaches
                // zero, so the centre lies inside the shape and can serve as a mouse target.
                const double r = 25 + 20 * std::sin(5 * a) + (n % nodes) % 3;
                wkt << (n ? "," : "") << cx + r * std::cos(a) << ' ' << cy + r * std::sin(a);
            }
            wkt << "))";
            auto* shape = new oxel_gui::PolygonItem(
                &scene, GeometryRecord(0, "", "poly", wkt.str(), 0), false);
            // Steps of 37 degrees give neighbours clearly different hues, and shape 10 wraps round
            // to 370 % 360 = 10. Alpha 128 makes the fill half transparent, so overlapping shapes
            // have to be blended.
            shape->setColor(QColor::fromHsv((i * 37) % 360, 200, 230, 128));
            // The WKT counts from the picture's corner, the scene from its middle: the pixel
            // (1024, 768) is the scene point (0, 0).
            centres.push_back(QPointF(cx, cy) - QPointF(kPictureWidth / 2, kPictureHeight / 2));
        }
        scene.setOperation(oxel_gui::SelectMode);
        view->shapeLayer()->setEnabled(layer);
        frame = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        repaint();
        settle();
    }

    // Draws the viewport into the frame before it returns, without waiting for a paint event, so a
    // timer around the call covers the whole drawing.
    void repaint() { view->viewport()->render(&frame); }

    // Lets the shape layer finish drawing for the current zoom.
    void settle()
    {
        QElapsedTimer t;
        t.start();
        // Ends at once when the layer is off. Otherwise it alternates between events and repaints
        // until the layer is current, and gives up after 10 seconds so that a layer that never
        // gets there cannot hang the run.
        while (view->shapeLayer()->isEnabled() && !view->shapeLayer()->isCurrent() &&
               t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            repaint();
        }
    }

    void zoomTo100()
    {
        // scaleView takes a factor relative to the current zoom: at 40 % this passes 2.5.
        view->scaleView(100.0 / view->zoomPercent());
        repaint();
        settle();
    }

    // The result holds only for the current zoom and scroll position, so ask again after either
    // has changed.
    QPoint onScreen(QPointF scenePoint) const { return view->mapFromScene(scenePoint); }

    // Sends the event straight to the viewport, so its handler has run when this returns. `button`
    // is the one that caused the event, `buttons` those held after it: a release names the left
    // button in the first and none in the second.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }

    // Members are destroyed in reverse order, so the view goes before the scene and the parent
    // widget it was created with. Keep this order.
    QWidget parent;
    oxel_gui::GraphicsScene scene;
    std::unique_ptr<oxel_gui::GraphicsView> view;
    std::vector<QPointF> centres;
    QImage frame;
};

// Takes a copy, so sorting leaves the caller's samples in their order. With an even count the
// upper of the two middle values is returned: 1, 2, 3, 4 gives 3.
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One line of the summary printed after the run.
struct Figure
{
    std::string name;
    double ms = 0;
    double bare = 0;    // the bare picture at the same zoom, 0 when the goal is in ms
    double goal = 0;    // times the bare picture, or ms
};
// The list shared by report(), which fills it, and printSummary(), which reads it.
std::vector<Figure>& figures()
{
    static std::vector<Figure> all;
    return all;
}

// The bare picture's repaint at the zoom the shapes are measured at.
double bareRepaint(bool fullSize)
{
    // A canvas without shapes, destroyed on return and so before any timed loop. The zoom has to
    // match that of the caller, because the cost of drawing the picture may depend on it.
    Canvas bare(0, 0);
    if (fullSize)
        bare.zoomTo100();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        bare.repaint();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return medianOf(times);
}

// The median of the samples, against the bare picture when one is given.
void report(benchmark::State& state, const std::string& name, std::vector<double>& samples,
            double bare, double goal)
{
    const double ms = medianOf(samples);
    state.counters["median_ms"] = ms;
    // A bare time of 0 means the goal is in milliseconds, and the ratio is left out. With a median
    // of 6 ms and a bare time of 2 ms, x_bare is 3.
    if (bare > 0) {
        state.counters["bare_ms"] = bare;
        state.counters["x_bare"] = ms / bare;
    }
    // The library calls a benchmark again with more iterations; the last
    // run counts.
    std::vector<Figure>& all = figures();
    // The name is the key, so each variant of a benchmark needs its own; otherwise the later one
    // would replace the earlier.
    const auto same = [&](const Figure& f) { return f.name == name; };
    all.erase(std::remove_if(all.begin(), all.end(), same), all.end());
    all.push_back(Figure{name, ms, bare, goal});
}

} // namespace

// The picture alone, fitted into the view.
static void BM_RepaintBarePicture(benchmark::State& state)
{
    Canvas canvas(0, 0);
    for (auto _ : state)
        canvas.repaint();
}
BENCHMARK(BM_RepaintBarePicture)->Unit(benchmark::kMillisecond);

// A repaint with nothing changed, 1,000 polygons of 50 nodes over the picture.
static void BM_RepaintThousandPolygons(benchmark::State& state)
{
    const double bare = bareRepaint(false);
    // Argument 1 measures with the shape layer, 0 without it.
    Canvas canvas(kPolygons, kNodes, state.range(0) != 0);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        // The library expects seconds. UseManualTime makes it count this value instead of its own
        // clock.
        state.SetIterationTime(ms / 1e3);
    }
    // Only the variant with the layer has a goal, four times the bare picture. A goal of 0 prints
    // a dash and no verdict.
    if (state.range(0))
        report(state, "repaint, nothing changed", samples, bare, 4);
    else
        report(state, "repaint, nothing changed, no layer", samples, bare, 0);
}
BENCHMARK(BM_RepaintThousandPolygons)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Scrolling at 100 % zoom: each step moves the view by 40 pixels.
static void BM_ScrollThousandPolygons(benchmark::State& state)
{
    // Scrolling is measured at 100 % zoom, so the bare picture is too.
    const double bare = bareRepaint(true);
    Canvas canvas(kPolygons, kNodes);
    canvas.zoomTo100();
    QScrollBar* bar = canvas.view->verticalScrollBar();
    const int start = bar->value();
    int step = 40;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Turns round before a step would pass the end of the range, where the bar would clamp the
        // value and the view would move less than 40 pixels. With a maximum of 1000, a bar at 980
        // goes back to 940.
        if (bar->value() + step > bar->maximum() || bar->value() + step < bar->minimum())
            step = -step;
        bar->setValue(bar->value() + step);
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    bar->setValue(start);
    report(state, "scroll 40 px at 100 %", samples, bare, 4);
}
BENCHMARK(BM_ScrollThousandPolygons)->Unit(benchmark::kMillisecond)->UseManualTime();

// The mouse moving over the shapes (select mode): the scene repaints on
// every move.
static void BM_HoverThousandPolygons(benchmark::State& state)
{
    const double bare = bareRepaint(false);
    Canvas canvas(kPolygons, kNodes);
    // Two fixed shapes, mapped at the fitted zoom. The mouse jumps between them, so every move
    // lands on a new position.
    const QPoint a = canvas.onScreen(canvas.centres[10]);
    const QPoint b = canvas.onScreen(canvas.centres[20]);
    bool toA = true;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        canvas.mouse(QEvent::MouseMove, toA ? a : b, Qt::NoButton, Qt::NoButton);
        toA = !toA;
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    report(state, "hover", samples, bare, 4);
}
BENCHMARK(BM_HoverThousandPolygons)->Unit(benchmark::kMillisecond)->UseManualTime();

// The mouse moving over the shapes with all of them selected.
static void BM_HoverAllSelected(benchmark::State& state)
{
    const double bare = bareRepaint(false);
    Canvas canvas(kPolygons, kNodes, state.range(0) != 0);
    canvas.scene.selectAllShapes();
    // Draws the new selection and lets the layer catch up before the loop, so the first sample
    // does not carry that cost.
    canvas.repaint();
    canvas.settle();
    const QPoint a = canvas.onScreen(canvas.centres[10]);
    const QPoint b = canvas.onScreen(canvas.centres[20]);
    bool toA = true;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        canvas.mouse(QEvent::MouseMove, toA ? a : b, Qt::NoButton, Qt::NoButton);
        toA = !toA;
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    report(state, state.range(0) ? "hover, all selected" : "hover, all selected, no layer",
           samples, bare, 0);
}
BENCHMARK(BM_HoverAllSelected)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();

// A click selects one shape, then the next click another one.
static void BM_SelectOneShape(benchmark::State& state)
{
    const double bare = bareRepaint(false);
    Canvas canvas(kPolygons, kNodes);
    const QPoint a = canvas.onScreen(canvas.centres[10]);
    const QPoint b = canvas.onScreen(canvas.centres[20]);
    bool toA = true;
    std::vector<double> samples;
    for (auto _ : state) {
        // Chosen before the timer starts; the sample covers press, release and repaint.
        const QPoint at = toA ? a : b;
        toA = !toA;
        QElapsedTimer t;
        t.start();
        canvas.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        canvas.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    report(state, "select one shape (click and repaint)", samples, bare, 4);
}
BENCHMARK(BM_SelectOneShape)->Unit(benchmark::kMillisecond)->UseManualTime();

// One selected shape dragged with the mouse, a repaint per mouse move.
static void BM_MoveSelectedShape(benchmark::State& state)
{
    const double bare = bareRepaint(false);
    Canvas canvas(kPolygons, kNodes);
    const QPoint at = canvas.onScreen(canvas.centres[10]);
    // The first click selects the shape. The second press, further down, begins the drag and stays
    // held through the loop until the release after it.
    canvas.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    canvas.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    canvas.repaint();
    canvas.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    int i = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        // Offsets count from the starting point, so the shape never drifts away: x runs from -12
        // to 9 and y from -6 to 4 pixels. The first move goes to (-12, -6), the next to (-9, -4),
        // and the pattern repeats after 24 moves.
        const QPoint to = at + QPoint(3 * ((i % 8) - 4), 2 * ((i % 6) - 3));
        ++i;
        QElapsedTimer t;
        t.start();
        canvas.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    canvas.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    report(state, "move one selected shape", samples, bare, 4);
}
BENCHMARK(BM_MoveSelectedShape)->Unit(benchmark::kMillisecond)->UseManualTime();

// A zoom step in or out: the first repaint after it, and the time until the
// shapes are drawn at the new zoom.
static void BM_ZoomStep(benchmark::State& state)
{
    const bool layer = state.range(0) != 0;
    Canvas canvas(kPolygons, kNodes, layer);
    bool in = true;
    std::vector<double> first;
    std::vector<double> complete;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Zooming in by 1.1 and out by 1 / 1.1 in turn keeps the zoom between two levels however
        // many iterations run.
        canvas.view->scaleView(in ? 1.1 : 1 / 1.1);
        in = !in;
        canvas.repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        first.push_back(ms);
        // Only the first repaint counts as the iteration's time. The timer keeps running, so the
        // sample in `complete` includes this repaint, the wait for the layer and the final
        // repaint.
        state.SetIterationTime(ms / 1e3);
        while (layer && !canvas.view->shapeLayer()->isCurrent() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        canvas.repaint();
        complete.push_back(t.nsecsElapsed() / 1e6);
    }
    if (layer) {
        // No bare time is passed, so 40 and 100 are goals in milliseconds.
        report(state, "first repaint after a zoom step", first, 0, 40);
        report(state, "shapes drawn at the new zoom", complete, 0, 100);
    } else {
        report(state, "repaint after a zoom step, no layer", first, 0, 0);
    }
    // The second report() call overwrites median_ms of the first, so both medians get counters of
    // their own.
    state.counters["first_ms"] = medianOf(first);
    state.counters["complete_ms"] = medianOf(complete);
}
// The count is fixed because the library would choose it from the manual time alone, which leaves
// out the wait for the layer.
BENCHMARK(BM_ZoomStep)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);

namespace {

// Printed before and after the run, to show whether other work on the machine may have disturbed
// the times. Gives "?" where the file cannot be opened.
std::string loadAverage()
{
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().trimmed().toStdString();
}

void printSummary()
{
    std::printf("\n%-40s %10s %10s %8s %8s\n", "canvas, 1,000 polygons of 50 nodes", "median",
                "bare", "x bare", "goal");
    // Holds only the benchmarks that ran, so a filter shortens the table. A result has to be below
    // its goal: 6 ms over a bare 2 ms is 3.00 and "ok" for a goal of 4, while exactly 4.00 is
    // "MISSED".
    for (const Figure& f : figures()) {
        std::string goal = "-";
        std::string verdict;
        if (f.bare > 0) {
            const double x = f.ms / f.bare;
            if (f.goal > 0) {
                goal = "<" + std::to_string(int(f.goal)) + "x";
                verdict = x < f.goal ? "ok" : "MISSED";
            }
            std::printf("%-40s %7.2f ms %7.2f ms %8.2f %8s %s\n", f.name.c_str(), f.ms, f.bare, x,
                        goal.c_str(), verdict.c_str());
        } else {
            if (f.goal > 0) {
                goal = "<" + std::to_string(int(f.goal)) + " ms";
                verdict = f.ms < f.goal ? "ok" : "MISSED";
            }
            std::printf("%-40s %7.2f ms %10s %8s %8s %s\n", f.name.c_str(), f.ms, "", "",
                        goal.c_str(), verdict.c_str());
        }
    }
    std::printf("load average: %s\n", loadAverage().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is created, since Qt picks its platform plugin
    // there. It replaces a value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OxelApp app(argc, argv);
    std::printf("load average: %s\n", loadAverage().c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    return 0;
}
