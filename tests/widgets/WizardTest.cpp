/*
 * Exercises a step-by-step dialog from outside, through its buttons, its keys and its measured
 * geometry. addStep adds pages to a stack, restart or run shows the first one, and clicks on Next
 * and Previous move an index from which the title, counter, button states and progress bar follow.
 * Next is disabled again on every page change, so the tests enable it before they click it, as a
 * completed page would. run blocks until the wizard finishes or closes, so what has to happen
 * meanwhile is handed to later beforehand. Tests that measure a shown wizard let pending events
 * run first.
 */
#include "widgets/wxImageButton.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"
#include "widgets/wxWizardList.h"
#include "DialogTestSupport.h"
#include "WidgetTestSupport.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using oxel_gui::wxVirtualWizard;

namespace {

// A wizard with n plain pages titled "Page 0", "Page 1", ...
struct WizardFixture {
    // The buttons and labels are looked up by object name, so renaming one of them in the wizard
    // breaks the tests here. The wizard is not shown by the fixture; tests that need real geometry
    // call show themselves.
    explicit WizardFixture(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto* page = new QWidget();
            page->setMinimumHeight(120);
            pages.push_back(page);
            wizard.addStep(page, QStringLiteral("Page %1").arg(i));
        }
        next = child<QPushButton>(&wizard, "nextButton");
        previous = child<QPushButton>(&wizard, "previousButton");
        counter = child<QLabel>(&wizard, "stepCounter");
        title = child<QLabel>(&wizard, "stepTitle");
    }

    // A page that completes its input enables Next; then the user clicks it.
    void clickNext()
    {
        // click() on a disabled button does nothing, and each page change disables Next, so this
        // has to come before every click.
        wizard.setNextButtonEnabled(true);
        next->click();
    }

    wxVirtualWizard wizard{nullptr};
    // Bare pointers in the order of adding. The wizard owns the pages until removeStep gives one
    // back, which the test then has to delete.
    std::vector<QWidget*> pages;
    QPushButton* next = nullptr;
    QPushButton* previous = nullptr;
    QLabel* counter = nullptr;
    QLabel* title = nullptr;
};

bool nearColor(QRgb p, const QColor& c, int tolerance = 8)
{
    // Like near from WidgetTestSupport.h, but for a pixel as read from an image and with a wider
    // default tolerance. Alpha is left out of the comparison.
    return qAbs(qRed(p) - c.red()) <= tolerance && qAbs(qGreen(p) - c.green()) <= tolerance
           && qAbs(qBlue(p) - c.blue()) <= tolerance;
}

// A page for each height, each holding one 500-px-wide filler of it.
void addFillerPages(wxVirtualWizard& wizard, const std::vector<int>& heights)
{
    // The page's layout adds its margins, so a page asks for somewhat more than h. The height also
    // serves as the page title.
    for (int h : heights) {
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* filler = new QWidget();
        filler->setMinimumSize(500, h);
        layout->addWidget(filler);
        wizard.addStep(page, QString::number(h));
    }
}

} // namespace

