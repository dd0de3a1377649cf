#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/wxBaseGraphicsScene.h"
#include "annotation/canvas/wxBaseGraphicsView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/OxelApp.h"

#include <cmath>
#include <memory>
#include <sstream>

namespace {

constexpr int kPictureWidth = 2048;
constexpr int kPictureHeight = 1536;

// The annotation view at a usual window size with a camera-sized picture
// fitted into it, and `polygons` shapes of `nodes` nodes each over it.
struct Canvas
{
    Canvas(int polygons, int nodes)
    {
        parent.resize(1280, 800);
        view = std::make_unique<oxel_gui::wxBaseGraphicsView>(&scene, &parent);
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

        QRandomGenerator random(42);
        for (int i = 0; i < polygons; ++i) {
            const double cx = 60 + random.bounded(kPictureWidth - 120);
            const double cy = 60 + random.bounded(kPictureHeight - 120);
            std::ostringstream wkt;
            wkt << "POLYGON((";
            for (int n = 0; n <= nodes; ++n) {
                const double a = 2 * M_PI * (n % nodes) / nodes;
                const double r = 25 + 20 * std::sin(5 * a) + (n % nodes) % 3;
                wkt << (n ? "," : "") << cx + r * std::cos(a) << ' ' << cy + r * std::sin(a);
            }
            wkt << "))";
            auto* shape = new oxel_gui::PolygonItem(
                &scene, GeometryRecord(0, "", "poly", wkt.str(), 0), false);
            shape->setColor(QColor::fromHsv((i * 37) % 360, 200, 230, 128));
        }
        frame = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void repaint()
    {
        view->viewport()->render(&frame);
    }

    QWidget parent;
    oxel_gui::wxBaseGraphicsScene scene;
    std::unique_ptr<oxel_gui::wxBaseGraphicsView> view;
    QImage frame;
};

} // namespace

// A full repaint of the view showing the picture alone.
static void BM_RepaintBarePicture(benchmark::State& state)
{
    Canvas canvas(0, 0);
    for (auto _ : state)
        canvas.repaint();
}
BENCHMARK(BM_RepaintBarePicture)->Unit(benchmark::kMillisecond);

// The same repaint with 1,000 polygons of 50 nodes each over the picture.
static void BM_RepaintThousandPolygons(benchmark::State& state)
{
    Canvas canvas(1000, 50);
    for (auto _ : state)
        canvas.repaint();
}
BENCHMARK(BM_RepaintThousandPolygons)->Unit(benchmark::kMillisecond);

// A repaint right after a zoom step: every shape is drawn afresh.
static void BM_RepaintThousandPolygonsAfterZoom(benchmark::State& state)
{
    Canvas canvas(1000, 50);
    bool in = true;
    for (auto _ : state) {
        canvas.view->scaleView(in ? 1.1 : 1 / 1.1);
        in = !in;
        canvas.repaint();
    }
}
BENCHMARK(BM_RepaintThousandPolygonsAfterZoom)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OxelApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
