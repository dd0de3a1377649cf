/*
 * Drives the pipeline screen and its card view through layout, search, selection and the card
 * actions: create, rename, duplicate, delete, export and move. A typical test adds rows, shows the
 * screen, runs an action and then compares the cards, the stored record and the last notice. Where
 * an action opens a dialog, the answer is arranged before the action is called, since the outcome
 * is checked as soon as the call returns. cards() lists the oldest pipeline first, while the grid
 * shows the newest first.
 */
#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"

#include "pipeline/exchange/AddNewPipelineName.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QTimer>

using CardView = PipelineScreenTest;

TEST_F(CardView, ColumnsAndRowsFollowTheSize)
{
    QWidget parent;
    parent.resize(1152, 948);
    auto* s = new PipelineScreen(&parent);
    // The screen takes the parent's size less 76 in width and 148 in height: 1152 by 948 gives
    // 1076 by 800.
    s->resizeToParent();
    EXPECT_EQ(s->size(), QSize(1076, 800));
    EXPECT_EQ(s->pos(), QPoint(76, 76));
    EXPECT_EQ(cardsOf(s)->columnCount(), 2);
    EXPECT_EQ(cardsOf(s)->rowsThatFit(), 2);
    struct Case
    {
        QSize parentSize;
        int columns;
        int rows;
    } cases[] = {{QSize(1076, 1148), 2, 3}, {QSize(1156, 948), 3, 2}, {QSize(1515, 948), 3, 2}, {QSize(1516, 948), 4, 2}};
    // After the same subtraction the screen widths are 1000, 1080, 1439 and 1440, so the step from
    // three to four columns lies exactly at 1440. The first case has a screen height of 1000
    // instead of 800, which makes room for a third row.
    for (const Case& c : cases) {
        parent.resize(c.parentSize);
        s->resizeToParent();
        EXPECT_EQ(cardsOf(s)->columnCount(), c.columns) << s->width();
        EXPECT_EQ(cardsOf(s)->rowsThatFit(), c.rows) << s->height();
    }
}

TEST_F(CardView, NewestFirstRowByRow)
{
    for (const char* name : {"one", "two", "three", "four"})
        addRow(name);
    QWidget parent;
    // The offset takes 76, which leaves 1080, a width that gives three columns.
    parent.resize(1080 + 76, 948);
    screen.reset(new PipelineScreen(&parent));
    parent.show();
    screen->resizeToParent();
    screen->activate(false);
    ASSERT_EQ(cardsOf(screen)->columnCount(), 3);
    EXPECT_EQ(shownNames(), (QStringList{"four", "three", "two", "one"}));
    // With three columns the fourth card wraps to the start of the second row. An empty cell gives
    // a null item, so the item is checked before the cast.
    QLayoutItem* alone = cardsOf(screen)->cardGrid()->itemAtPosition(1, 0);
    ASSERT_TRUE(alone && alone->widget());
    EXPECT_EQ(static_cast<oxel_gui::PipelineFolder*>(alone->widget())->getPipelineName(), "one");
    screen.release();  // the parent owns it
}