// Moves: N = Next, P = Previous. After the start and after each move: the
// page index and the counter text ("" when the counter is hidden).
TEST(Wizard, SkipRulesAndStepCounter)
{
    // indices and counters hold one entry more than moves has letters, since the first entry
    // describes the start before any move.
    struct Case {
        const char* name;
        int pages;
        bool noSkip, skipThird, skipFifthAndSixth;
        std::string moves;
        std::vector<int> indices;
        std::vector<std::string> counters;
    };
    // With third, fifth and sixth skipped, Next goes from index 1 to 3 and from 3 to 6. The
    // counter takes just the third page off: of 8 pages it counts 7, and index 6 reads 6 + 1 - 1 =
    // 6, giving "Step: 6/7" straight after "Step: 3/7". With skipping disabled the third page is
    // shown, yet still taken off, so indices 1 and 2 both read "Step: 2/4". In three pages, the
    // skip from index 1 would land on 3 and is held at 2.
    const std::vector<Case> cases = {
        {"one page", 1, false, false, false, "", {0}, {""}},
        {"five pages", 5, false, false, false, "NNNNPPPP", {0, 1, 2, 3, 4, 3, 2, 1, 0},
         {"Step: 1/5", "Step: 2/5", "Step: 3/5", "Step: 4/5", "Step: 5/5", "Step: 4/5",
          "Step: 3/5", "Step: 2/5", "Step: 1/5"}},
        {"skip third", 7, false, true, false, "NNNNNPPPPP", {0, 1, 3, 4, 5, 6, 5, 4, 3, 1, 0},
         {"Step: 1/6", "Step: 2/6", "Step: 3/6", "Step: 4/6", "Step: 5/6", "Step: 6/6",
          "Step: 5/6", "Step: 4/6", "Step: 3/6", "Step: 2/6", "Step: 1/6"}},
        {"skip third, fifth and sixth", 8, false, true, true, "NNNNPPPP",
         {0, 1, 3, 6, 7, 6, 3, 1, 0},
         {"Step: 1/7", "Step: 2/7", "Step: 3/7", "Step: 6/7", "Step: 7/7", "Step: 6/7",
          "Step: 3/7", "Step: 2/7", "Step: 1/7"}},
        {"fifth and sixth alone skip nothing", 8, false, false, true, "NNNNNNNPPP",
         {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4},
         {"Step: 1/8", "Step: 2/8", "Step: 3/8", "Step: 4/8", "Step: 5/8", "Step: 6/8",
          "Step: 7/8", "Step: 8/8", "Step: 7/8", "Step: 6/8", "Step: 5/8"}},
        {"no-skip wins, counter still counts one less", 5, true, true, true, "NNNNPPPP",
         {0, 1, 2, 3, 4, 3, 2, 1, 0},
         {"Step: 1/4", "Step: 2/4", "Step: 2/4", "Step: 3/4", "Step: 4/4", "Step: 3/4",
          "Step: 2/4", "Step: 2/4", "Step: 1/4"}},
        // Skips that would carry the index past the end stay on the last page.
        {"skip third past the end", 3, false, true, false, "NNP", {0, 1, 2, 1},
         {"Step: 1/2", "Step: 2/2", "Step: 2/2", "Step: 2/2"}},
        {"skip fifth and sixth past the end", 5, false, true, true, "NNNP", {0, 1, 3, 4, 3},
         {"Step: 1/4", "Step: 2/4", "Step: 3/4", "Step: 4/4", "Step: 3/4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fatal, because the loop below indexes both vectors with every step up to moves.size().
        ASSERT_EQ(c.indices.size(), c.moves.size() + 1);
        ASSERT_EQ(c.counters.size(), c.moves.size() + 1);
        WizardFixture f(c.pages);
        f.wizard.setFinishButtonText("Create");
        f.wizard.setStepSkippingDisabled(c.noSkip);
        f.wizard.setSkipThirdStep(c.skipThird);
        f.wizard.setSkipFifthAndSixthSteps(c.skipFifthAndSixth);
        QSignalSpy done(&f.wizard, &wxVirtualWizard::finished);
        // The texts and rules are set first, so that restart shows the first page with all of them
        // in force.
        f.wizard.restart();

        // Step 0 makes no move and checks the state right after restart.
        for (size_t step = 0; step <= c.moves.size(); ++step) {
            SCOPED_TRACE("after move " + std::to_string(step));
            if (step > 0) {
                if (c.moves[step - 1] == 'N')
                    f.clickNext();
                else
                    f.previous->click();
            }
            const int i = c.indices[step];
            EXPECT_EQ(f.wizard.currentIndex(), i);
            EXPECT_EQ(f.wizard.stack()->currentIndex(), i);
            EXPECT_EQ(f.title->text(), QStringLiteral("Page %1").arg(i));
            // isHidden rather than isVisible: the wizard itself is not shown here, so isVisible
            // would be false for its children whatever the wizard did to them.
            EXPECT_EQ(f.counter->isHidden() ? std::string() : f.counter->text().toStdString(),
                      c.counters[step]);
            EXPECT_FALSE(f.next->isEnabled()) << "Next is disabled on every page change";
            // The finish text depends on the index being that of the last page, so going back from
            // there must restore "Next".
            EXPECT_EQ(f.next->text(), i == c.pages - 1 ? "Create" : "Next");
            EXPECT_EQ(f.previous->isHidden(), i == 0);
            EXPECT_EQ(f.previous->isEnabled(), i != 0);
        }
        // No case clicks Next on the last page, so reaching that page alone must not finish the
        // wizard.
        EXPECT_EQ(done.count(), 0);
    }
}

TEST(Wizard, OnePageFinishesOnceEnabled)
{
    WizardFixture f(1);
    f.wizard.setFinishButtonText("Done");
    std::vector<QStackedWidget*> done;
    QObject::connect(&f.wizard, &wxVirtualWizard::finished, &f.wizard,
                     [&](QStackedWidget* stack) { done.push_back(stack); });
    QSignalSpy lock(&f.wizard, &wxVirtualWizard::slotRequestLockScreen);
    bool counterHidden = false;
    QString nextText;
    bool nextEnabledAtStart = true;
    // The callback acts while run is blocking. It copies what it sees into locals, so that the
    // state at the start can be checked after run has returned.
    later([&] {
        counterHidden = f.counter->isHidden();
        nextText = f.next->text();
        nextEnabledAtStart = f.next->isEnabled();
        f.next->click(); // disabled: nothing happens
        f.clickNext();
    });
    EXPECT_EQ(f.wizard.run(), 0);
    EXPECT_TRUE(counterHidden);
    EXPECT_EQ(nextText, "Done");
    EXPECT_FALSE(nextEnabledAtStart);
    // One entry means that finished came once, and it has to carry the wizard's own stack, from
    // which the receiver can reach the pages.
    EXPECT_EQ(done, std::vector<QStackedWidget*>{f.wizard.stack()});
    // The screen lock is requested once at the start and released once at the end, in pairs.
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));
}

