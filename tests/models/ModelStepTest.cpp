/*
 * Drives the first step of the prediction wizard against a canned HTTP server and, for downloads,
 * a loopback SFTP server. A test sets the server's model list, shows the step, which requests that
 * list, and then works the rows through their buttons. Results are read from signal spies, from
 * the requests the server recorded and from variables outside the step that a selection fills in.
 * The list reply has to be set before the step is shown, and dialog and folder answers before the
 * click that opens the dialog.
 */
#include "models/PredictionSelectionItems.h"
#include "models/PredictionWizardStepOne.h"
#include "tests/models/ModelsTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxWidgetList.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>

using oxel_gui::PredictionModelSelectionItem;
using oxel_gui::PredictionWizardStepOne;

namespace {

class ModelStepTest : public ModelsFixture
{
protected:
    void setModels(const QList<QJsonObject>& models)
    {
        // Showing the step sends the list request, so this reply must be in place before
        // showStep() or reload().
        main.setReply("/raroder/get_models_with_params", modelList(models));
    }

    // Builds the step, shows it and waits for its rows.
    PredictionWizardStepOne& showStep(int rows)
    {
        // A test may call this repeatedly: the assignment destroys the previous step, and the
        // spies are then replaced to watch the new one.
        step = std::make_unique<PredictionWizardStepOne>(nullptr);
        // The spies are attached before the step is shown, so they catch the signals of the first
        // load. Signals emitted inside the constructor are not recorded.
        next = std::make_unique<QSignalSpy>(step.get(), &PredictionWizardStepOne::setNextButtonEnabled);
        notices = std::make_unique<QSignalSpy>(step.get(), &PredictionWizardStepOne::signalDisplayNotification);
        locks = std::make_unique<QSignalSpy>(step.get(), &PredictionWizardStepOne::lockParentWidget);
        disables = std::make_unique<QSignalSpy>(step.get(), &PredictionWizardStepOne::signalDisableWizard);
        reload(rows);
        return *step;
    }
    // Shows the step and waits for the list reply: the wizard is enabled again.
    void reload(int rows)
    {
        // Signals from an earlier load stay in the spy. Without this start index an old "enabled"
        // signal would end the wait at once, before the new list has arrived.
        const int before = disables->count();
        step->show();
        EXPECT_TRUE(waitUntil([&] {
            for (int i = before; i < disables->count(); ++i)
                if (!disables->at(i)[0].toBool())
                    return true;
            return false;
        }));
        EXPECT_EQ(int(step->rows().size()), rows);
        spinEvents(30); // the queued selection handling
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (PredictionModelSelectionItem* row : step->rows())
            names << QString::fromStdString(row->name());
        return names;
    }
    bool noticeShown(const QString& text) const
    {
        for (const auto& n : *notices)
            if (n[0].toString() == text)
                return true;
        return false;
    }
    // Returns null when no row has the name. Callers that use the result directly must therefore
    // ask for a name the list is known to hold; with duplicate names the first row wins.
    PredictionModelSelectionItem* rowNamed(const QString& name) const
    {
        for (PredictionModelSelectionItem* row : step->rows())
            if (QString::fromStdString(row->name()) == name)
                return row;
        return nullptr;
    }

    // Declared before the spies, so it is destroyed after them: members go in reverse order.
    std::unique_ptr<PredictionWizardStepOne> step;
    std::unique_ptr<QSignalSpy> next;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
    std::unique_ptr<QSignalSpy> disables;
};

TEST_F(ModelStepTest, ListsByNameIgnoringCaseAndRefillsTheTypeLists)
{
    setModels({modelJson("b", "detection"), modelJson("A", "classification"), modelJson("c", "semseg"),
               modelJson("d", "anomaly_detection"), modelJson("e", "genai"), modelJson("B2", "detection")});
    remoteModels.detection.push_back({}); // stale entries go
    showStep(6);
    // A case-sensitive sort would put "B2" before "b", since capitals come first in character
    // order.
    EXPECT_EQ(rowNames(), QStringList({"A", "b", "B2", "c", "d", "e"}));
    EXPECT_EQ(remoteModels.classification.size(), 1u);
    // These are "b" and "B2". Had the entry pushed before the load been kept, there would be
    // three.
    ASSERT_EQ(remoteModels.detection.size(), 2u);
    EXPECT_EQ(remoteModels.detection[0].name, "b");
    EXPECT_EQ(remoteModels.semseg.size(), 1u);
    EXPECT_EQ(remoteModels.anomaly_detection.size(), 1u);
    const auto request = main.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "tok-1");
    // With several rows none is selected in advance, so Next stays off until the user picks one.
    EXPECT_FALSE(step->list()->hasSelection());
    EXPECT_FALSE(next->last()[0].toBool());
}

