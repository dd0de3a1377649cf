// Renders the SVG drawings of the PNG resources at their pixel sizes.
// Build: g++ -std=c++17 -fPIC render_pngs.cpp $(pkg-config --cflags --libs Qt5Svg Qt5Gui) -o /tmp/render_pngs
// Run from resources/: /tmp/render_pngs tools/png_jobs.txt
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QFile jobs(argv[1]);
    if (!jobs.open(QIODevice::ReadOnly))
        return 1;
    QTextStream in(&jobs);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.size() != 4)
            continue;
        QSvgRenderer svg(f[0]);
        QImage img(f[2].toInt(), f[3].toInt(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        p.end();
        if (!img.save(f[1], "PNG", 9))
            return 2;
    }
    return 0;
}