// The owner reads the pages before the lock goes and before run returns.
TEST(Wizard, FinishedComesBeforeTheLockReleaseAndTheReturn)
{
    WizardFixture f(3);
    std::vector<std::string> log;
    QObject::connect(&f.wizard, &wxVirtualWizard::finished, &f.wizard, [&](QStackedWidget* s) {
        log.push_back("finished");
        // The stack still stands on the last page when the receiver runs, so page contents can be
        // read from here.
        EXPECT_EQ(s->currentIndex(), 2);
    });
    QObject::connect(&f.wizard, &wxVirtualWizard::slotRequestLockScreen, &f.wizard,
                     [&](bool state) { log.push_back(state ? "lock" : "unlock"); });
    // With three pages, two clicks move from index 0 to 2 and the third one finishes.
    later([&] {
        f.clickNext();
        f.clickNext();
        f.clickNext();
    });
    const int result = f.wizard.run();
    log.push_back("returned");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"lock", "finished", "unlock", "returned"}));
}

// Keys as in any dialog, wherever the focus is in the wizard: Return does
// what the focused push button does, else what Next does (never in text of
// several lines), Space picks a card, Escape does what the close cross does.
TEST(Wizard, KeysReachTheWizardFromEveryField)
{
    enum Focus { Field, List, Card, Button, Previous, Text };
    struct Case
    {
        const char* name;
        Focus focus;
        int key;
        bool nextEnabled;
        bool closeDisabled;
        int index;          // the page shown afterwards
        bool visible;       // the wizard still open
        int buttonClicks;
        bool cardChecked;
    };
    // The page under test is the middle one of three, index 1, so an expected index of 2 means the
    // key acted as Next, 0 as Previous, and 1 that the page stayed.
    const Case cases[] = {
        {"Return in a field", Field, Qt::Key_Return, true, false, 2, true, 0, false},
        {"Enter from a focused list", List, Qt::Key_Enter, true, false, 2, true, 0, false},
        {"Return on a card", Card, Qt::Key_Return, true, false, 2, true, 0, false},
        {"Space on a card picks it", Card, Qt::Key_Space, true, false, 1, true, 0, true},
        {"Return on a push button presses it", Button, Qt::Key_Return, true, false, 1, true, 1, false},
        {"Return on Previous", Previous, Qt::Key_Return, true, false, 0, true, 0, false},
        {"Return in text of several lines", Text, Qt::Key_Return, true, false, 1, true, 0, false},
        {"Return while Next is disabled", Field, Qt::Key_Return, false, false, 1, true, 0, false},
        {"Escape closes", List, Qt::Key_Escape, true, false, 1, false, 0, false},
        {"Escape during a job does nothing", Field, Qt::Key_Escape, true, true, 1, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxVirtualWizard wizard(nullptr);
        wizard.addStep(new QWidget(), QStringLiteral("First"));
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* field = new QLineEdit(page);
        auto* list = new oxel_gui::wxWidgetList(page);
        auto* row = new oxel_gui::wxWidgetListItem(list);
        row->setFixedHeight(40);
        list->addItem(row);
        // Being checkable is what sets this button apart from the next one: Return on it goes on
        // to Next, while Return on the plain button presses that button. Space checks the card.
        auto* card = new QPushButton(QStringLiteral("Card"), page);
        card->setCheckable(true);
        auto* button = new QPushButton(QStringLiteral("Split"), page);
        auto* text = new QPlainTextEdit(page);
        for (QWidget* w : std::initializer_list<QWidget*>{field, list, card, button, text})
            layout->addWidget(w);
        wizard.addStep(page, QStringLiteral("Second"));
        wizard.addStep(new QWidget(), QStringLiteral("Third"));
        // Closing the wizard emits this signal once, so its count tells a real close, as by the
        // cross, from a window that was merely hidden.
        QSignalSpy job(&wizard, &wxVirtualWizard::signalJobInProgress);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        // Next has to work once to get to the middle page, even in the case that wants it
        // disabled.
        wizard.setNextButtonEnabled(true);
        child<QPushButton>(&wizard, "nextButton")->click();
        ASSERT_EQ(wizard.currentIndex(), 1);
        // Set after the move, because the page change has just disabled Next and would have undone
        // an earlier setting.
        wizard.setNextButtonEnabled(c.nextEnabled);
        wizard.setCloseButtonDisabled(c.closeDisabled);
        QWidget* target = c.focus == Field ? static_cast<QWidget*>(field)
                        : c.focus == List ? static_cast<QWidget*>(list)
                        : c.focus == Card ? static_cast<QWidget*>(card)
                        : c.focus == Button ? static_cast<QWidget*>(button)
                        : c.focus == Text ? static_cast<QWidget*>(text)
                                          : static_cast<QWidget*>(child<QPushButton>(&wizard, "previousButton"));
        if (c.focus == Previous)
            wizard.setCloseButtonDisabled(false);
        target->setFocus();
        // The Enter key sits on the number pad, and a real press of it carries the keypad
        // modifier; Return comes without one.
        QTest::keyClick(target, Qt::Key(c.key), c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::qWait(250); // a button pressed by key shows its press first
        EXPECT_EQ(wizard.isVisible(), c.visible);
        // For a wizard that has closed, the index is not part of what is promised.
        if (c.visible) {
            EXPECT_EQ(wizard.currentIndex(), c.index);
        }
        EXPECT_EQ(clicks, c.buttonClicks);
        EXPECT_EQ(card->isChecked(), c.cardChecked);
        // The newline shows that the key reached the text; the index above shows that it did not
        // also move the wizard on.
        if (c.focus == Text) {
            EXPECT_EQ(text->toPlainText(), QStringLiteral("\n")) << "Return is a new line in the text";
        }
        // Closing by key is closing by the cross.
        EXPECT_EQ(job.count(), c.visible ? 0 : 1);
    }
}

// Tab goes through the page in reading order, row by row and left to right,
// whatever order its fields were made in; the page's first field has the
// focus when the page shows.
TEST(Wizard, TabGoesInReadingOrder)
{
    wxVirtualWizard wizard(nullptr);
    auto* page = new QWidget();
    auto* grid = new QGridLayout(page);
    // Made bottom right first, top left last.
    auto* bottom = new QLineEdit(page);
    // Qt's focus chain follows the order of creation by default, which here would run bottom, top
    // right, top left: the reverse of the reading order.
    auto* topRight = new QLineEdit(page);
    auto* topLeft = new QLineEdit(page);
    grid->addWidget(topLeft, 0, 0);
    grid->addWidget(topRight, 0, 1);
    grid->addWidget(bottom, 1, 0, 1, 2);
    wizard.addStep(page, QStringLiteral("Fields"));
    wizard.addStep(new QWidget(), QStringLiteral("Next one"));
    wizard.show();
    wizard.restart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    wizard.setNextButtonEnabled(true);
    // focusWidget() of the wizard tells which child would take the keys, and does so even when the
    // window is not the active one.
    EXPECT_EQ(wizard.focusWidget(), topLeft);
    QWidget* close = child<QWidget>(&wizard, "closeButton");
    std::vector<QWidget*> order;
    // The walk starts behind the close button and ends when it comes round to it. The filter keeps
    // what Tab would stop at; the limit of 20 ends the loop should the chain not lead back to the
    // close button.
    for (QWidget* w = close->nextInFocusChain(); w && w != close && order.size() < 20; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            order.push_back(w);
    // Next is in the list because it was enabled above; a disabled button would have been filtered
    // out.
    const std::vector<QWidget*> expected = {topLeft, topRight, bottom, child<QWidget>(&wizard, "nextButton")};
    EXPECT_EQ(order, expected) << "Previous is hidden on the first page";
}

TEST(Wizard, RunAlwaysStartsAtTheFirstPage)
{
    WizardFixture f(4);
    f.wizard.restart();
    f.clickNext();
    f.clickNext();
    // Makes sure the wizard has really left the first page; otherwise a start at index 0 would
    // prove nothing.
    ASSERT_EQ(f.wizard.currentIndex(), 2);
    int startIndex = -1;
    later([&] {
        startIndex = f.wizard.currentIndex();
        // Nothing else ends this run, since no page is completed: without the close, run would not
        // return.
        f.wizard.close();
    });
    f.wizard.run();
    EXPECT_EQ(startIndex, 0);
}

// Each run starts with empty searches: the last run's text would hide rows
// the user has not seen yet.
TEST(Wizard, RunEmptiesTheSearchesOfItsPages)
{
    WizardFixture f(2);
    std::vector<oxel_gui::wxSearchBox*> searches;
    for (QWidget* page : f.pages) {
        auto* layout = new QVBoxLayout(page);
        searches.push_back(oxel_gui::addSearchableList(layout, page, 400, QStringLiteral("No rows")).search);
    }
    // The second round shows that the searches are emptied at each run and not just at the first
    // one.
    for (int round = 0; round < 2; ++round) {
        for (oxel_gui::wxSearchBox* search : searches)
            search->setText(QStringLiteral("bolt"));
        QStringList seen;
        // The texts are read during the run, since what counts is what the user finds when the
        // wizard opens.
        later([&] {
            for (oxel_gui::wxSearchBox* search : searches)
                seen << search->text();
            f.wizard.close();
        });
        f.wizard.run();
        EXPECT_EQ(seen, QStringList({"", ""})) << "round " << round;
    }
}

TEST(Wizard, CloseButtonDisabledKeepsTheUserOnThePage)
{
    WizardFixture f(3);
    auto* close = child<oxel_gui::wxImageButton>(&f.wizard, "closeButton");
    f.wizard.restart();
    // Away from the first page, where Previous is disabled in any case and the check below would
    // prove nothing.
    f.clickNext();
    // Blocks both ways off the page backwards: the cross and Previous. Next is left to its own
    // switch.
    f.wizard.setCloseButtonDisabled(true);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(f.previous->isEnabled());

    // The next page change sets Previous from the index again; the cross stays.
    f.clickNext();
    EXPECT_TRUE(f.previous->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    // Page changes do not bring the cross back, so whoever disabled it has to enable it again.
    f.wizard.setCloseButtonDisabled(false);
    EXPECT_TRUE(close->isEnabled());
}

TEST(Wizard, RemovingTheShownPageKeepsTheIndex)
{
    WizardFixture f(4);
    f.wizard.restart();
    f.clickNext();
    ASSERT_EQ(f.wizard.currentIndex(), 1);
    f.wizard.removeStep(f.pages[1]);
    // The index stays a number, not a page: after the removal, 1 stands for what was the third
    // page.
    EXPECT_EQ(f.wizard.currentIndex(), 1);
    EXPECT_EQ(f.wizard.stack()->count(), 3);
    // removeStep does not have to refresh the display by itself; this call brings the title and
    // the counter into line with the new page at index 1.
    f.wizard.showCurrentStep();
    EXPECT_EQ(f.wizard.stack()->currentWidget(), f.pages[2]);
    EXPECT_EQ(f.title->text(), "Page 2");
    EXPECT_EQ(f.counter->text(), "Step: 2/3");
    // A removed page no longer belongs to the wizard, so the caller deletes it.
    delete f.pages[1];

    // Removing the last page while it shows: the next change shows the new last.
    f.clickNext();
    ASSERT_EQ(f.wizard.currentIndex(), 2);
    f.wizard.removeStep(f.pages[3]);
    // Two pages remain, so index 2 is past the end and is brought back to 1, the page now last. No
    // finish text was set in this test, so Next shows the default "Finish".
    f.wizard.showCurrentStep();
    EXPECT_EQ(f.wizard.stack()->currentWidget(), f.pages[2]);
    EXPECT_EQ(f.next->text(), "Finish");
    delete f.pages[3];
}

TEST(Wizard, StepTitleIsThePageObjectName)
{
    WizardFixture f(2);
    f.wizard.restart();
    EXPECT_EQ(f.title->text(), "Page 0");
    // The name is changed after addStep, so the title must be read from the page when it is shown,
    // not kept from the time of adding.
    f.pages[1]->setObjectName("Renamed step");
    f.clickNext();
    EXPECT_EQ(f.title->text(), "Renamed step");
}

TEST(Wizard, StackFollowsThePageHeight)
{
    wxVirtualWizard wizard(nullptr);
    auto* small = new QWidget();
    small->setFixedSize(500, 200);
    auto* tall = new QWidget();
    auto* layout = new QVBoxLayout(tall);
    auto* filler = new QWidget();
    // Tall, yet with header and footer within the 600 px of the offscreen screen.
    filler->setMinimumSize(500, 360);
    layout->addWidget(filler);
    wizard.addStep(small, "Small");
    wizard.addStep(tall, "Tall");
    wizard.restart();
    EXPECT_EQ(wizard.stack()->height(), 200);
    wizard.setNextButtonEnabled(true);
    child<QPushButton>(&wizard, "nextButton")->click();
    // The size hint is the filler's 360 px plus the layout's margins, so the stack must take the
    // page as a whole and not its content alone.
    EXPECT_EQ(wizard.stack()->height(), tall->sizeHint().height());
    EXPECT_GE(wizard.stack()->height(), 360);
    // Taken on the tall page. Going back shrinks the stack to 200 px, but the wizard must keep
    // this height, or its buttons would jump between pages.
    const int tallWizard = wizard.height();
    child<QPushButton>(&wizard, "previousButton")->click();
    EXPECT_EQ(wizard.stack()->height(), 200);
    EXPECT_EQ(wizard.height(), tallWizard) << "the wizard keeps the tallest page's height";
}

// Pages of several heights: the wizard has one height and Previous and Next
// one place on every page, going forward and back.
TEST(Wizard, HeightAndButtonsStayPutAcrossPages)
{
    wxVirtualWizard wizard(nullptr);
    addFillerPages(wizard, {150, 380, 60, 260});
    auto* next = child<QPushButton>(&wizard, "nextButton");
    auto* previous = child<QPushButton>(&wizard, "previousButton");
    wizard.restart();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    // Qt posts layout changes as events; without this the measurements could be of a layout not
    // yet settled.
    QCoreApplication::processEvents();
    // Measured on the first page, 150 px high, and yet it must already suit the 380 px page that
    // comes next.
    const int height = wizard.height();
    const QPoint nextAt = next->mapToGlobal(QPoint(0, 0));
    EXPECT_GE(wizard.stack()->height(), 60);
    const char moves[] = "NNNPPP";
    for (char move : moves) {
        // A char array made from a literal ends with a zero, which the loop visits as well.
        if (move == '\0')
            break;
        wizard.setNextButtonEnabled(true);
        (move == 'N' ? next : previous)->click();
        QCoreApplication::processEvents();
        const int index = wizard.currentIndex();
        EXPECT_EQ(wizard.height(), height) << "page " << index;
        EXPECT_EQ(next->mapToGlobal(QPoint(0, 0)), nextAt) << "page " << index;
        // Previous is hidden on the first page, so its position is compared on the others, and
        // just its height against that of Next.
        if (index > 0) {
            EXPECT_EQ(previous->mapToGlobal(QPoint(0, 0)).y(), nextAt.y()) << "page " << index;
        }
    }
    wizard.hide();
}

TEST(Wizard, PreviousAndNextStayOnTheScreen)
{
    // Pages of several heights, the tallest far above what any screen has room for.
    QWidget parent;
    // The parent fills the usable screen, which gives the wizard the largest window it could be
    // placed over.
    parent.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    parent.show();
    const QRect screen = parent.screen()->availableGeometry();
    const int heights[] = {200, screen.height() - 203, screen.height(), 2 * screen.height()};
    wxVirtualWizard wizard(&parent);
    addFillerPages(wizard, std::vector<int>(std::begin(heights), std::end(heights)));
    auto* next = child<QPushButton>(&wizard, "nextButton");
    auto* previous = child<QPushButton>(&wizard, "previousButton");
    wizard.restart();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    for (int step = 0; step < 4; ++step) {
        QCoreApplication::processEvents();
        const QRect nextOnScreen(next->mapToGlobal(QPoint(0, 0)), next->size());
        EXPECT_TRUE(screen.contains(nextOnScreen)) << "page " << heights[step] << ": Next at " << nextOnScreen.y();
        // frameGeometry includes the window frame, so a title bar beyond the screen's edge would
        // fail as well.
        EXPECT_TRUE(screen.contains(wizard.frameGeometry())) << "page " << heights[step];
        if (step > 0) {
            const QRect previousOnScreen(previous->mapToGlobal(QPoint(0, 0)), previous->size());
            EXPECT_TRUE(screen.contains(previousOnScreen)) << "page " << heights[step];
        }
        // Holds for pages with room to spare: on a screen 600 px high, 200 + 30 is less than 397,
        // so the first page must not be cut, while the other three may be.
        if (heights[step] + 30 < screen.height() - 203) {
            EXPECT_GE(wizard.stack()->height(), heights[step]) << "a page that fits is not cut";
        }
        wizard.setNextButtonEnabled(true);
        // On the last page Next would finish the wizard, so the final round just measures.
        if (step < 3)
            next->click();
    }
    wizard.hide();
}

// Pages taller than the screen has room for: one whose height is mostly a
// stretch gives it up and shows whole; one whose content is that tall
// scrolls, and its last button can be scrolled into view on the screen.
TEST(Wizard, TallPagesShrinkToTheirContentOrScroll)
{
    QWidget parent;
    parent.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    parent.show();
    const QRect screen = parent.screen()->availableGeometry();
    wxVirtualWizard wizard(&parent);
    QPushButton* bottom[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* page = new QWidget();
        // Both pages ask for the same fixed height, twice the screen's. They differ in what fills
        // it: content of 150 px and a stretch on the first, content that nearly fills the page on
        // the second.
        page->setFixedSize(560, 2 * screen.height());
        auto* layout = new QVBoxLayout(page);
        auto* content = new QWidget();
        content->setFixedSize(500, i == 0 ? 150 : 2 * screen.height() - 100);
        layout->addWidget(content);
        layout->addStretch();
        bottom[i] = new QPushButton(QStringLiteral("Bottom %1").arg(i), page);
        bottom[i]->setFixedSize(154, 40);
        layout->addWidget(bottom[i]);
        wizard.addStep(page, QStringLiteral("Tall %1").arg(i));
    }
    auto* scroll = child<QScrollArea>(&wizard, "stepScroll");
    auto* next = child<QPushButton>(&wizard, "nextButton");
    // Fatal, because everything below goes through these two pointers.
    ASSERT_TRUE(scroll && next);
    wizard.restart();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    // Compares in viewport coordinates, so a button scrolled out of view fails even though it
    // still has a place on the page.
    auto inViewport = [scroll](QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    auto onScreen = [&screen](QWidget* w) { return screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())); };

    QCoreApplication::processEvents();
    // The page was given a fixed height of two screens, so a lower one here means that the wizard
    // has lifted that height and let the stretch collapse.
    EXPECT_LT(wizard.stack()->currentWidget()->height(), screen.height()) << "the stretch is given up";
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_TRUE(inViewport(bottom[0]));
    EXPECT_TRUE(onScreen(bottom[0]));
    EXPECT_TRUE(onScreen(next));

    wizard.setNextButtonEnabled(true);
    next->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(inViewport(bottom[1])) << "below the fold at first";
    // Scrolls as far as needed, which proves that the end of the page can be reached and is not
    // cut off.
    scroll->ensureWidgetVisible(bottom[1]);
    EXPECT_TRUE(inViewport(bottom[1]));
    EXPECT_TRUE(onScreen(bottom[1]));
    // Next lies outside the scrolled part, so it must not move when the page scrolls.
    EXPECT_TRUE(onScreen(next));
    EXPECT_TRUE(screen.contains(wizard.frameGeometry()));
    // The content keeps its width beside the scroll bar.
    EXPECT_GE(scroll->viewport()->width(), 500);

    // Back on the first page: it starts at its top again.
    child<QPushButton>(&wizard, "previousButton")->click();
    QCoreApplication::processEvents();
    // The second page left the bar scrolled down; kept at that value, another page could open with
    // its top out of sight.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(inViewport(bottom[0]));
    wizard.hide();
}

// A list page squeezed onto a low screen: its list ends at a row's end (no
// strip of a fourth row without its text) and still shows three rows whole.
TEST(Wizard, SqueezedListPageEndsAtARowsEnd)
{
    QWidget parent;
    parent.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    parent.show();
    const QRect screen = parent.screen()->availableGeometry();
    wxVirtualWizard wizard(&parent);
    auto* page = new QWidget();
    // As high as the whole screen, which leaves no room for the wizard's header and footer, so the
    // page has to be squeezed.
    page->setFixedSize(570, screen.height());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const oxel_gui::SearchableList parts = oxel_gui::addSearchableList(layout, page, 570, "There are no imagesets.");
    // The Expanding policy lets the list take the height that is there, so it is the list that
    // changes when the page is squeezed.
    parts.scroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    for (int i = 0; i < 5; ++i) {
        auto* row = new oxel_gui::wxWidgetListItem(parts.list);
        row->setFixedHeight(95);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLabel(QStringLiteral("Imageset %1").arg(i), row));
        parts.list->addItem(row);
    }
    wizard.addStep(page, "Select Imageset");
    wizard.restart();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QCoreApplication::processEvents();

    const int shown = parts.scroll->viewport()->height();
    EXPECT_GE(shown, 3 * 95);
    // Three rows take 285 px and four take 380. A height of 300 px would show a strip 15 px high
    // of the fourth row and leaves a remainder here.
    EXPECT_EQ(shown % 95, 0) << shown << " px of rows";
    EXPECT_TRUE(screen.contains(wizard.frameGeometry()));
    wizard.hide();
}

TEST(Wizard, ProgressBarGrowsWithTheIndex)
{
    WizardFixture f(5);
    f.wizard.restart();
    f.wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.wizard));
    const QColor green(67, 189, 67);

    f.clickNext(); // index 1 of 5
    QImage shot = f.wizard.grab().toImage();
    int w = shot.width();
    // The bar covers index + 1 parts of the width, less one pixel: for a width of 600 at index 1
    // of 5 it is 2 * 600 / 5 - 1 = 239. The probes 4 px to either side of its end then fall on 235
    // and 243, clear of a blended edge.
    int bar = 2 * w / 5 - 1;
    EXPECT_TRUE(nearColor(shot.pixel(bar - 4, 1), green));
    EXPECT_FALSE(nearColor(shot.pixel(bar + 4, 1), green));

    f.clickNext();
    f.clickNext();
    f.clickNext(); // last page: the bar spans w - 1 pixels
    shot = f.wizard.grab().toImage();
    // The last column stays free of the bar, so w - 1 must not be green while w - 3 still is.
    w = shot.width();
    EXPECT_TRUE(nearColor(shot.pixel(w - 3, 1), green));
    EXPECT_FALSE(nearColor(shot.pixel(w - 1, 1), green));
    // Below the bar: the wizard's own dark body.
    EXPECT_TRUE(nearColor(shot.pixel(w / 2, shot.height() / 2), QColor(26, 29, 33)));
}