TEST_F(ModelStepTest, OneModelIsSelectedAtOnce)
{
    // A list of exactly one row is selected without a click. The selection then fills the
    // prediction variables checked below; key and resolution come from modelJson(), as the test
    // gives just name and type.
    setModels({modelJson("Solo", "detection")});
    showStep(1);
    EXPECT_TRUE(step->list()->hasSelection());
    EXPECT_TRUE(next->last()[0].toBool());
    EXPECT_EQ(predictionModelKey, "k-Solo");
    EXPECT_EQ(predictionName, "Solo");
    EXPECT_EQ(predictionModelType, "detection");
    EXPECT_EQ(predictionModelResolution.res_x, 640);
    EXPECT_EQ(predictionModelResolution.res_y, 480);
}

TEST_F(ModelStepTest, FineTuningRefusesModelsBelowVersionFour)
{
    QJsonObject old = modelJson("Old", "detection");
    // The refusal hangs on this flag; the version named in the notice is not part of what the test
    // changes.
    old["is_retrainable"] = false;
    setModels({old, modelJson("Other", "classification")});
    fineTuningSelected = true;
    trainingTypeName = "detection";
    // One row, because the classification model does not match the training type. Being alone it
    // is selected at once, which triggers the refusal without a click.
    showStep(1);
    EXPECT_TRUE(noticeShown("This model does not support fine-tuning (below version 4.0.0)"));
    EXPECT_FALSE(next->last()[0].toBool());
    EXPECT_EQ(baseModelKey, "k-Old") << "the values stay written";
    EXPECT_EQ(trainingModelArch, "OxelNetDet-Max");
    // In fine-tuning mode the selection goes to the base model variables and leaves the prediction
    // ones untouched.
    EXPECT_TRUE(predictionModelKey.empty());
}

// The training type is named "anomaly", its models "anomaly_detection".
TEST_F(ModelStepTest, FineTuningMatchesTheModelTypeOfTheTrainingType)
{
    setModels({modelJson("An", "anomaly_detection"), modelJson("Det", "detection"), modelJson("An2", "anomaly_detection")});
    fineTuningSelected = true;
    const struct
    {
        const char* trainingType;
        QStringList rows;
    } cases[] = {{"anomaly", {"An", "An2"}}, {"detection", {"Det"}}, {"semseg", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trainingType);
        // Must be set before the step is shown, because the list is filtered by it while it is
        // filled.
        trainingTypeName = c.trainingType;
        showStep(c.rows.size());
        EXPECT_EQ(rowNames(), c.rows);
        // Next follows the automatic selection: one detection row turns it on, while two anomaly
        // rows or an empty list leave it off.
        EXPECT_EQ(next->last()[0].toBool(), c.rows.size() == 1);
    }
}

TEST_F(ModelStepTest, RowToolTipsAndDates)
{
    QJsonObject det = modelJson("Det", "detection");
    det["tile_use"] = true;
    QJsonObject cls = modelJson("Cls", "classification");
    // A date that cannot be parsed gives an empty label, not the raw text.
    cls["date"] = "yesterday";
    QJsonObject untyped = modelJson("None", "");
    setModels({det, cls, untyped});
    showStep(3);
    EXPECT_EQ(rowNamed("Det")->toolTip(),
              "Name: Det\nResX: 640 - ResY: 480\nArchitecture: OxelNetDet-Max\nTiling: ON");
    // The tiling line is left out entirely when tiling is not on; there is no "Tiling: OFF".
    EXPECT_EQ(rowNamed("Cls")->toolTip(), "Name: Cls\nResX: 640 - ResY: 480\nArchitecture: OxelNetDet-Max");
    EXPECT_EQ(rowNamed("Det")->dateLabel()->text(), "Mar 5,2024");
    EXPECT_TRUE(rowNamed("Cls")->dateLabel()->text().isEmpty());
    EXPECT_TRUE(rowNamed("None")->typeLabel()->text().isEmpty());
    EXPECT_TRUE(rowNamed("None")->exportButton()->isVisibleTo(rowNamed("None")));
    EXPECT_EQ(rowNamed("Det")->exportButton()->toolTip(), "Export Model");
    EXPECT_EQ(rowNamed("Det")->deleteButton()->toolTip(), "Delete Model");
}

