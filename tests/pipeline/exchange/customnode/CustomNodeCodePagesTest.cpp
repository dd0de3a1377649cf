/*
 * Tests the pages on which a custom node's code is generated, edited, validated and saved, against
 * a test server with prepared replies. The creation tests walk a wizard from name to description
 * to code; the update page is tested alone through its signal. The rule behind both is that the
 * user can go on only with exactly the text the server accepted, so each edit withdraws the
 * permission. Replies arrive through the event loop, so the tests set the reply first, click, and
 * then wait for a visible change.
 */
#include "tests/pipeline/exchange/customnode/CustomNodeServerFixture.h"

#include "pipeline/exchange/PythonCodeEditor.h"
#include "pipeline/exchange/customnode/CustomNodeCodePages.h"
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"
#include "pipeline/exchange/customnode/CustomNodeLooks.h"
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"
#include "widgets/wxButtons.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using oxel_gui::CustomNodeCreateWizard;
using oxel_gui::CustomNodeUpdateCodeEditor;
using oxel_gui::CustomNodeWizardCodeEditor;

namespace {
const char* kValidatePath = "/raroder/validate_custom_node";
const char* kValidateFailed = R"({"result":"failed","error":"SyntaxError: line 2"})";
}

class CustomNodeCreation : public CustomNodeServerTest
{
protected:
    void SetUp() override
    {
        CustomNodeServerTest::SetUp();
        host = std::make_unique<QWidget>();
        creator = new CustomNodeCreateWizard(host.get());
        // Stands in for the normal way of running the wizard: it only restarts and shows it, so
        // start() returns and the test can work on the open pages.
        creator->setRunnerForTests([](oxel_gui::wxVirtualWizard* w) {
            w->restart();
            w->show();
        });
        // The code comes with blank lines at both ends, to show later that they are gone from what
        // is sent for validation.
        server.setReply("/raroder/generate_custom_node",
                        R"({"result":"succeed","content":{"code":"\ndef run(x):\n    return x\n\n"}})");
    }
    QPushButton* next() const { return footerButton(creator->wizard(), "nextButton"); }
    QPushButton* previous() const { return footerButton(creator->wizard(), "previousButton"); }
    QWidget* current() const { return creator->wizard()->stack()->currentWidget(); }

    // Name and description pages up to the arrival of the generated code.
    void reachCodePage()
    {
        // The list holds the names already taken, which the name page refuses.
        creator->start({"Taken"});
        ASSERT_EQ(current(), creator->namePage());
        creator->namePage()->nameField()->setText("Filter1");
        ASSERT_TRUE(next()->isEnabled());
        next()->click();
        ASSERT_EQ(current(), creator->descriptionPage());
        EXPECT_EQ(creator->descriptionPage()->nodeName, QString("Filter1"));
        creator->descriptionPage()->promptEdit()->setPlainText("Keep what is wide");
        creator->descriptionPage()->generateButton()->click();
        // On the description page Next opens only when the generated code has arrived, so this
        // wait also covers the request.
        ASSERT_TRUE(waitFor([&] { return next()->isEnabled(); }));
        next()->click();
        ASSERT_EQ(current(), creator->codePage());
    }

    void validate()
    {
        // Taken before the click, because earlier validations stay in the server's record and
        // would otherwise end the wait at once.
        const int before = requestsTo(kValidatePath).size();
        creator->codePage()->validateButton()->click();
        // The request is on its way: the neutral line shows while it is.
        EXPECT_EQ(creator->codePage()->statusLine()->text(), QString::fromUtf8("⏳  Validating… this can take up to a minute."));
        EXPECT_TRUE(creator->codePage()->statusLine()->styleSheet().contains("#3A3D42"));
        // The wizard is disabled during the request. Both conditions are needed: it must be
        // enabled again, and a new request must have arrived.
        ASSERT_TRUE(waitFor([&] { return creator->wizard()->isEnabled() && requestsTo(kValidatePath).size() > before; }));
    }

    std::unique_ptr<QWidget> host;
    CustomNodeCreateWizard* creator = nullptr;
};

