/*
 * Times the defect size page of the wizard with a large sample picture, on the offscreen platform.
 * Each benchmark builds a SizePage of its own, so no state passes from one to the next. keystrokes
 * drives the size field for both the plain and the zoomed variant, while BM_SetSample gives the
 * page its own picture again. The page holds widgets and pixmaps, so main creates the application
 * object before any benchmark runs.
 */
#include "genai/GenerateWizardDefectSize.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include "app/OxelApp.h"

namespace {

// A camera-sized sample (8,000 x 6,000) with a defect box in the middle;
// each iteration is one keystroke in the size field (validation and a
// redrawn preview).
struct SizePage
{
    SizePage()
    {
        QImage picture(8000, 6000, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, 8000, 6000);
        gradient.setColorAt(0, QColor(40, 60, 80));
        gradient.setColorAt(1, QColor(200, 180, 120));
        p.fillRect(picture.rect(), gradient);
        p.end();
        page.setMaxSize(1000);
        // Both corner points belong to the box, so it measures 2000 x 1000 and leaves 3000 pixels
        // on either side and 2500 above and below.
        page.setSample(QPixmap::fromImage(picture), QRect(QPoint(3000, 2500), QPoint(4999, 3499)));
    }
    oxel_gui::GenerateWizardDefectSize page;
};

void keystrokes(benchmark::State& state, bool zoomed)
{
    SizePage s;
    if (zoomed)
        s.page.zoomButton()->click();
    // Neighbouring texts differ, also from the last back to the first, because setText with the
    // same text reports no change and would time nothing.
    const QString texts[] = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("125"), QStringLiteral("12")};
    int i = 0;
    for (auto _ : state)
        s.page.sizeField()->setText(texts[i++ % 4]);
}

void BM_SizeKeystroke(benchmark::State& state)
{
    keystrokes(state, false);
}
BENCHMARK(BM_SizeKeystroke)->Unit(benchmark::kMillisecond);

void BM_SizeKeystrokeZoomed(benchmark::State& state)
{
    keystrokes(state, true);
}
BENCHMARK(BM_SizeKeystrokeZoomed)->Unit(benchmark::kMillisecond);

// Once per showing: the pre-scaled copy of the sample is made.
void BM_SetSample(benchmark::State& state)
{
    SizePage s;
    const QPixmap sample = s.page.sampleImage();
    for (auto _ : state)
        s.page.setSample(sample, QRect(QPoint(3000, 2500), QPoint(4999, 3499)));
}
BENCHMARK(BM_SetSample)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OxelApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
