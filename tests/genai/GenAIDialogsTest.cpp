/*
 * Checks the two message dialogs that end a GenAI task. The success dialog must be closed before
 * it asks for the gallery, and its other two buttons must close it silently. The failure popup
 * puts server text into a rich text label, so the text has to be escaped on the way.
 */
#include "genai/GenAIDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using oxel_gui::GenAITaskFailedPopup;
using oxel_gui::GenerateFinalDialog;

TEST(GenAIDialogs, CheckDatasetEmitsOnceAfterClosing)
{
    GenerateFinalDialog dialog(nullptr);
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Dataset Generated"));
    std::vector<bool> visibleAtSignal;
    // Records whether the dialog is still visible at the moment of the signal; checking after the
    // click could not show the order.
    QObject::connect(&dialog, &GenerateFinalDialog::signalGoToGalleryScreen, &dialog,
                     [&] { visibleAtSignal.push_back(dialog.isVisible()); });

    dialog.show();
    dialog.checkButton()->click();
    ASSERT_EQ(visibleAtSignal.size(), 1u);
    EXPECT_FALSE(visibleAtSignal[0]);
    EXPECT_FALSE(dialog.isVisible());

    dialog.show();
    dialog.stayButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(visibleAtSignal.size(), 1u);
}

TEST(GenAIDialogs, FailureTextIsEscapedAndItsLineBreakShown)
{
    struct Case {
        const char* error;
        const char* shown;
    };
    // Escaping has to come before newlines become br tags, or those tags would be escaped as well
    // and appear as text.
    const Case cases[] = {
        {"", "GenAI operation failed. <br>"},
        {"CUDA out of memory", "GenAI operation failed. <br>CUDA out of memory"},
        {"<img src=x> & more\nsecond", "GenAI operation failed. <br>&lt;img src=x&gt; &amp; more<br>second"},
    };
    // One popup serves all cases, so text left over from an earlier message would make the next
    // comparison fail.
    GenAITaskFailedPopup popup(nullptr);
    EXPECT_EQ(popup.titleLabel()->text(), QStringLiteral("Server Warning"));
    EXPECT_EQ(popup.messageLabel()->textFormat(), Qt::RichText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        popup.setErrorMessage(QString::fromUtf8(c.error));
        EXPECT_EQ(popup.messageLabel()->text(), QString::fromUtf8(c.shown));
    }
    // A second failure shows only the latest text.
    popup.setErrorMessage(QStringLiteral("first"));
    popup.setErrorMessage(QStringLiteral("second"));
    EXPECT_FALSE(popup.messageLabel()->text().contains(QStringLiteral("first")));
    popup.show();
    popup.okButton()->click();
    EXPECT_FALSE(popup.isVisible());
}
