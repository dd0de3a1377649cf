#pragma once
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>

// The application style sheet, as the main window gets it.
inline QString darkStyleSheet()
{
    QFile f(QStringLiteral(":/Styles/Styles/dark.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// A top-level host carrying the style sheet and the main window's `type`.
inline QWidget* styledHost(QWidget* host)
{
    host->setProperty("type", "main_window");
    host->setStyleSheet(darkStyleSheet());
    return host;
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Mean absolute difference per channel (alpha included) of two same-sized images.
inline double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q))
                   + qAbs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}