TEST_F(CustomNodeCreation, CreateOnlyForTheTextTheServerValidated)
{
    reachCodePage();
    CustomNodeWizardCodeEditor* code = creator->codePage();
    // The code page is the last one, so the Next button serves as Create.
    EXPECT_EQ(next()->text(), QString("Create"));
    EXPECT_FALSE(next()->isEnabled());  // nothing validated yet
    EXPECT_FALSE(code->codeShown());
    code->toggleButton()->click();
    EXPECT_TRUE(code->codeShown());
    EXPECT_EQ(code->toggleButton()->text(), QString("Hide Code"));

    validate();
    const QList<testserver::RecordedRequest> sent = requestsTo(kValidatePath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].body.contains('\n'));  // indented
    // The blank lines around the generated code are cut off, while the indentation inside it
    // stays.
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"code", "def run(x):\n    return x"}}));
    EXPECT_EQ(sent[0].header("authorization"), QByteArray("token-7"));
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_EQ(code->statusLine()->text(), QString::fromUtf8("✓  Code validated successfully."));

    // One keystroke: no longer the validated text.
    code->codeEditor()->setFocus();
    QTest::keyClick(code->codeEditor(), Qt::Key_A);
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_TRUE(code->statusLine()->isHidden());
    // The edited text is accepted in its turn, so Create opens again.
    validate();
    EXPECT_TRUE(next()->isEnabled());

    // Back and forward: the edits stay, and so does their validation.
    const QString edited = code->getCode();
    previous()->click();
    ASSERT_EQ(current(), creator->descriptionPage());
    EXPECT_TRUE(next()->isEnabled());
    next()->click();
    ASSERT_EQ(current(), code);
    EXPECT_EQ(code->getCode(), edited);
    // Coming back folds the code and hides the status line, yet the validation still holds because
    // the text is the same.
    EXPECT_FALSE(code->codeShown());
    EXPECT_TRUE(code->statusLine()->isHidden());
    EXPECT_TRUE(next()->isEnabled());

    // A new generation replaces the code and needs a new validation.
    previous()->click();
    // Must be set before Generate is clicked, or the server would answer with the first code
    // again.
    server.setReply("/raroder/generate_custom_node", R"({"result":"succeed","content":{"code":"y = 2"}})");
    creator->descriptionPage()->promptEdit()->setPlainText("Something else");
    creator->descriptionPage()->generateButton()->click();
    ASSERT_TRUE(waitFor([&] { return next()->isEnabled(); }));
    next()->click();
    // The new code takes the place of the user's edits; the old validation belonged to another
    // text and no longer counts.
    EXPECT_EQ(code->getCode(), QString("y = 2"));
    EXPECT_FALSE(next()->isEnabled());
    code->setCodeVisible(true);
    validate();
    ASSERT_TRUE(next()->isEnabled());

    QSignalSpy saved(creator, &CustomNodeCreateWizard::customNodeSaved);
    // Next now saves. The signal comes only after the server has replied, hence the wait.
    next()->click();
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }));
    const QList<testserver::RecordedRequest> saves = requestsTo("/raroder/save_custom_node");
    ASSERT_EQ(saves.size(), 1);
    // The request gathers values from all three pages: the name, the prompt of the latest
    // generation and the code validated last.
    EXPECT_EQ(bodyOf(saves[0]), (QJsonObject{{"node_name", "Filter1"},
                                             {"prompt", "Something else"},
                                             {"code", "y = 2"},
                                             {"refine", false}}));
}

TEST_F(CustomNodeCreation, NameOfTheServerListInTheSameCaseIsRefused)
{
    creator->start({"Taken"});
    creator->namePage()->nameField()->setText("Taken");
    EXPECT_FALSE(next()->isEnabled());
    // Names are compared with their case, so "taken" is free although "Taken" is in the list.
    creator->namePage()->nameField()->setText("taken");
    EXPECT_TRUE(next()->isEnabled());
}

TEST_F(CustomNodeCreation, FailedValidationIsShownWhenTheCodeIsExpanded)
{
    reachCodePage();
    CustomNodeWizardCodeEditor* code = creator->codePage();
    server.setReply(kValidatePath, kValidateFailed);
    // Opened and folded again, so the request below starts from a folded page that has been open
    // before.
    code->setCodeVisible(true);
    code->setCodeVisible(false);
    // Validate through the page while collapsed.
    code->validateCode();
    // Kind 3 is the state after a failed validation. It is set even while the code is folded; only
    // the line that tells it stays hidden.
    ASSERT_TRUE(waitFor([&] { return code->statusKind() == 3; }));
    EXPECT_TRUE(code->statusLine()->isHidden());
    EXPECT_FALSE(next()->isEnabled());
    // Unfolding brings out the stored result without a new request.
    code->toggleButton()->click();
    EXPECT_FALSE(code->statusLine()->isHidden());
    EXPECT_EQ(code->statusLine()->text(), QString::fromUtf8("✕  SyntaxError: line 2"));
    // The message comes from the server, so it is shown letter by letter and any markup in it is
    // not rendered.
    EXPECT_EQ(code->statusLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(code->statusLine()->styleSheet().contains("#E2574C"));
    // After a failure the user must be able to edit and try again, so neither the button nor the
    // wizard may stay locked.
    EXPECT_TRUE(code->validateButton()->isEnabled());
    EXPECT_TRUE(creator->wizard()->isEnabled());
}

TEST_F(CustomNodeCreation, BlankCodeIsNeverSent)
{
    reachCodePage();
    CustomNodeWizardCodeEditor* code = creator->codePage();
    QSignalSpy notices(code, &CustomNodeWizardCodeEditor::signalDisplayNotification);
    code->setCodeVisible(true);
    // Blanks and line breaks alone count as empty; the page answers with a notice and sends
    // nothing.
    code->codeEditor()->setPlainText("  \n\n  ");
    code->validateButton()->click();
    // Gives a wrongly sent request time to reach the server, as the check for none would otherwise
    // pass too early.
    spin(200);
    EXPECT_TRUE(requestsTo(kValidatePath).isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].at(0).toString(), QString("Code cannot be empty!"));
    EXPECT_FALSE(next()->isEnabled());
}

