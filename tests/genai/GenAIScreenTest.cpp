/*
 * Drives the defect library screen against canned server replies and checks its card grid, scroll
 * bar, search, card menu and the wizards its buttons open. A test puts a defect list on the
 * server, lets the screen fetch it, and waits until the cards stand and the lock is gone before it
 * checks them. The reply must be set before the fetch is triggered, or the screen reads the
 * earlier one. Notices and locks are read from recorded signals. Where a test uses the card menu
 * or opens a wizard, a callback takes the place of the real window, so no user input is needed.
 */
#include "genai/DefectFolder.h"
#include "genai/GenAIScreen.h"
#include "genai/GenerateWizardDefectSize.h"
#include "models/PredictionContext.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/genai/GenAITestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using oxel_train_gui::GenAIScreen;

namespace {

QString thumbnailBase64()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Key, description and source imageset key all derive from the name, so names must differ within
// one library. The sizes 200 and 400 are defaults that a test may overwrite in the returned
// object.
QJsonObject defectJson(const QString& name, const QString& date)
{
    QJsonObject o;
    o["defect_key"] = "key-" + name;
    o["defect_name"] = name;
    o["defect_description"] = "about " + name;
    o["date"] = date;
    o["source_imageset_key"] = "set-" + name;
    o["default_size"] = 200;
    o["max_size"] = 400;
    o["thumbnail"] = thumbnailBase64();
    return o;
}

QByteArray defectList(const QList<QJsonObject>& defects)
{
    QJsonArray a;
    for (const QJsonObject& d : defects)
        a.append(d);
    // The closing brace ends the object opened in the raw literal. An empty list gives
    // {"result":"succeed","content":[]}.
    return R"({"result":"succeed","content":)" + QJsonDocument(a).toJson(QJsonDocument::Compact) + "}";
}

// n defects named d00, d01, ... dated so that d00 is the oldest.
QList<QJsonObject> numbered(int n)
{
    // Two-digit padding makes name order equal date order: i = 0 gives d00 on 2024-01-01, i = 11
    // gives d11 on 2024-01-12. The day is i + 1, so n must stay at 31 or below for real dates.
    QList<QJsonObject> out;
    for (int i = 0; i < n; ++i)
        out << defectJson(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("2024-01-%1T10:00:00").arg(i + 1, 2, 10, QLatin1Char('0')));
    return out;
}

class GenAIScreenTest : public GenAIScreenFixture
{
protected:
    // Shows the screen (or reloads it) with this library on the server.
    void load(const QList<QJsonObject>& defects)
    {
        main.setReply("/raroder/genai_get_defects", defectList(defects));
        // A test that needs a certain window size calls makeScreen itself first; that screen is
        // kept here.
        if (!screen)
            makeScreen();
        // Both counts are taken before the fetch is triggered, so the waits below can't be met by
        // requests of an earlier load.
        const int before = requestsTo("/raroder/genai_get_defects");
        const int imagesetsBefore = requestsTo("/image/get_imagesets");
        // Showing a hidden host makes the screen fetch by itself; one that is already visible has
        // to be told to reload.
        if (host->isVisible())
            library().loadDefects();
        else
            host->show();
        // The request is awaited before the cards are counted. Otherwise a reload with as many
        // cards as before would pass at once on the old ones.
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/genai_get_defects") > before; }));
        // This counts the whole library and not the shown cards, so a load also completes while a
        // search hides some of them.
        ASSERT_TRUE(waitUntil([&] { return int(library().cards().size()) == defects.size() && !locked(); }));
        // The imageset list follows 100 ms later; a test counting requests must not meet it.
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/image/get_imagesets") > imagesetsBefore; }));
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (oxel_gui::DefectFolder* card : library().shownCards())
            names << QString::fromStdString(card->record().defect_name);
        return names;
    }

    void search(const QString& text)
    {
        library().searchBox()->setText(text);
        QElapsedTimer t;
        t.start();
        // The 650 ms floor lies past the 600 ms search delay, so the filter has run when this
        // returns. The wait gives up after 3000 ms.
        ASSERT_TRUE(waitUntil([&] { return library().searchText() == text && t.elapsed() >= 650; }, 3000));
    }

};

} // namespace

