/*
 * Checks the card that stands for one stored pipeline: its contrast, node count, renaming, elided
 * name and mouse handling. Each test stores a row through the fixture, builds a card from that
 * record and then compares the card with the store. The card holds a copy of the record, but the
 * node count is read from the store again whenever the card is shown. That is why several tests
 * change the row behind the card's back and then hide and show it.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/storage/SessionStoreFixture.h"

#include "pipeline/exchange/PipelineFolder.h"
#include "storage/PipelineRows.h"
#include "tests/support/Contrast.h"
#include "widgets/wxIconButton.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using oxel_gui::PipelineFolder;

class PipelineCard : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        // The signals carry std::string, and QSignalSpy keeps arguments as QVariant, so the type
        // must be known to the meta-object system before a spy records one.
        qRegisterMetaType<std::string>("std::string");
        session = makeSession();
    }
    // Inserts a row, then writes the graph with an update that must change exactly one row. The
    // result is a copy, so later changes to the store do not reach it.
    PipelineRecord row(const std::string& name = "Latch", const std::string& graph = "{}")
    {
        std::unique_ptr<PipelineRecord> p(insertPipeline(name, "Open Latch", session.key));
        EXPECT_TRUE(p);
        p->pipeline_data = graph;
        EXPECT_EQ(updatePipeline(p.get()), 1);
        return *p;
    }
    // Reads the row afresh, so a test compares with what was really written and not with a record
    // it already holds.
    static std::unique_ptr<PipelineRecord> stored(const std::string& key)
    {
        return std::unique_ptr<PipelineRecord>(selectPipelineByKey(key));
    }
    SessionRecord session;
};

// The card's captions read at 4.5 : 1 at least on the card, plain and checked.
TEST_F(PipelineCard, CaptionsAreReadable)
{
    // On the pipeline page's grey, as the screen shows the cards.
    QWidget page;
    page.setObjectName("page");
    page.setStyleSheet("QWidget#page { background-color: #222529; }");
    page.setAttribute(Qt::WA_StyledBackground);
    page.resize(400, 260);
    // The page is the parent and deletes the card, hence no owner here.
    auto& card = *new PipelineFolder(&page, row(), 0);
    card.move(20, 20);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (bool checked : {false, true}) {
        card.setChecked(checked);
        // Lets the event loop handle the changed state before the picture is taken.
        QTest::qWait(20);
        const QImage shot = card.grab().toImage();
        int captions = 0;
        for (QLabel* label : card.findChildren<QLabel*>()) {
            // A caption is recognised by its closing colon; the labels with values are skipped.
            if (!label->text().endsWith(':'))
                continue;
            // The picture is of the card, so the label's rectangle is mapped to the card's
            // coordinates.
            const QRect area(label->mapTo(&card, QPoint(0, 0)), label->size());
            EXPECT_GE(contrast_support::textContrastIn(shot, area), 4.5)
                << label->text().toStdString() << (checked ? " checked" : "");
            ++captions;
        }
        // Without this count the loop would also pass if no caption were found.
        EXPECT_EQ(captions, 3);
    }
}

TEST_F(PipelineCard, NodeCountComesFromTheStoredGraph)
{
    // A JSON object without a "nodes" array counts as 0, even when "nodes" is an object. Text that
    // is no JSON object leaves the label empty, so an unreadable graph is not taken for an empty
    // one.
    struct Case
    {
        const char* graph;
        const char* count;
    } cases[] = {
        {R"({"nodes":[]})", "0"},
        {"{}", "0"},
        {R"({"connections":[]})", "0"},
        {R"({"nodes":{"a":1}})", "0"},
        {"not json", ""},
        {"[1,2]", ""},
        {R"({"nodes":[{"id":0},{"id":1},{"id":2}],"connections":[]})", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        PipelineFolder card(nullptr, row("p", c.graph), 0);
        card.show();
        EXPECT_EQ(card.nodeCountLabel()->text(), QString::fromLatin1(c.count));
        // Removes the row, as the next case stores another under the same name "p".
        deletePipeline(card.getPipelineKey());
    }
}

TEST_F(PipelineCard, CountFollowsTheRowWhileTheHeldGraphStays)
{
    const PipelineRecord r = row("Latch", R"({"nodes":[{"id":0}]})");
    PipelineFolder card(nullptr, r, 0);
    card.show();
    EXPECT_EQ(card.nodeCountLabel()->text(), "1");
    std::unique_ptr<PipelineRecord> later = stored(r.key);
    later->pipeline_data = R"({"nodes":[{"id":0},{"id":1}]})";
    updatePipeline(later.get());
    // Showing again is what refreshes the count: it goes from 1 to 2, while the graph held by the
    // card stays the one it was built with.
    card.hide();
    card.show();
    EXPECT_EQ(card.nodeCountLabel()->text(), "2");
    EXPECT_EQ(card.getPipelineData(), r.pipeline_data);

    // With the row gone the label turns empty and not "0", as there is no graph to count.
    deletePipeline(r.key);
    card.hide();
    card.show();
    EXPECT_EQ(card.nodeCountLabel()->text(), "");
}

TEST_F(PipelineCard, RenameStoresOnlyWhenAskedAndClearsExecuted)
{
    PipelineRecord r = row();
    // Set in the store first, so that the test can tell which calls clear it.
    r.executed = true;
    updatePipeline(&r);
    PipelineFolder card(nullptr, r, 3);
    EXPECT_EQ(card.getPipelineName(), "Latch");
    EXPECT_EQ(card.objectName(), "Latch");
    EXPECT_TRUE(stored(r.key)->executed) << "building the card writes nothing";

    // With false only the display changes; name and executed flag in the store stay as they were.
    card.setPipelineName("Shown", false);
    EXPECT_EQ(card.toolTip(), "Shown");
    EXPECT_EQ(stored(r.key)->name, "Latch");
    EXPECT_TRUE(stored(r.key)->executed);

    card.setPipelineName("Stored", true);
    EXPECT_EQ(card.nameLabel()->text(), "Stored");
    EXPECT_EQ(stored(r.key)->name, "Stored");
    EXPECT_FALSE(stored(r.key)->executed);

    // An empty name is refused and the card keeps the old one. The same holds for "Gone" below,
    // where the row to update no longer exists.
    card.setPipelineName("", true);
    EXPECT_EQ(card.getPipelineName(), "Stored");
    deletePipeline(r.key);
    card.setPipelineName("Gone", true);
    EXPECT_EQ(card.getPipelineName(), "Stored");
}

TEST_F(PipelineCard, NameElidesOnePixelPastItsWidth)
{
    PipelineFolder card(nullptr, row(), 0);
    const QFont font = card.nameLabel()->font();
    const QFontMetrics metrics(font);
    // Mixed narrow and wide letters until one text is exactly as wide as the
    // label and another one pixel wider.
    QString exact, wider;
    // Tries up to 40 times 80 mixtures, since the letter widths depend on the font in use. The
    // search ends after the round in which both texts are found.
    for (int wide = 0; wide < 40 && (exact.isEmpty() || wider.isEmpty()); ++wide)
        for (int narrow = 0; narrow < 80; ++narrow) {
            const QString text = QString(wide, QLatin1Char('W')) + QString(narrow, QLatin1Char('i'));
            const int w = metrics.horizontalAdvance(text);
            if (w == PipelineFolder::kNameWidth && exact.isEmpty())
                exact = text;
            if (w == PipelineFolder::kNameWidth + 1 && wider.isEmpty())
                wider = text;
        }
    ASSERT_FALSE(exact.isEmpty());
    ASSERT_FALSE(wider.isEmpty());
    card.setPipelineName(exact, false);
    EXPECT_EQ(card.nameLabel()->text(), exact);
    card.setPipelineName(wider, false);
    const QString shown = card.nameLabel()->text();
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    // The last three characters are the dots; what stands before them must be an unchanged
    // beginning of the name.
    EXPECT_TRUE(wider.startsWith(shown.chopped(3)));
    EXPECT_LE(metrics.horizontalAdvance(shown), PipelineFolder::kNameWidth);
    // The longest prefix that fits: one more letter would not.
    const QString longer = wider.left(shown.size() - 3 + 1) + "...";
    EXPECT_GT(metrics.horizontalAdvance(longer), PipelineFolder::kNameWidth);
}

TEST_F(PipelineCard, ClicksAndMenuRequests)
{
    PipelineFolder card(nullptr, row(), 4);
    card.show();
    QSignalSpy selected(&card, &PipelineFolder::signalFolderSelected);
    QSignalSpy checked(&card, &PipelineFolder::signalFolderChecked);
    QSignalSpy menu(&card, &PipelineFolder::signalShowEditMenu);
    std::string menuKey;
    // The spy serves for the index in argument 1, while the key is caught here as a plain
    // std::string.
    QObject::connect(&card, &PipelineFolder::signalShowEditMenu, [&](std::string key, int) { menuKey = key; });
    std::vector<std::string> order;
    QObject::connect(&card, &PipelineFolder::signalFolderChecked, [&](std::string) { order.push_back("checked"); });
    QObject::connect(&card, &PipelineFolder::signalFolderSelected, [&](std::string) { order.push_back("selected"); });

    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_TRUE(card.isChecked());
    EXPECT_EQ(checked.size(), 1);
    // The card was checked by the click before, so Ctrl unchecks it, and signalFolderChecked stays
    // at one.
    QTest::mouseClick(&card, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(checked.size(), 1) << "a Ctrl click only toggles";
    EXPECT_FALSE(card.isChecked());

    order.clear();
    // A double click also brings a first single click. The card must report "checked" once and
    // then "selected", with no second "checked".
    QTest::mouseDClick(&card, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"checked", "selected"}));

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(&card, Qt::RightButton);
    // The request is not sent within the click but later, at least 90 ms after it by the check
    // below. The upper limit is scaled, as slower builds need more time.
    EXPECT_TRUE(menu.isEmpty());
    ASSERT_TRUE(menu.wait(2000 * kSanitizerTimeScale));
    EXPECT_GE(clock.elapsed(), 90);
    EXPECT_EQ(menu.first().at(1).toInt(), 4);
    EXPECT_EQ(menuKey, card.getPipelineKey());

    selected.clear();
    checked.clear();
    // Over one switch on and one switch off each signal must come exactly once.
    card.slotToggled(true);
    card.slotToggled(false);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(checked.size(), 1);
}
