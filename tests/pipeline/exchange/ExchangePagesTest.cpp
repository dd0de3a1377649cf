/*
 * Checks the pages and dialogs that export and import pipelines, by calling their methods or
 * simulating clicks and keys and then reading labels, visibility and recorded signals. Folder
 * dialogs are replaced by a canned answer. The tests of the select step load their list over HTTP
 * from a test server, so the reply must be set before the step is shown, and a signal spy tells
 * when the load is over.
 */
#include "pipeline/exchange/PipelineExchangeSteps.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "tests/server/HttpTestSupport.h"

#include "widgets/FileDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSelectablePushButton.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using oxel_gui::ImportPipelineProgress;
using oxel_gui::ImportPipelineSelectStep;
using oxel_train_gui::ExportPipelineDownloadProgress;
using oxel_train_gui::ExportPipelineTypeSelectionStep;
using oxel_train_gui::ImportPipelineTypeSelectionStep;

namespace {

// Answers file dialogs for as long as it lives, with an empty folder standing for a cancelled
// dialog. The installed callback holds this object's address, so it must not be copied or moved,
// and the destructor removes the callback.
struct FolderAnswer
{
    explicit FolderAnswer(QString folder)
    {
        oxel_gui::setFileDialogAnswerForTests([this, folder](const oxel_gui::FileDialogRequest& request) {
            asked << request.caption;
            return folder.isEmpty() ? QStringList() : QStringList{folder};
        });
    }
    ~FolderAnswer() { oxel_gui::setFileDialogAnswerForTests({}); }
    QStringList asked;
};

} // namespace

TEST(DownloadPage, ProgressShowsTheFractionWithTwoDecimals)
{
    ExportPipelineDownloadProgress page(nullptr);
    // 0.375 is 37.5 percent: the bar holds whole numbers and cuts it to 37, where rounding would
    // give 38, while the label keeps the decimals.
    page.setProgressBarImageProcessing(0.375);
    EXPECT_EQ(page.progressBar()->value(), 37);
    EXPECT_EQ(page.percentLabel()->text(), " (37.50%)");
}

TEST(DownloadPage, OnlyExactlyOneFinishesTheDownload)
{
    ExportPipelineDownloadProgress page(nullptr);
    QSignalSpy next(&page, &ExportPipelineDownloadProgress::setNextButtonEnabled);
    // 0.999 would round to 100 percent, so a check on the rounded value would enable the next
    // button too early.
    page.setProgressBarDownload(0.999);
    EXPECT_EQ(next.count(), 0);
    page.setProgressBarDownload(1.0);
    ASSERT_EQ(next.count(), 1);
    EXPECT_TRUE(next.last()[0].toBool());
    EXPECT_FALSE(page.downloadButton()->isHidden());
}

TEST(DownloadPage, ChosenFolderStartsTheDownloadACancelledOneNothing)
{
    ExportPipelineDownloadProgress page(nullptr);
    QSignalSpy start(&page, &ExportPipelineDownloadProgress::startDownloadingZip);
    QSignalSpy closeLock(&page, &ExportPipelineDownloadProgress::setCloseButtonDisabled);
    {
        // The block ends this answer, and with it the installed callback, before the second one is
        // set up.
        FolderAnswer cancel{QString()};
        page.slotBtnSynchClicked();
        // Proves that the dialog was opened exactly once, so the zero counts below result from the
        // cancel and not from an ignored click.
        EXPECT_EQ(cancel.asked, QStringList{"Select Folder to Export Pipeline"});
    }
    EXPECT_EQ(start.count(), 0);
    EXPECT_EQ(closeLock.count(), 0);
    EXPECT_FALSE(page.downloadButton()->isHidden());

    FolderAnswer chosen{QStringLiteral("/tmp/target")};
    page.slotBtnSynchClicked();
    ASSERT_EQ(start.count(), 1);
    EXPECT_EQ(start.last()[0].toString(), "/tmp/target");
    EXPECT_EQ(page.statusLabel()->text(), "Starting Download...");
    EXPECT_TRUE(page.downloadButton()->isHidden());
    ASSERT_EQ(closeLock.count(), 1);
    EXPECT_TRUE(closeLock.last()[0].toBool());

    // The file name is passed first but shown last, after the reason. A failure also undoes the
    // start: closing is allowed again and the download button returns for another try.
    page.fileDownloadFailed("p.zip", "no space");
    EXPECT_EQ(page.errorLabel()->text(), "Download failed, reason: no space,\np.zip");
    EXPECT_FALSE(closeLock.last()[0].toBool());
    EXPECT_FALSE(page.downloadButton()->isHidden());
}