TEST_F(ModelStepTest, FilterTextSurvivesReload)
{
    setModels({modelJson("alpha", "detection"), modelJson("Beta", "detection")});
    showStep(2);
    // The match ignores case: "BE" finds "Beta", and "alpha" does not contain it.
    step->searchBox()->setText("BE");
    EXPECT_FALSE(rowNamed("alpha")->isVisibleTo(step->list()));
    EXPECT_TRUE(rowNamed("Beta")->isVisibleTo(step->list()));
    // Calling show() on a visible widget does nothing, so the step has to be hidden first for
    // reload() to trigger a new request.
    step->hide();
    reload(2);
    // The row is looked up again instead of keeping a pointer across the reload. It is hidden
    // although the text was not typed again, so the filter is applied to the newly loaded list
    // too.
    EXPECT_FALSE(rowNamed("alpha")->isVisibleTo(step->list()));
    step->searchBox()->clear();
    EXPECT_TRUE(rowNamed("alpha")->isVisibleTo(step->list()));
}

// The row goes when the server has deleted the model, not before.
TEST_F(ModelStepTest, DeletedRowGoesWithTheServersAnswer)
{
    setModels({modelJson("a", "detection"), modelJson("b", "detection")});
    showStep(2);
    // Selects the row that stays, so the checks on Next at the end concern a deletion of an
    // unselected model.
    step->list()->selectItem(rowNamed("a"));
    spinEvents(30);
    main.setReply("/raroder/delete_model_by_key/k-b", testserver::CannedReply::json(R"({"error":"in use"})", 500));
    rowNamed("b")->deleteButton()->click();
    // The dialog has already run when click() returns, so no wait is needed. The assertion is
    // fatal because the next lines read the first dialog text.
    ASSERT_EQ(dialogsRun, 1);
    EXPECT_TRUE(dialogTexts[0].contains("Delete Model"));
    EXPECT_TRUE(dialogTexts[0].contains("This will permanently delete the selected model"));
    // The text of the "error" field in the reply is what the user gets to see.
    ASSERT_TRUE(waitUntil([&] { return noticeShown("in use"); }));
    EXPECT_NE(rowNamed("b"), nullptr) << "the model still exists";
    EXPECT_FALSE(step->isBusy());
    EXPECT_FALSE(locks->last()[0].toBool());
    EXPECT_EQ(main.lastRequest().method, "DELETE");

    // Replaces the failing reply for the same path, so the same row can be tried again; this shows
    // that a failed deletion leaves the step usable.
    main.setReply("/raroder/delete_model_by_key/k-b", succeedWith("true"));
    rowNamed("b")->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Model is deleted"); }));
    spinEvents(20);
    EXPECT_EQ(rowNames(), QStringList({"a"}));
    EXPECT_FALSE(next->last()[0].toBool()) << "Next goes off although a row is selected";
    EXPECT_FALSE(locks->last()[0].toBool());
}

TEST_F(ModelStepTest, DeclinedDeletionSendsNothing)
{
    setModels({modelJson("a", "detection")});
    showStep(1);
    dialogAnswer = 0;
    const int before = main.requestCount();
    rowNamed("a")->deleteButton()->click();
    // Gives a request sent by mistake time to reach the server; without the wait the count could
    // not have changed yet.
    spinEvents(100);
    EXPECT_EQ(main.requestCount(), before);
    EXPECT_FALSE(locks->last()[0].toBool());
    EXPECT_EQ(rowNames(), QStringList({"a"}));
}

// A server name that leads out of the chosen folder or the exchange folder
// is refused before anything is asked of the server.
TEST_F(ModelStepTest, DownloadRefusesNamesThatLeaveTheFolder)
{
    // Models with such names are still listed; it is their export that is refused.
    setModels({modelJson("../evil", "detection"), modelJson("a/b", "detection"), modelJson("ok", "detection")});
    showStep(3);
    folderAnswer = work.path();
    for (const char* name : {"../evil", "a/b"}) {
        SCOPED_TRACE(name);
        // Otherwise the notice of the first name would satisfy the check for the second.
        notices->clear();
        const int before = main.requestCount();
        rowNamed(name)->exportButton()->click();
        spinEvents(50);
        EXPECT_TRUE(noticeShown(kUnusableModelNameText));
        EXPECT_EQ(main.requestCount(), before);
        EXPECT_FALSE(step->isBusy());
        EXPECT_TRUE(step->list()->isEnabled());
    }
}

TEST_F(ModelStepTest, CancelledFolderDialogForgetsTheFolder)
{
    setModels({modelJson("ok", "detection")});
    showStep(1);
    folderAnswer = "";
    const int before = main.requestCount();
    rowNamed("ok")->exportButton()->click();
    spinEvents(30);
    EXPECT_EQ(main.requestCount(), before);
    // Using value(0) yields an empty string instead of an out-of-range access if no dialog was
    // opened.
    EXPECT_EQ(folderCaptions.value(0), "Select a folder");
    EXPECT_TRUE(step->downloadFolder().isEmpty());
}

