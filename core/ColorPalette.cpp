/*
 * Gives each palette its own shuffled copy of a static colour table and hands colours out from the
 * back of it. Once the copy is empty, colours come from the generator that did the shuffle. One
 * mutex guards the list, its count and the generator, which change together.
 */
#include "core/ColorPalette.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

const std::vector<QRgb>& ColorPalette::fixedColors()
{
    // Built once, on the first call. Palettes copy it, so taking colours from one never shortens
    // the table.
    static const std::vector<QRgb> colors = [] {
        const unsigned rgb[] = {
            0xCD4A4A, 0xCD4A4A, 0xCC6666, 0xBC5D58, 0xFF5349, 0xFD5E53, 0xFDBCB4, 0xFFCF48,
            0xFCD975, 0xFDDB6D, 0xFCE883, 0xBAB86C, 0x1DF914, 0x71BC78, 0x6DAE81, 0x1FCECB,
            0x414A4C, 0x1A4876, 0x1974D2, 0x1F75FE, 0x8F509D, 0xC364C5, 0x8E4585, 0xE6A8D7,
            0x6E5160, 0xF75394, 0xCA3767, 0xC8385A, 0xC8385A, 0xFC6C85, 0xCB4154, 0xEFCDB8,
            0xDEAA88, 0xFFCFAB, 0xB2EC5D, 0x17806D, 0x9ACEEB, 0x7366BD, 0x7851A9, 0xFF496C,
            0xF0E891, 0x8A795D, 0xFDFC74, 0xA8E4A0, 0x9FE2BF, 0x2B6CC4, 0xB0B7C6, 0x7442C8,
            0xCDA4DE, 0xFB7EFD, 0xFF1DCE, 0xFF48D0, 0xDD4492, 0xFCB4D5, 0xEF98AA, 0xFDD7E4,
            0x1CAC78, 0xFFBD88, 0xD68A59, 0xFDD9B5, 0xE7C697, 0x76FF7A,
        };
        std::vector<QRgb> v;
        // The table holds no alpha, and fromRgba() in nextColor() reads it: 0xCD4A4A becomes
        // 0xFFCD4A4A, which is opaque.
        for (unsigned c : rgb)
            v.push_back(0xFF000000u | c);
        return v;
    }();
    return colors;
}

ColorPalette::ColorPalette()
    : m_colors(fixedColors())
    , m_count(static_cast<int>(m_colors.size()))
{
    // Clock ticks of 100 ns, mixed with the system generator so that two
    // palettes made at the same moment still differ.
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count() / 100;
    // The cast keeps the low 32 bits of the tick count, the ones that change fastest.
    const std::uint32_t seed = static_cast<std::uint32_t>(ticks) ^ QRandomGenerator::system()->generate();
    m_random.seed(seed);
    std::shuffle(m_colors.begin(), m_colors.end(), m_random);
}

QColor ColorPalette::nextColor()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count > 0) {
        const QRgb c = m_colors.back();
        m_colors.pop_back();
        --m_count;
        return QColor::fromRgba(c);
    }
    // Separate statements fix the order of the three draws. m_count is left alone here, so
    // remaining() stays at 0.
    const int r = static_cast<int>(m_random() % 255);
    const int g = static_cast<int>(m_random() % 255);
    const int b = static_cast<int>(m_random() % 255);
    return QColor(r, g, b, 255);
}

int ColorPalette::remaining() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

ColorPalette& sharedColorPalette()
{
    static ColorPalette palette;
    return palette;
}
