#pragma once
#include <QColor>
#include <QRgb>

#include <mutex>
#include <random>
#include <vector>

// Hands out colours for new components and states: 62 fixed colours in a
// shuffled order, then random opaque ones. Safe to draw from several threads.
class ColorPalette
{
public:
    ColorPalette();
    ColorPalette(const ColorPalette&) = delete;
    ColorPalette& operator=(const ColorPalette&) = delete;

    QColor nextColor();
    int remaining() const;

    // The fixed colours in their table order (alpha 255).
    static const std::vector<QRgb>& fixedColors();

private:
    mutable std::mutex m_mutex;
    std::vector<QRgb> m_colors;
    int m_count = 0;
    std::mt19937 m_random; // seeded once, also used after the fixed colours
};

// The one process-wide palette, created on first use by any thread.
ColorPalette& sharedColorPalette();