TEST(ProgressDialog, EndTexts)
{
    struct Case
    {
        bool success;
        QString message;
        int percent;
        const char* status;
        // Empty means that the message label must keep the text it had before the end.
        const char* text;
        int ring;
    };
    // The status follows the success flag alone. A failure without a message gets a default error
    // text, and a message is shown as an error even on success, as in the last row. The ring takes
    // the given percent, so the third row puts it at 0.
    const Case cases[] = {
        {true, QString(), 100, "Pipeline Import Completed", "", 100},
        {false, QString(), 100, "Pipeline Import stopped", "Error: Audit cannot access the trainer URL!", 100},
        {false, QStringLiteral("zip is gone"), 0, "Pipeline Import stopped", "Error: zip is gone", 0},
        {true, QStringLiteral("late warning"), 100, "Pipeline Import Completed", "Error: late warning", 100},
    };
    for (const Case& c : cases) {
        ImportPipelineProgress dialog(nullptr);
        dialog.show();
        // Read before the end is reported, as the baseline for the row without a text.
        const QString before = dialog.messageLabel()->text();
        dialog.onImportDone(c.success, c.message, c.percent);
        EXPECT_EQ(dialog.statusLabel()->text(), c.status);
        EXPECT_EQ(dialog.messageLabel()->text(), *c.text ? QString::fromLatin1(c.text) : before);
        EXPECT_EQ(dialog.ring()->label()->text(), QString::number(c.ring) + "%") << c.status;
        EXPECT_TRUE(dialog.isVisible()) << "import mode stays open";
        EXPECT_TRUE(dialog.abortButton()->isHidden());
    }
}

// The title is never cut, in either mode: its text fits the label's width
// and its glyphs the label's height.
TEST(ProgressDialog, TitleFitsItsLabel)
{
    for (const bool execute : {false, true}) {
        ImportPipelineProgress dialog(nullptr);
        dialog.setExecuteMode(execute);
        // Shown before measuring, since the layout gives the label its real size only then.
        dialog.show();
        QLabel* title = dialog.titleLabel();
        const QFontMetrics metrics(title->font());
        EXPECT_LE(metrics.horizontalAdvance(title->text()), title->contentsRect().width()) << title->text().toStdString();
        EXPECT_LE(metrics.height(), title->contentsRect().height()) << title->text().toStdString();
        // Keeps the title from being made to fit simply by shrinking its font.
        EXPECT_GE(title->font().pointSize(), 20) << "still a title";
        if (execute) {
            QWidget* abort = dialog.abortButton();
            // The button's position is relative to its own parent, so it is mapped into the
            // dialog's coordinates before the comparison with the dialog's rect().
            EXPECT_TRUE(dialog.rect().contains(QRect(abort->mapTo(&dialog, QPoint(0, 0)), abort->size())))
                << "the taller title pushes nothing out of the dialog";
        }
    }
}

TEST(ProgressDialog, ExecuteModeStaysUntilTheAbortIsAnswered)
{
    ImportPipelineProgress dialog(nullptr);
    dialog.setExecuteMode(true);
    EXPECT_EQ(dialog.titleLabel()->text(), "Executing...");
    dialog.show();
    EXPECT_EQ(dialog.statusLabel()->text(), "Execution in progress");
    EXPECT_EQ(dialog.messageLabel()->text(), "Executing the pipeline... It may \n take a while, please wait.");
    EXPECT_FALSE(dialog.abortButton()->isHidden());
    QSignalSpy stop(&dialog, &ImportPipelineProgress::stopPipelineExecution);
    // Escape does not walk away from a running task.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // The click only asks for the stop: it emits the signal once and hides the button, so the
    // request can't be repeated while it is pending. abortRefused() brings the button back.
    dialog.abortButton()->click();
    EXPECT_EQ(stop.count(), 1);
    // The run is still followed until its abort is answered.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.abortButton()->isHidden());
    dialog.abortRefused();
    EXPECT_FALSE(dialog.abortButton()->isHidden());

    // In execute mode the end closes the dialog, unlike import mode, where it stays open with the
    // result.
    dialog.onImportDone(true);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TypeSteps, ChoiceSetsTheFlagAndSurvivesTheNextShow)
{
    ImportPipelineTypeSelectionStep step(nullptr);
    QSignalSpy next(&step, &ImportPipelineTypeSelectionStep::setNextButtonEnabled);
    QSignalSpy type(&step, &ImportPipelineTypeSelectionStep::setType);
    step.show();
    // The first show has to report the next button as disabled, because nothing is chosen yet.
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(next.last()[0].toBool());

    QTest::mouseClick(step.secondChoice(), Qt::LeftButton);
    EXPECT_TRUE(step.isLocal);
    EXPECT_TRUE(next.last()[0].toBool());
    ASSERT_EQ(type.count(), 1);
    EXPECT_TRUE(type.last()[0].toBool());
    // A second click on the chosen option must not toggle it off.
    QTest::mouseClick(step.secondChoice(), Qt::LeftButton);
    EXPECT_TRUE(step.secondChoice()->isChecked());

    // Hiding and showing again must not reset the choice or end with the next button disabled, as
    // the first show did.
    step.hide();
    step.show();
    EXPECT_TRUE(step.secondChoice()->isChecked());
    EXPECT_FALSE(step.firstChoice()->isChecked());
    EXPECT_TRUE(step.isLocal);
    EXPECT_TRUE(next.last()[0].toBool());

    // The choices exclude each other: picking the first clears both the flag and the second one's
    // check.
    QTest::mouseClick(step.firstChoice(), Qt::LeftButton);
    EXPECT_FALSE(step.isLocal);
    EXPECT_FALSE(step.secondChoice()->isChecked());

    ExportPipelineTypeSelectionStep exportStep(nullptr);
    exportStep.show();
    QTest::mouseClick(exportStep.secondChoice(), Qt::LeftButton);
    EXPECT_TRUE(exportStep.forAudit);
    EXPECT_EQ(exportStep.firstChoice()->titleLabel()->text(), "Export Pipeline for OxelTrain");
    EXPECT_EQ(exportStep.firstChoice()->height(), 120);
}

