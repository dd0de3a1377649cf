/*
 * Checks that a server timestamp becomes a month, unpadded day and year ("2024-03-05T10:15:30.123"
 * gives "Mar 5,2024"), and that empty or otherwise formatted input gives an empty text.
 */
#include "models/PredictionSelectionItems.h"

#include <gtest/gtest.h>

using oxel_gui::PredictionModelSelectionItem;

TEST(ModelRowDate, ServerDatesAsMonthDayYear)
{
    const struct
    {
        const char* date;
        const char* text;
    } cases[] = {{"2024-03-05T10:15:30.123", "Mar 5,2024"}, {"2023-12-31T23:59:59.999", "Dec 31,2023"},
                 {"", ""}, {"05.03.2024", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PredictionModelSelectionItem::dateText(c.date), QString::fromLatin1(c.text)) << c.date;
}