// A list page as the imageset and pipeline steps build it: the rows come with
// a reply after the page is up, and the list shows three of them whole on the
// wizard's dark body, not on Qt's light window grey.
TEST(Wizard, ListPageShowsThreeRowsArrivingLaterOnTheDarkBody)
{
    wxVirtualWizard wizard(nullptr);
    // The sheet is set on the wizard itself, as it has no styled parent here to inherit it from.
    wizard.setStyleSheet(darkStyleSheet());
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const oxel_gui::SearchableList parts = oxel_gui::addSearchableList(layout, page, 570, "There are no imagesets.");
    layout->addSpacing(9);
    wizard.addStep(page, "Select Imageset");
    // Shown while the list is still empty, so its height cannot be taken from rows that are there
    // at the start.
    wizard.show();
    wizard.restart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));

    for (int i = 0; i < 5; ++i) {
        auto* row = new oxel_gui::wxWidgetListItem(parts.list);
        row->setFixedHeight(95);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLabel(QStringLiteral("Imageset %1").arg(i), row));
        parts.list->addItem(row);
    }
    // Lets the event loop lay out the new rows before they are measured.
    QTest::qWait(50);

    const QRect viewport(parts.scroll->viewport()->mapTo(&wizard, QPoint(0, 0)), parts.scroll->viewport()->size());
    int whole = 0;
    // Viewport and rows are both mapped to the wizard, so that scrolling and page offsets count. A
    // row cut at either edge is not counted.
    for (oxel_gui::wxWidgetListItem* row : parts.list->items())
        if (viewport.contains(QRect(row->mapTo(&wizard, QPoint(0, 0)), row->size())))
            ++whole;
    EXPECT_GE(whole, 3) << "viewport " << viewport.height() << " px high";
    EXPECT_LE(wizard.height(), 768) << "the wizard still fits a 1366 x 768 screen";

    // Between the rows' text and below the last whole row: the wizard's body.
    const QImage shot = wizard.grab().toImage();
    // 40 px down lies inside the first row, 95 px high, and 20 px from the right edge is past the
    // end of its short label, so the pixel shows the background.
    const QPoint probe = viewport.topLeft() + QPoint(viewport.width() - 20, 40);
    EXPECT_TRUE(nearColor(shot.pixel(probe), QColor(26, 29, 33))) << QColor(shot.pixel(probe)).name().toStdString();
}