TEST_F(CardView, SearchIgnoresCaseAndShowsNoResults)
{
    addRow("latch");
    addRow("fan");
    shownScreen();
    cardsOf(screen)->searchBox()->setText("LAT");
    // Stopping the timer and calling runSearch directly gives the result at once and keeps a
    // pending search from running again later.
    cardsOf(screen)->searchTimer()->stop();
    cardsOf(screen)->runSearch();
    EXPECT_EQ(shownNames(), QStringList{"latch"});
    EXPECT_FALSE(cardsOf(screen)->noResultsWidget()->isVisible());

    // This search is left to the timer, so the test waits up to three seconds for its result.
    cardsOf(screen)->searchBox()->setText("xyz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardsOf(screen)->noResultsWidget()->isVisible(); }, 3000));
    EXPECT_TRUE(shownNames().isEmpty());
    // A search without matches differs from a session without pipelines: the search box has to
    // stay so that the text can be changed.
    EXPECT_TRUE(cardsOf(screen)->searchBox()->isVisible());
    EXPECT_FALSE(cardsOf(screen)->emptyStateWidget()->isVisible());
}

TEST_F(CardView, EmptySessionShowsTheEmptyState)
{
    shownScreen();
    EXPECT_TRUE(cardsOf(screen)->emptyStateWidget()->isVisible());
    EXPECT_FALSE(cardsOf(screen)->noResultsWidget()->isVisible());
    EXPECT_FALSE(cardsOf(screen)->searchBox()->isVisible());
    EXPECT_FALSE(cardsOf(screen)->createButton()->isVisible());
    addRow("first");
    // The screen picks up the new row when it is activated again.
    screen->activate(false);
    EXPECT_FALSE(cardsOf(screen)->emptyStateWidget()->isVisible());
    EXPECT_TRUE(cardsOf(screen)->searchBox()->isVisible());
    EXPECT_TRUE(cardsOf(screen)->createButton()->isVisible());
}

TEST_F(CardView, ElevenCardsLockTheSearchTenDoNot)
{
    for (int cards : {10, 11}) {
        SCOPED_TRACE(cards);
        // The second pass removes the ten cards of the first, so it searches eleven and not
        // twenty-one. On the first pass there is no screen yet and the list is empty. The
        // conditional yields a temporary vector, so the loop walks its own copy of the card
        // pointers.
        for (const auto& c : screen ? cardsOf(screen)->cards() : std::vector<std::shared_ptr<oxel_gui::PipelineFolder>>())
            deletePipeline(c->getPipelineKey());
        for (int i = 0; i < cards; ++i)
            addRow("p" + std::to_string(i));
        shownScreen();
        // Each name starts with p, so the search matches all the cards and their number alone
        // decides whether it locks.
        cardsOf(screen)->searchBox()->setText("p");
        cardsOf(screen)->searchTimer()->stop();
        cardsOf(screen)->runSearch();
        // Ten cards are searched without a notice or a lock. Eleven bring up the notice and lock
        // the screen, and by the time the search returns the lock must be gone, with a single hide
        // recorded.
        EXPECT_EQ(noticeShown("Searching..."), cards == 11);
        EXPECT_EQ(everLocked(), cards == 11);
        EXPECT_FALSE(locked());
        EXPECT_EQ(hides->size(), cards == 11 ? 1 : 0);
        EXPECT_EQ(shownNames().size(), cards);
    }
}

TEST_F(CardView, ScrollBarOnlyWhenTheRowsDoNotFit)
{
    for (int i = 0; i < 5; ++i)
        addRow("p" + std::to_string(i));
    QWidget parent;
    parent.resize(1152, 948);  // 2 columns, 2 rows fit
    screen.reset(new PipelineScreen(&parent));
    screen->resizeToParent();
    screen->activate(false);
    // Five cards in two columns need three rows, one more than fits, so the bar is on. Deleting
    // one leaves four cards in two full rows, and the bar must then be both off and disabled.
    EXPECT_EQ(cardsOf(screen)->cardScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The width is capped at 353 for each column, 706 here.
    EXPECT_EQ(cardsOf(screen)->cardScrollArea()->maximumWidth(), 2 * 353);
    deletePipeline(cardsOf(screen)->cards().front()->getPipelineKey());
    screen->activate(false);
    EXPECT_EQ(cardsOf(screen)->cardScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(cardsOf(screen)->cardScrollArea()->verticalScrollBar()->isEnabled());
    // The local parent deletes the screen as its child, so the fixture has to give up its pointer
    // first.
    screen.release();
}

TEST_F(CardView, PlainClickChecksOneCtrlClickSeveral)
{
    addRow("a");
    addRow("b");
    addRow("c");
    shownScreen();
    const auto& cards = cardsOf(screen)->cards();
    QTest::mouseClick(cards[0].get(), Qt::LeftButton);
    // A second plain click moves the check from the first card to this one.
    QTest::mouseClick(cards[1].get(), Qt::LeftButton);
    EXPECT_FALSE(cards[0]->isChecked());
    EXPECT_TRUE(cards[1]->isChecked());
    // With Ctrl held, the click adds a card and leaves the earlier check alone.
    QTest::mouseClick(cards[2].get(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(cards[1]->isChecked());
    EXPECT_TRUE(cards[2]->isChecked());
}

// Creating, renaming, duplicating -------------------------------------------

TEST_F(CardView, CreationRefusesNamesOfAnySession)
{
    // A name must be unused in other sessions too, and a clash there gets a message of its own.
    // The comparison heeds case: "theirs" is accepted next to "Theirs".
    const SessionRecord other = makeSession("Session B");
    addRow("Mine");
    addRow("Theirs", "{}", &other);
    shownScreen();
    struct Case
    {
        const char* name;
        const char* refusal;  // null: created
    } cases[] = {
        {"Mine", "Pipeline with this name exists. Use another name."},
        {"Theirs", "Pipeline with this name exists in another session. Use another name."},
        {"theirs", nullptr},
        {"New", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, because accepted names stay and add a card.
        const size_t before = cardsOf(screen)->cards().size();
        notices->clear();
        cardsOf(screen)->newPipelinePage()->nameField()->setText(c.name);
        cardsOf(screen)->newPipelinePage()->purposeField()->setText("why");
        cardsOf(screen)->createPipelineFromWizard();
        if (c.refusal) {
            EXPECT_EQ(lastNotice(), c.refusal);
            EXPECT_EQ(cardsOf(screen)->cards().size(), before);
        } else {
            EXPECT_TRUE(notices->isEmpty());
            ASSERT_EQ(cardsOf(screen)->cards().size(), before + 1);
            EXPECT_EQ(cardsOf(screen)->cards().back()->getPipelineName(), c.name);
            EXPECT_EQ(shownNames().front(), c.name);
            // The row is read back from storage to show that the purpose and the session were
            // saved along with the name.
            std::unique_ptr<PipelineRecord> row(stored(cardsOf(screen)->cards().back()->getPipelineKey()));
            EXPECT_EQ(row->purpose, "why");
            EXPECT_EQ(row->session_id, session.id);
        }
    }
}

TEST_F(CardView, EmptiedNameFieldCreatesNothing)
{
    shownScreen();
    auto* page = cardsOf(screen)->newPipelinePage();
    QTest::keyClicks(page->nameField(), "Stale");
    // Typing and then clearing leaves the field empty, so creation has to go by its present text;
    // a name remembered from the typing would create "Stale".
    page->nameField()->clear();
    QTest::keyClicks(page->purposeField(), "Purpose");
    cardsOf(screen)->createPipelineFromWizard();
    EXPECT_TRUE(cardsOf(screen)->cards().empty());
    EXPECT_EQ(lastNotice(), "Invalid Name");
}

TEST_F(CardView, RenameThroughThePrompt)
{
    const SessionRecord other = makeSession("Session B");
    addRow("Theirs", "{}", &other);
    addRow("Sibling");
    const PipelineRecord r = addRow("Old", "{}", nullptr, true);
    shownScreen();
    // This copies the shared pointer, so the card can still be asked for its name if the view
    // rebuilds its list.
    auto card = cardsOf(screen)->cards().back();
    // The cases share one row and their order matters: the last one changes the name for good, and
    // those before it must leave "Old" in place. The same name or mere blanks are dropped without
    // a notice, while a clash, a slash or ".." is refused with one. "New Name" is accepted as
    // "NewName", and the notice reports the name without its blank.
    struct Case
    {
        const char* typed;
        const char* name;    // the name afterwards
        const char* notice;  // null: none
    } cases[] = {
        {"Old", "Old", nullptr},
        {"   ", "Old", nullptr},
        {"Theirs", "Old", "Pipeline with this name exists in another session. Use another name."},
        {"Sibling", "Old", "Pipeline with this name exists. Use another name."},
        {"a/b", "Old", "Invalid Name"},
        {"..", "Old", "Invalid Name"},
        {"New Name", "NewName", "Pipeline names hold no blanks: the name is \"NewName\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        notices->clear();
        answerPrompt(c.typed);
        cardsOf(screen)->renamePipeline(card);
        EXPECT_FALSE(locked());
        EXPECT_EQ(stored(r.key)->name, c.name);
        EXPECT_EQ(card->getPipelineName(), c.name);
        if (c.notice)
            EXPECT_EQ(lastNotice(), c.notice);
        else
            EXPECT_TRUE(notices->isEmpty());
    }
    // After the rename that went through, the row must count as not executed.
    EXPECT_FALSE(stored(r.key)->executed);

    // Cancelled: nothing.
    answerModal([](QWidget* d) { clickChildButton(d, "cancelButton"); });
    cardsOf(screen)->renamePipeline(card);
    EXPECT_EQ(stored(r.key)->name, "NewName");
}

TEST_F(CardView, DuplicateCarriesGraphAndPurpose)
{
    const SessionRecord other = makeSession("Session B");
    addRow("Theirs", "{}", &other);
    const std::string graph = R"({"connections":[],"nodes":[{"id":0,"internal-data":{"model-name":"FlipModel"}}]})";
    const PipelineRecord r = addRow("Source", graph, nullptr, true);
    shownScreen();

    // A rename accepts the present name without a notice, but a copy cannot take the name of its
    // source.
    answerPrompt("Source");
    cardsOf(screen)->duplicatePipeline(r.key);
    EXPECT_EQ(lastNotice(), "Invalid Name");
    answerPrompt("Theirs");
    cardsOf(screen)->duplicatePipeline(r.key);
    EXPECT_EQ(lastNotice(), "Pipeline with this name exists in another session. Use another name.");
    // Just the source is counted: the two refusals made no copy, and "Theirs" belongs to another
    // session.
    EXPECT_EQ(cardsOf(screen)->cards().size(), 1u);
    EXPECT_FALSE(locked());

    answerPrompt("Copy Of");
    cardsOf(screen)->duplicatePipeline(r.key);
    // Two messages share one notice here, split by a line break: the success and the changed name.
    EXPECT_EQ(lastNotice(), "Pipeline is duplicated\nPipeline names hold no blanks: the name is \"CopyOf\".");
    EXPECT_FALSE(locked());
    ASSERT_EQ(cardsOf(screen)->cards().size(), 2u);
    EXPECT_EQ(shownNames().front(), "CopyOf");
    std::unique_ptr<PipelineRecord> copy(stored(cardsOf(screen)->cards().back()->getPipelineKey()));
    // The graph is compared as text, so the copy must hold it character for character.
    EXPECT_EQ(copy->pipeline_data, graph);
    EXPECT_EQ(copy->purpose, r.purpose);
    EXPECT_FALSE(copy->executed);
    EXPECT_EQ(copy->date, QDate::currentDate().toString("dd.MM.yyyy").toStdString());

    // No answer is arranged for this call, as an unknown key has to fail without asking for a
    // name.
    cardsOf(screen)->duplicatePipeline("no such key");
    EXPECT_EQ(lastNotice(), "Duplication failed");
}

TEST_F(CardView, DeleteAsksAndReportsTheOutcome)
{
    const PipelineRecord r = addRow("Doomed");
    shownScreen();
    // The question box is a shared instance, so its title can still be read after the dialog has
    // closed.
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    answerModal([](QWidget* d) { clickChildButton(d, "cancelButton"); });
    cardsOf(screen)->removePipeline(r.key);
    // Cancelling must leave both the row and the card in place.
    EXPECT_TRUE(stored(r.key));
    EXPECT_EQ(cardsOf(screen)->cards().size(), 1u);

    answerModal([](QWidget* d) { clickChildButton(d, "confirmButton"); });
    cardsOf(screen)->removePipeline(r.key);
    EXPECT_FALSE(stored(r.key));
    EXPECT_TRUE(cardsOf(screen)->cards().empty());
    EXPECT_EQ(lastNotice(), "Pipeline is deleted");
    EXPECT_FALSE(locked());
    EXPECT_EQ(box->findChild<QLabel*>("titleLabel")->text(), "Delete Pipeline");

    // The key is no longer stored, so this attempt has to report failure and still release the
    // lock.
    answerModal([](QWidget* d) { clickChildButton(d, "confirmButton"); });
    cardsOf(screen)->removePipeline(r.key);
    EXPECT_EQ(lastNotice(), "Pipeline could not be deleted");
    EXPECT_FALSE(locked());
}

TEST_F(CardView, ExportAndMoveNeedARun)
{
    // This row has not been run, so export and move are each refused with their own message. A key
    // that is not stored is reported as an invalid selection instead.
    const PipelineRecord edited = addRow("Edited");
    shownScreen();
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuExport, edited.key, 0);
    EXPECT_EQ(lastNotice(), "Pipeline is modified. Run the Pipeline before downloading to local");
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, edited.key, 0);
    EXPECT_EQ(lastNotice(), "Pipeline is modified. Run the Pipeline before deploying to OxelAudit");
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, "gone", 0);
    EXPECT_EQ(lastNotice(), "Invalid Pipeline Selected!");
    // The next call must stay silent, so the refusals above are cleared first. Its key is valid
    // and one card is loaded, which leaves position 7 as the sole reason to do nothing.
    notices->clear();
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuRename, edited.key, 7);
    EXPECT_TRUE(notices->isEmpty()) << "a position outside the list does nothing";
}

TEST_F(CardView, TypingANewNameKeepsEveryCharacter)
{
    shownScreen();
    auto* page = cardsOf(screen)->newPipelinePage();
    QString typedName;
    QString typedPurpose;
    // slotCreateNewPipeline returns after the wizard closes, so the typing is queued beforehand
    // and runs while the wizard is open. The strings captured by reference are still alive at that
    // point.
    QTimer::singleShot(0, [&] {
        // Keys go wherever the focus is, as they do for a user.
        QApplication::setActiveWindow(cardsOf(screen)->newPipelineWizard());
        page->nameField()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), page->nameField());
        // The focus is looked up again for each key: if a keystroke moved it, the remaining
        // letters would land elsewhere and the name would come out short.
        for (char ch : std::string("Line"))
            if (QWidget* target = QApplication::focusWidget())
                QTest::keyClick(target, ch);
        page->purposeField()->setFocus();
        for (char ch : std::string("Oil"))
            if (QWidget* target = QApplication::focusWidget())
                QTest::keyClick(target, ch);
        typedName = page->nameField()->text();
        typedPurpose = page->purposeField()->text();
        // Closing the wizard lets slotCreateNewPipeline return, so both texts are read before
        // this.
        cardsOf(screen)->newPipelineWizard()->reject();
    });
    cardsOf(screen)->slotCreateNewPipeline();
    EXPECT_EQ(typedName, "Line");
    EXPECT_EQ(typedPurpose, "Oil");
}