TEST_F(GenAIScreenTest, ColumnsAndThresholdFollowTheWindow)
{
    // In these cases the screen is 76 px narrower and 148 px lower than its parent: 1280 x 800
    // gives 1204 x 652. The column count equals the whole number of 353 px cells in that width, as
    // 1204 / 353 gives 3 and 1850 / 353 gives 5. A low window can have a threshold of -1.
    const struct
    {
        QSize parent;
        QSize screen;
        int columns;
        int threshold;
    } cases[] = {{{1280, 800}, {1204, 652}, 3, 0},
                 {{1926, 1080}, {1850, 932}, 5, 1},
                 {{1996, 1500}, {1920, 1352}, 5, 3},
                 {{500, 400}, {424, 252}, 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent.width());
        makeScreen(c.parent);
        EXPECT_EQ(screen->size(), c.screen);
        EXPECT_EQ(screen->pos(), QPoint(76, 76));
        EXPECT_EQ(library().columnCount(), c.columns);
        EXPECT_EQ(library().scrollThreshold(), c.threshold);
        // The area is capped at whole columns, for example 3 * 353 = 1059 px in a 1204 px wide
        // screen.
        EXPECT_EQ(library().cardArea()->maximumWidth(), c.columns * 353);
    }
}

// The oldest card stands top left, the grid fills row by row.
TEST_F(GenAIScreenTest, GridCells)
{
    makeScreen(QSize(1926, 1080)); // 5 columns
    // The counts fall on one and the same screen, so cards or cells left over from a larger
    // library would show up in the smaller ones.
    for (int cards : {12, 10, 5, 1}) {
        SCOPED_TRACE(cards);
        load(numbered(cards));
        const QList<oxel_gui::DefectFolder*> shown = library().shownCards();
        ASSERT_EQ(shown.size(), cards);
        QGridLayout* grid = library().grid();
        for (int i = 0; i < cards; ++i) {
            int row, col, s;
            // Both spans go into s, as the test needs just the cell. With 5 columns, card 7 has to
            // stand in row 1, column 2.
            grid->getItemPosition(grid->indexOf(shown.at(i)), &row, &col, &s, &s);
            EXPECT_EQ(shown.at(i)->record().defect_name, QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            EXPECT_EQ(row, i / 5);
            EXPECT_EQ(col, i % 5);
        }
    }
}

// The bar is allowed once the index of the last row reaches the threshold. With 5 columns that
// index is (cards - 1) / 5, so 12 cards end in row 2, 10 in row 1 and 5 in row 0.
TEST_F(GenAIScreenTest, ScrollBarPolicyAtThreshold)
{
    makeScreen(QSize(1926, 1080)); // 5 columns, threshold 1 at 932 px
    load(numbered(12));             // last row 2
    EXPECT_EQ(library().cardArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(library().cardArea()->verticalScrollBar()->isEnabled());
    load(numbered(10)); // last row 1, threshold 1: still on
    EXPECT_EQ(library().cardArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    load(numbered(5)); // last row 0
    EXPECT_EQ(library().cardArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(library().cardArea()->verticalScrollBar()->isEnabled());

    // The screen becomes 1920 x 1052, which still holds 5 columns but raises the threshold to 2.
    // Ten cards, enough for a bar before, now fall short, and the eleventh opens row 2.
    host->resize(1996, 1200); // threshold 2
    screen->resizeToParent();
    ASSERT_EQ(library().scrollThreshold(), 2);
    load(numbered(10)); // last row 1 < 2
    EXPECT_EQ(library().cardArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    load(numbered(11)); // last row 2
    EXPECT_EQ(library().cardArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(GenAIScreenTest, LoadAsksWithTokenAndLocks)
{
    load(numbered(3));
    // The load has also waited for the imageset request, so the last request need not be the
    // defect list.
    EXPECT_EQ(main.lastRequest().header("Authorization"), "tok-g");
    EXPECT_TRUE(noticeShown("Getting the defects..."));
    ASSERT_GE(locks->size(), 2);
    // The first lock signal must switch the lock on; the second one at least is needed to release
    // it.
    EXPECT_TRUE(locks->first()[0].toBool());
    EXPECT_FALSE(library().emptyState()->isVisible());
    EXPECT_EQ(shownNames(), QStringList({"d00", "d01", "d02"}));
}

// An empty cell of the card area shows the screen's background.
TEST_F(GenAIScreenTest, CardAreaIsDark)
{
    load(numbered(1));
    QCoreApplication::processEvents();
    const QImage shot = screen->grab().toImage();
    // The area is mapped into the screen's coordinates because the picture is taken of the screen.
    // One card at the top left leaves the sampled point near the bottom right free.
    const QRect area(library().cardArea()->mapTo(screen, QPoint(0, 0)), library().cardArea()->size());
    EXPECT_EQ(QColor(shot.pixel(area.right() - 40, area.bottom() - 10)), QColor(34, 37, 42));
}

TEST_F(GenAIScreenTest, EmptyLibrary)
{
    load({});
    EXPECT_TRUE(library().emptyState()->isVisible());
    EXPECT_EQ(library().emptyState()->titleLabel()->text(), "There are no defects");
}

// Any letter case, after 600 ms; clearing brings every card back, also when
// the library arrived while a search was set.
TEST_F(GenAIScreenTest, Search)
{
    load({defectJson("Scratch", "2024-01-01"), defectJson("dent", "2024-01-02"),
          defectJson("Big SCRATCH", "2024-01-03")});
    // The text is set directly, without the helper's wait, to catch a filter that runs too early.
    library().searchBox()->setText("scr");
    EXPECT_EQ(shownNames().size(), 3) << "not before 600 ms";
    search("scr");
    EXPECT_EQ(shownNames(), QStringList({"Scratch", "Big SCRATCH"}));
    search("SCRATCH");
    EXPECT_EQ(shownNames(), QStringList({"Scratch", "Big SCRATCH"}));
    search("zzz");
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_TRUE(library().emptyState()->isVisible());

    // The search stays set during the reload, so the new cards must be filtered as they arrive:
    // three in the library, one shown.
    search("dent");
    load({defectJson("Scratch", "2024-01-01"), defectJson("dent", "2024-01-02"),
          defectJson("Big SCRATCH", "2024-01-03")});
    EXPECT_EQ(shownNames(), QStringList({"dent"}));
    search("");
    EXPECT_EQ(shownNames(), QStringList({"Scratch", "dent", "Big SCRATCH"}));
    EXPECT_FALSE(library().emptyState()->isVisible());
}

TEST_F(GenAIScreenTest, MenuDeleteAsksServerAndReloads)
{
    load(numbered(2));
    const QStringList entries = [&] {
        QStringList t;
        for (QAction* a : library().cardMenu()->actions())
            t << a->text();
        return t;
    }();
    EXPECT_EQ(entries, QStringList({"Delete", "View Source Data", "Export Defect"}));
    EXPECT_EQ(library().cardMenu()->width(), 230);

    int choice = -1;
    // The callback stands in for the popup and reads choice by reference, so changing the variable
    // later changes what the next menu returns. -1 means nothing was picked, 0 the first entry,
    // Delete.
    library().menuRunner = [&](oxel_gui::wxMenu*, const QPoint&) { return choice; };
    const int before = main.requestCount();
    oxel_gui::DefectFolder* card = library().shownCards().first();
    emit card->signalShowEditMenu("key-d00", "set-d00", "d00");
    QCoreApplication::processEvents();
    EXPECT_EQ(main.requestCount(), before) << "no choice, no request";

    // Deleting doesn't change the canned list, so the shorter one is put in place beforehand. The
    // reload then finds one card.
    main.setReply("/raroder/genai_get_defects", defectList(numbered(1)));
    choice = 0;
    const int loads = requestsTo("/raroder/genai_get_defects");
    emit library().shownCards().first()->signalShowEditMenu("key-d00", "set-d00", "d00");
    EXPECT_TRUE(noticeShown("Deleting the defect..."));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/genai_delete_defect/key-d00") == 1; }));
    EXPECT_EQ(main.lastRequest().method, "DELETE");
    EXPECT_EQ(main.lastRequest().header("Authorization"), "tok-g");
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Defect Deleted"); }));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/genai_get_defects") > loads; }));
    ASSERT_TRUE(waitUntil([&] { return library().cards().size() == 1 && !locked(); }));
}

TEST_F(GenAIScreenTest, FailedRequestNotifiesAndUnlocks)
{
    // The load helper isn't used, as it would install a good reply and wait for cards that never
    // come.
    makeScreen();
    main.setReply("/raroder/genai_get_defects", R"({"result":"failed","error_msg":"library is down"})", 500);
    host->show();
    // The spy must hold a signal first, because the screen also counts as unlocked before the
    // request starts.
    ASSERT_TRUE(waitUntil([&] { return !locks->isEmpty() && !locked(); }));
    bool found = false;
    for (const auto& n : *notices)
        found = found || (n[0].toString().contains("Internal Server Error") && n[2].toInt() == 2000);
    EXPECT_TRUE(found);
}

// The header's "Add New Defect" opens the defect wizard; a card's "Generate
// Data" opens the generation wizard set to that card's defect.
TEST_F(GenAIScreenTest, HeaderAndCardButtonsOpenTheirWizards)
{
    // With either flag set the wizards refuse to open, so a value left by another test would spoil
    // this one.
    activeTaskRunning = false;
    jobInProgress = false;
    // Its sizes differ from the 200 and 400 of the other card, so taking the wrong defect's sizes
    // would be noticed.
    QJsonObject big = defectJson("Big", "2024-01-02");
    big["default_size"] = 120;
    big["max_size"] = 300;
    load({defectJson("Small", "2024-01-01"), big});
    QList<QWidget*> shown;
    // The runner records the window instead of running it, so the click returns at once.
    screen->parts().modals->runner = [&](QWidget* w) { shown.append(w); };

    library().addDefectButton()->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], static_cast<QWidget*>(wizards().defectWizard()));

    oxel_gui::DefectFolder* card = nullptr;
    for (oxel_gui::DefectFolder* c : library().shownCards())
        if (c->record().defect_name == "Big")
            card = c;
    ASSERT_TRUE(card);
    card->generateButton()->click();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], static_cast<QWidget*>(wizards().generateWizard()));
    EXPECT_EQ(wizards().chosenDefectName(), "Big");
    EXPECT_EQ(wizards().defectSizePage()->defaultSize(), 120);
    EXPECT_EQ(wizards().defectSizePage()->maximumSize(), 300);
    EXPECT_FALSE(locked());
}

// One row of cards on a 1366 x 768 window fits: no scroll bar stands beside
// it. More rows than fit scroll.
TEST_F(GenAIScreenTest, ScrollBarOnlyWhereTheCardsOverflow)
{
    // The screen is 1290 px wide, room for 3 cells of 353 px. At threshold 0 even row 0 allows a
    // bar, so whether one appears depends on the content height and not on the policy.
    makeScreen(QSize(1366, 768)); // 3 columns, threshold 0
    host->show();
    // Bar visibility and heights mean something only once the window is really on screen and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    struct Case
    {
        int cards;
        bool bar;
    } cases[] = {{3, false}, {12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards);
        load(numbered(c.cards));
        QCoreApplication::processEvents();
        QScrollArea* area = library().cardArea();
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.bar);
        // The bar is checked against its cause as well: the content must be higher than the
        // viewport exactly when a bar is expected. Three cards make one row, twelve make four.
        EXPECT_EQ(area->widget()->height() > area->viewport()->height(), c.bar)
            << area->widget()->height() << " in " << area->viewport()->height() << " hint " << area->widget()->minimumSizeHint().height();
    }
}
