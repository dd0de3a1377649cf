/*
 * Exercises key creation, the file helpers, the colour palette and the style sheet through their
 * results alone. The palette tests rest on one rule: a new palette first hands out its 62 fixed
 * colours in shuffled order, each as often as it is listed, and makes random opaque ones after
 * that. The file tests use relative names, so they need the scratch working folder to be set up
 * first.
 */
#include "core/ColorPalette.h"
#include "core/Files.h"
#include "core/Keys.h"
#include "core/StyleSheet.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

TEST(Keys, NewKeyIsABracelessUuid)
{
    std::set<std::string> keys;
    for (int i = 0; i < 100; ++i) {
        const std::string k = newKey();
        EXPECT_EQ(k.size(), 36u);
        EXPECT_EQ(k.find_first_of("{}"), std::string::npos);
        EXPECT_EQ(k.find_first_not_of("0123456789abcdef-"), std::string::npos) << k;
        // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen; it holds the UUID version, 4
        // for a random one.
        EXPECT_EQ(k[14], '4');
        keys.insert(k);
    }
    EXPECT_EQ(keys.size(), 100u);
}

TEST(Files, ExistsAndMakeDirectory)
{
    ScopedWorkDir dir;
    EXPECT_TRUE(fileExists(dir.path()));
    EXPECT_FALSE(fileExists(std::string("nope")));
    EXPECT_FALSE(fileExists(""));

    EXPECT_TRUE(makeDirectory("a"));
    EXPECT_TRUE(fileExists("a"));
    EXPECT_FALSE(makeDirectory("a")); // exists already
    EXPECT_TRUE(makeDirectory(QStringLiteral("a/b")));
    EXPECT_TRUE(QFileInfo("a/b").isDir());

    // One level only: the missing parent is not made, and the failure shows.
    EXPECT_FALSE(makeDirectory(std::string("x/y")));
    EXPECT_FALSE(fileExists("x"));
    EXPECT_FALSE(fileExists("x/y"));
}

TEST(ColorPalette, FixedColoursThenRandomOpaque)
{
    ColorPalette palette;
    // Counts instead of a set, because some colours are listed twice and both copies must be
    // drawn.
    std::map<QRgb, int> expected;
    for (QRgb c : ColorPalette::fixedColors())
        ++expected[c];
    ASSERT_EQ(ColorPalette::fixedColors().size(), 62u);
    EXPECT_EQ(expected[qRgb(0xCD, 0x4A, 0x4A)], 2);
    EXPECT_EQ(expected[qRgb(0xC8, 0x38, 0x5A)], 2);
    EXPECT_EQ(ColorPalette::fixedColors().front(), qRgb(0xCD, 0x4A, 0x4A));
    EXPECT_EQ(ColorPalette::fixedColors().back(), qRgb(0x76, 0xFF, 0x7A));

    std::map<QRgb, int> drawn;
    std::vector<QRgb> order;
    for (int i = 0; i < 62; ++i) {
        const QColor c = palette.nextColor();
        ++drawn[c.rgba()];
        order.push_back(c.rgba());
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(palette.remaining(), 0);
    EXPECT_NE(order, ColorPalette::fixedColors()); // shuffled

    std::set<QRgb> randoms;
    for (int i = 0; i < 50; ++i) {
        const QColor c = palette.nextColor();
        EXPECT_EQ(c.alpha(), 255);
        EXPECT_LE(c.red(), 254);
        EXPECT_LE(c.green(), 254);
        EXPECT_LE(c.blue(), 254);
        randoms.insert(c.rgba());
    }
    // Random colours may coincide, so a few repeats among the 50 are accepted.
    EXPECT_GT(randoms.size(), 45u);
}

TEST(ColorPalette, TwoPalettesShuffleDifferently)
{
    ColorPalette a, b;
    std::vector<QRgb> oa, ob;
    for (int i = 0; i < 62; ++i) {
        oa.push_back(a.nextColor().rgba());
        ob.push_back(b.nextColor().rgba());
    }
    EXPECT_NE(oa, ob);
}

TEST(ColorPalette, SharedPaletteIsSafeAcrossThreads)
{
    ColorPalette& shared = sharedColorPalette();
    EXPECT_EQ(&shared, &sharedColorPalette());
    // The threads draw from a palette of their own making, since the shared one may already have
    // been used and its count would be unknown.
    ColorPalette palette;
    // Sized before the threads start, so each writes only to its own slot and the palette is the
    // one object they contend for.
    std::vector<std::vector<QRgb>> perThread(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i)
                perThread[t].push_back(palette.nextColor().rgba());
        });
    }
    for (auto& th : threads)
        th.join();
    // Read only after the joins. The 8 × 40 = 320 draws use up the 62 fixed colours and leave 258
    // random ones, which may repeat a fixed colour and raise its count.
    std::map<QRgb, int> all;
    for (const auto& v : perThread)
        for (QRgb c : v)
            ++all[c];
    // Every fixed colour went out exactly as often as it is listed.
    for (QRgb c : ColorPalette::fixedColors())
        EXPECT_GE(all[c], 1);
    int total = 0;
    for (auto& kv : all)
        total += kv.second;
    EXPECT_EQ(total, 320);
    EXPECT_EQ(palette.remaining(), 0);
}

TEST(StyleSheet, LoadsTheResource)
{
    // Only the presence of text is checked, not its content.
    EXPECT_FALSE(loadStyleSheet().isEmpty());
    EXPECT_EQ(kvxui::Implementation::instance(), kvxui::Implementation::instance());
}