TEST(TypeSteps, OnlyReturnAndEnterPassOn)
{
    // A parent that sees what the step lets through.
    struct Parent : QWidget
    {
        QList<int> keys;
        void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
    } parent;
    // Created before parent.show() so that it is shown along with its parent, which also owns and
    // deletes it.
    auto* step = new ExportPipelineTypeSelectionStep(&parent);
    parent.show();
    // Qt hands a key event on to the parent widget only if the child ignores it. The step must
    // therefore consume A and Escape, leaving just the two confirming keys in the parent's list.
    QTest::keyClick(step, Qt::Key_A);
    QTest::keyClick(step, Qt::Key_Escape);
    QTest::keyClick(step, Qt::Key_Return);
    QTest::keyClick(step, Qt::Key_Enter);
    EXPECT_EQ(parent.keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter}));
}

// Gives the tests below a logged-in state on top of the HTTP fixture. The first test looks for
// this token in the authorization header of the request the step sends.
class SelectStep : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        LoginState.token = "tok-1";
    }
};

// Runs three loads on one step: a single pipeline is selected and enables the next button, two
// leave the choice open with the button disabled, and none brings up the empty label.
TEST_F(SelectStep, OnePipelineIsSelectedAtOnceTwoWaitForTheUser)
{
    main.setReply("/raroder/get_pipelines", QByteArray(R"({"result":"succeed","content":[{"name":"only"}]})"));
    ImportPipelineSelectStep step(nullptr);
    QSignalSpy next(&step, &ImportPipelineSelectStep::setNextButtonEnabled);
    QSignalSpy disable(&step, &ImportPipelineSelectStep::signalDisableWizard);
    QSignalSpy hidden(&step, &ImportPipelineSelectStep::signalHideNotification);
    step.show();
    ASSERT_TRUE(waitForAny({&hidden}));
    EXPECT_EQ(main.lastRequest().header("authorization").contains("tok-1"), true);
    EXPECT_EQ(step.getSelectedPipeline(), "only");
    EXPECT_TRUE(next.last()[0].toBool());
    EXPECT_FALSE(disable.last()[0].toBool());

    main.setReply("/raroder/get_pipelines",
                  QByteArray(R"({"result":"succeed","content":[{"name":"a"},{"name":"b"}]})"));
    step.hide();
    step.show();
    // The spy still holds the emission of the first load, so this one waits for a total of 2 and
    // the next for 3. Waiting for 1 would return at once, with the old list still in place.
    ASSERT_TRUE(waitForAny({&hidden}, 10000, 2));
    EXPECT_EQ(step.list()->items().size(), 2);
    // The selection from the first load must not carry over to the new list.
    EXPECT_FALSE(step.list()->hasSelection());
    EXPECT_FALSE(next.last()[0].toBool());

    main.setReply("/raroder/get_pipelines", QByteArray(R"({"result":"succeed","content":[]})"));
    step.hide();
    step.show();
    ASSERT_TRUE(waitForAny({&hidden}, 10000, 3));
    EXPECT_FALSE(step.emptyLabel()->isHidden());
}

TEST_F(SelectStep, FailureIsShownAndTheListKept)
{
    main.setReply("/raroder/get_pipelines", QByteArray(R"({"result":"succeed","content":[{"name":"a"},{"name":"b"}]})"));
    ImportPipelineSelectStep step(nullptr);
    QSignalSpy hidden(&step, &ImportPipelineSelectStep::signalHideNotification);
    QSignalSpy notes(&step, qOverload<QString, bool, int, QString>(&ImportPipelineSelectStep::signalDisplayNotification));
    QSignalSpy next(&step, &ImportPipelineSelectStep::setNextButtonEnabled);
    step.show();
    ASSERT_TRUE(waitForAny({&hidden}));
    // The error text in the reply's body is what the user must get to see as the notice.
    main.setReply("/raroder/get_pipelines", QByteArray(R"({"result":"failed","error":"trainer down"})"));
    step.hide();
    step.show();
    // The error is expected as the third notice, so a shorter wait could stop at an earlier one.
    ASSERT_TRUE(waitForAny({&notes}, 10000, 3));
    EXPECT_EQ(notes.last()[0].toString(), "trainer down");
    EXPECT_EQ(notes.last()[2].toInt(), 2000);
    EXPECT_FALSE(next.last()[0].toBool());
    // The two entries of the first load stay, but the next button is disabled, so the kept list
    // does not let the user go on by itself.
    EXPECT_EQ(step.list()->items().size(), 2);
}