TEST_F(CustomNodeServerTest, UpdatePageValidatesBeforeSaving)
{
    CustomNodeUpdateCodeEditor page;
    page.show();
    // There is no wizard around this page, so its wish for the Next button is read from the last
    // signal.
    QSignalSpy next(&page, &CustomNodeUpdateCodeEditor::setNextButtonEnabled);
    Http::DtoCustomNode node;
    node.name = "Filter1";
    node.prompt = "p";
    node.code = "x = 1";
    // Code just loaded is unchanged, so there is nothing to validate and nothing to save: both
    // buttons are off.
    page.setCustomNode(node);
    EXPECT_EQ(page.getCode(), QString("x = 1"));
    EXPECT_FALSE(page.validateButton()->isEnabled());
    EXPECT_FALSE(lastFlag(next));

    page.codeEditor()->setFocus();
    // End moves behind the 1, so the typed 0 makes "x = 10", which is also what the request must
    // hold.
    QTest::keyClick(page.codeEditor(), Qt::Key_End);
    QTest::keyClick(page.codeEditor(), Qt::Key_0);
    EXPECT_TRUE(page.validateButton()->isEnabled());
    page.validateButton()->click();
    EXPECT_EQ(page.statusLine()->text(), QString::fromUtf8("⏳  Validating… this can take up to a minute."));
    ASSERT_TRUE(waitFor([&] { return lastFlag(next); }));
    EXPECT_EQ(bodyOf(server.lastRequest()), (QJsonObject{{"code", "x = 10"}}));
    // The accepted text needs no second validation, so the button stays off until the next edit.
    EXPECT_FALSE(page.validateButton()->isEnabled());
    EXPECT_EQ(page.statusLine()->text(), QString::fromUtf8("✓  Code validated successfully."));
    EXPECT_TRUE(page.statusLine()->styleSheet().contains("#43BD43"));

    // The text is now "x = 101" and differs from the accepted one: Next closes, Validate opens and
    // the old success message goes away.
    QTest::keyClick(page.codeEditor(), Qt::Key_1);
    EXPECT_FALSE(lastFlag(next));
    EXPECT_TRUE(page.validateButton()->isEnabled());
    EXPECT_TRUE(page.statusLine()->isHidden());

    server.setReply(kValidatePath, kValidateFailed);
    page.validateButton()->click();
    // The line is already visible with the waiting text, so being visible is not enough; the wait
    // ends at the mark of a failure.
    ASSERT_TRUE(waitFor([&] { return !page.statusLine()->isHidden() && page.statusLine()->text().startsWith("?"); }));
    EXPECT_EQ(page.statusLine()->text(), QString("?  SyntaxError: line 2"));
    EXPECT_TRUE(page.validateButton()->isEnabled());
    EXPECT_FALSE(lastFlag(next));
    // A failed validation leaves the node held by the page in place.
    EXPECT_EQ(page.customNode.name, "Filter1");
}

TEST(CodeViewLook, StaysMonospacedUnderTheApplicationSheet)
{
    // The application's sheet gives every widget the Inter family.
    qApp->setStyleSheet(QStringLiteral("QWidget { font-family: \"Inter\"; }"));
    PythonCodeEditor editor;
    // The editor's own sheet has to win over the application's font family, or code would appear
    // in a proportional font.
    editor.setStyleSheet(oxel_gui::codeViewStyle());
    // Applies the style sheets now, as the editor is not shown here and its font would otherwise
    // not be settled.
    editor.ensurePolished();
    const QFontInfo shown(editor.font());
    // Without shaping, pairs of characters are not merged into one glyph, so each character keeps
    // its own cell.
    const bool shaped = !(editor.font().styleStrategy() & QFont::PreferNoShaping);
    // Reset before the checks, so the sheet does not reach later tests whatever the outcome; font
    // and flag were read above for that reason.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
    EXPECT_EQ(shown.family(), PythonCodeEditor::preferredFontFamily());
    EXPECT_FALSE(shaped) << "ligatures would join characters of the code";
}
