/*
 * Checks a wizard page made of three fixed cards: alone, under a parent that records keys, and
 * inside a real wizard. The cards let the mouse through, the page passes on only Return and Enter
 * of the keys tried, and a signal from the page enables the wizard's button. The wizard test needs
 * that signal connected before the wizard is shown.
 */
#include "annotation/screen/DialogGenAIInfo.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using oxel_gui::DialogGenAIInfo;
using oxel_gui::wxVirtualWizard;

namespace {

// Records the keys that reach it from its child.
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt hands a key press to the parent widget only if the child ignores it, so an entry here
    // means the page let the key through.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// Hidden buttons are skipped, so the window must be shown before the search; the result is null if
// no visible button has the text.
QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

} // namespace

TEST(DialogGenAIInfoTest, PageShowsThreeFixedCardsThatTakeNoClicks)
{
    DialogGenAIInfo page(nullptr);
    EXPECT_EQ(page.size(), QSize(600, 450));
    const char* titles[] = {"1. Annotate Defective Areas",
                            "2. Annotate Non-Defective Areas (Optional)",
                            "3. Complete All Annotations, Go to GenAI Page"};
    for (int i = 0; i < 3; ++i) {
        auto* card = page.card(i);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->size(), QSize(550, 120));
        // The card is made inert by passing mouse events by and refusing focus, not by being
        // disabled, so it keeps its enabled look.
        EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(card->isEnabled());
        EXPECT_EQ(card->titleLabel()->text(), titles[i]);
    }
    EXPECT_EQ(page.card(1)->descriptionLabel()->text(),
              "Annotate images where you don't want to add defect by\nselecting above annotation tools.");
    // The pictures are resources of the program.
    EXPECT_FALSE(QIcon(":/Icons/Assets/Icons/Annotate/ic_genAIInfo3.svg").pixmap(48, 48).isNull());
}

TEST(DialogGenAIInfoTest, OnlyReturnAndEnterReachTheParent)
{
    KeyRecorder parent;
    auto* page = new DialogGenAIInfo(&parent);
    parent.show();
    QApplication::setActiveWindow(&parent);
    for (int key : {Qt::Key_Escape, Qt::Key_A, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(page, static_cast<Qt::Key>(key));
    // Four of the six keys stop at the page; the other two arrive in the order they were sent.
    EXPECT_EQ(parent.keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter}));
}

TEST(DialogGenAIInfoTest, WizardCloseButtonIsEnabledWhenShownAndEnterFinishes)
{
    wxVirtualWizard wizard(nullptr);
    auto* page = new DialogGenAIInfo(&wizard);
    wizard.addStep(page, "Annotate All Images to Generate Data");
    wizard.setFinishButtonText("Close");
    // Without this connection the button would stay disabled, because showCurrentStep() turns it
    // off and the page's signal turns it on.
    QObject::connect(page, &DialogGenAIInfo::setNextButtonEnabled, &wizard,
                     &wxVirtualWizard::setNextButtonEnabled);
    QSignalSpy finished(&wizard, qOverload<QStackedWidget*>(&wxVirtualWizard::finished));

    wizard.restart();
    wizard.showCurrentStep();  // what run() does before it shows the wizard
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QPushButton* close = buttonWithText(&wizard, "Close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isEnabled());

    // Clicks go through the cards to what lies below them.
    for (int i = 0; i < 3; ++i) {
        auto* card = page->card(i);
        const QPoint centre = card->mapTo(page, card->rect().center());
        QWidget* hit = page->childAt(centre);
        // childAt() skips widgets that are transparent for mouse events, so neither the card nor a
        // label inside it may be found at the card's centre.
        EXPECT_TRUE(hit != card && !card->isAncestorOf(hit)) << i;
    }

    // Escape does what the close cross does: the wizard goes, unfinished.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(wizard.isVisible());
    // The page keeps Escape from its parent, as the test above shows, yet the wizard closes, and
    // it does so without reporting that it finished.
    EXPECT_EQ(finished.count(), 0);

    wizard.restart();
    wizard.showCurrentStep();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QTest::keyClick(page, Qt::Key_Return);
    // The page is the only step, so Return, passed on to the wizard, finishes it.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(wizard.isVisible());

    // Shown again, the button is enabled again.
    wizard.showCurrentStep();
    // Off after the step is prepared, on once the page is visible: the enabling is tied to the
    // showing and has to happen each time.
    EXPECT_FALSE(close->isEnabled());
    wizard.show();
    EXPECT_TRUE(close->isEnabled());
}