TEST_F(ModelStepTest, ExportErrorEnablesTheListAgain)
{
    setModels({modelJson("ok", "detection")});
    showStep(1);
    folderAnswer = work.path();
    main.setReply("/raroder/export_model/k-ok", testserver::CannedReply::json(R"({"error":"no such model"})", 404));
    rowNamed("ok")->exportButton()->click();
    // Checked before events run again, so the reply cannot have been handled yet: the click itself
    // must mark the step busy, disable the list and lock the parent.
    EXPECT_TRUE(step->isBusy());
    EXPECT_FALSE(step->list()->isEnabled());
    EXPECT_TRUE(locks->last()[0].toBool());
    ASSERT_TRUE(waitUntil([&] { return noticeShown("no such model"); }));
    // There is no further wait after the notice, so the step must be usable again by the time the
    // notice is seen.
    EXPECT_FALSE(step->isBusy());
    EXPECT_TRUE(step->list()->isEnabled());
    EXPECT_FALSE(locks->last()[0].toBool());
    EXPECT_TRUE(next->last()[0].toBool()) << "the one row stays selected";
}

// Without an SFTP channel the page does not stay disabled for good.
TEST_F(ModelStepTest, NoSftpChannelLeavesThePageUsable)
{
    setModels({modelJson("ok", "detection")});
    showStep(1);
    // Shortens the pause between connection attempts, so that they run out within the time
    // waitUntil() allows.
    step->transfer()->retryDelayMs = 50;
    folderAnswer = work.path();
    rowNamed("ok")->exportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return noticeShown(kNoSftpConnectionText); }));
    EXPECT_FALSE(step->isBusy());
    EXPECT_TRUE(step->list()->isEnabled());
    EXPECT_FALSE(locks->last()[0].toBool());
    // Nothing was fetched, so the server is not told to drop its copy.
    EXPECT_EQ(requestsTo("/raroder/delete_exported_zip/ok"), 0);
}

// Against the loopback SSH server: the archive comes from the exchange
// folder, is kept under its new name (never over an existing file) and the
// server is asked to delete its copy by the base name.
TEST_F(ModelStepTest, DownloadedArchiveKeepsAFreeName)
{
    // The test above leaves this call out and ends with the no-connection notice.
    useSftp();
    setModels({modelJson("best.old", "detection")});
    {
        // The block closes the file, so its data is written out before the download reads it.
        QFile remote(remoteDir + "best.old.zip");
        ASSERT_TRUE(remote.open(QIODevice::WriteOnly));
        remote.write(QByteArray(300000, 'z'));
    }
    const QString folder = work.file("out");
    QDir().mkpath(folder);
    {
        // "best.old.zip" is cut at the first dot and renamed to "best_.zip". That name is taken
        // here, so the download has to move on to "best__2.zip".
        QFile existing(folder + "/best_.zip");
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    showStep(1);
    folderAnswer = folder;
    rowNamed("best.old")->exportButton()->click();
    // Waiting for either outcome ends the wait early on a failure; the next assertion then tells
    // the two apart.
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Model is downloaded") || noticeShown(kFileNotFoundViaSftpText); },
                          20000));
    ASSERT_TRUE(noticeShown("Model is downloaded"));
    EXPECT_EQ(requestsTo("/raroder/export_model/k-best.old"), 1);
    // Waited for separately, since the request may reach the server after the notice. The name
    // sent is "best", the part before the first dot, not "best.old".
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/delete_exported_zip/best") == 1; }));
    QFile kept(folder + "/best_.zip");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    QFile fresh(folder + "/best__2.zip");
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(fresh.size(), 300000);
    // The two files are the old and the new archive. Hidden files are counted because partial
    // downloads start with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    EXPECT_FALSE(step->isBusy());
    EXPECT_FALSE(locks->last()[0].toBool());
}

TEST_F(ModelStepTest, MissingRemoteArchiveIsReported)
{
    useSftp();
    setModels({modelJson("absent", "detection")});
    showStep(1);
    folderAnswer = work.path();
    rowNamed("absent")->exportButton()->click();
    // No archive was placed in the remote folder, so the export request succeeds and the failure
    // comes from the SFTP side.
    ASSERT_TRUE(waitUntil([&] { return noticeShown(kFileNotFoundViaSftpText); }, 20000));
    EXPECT_FALSE(step->isBusy());
    EXPECT_TRUE(step->list()->isEnabled());
    EXPECT_EQ(requestsTo("/raroder/delete_exported_zip/absent"), 0);
    // Neither an archive nor a hidden partial file may remain; other files in the work folder do
    // not matter here.
    EXPECT_TRUE(QDir(work.path()).entryList({"*.zip", ".*.part"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
