#pragma once
// Contrast of colours as the WCAG defines it, and of text measured in a grab:
// the tests that judge readability share these.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>

namespace contrast_support {

// Relative luminance of an sRGB colour (0 black .. 1 white).
inline double luminance(QRgb c)
{
    static const auto table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double s = i / 255.0;
            t[i] = s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * table[qRed(c)] + 0.7152 * table[qGreen(c)] + 0.0722 * table[qBlue(c)];
}

// From 1 (same) to 21 (black on white); text wants 4.5 at least.
inline double contrast(QRgb a, QRgb b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The commonest (opaque) colour of the area of the image.
inline QRgb commonestColor(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int n = ++counts[image.pixel(x, y) | 0xff000000u];
            if (n > most) {
                most = n;
                best = image.pixel(x, y) | 0xff000000u;
            }
        }
    return best;
}

// Contrast of the text in the area: its background (the commonest colour)
// against the colour that stands out most from it (the core of a stroke).
inline double textContrastIn(const QImage& image, const QRect& area)
{
    const QRgb background = commonestColor(image, area);
    const QRect r = area & image.rect();
    double best = 1.0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrast(image.pixel(x, y) | 0xff000000u, background));
    return best;
}

} // namespace contrast_support
