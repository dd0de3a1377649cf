#include "widgets/PlainToolTip.h"
#include "tests/support/ShownToolTip.h"

#include <gtest/gtest.h>

// Outside names show as typed in a tool tip, markup or not; a name that does
// not look like markup stays the very same text.
TEST(PlainToolTip, OutsideTextsShowAsTyped)
{
    struct Case { const char* text; bool unchanged; } cases[] = {
        {"Parts 2024", true},
        {"a < b & c > d", false},
        {"3 < 4 and 5 > 2", true},
        {"", true},
        {"<b>Bold</b> set", false},
        {"<img src='x'>cam", false},
        {"<a href='http://example.com'>click</a>", false},
        {"&lt;escaped&gt; & <i>it</i>", false},
        {"<b>first</b>\n  second  line", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString tip = oxel_gui::plainToolTip(text);
        EXPECT_EQ(shownToolTip(tip), text) << c.text;
        if (c.unchanged) {
            EXPECT_EQ(tip, text) << c.text;
        }
    }
}
