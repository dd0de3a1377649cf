/*
 * Runs the name, pipeline and data source pages of the audit wizard as separate widgets against a
 * fake HTTP runtime. A test sets the runtime's reply before the page asks for it, then types,
 * clicks or shows the page as a user would. Results are read from the page's signals, which drive
 * the next button, the wizard lock and the notifications, as well as from the page's own state.
 * Showing a page is itself a step under test, since it can reset the page or fetch data. The
 * pipeline page also puts its choice into the shared selectedAuditPipelineName.
 */
#include "audit/AuditWizardPages.h"
#include "audit/AuditConfig.h"
#include "tests/audit/AuditTestSupport.h"
#include "core/StyleSheet.h"
#include "tests/support/Contrast.h"
#include "widgets/wxButtons.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxTextBox.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QTest>

using oxel_gui::AddNewAudit;
using oxel_gui::PipelineWizardInspPointStep;
using oxel_gui::PipelineWizardPipelineSelectionItem;
using oxel_gui::PipelineWizardSelectStep;

namespace {

// A template, since each page class has its own signal of this name; qOverload picks the form with
// four arguments. The spy is returned by pointer because a QSignalSpy can't be copied.
template <typename Page>
auto notifications(Page& page)
{
    return std::make_unique<QSignalSpy>(&page, qOverload<QString, bool, int, QString>(&Page::signalDisplayNotification));
}

// Gives false both when the last signal carried false and when none has come, so an EXPECT_FALSE
// on it does not prove that a signal was sent.
bool lastBool(const QSignalSpy& spy)
{
    return !spy.isEmpty() && spy.last().at(0).toBool();
}

// Builds the smallest audit that can clash with a new one: one inspection point, named after the
// data source, that runs one pipeline.
Http::DtoAuditConfigs auditRunning(const std::string& name, const std::string& source, const std::string& pipeline)
{
    Http::DtoAuditConfigs a;
    a.name = name;
    AuditInspectionPoint point;
    point.name = source;
    AuditPipelineConfig p;
    p.name = pipeline;
    point.pipelines.push_back(p);
    a.inspection_points.push_back(point);
    return a;
}

} // namespace

class AuditNamePage : public AuditFixture
{
};

TEST_F(AuditNamePage, BlanksAreRemovedAndExistingNamesRefused)
{
    AddNewAudit page;
    page.setAudits({auditRunning("Line1", "s", "p")});
    page.show();
    QSignalSpy next(&page, &AddNewAudit::setNextButtonEnabled);
    auto shown = notifications(page);
    // keyClicks() sends one key at a time, so the box's input rules apply to each character, as
    // they do for a user.
    QTest::keyClicks(page.nameBox(), "my audit");
    EXPECT_EQ(page.nameBox()->text(), "myaudit");
    EXPECT_EQ(page.auditName(), "myaudit");
    EXPECT_TRUE(lastBool(next));

    page.nameBox()->clear();
    EXPECT_FALSE(lastBool(next));
    EXPECT_EQ(page.auditName(), "myaudit"); // an empty box keeps the last name
    // The shorter names on the way, such as Line, are free; the refusal comes with the last
    // character.
    QTest::keyClicks(page.nameBox(), "Line1");
    EXPECT_FALSE(lastBool(next));
    EXPECT_TRUE(texts(*shown).contains("Audit with this name exists"));
    EXPECT_EQ(shown->last().at(2).toInt(), 1000);

    page.nameBox()->setText("line1"); // another letter case is another name
    EXPECT_TRUE(lastBool(next));
    EXPECT_EQ(page.auditName(), "line1");

    page.nameBox()->clear();
    // The ten characters standing between the letters a to k are dropped as they are typed, while
    // the backslash before l stays.
    QTest::keyClicks(page.nameBox(), "a*b?c:d%e&f/g|h\"i<j>k\\l");
    EXPECT_EQ(page.nameBox()->text(), "abcdefghijk\\l");
    page.nameBox()->clear();
    // Typing past the limit is ignored: of 60 characters the first 50 remain.
    QTest::keyClicks(page.nameBox(), QString(60, 'x'));
    EXPECT_EQ(page.nameBox()->text().size(), 50);
}

TEST_F(AuditNamePage, CamerasOfTheRuntimeAndTheResetOnShow)
{
    runtime.setReply("/get_acquisitions", content(R"(["b","a"])"));
    AddNewAudit page;
    page.show();
    // The spies are attached after show(), because the reset on show sends a camera list as well.
    // The count is thus 1 and 2 for the two clicks and 3 for the second show.
    QSignalSpy cams(&page, &AddNewAudit::signalSendCamList);
    QSignalSpy disable(&page, &AddNewAudit::signalDisableWizard);
    auto shown = notifications(page);

    page.cameraCard()->click();
    ASSERT_TRUE(waitFor([&] { return cams.count() == 1; }));
    // The runtime answered b, a; the page sorts the names and adds _1 to each.
    EXPECT_EQ(cams.at(0).at(0).value<QList<QString>>(), (QList<QString>{"a_1", "b_1"}));
    EXPECT_EQ(page.acquisitionType(), 1);
    EXPECT_TRUE(texts(*shown).contains("There are 2 cameras available"));
    EXPECT_EQ(texts(*shown).first(), "Fetching Audit Info...");
    // The wizard is locked while the request runs and released once the reply is in.
    EXPECT_EQ(lockStates(disable), (std::vector<bool>{true, false}));

    // A second click replaces the list instead of growing it.
    page.cameraCard()->click();
    ASSERT_TRUE(waitFor([&] { return cams.count() == 2; }));
    EXPECT_EQ(page.cameraList(), (QList<QString>{"a_1", "b_1"}));

    // Shown again for the next audit: a folder audit with no cameras.
    page.hide();
    page.show();
    EXPECT_EQ(page.acquisitionType(), 0);
    EXPECT_TRUE(page.cameraList().isEmpty());
    EXPECT_TRUE(page.folderCard()->isChecked());
    ASSERT_EQ(cams.count(), 3);
    EXPECT_TRUE(cams.last().at(0).value<QList<QString>>().isEmpty());
    EXPECT_TRUE(page.nameBox()->text().isEmpty());
    // The two clicks asked the runtime; the reset on show did not.
    EXPECT_EQ(count("/get_acquisitions"), 2);
}

TEST_F(AuditNamePage, NoCamerasOrAFailureFallBackToFolderMonitor)
{
    // An empty list and a reply of the wrong type count as a runtime without cameras. An
    // unreadable body and a server error each bring their own message. The page returns to the
    // folder choice in all four cases.
    struct Case
    {
        const char* what;
        QByteArray body;
        int status;
        QString message;
    } cases[] = {
        {"no cameras", content("[]"), 200, "The connected OxelAudit does not support hardware connection"},
        {"wrong type", content(R"({"cam":1})"), 200, "The connected OxelAudit does not support hardware connection"},
        {"not JSON", "oops", 200, "OxelAudit sent a reply that could not be read."},
        {"server error", R"({"error":"camera driver down"})", 500, "camera driver down"},
    };
    for (const Case& c : cases) {
        runtime.setReply("/get_acquisitions", c.body, c.status);
        AddNewAudit page;
        page.show();
        QSignalSpy disable(&page, &AddNewAudit::signalDisableWizard);
        auto shown = notifications(page);
        page.cameraCard()->click();
        // The first signal locks the wizard and the second releases it, so two of them mark the
        // end of the request.
        ASSERT_TRUE(waitFor([&] { return disable.count() == 2; })) << c.what;
        EXPECT_FALSE(disable.last().at(0).toBool()) << c.what;
        EXPECT_EQ(texts(*shown).last(), c.message) << c.what;
        EXPECT_EQ(page.acquisitionType(), 0) << c.what;
        EXPECT_TRUE(page.folderCard()->isChecked()) << c.what;
        EXPECT_TRUE(page.cameraList().isEmpty()) << c.what;
    }
}

class AuditPipelinePage : public AuditFixture
{
};

TEST_F(AuditPipelinePage, OnePipelineIsChosenAtOnce)
{
    // Cleared first, so that the value checked below can only come from this page.
    selectedAuditPipelineName.clear();
    PipelineWizardSelectStep page;
    QSignalSpy next(&page, &PipelineWizardSelectStep::setNextButtonEnabled);
    page.setPipelines({"only"});
    EXPECT_TRUE(lastBool(next));
    EXPECT_EQ(page.selectedPipelineName(), "only");
    EXPECT_EQ(selectedAuditPipelineName, "only");

    auto* row = qobject_cast<PipelineWizardPipelineSelectionItem*>(page.list()->items().first());
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText); // a server's name, never markup
    page.setPipelines({"first", "second"});
    // With two pipelines there is no obvious choice, so the page waits for the user to select one.
    EXPECT_FALSE(lastBool(next));
    EXPECT_EQ(selectedAuditPipelineName, "only"); // a rebuild keeps the last choice
    page.list()->selectItem(page.list()->items().at(1));
    EXPECT_TRUE(lastBool(next));
    EXPECT_EQ(selectedAuditPipelineName, "second");
}

// "Delete" of every row reads at 4.5 : 1 at least on the wizard's dark
// page, on a plain row and on the selected one.
TEST_F(AuditPipelinePage, DeleteLinksAreReadable)
{
    QWidget host;
    host.setObjectName("host");
    // Set before the stylesheet, because a selector on a property is evaluated when the style is
    // applied and not when the property changes later.
    host.setProperty("type", "main_window");
    host.setStyleSheet(loadStyleSheet() + "QWidget#host{background-color: rgb(26, 29, 33);}");
    // Makes the host paint the stylesheet's background itself, so the grabbed image shows the
    // links on the intended dark colour.
    host.setAttribute(Qt::WA_StyledBackground);
    host.resize(640, 480);
    // Shown, the page lists the runtime's pipelines again.
    runtime.setReply("/get_available_pipelines", content(R"(["inspect","measure"])"));
    auto* page = new PipelineWizardSelectStep(&host);
    QSignalSpy hidden(page, &PipelineWizardSelectStep::signalHideNotification);
    // A list with at least one row is needed here, as an empty one is not refreshed on show.
    page->setPipelines({"inspect"});
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The notification is hidden once the refresh is done; before that the rows could still be
    // replaced under the test.
    ASSERT_TRUE(waitFor([&] { return hidden.count() == 1; }));
    ASSERT_EQ(page->list()->items().size(), 2);
    // Selecting the second row leaves the first one plain, so one image covers both looks.
    page->list()->selectItem(page->list()->items().at(1));
    QTest::qWait(20);
    const QImage shot = host.grab().toImage();
    int checked = 0;
    for (auto* button : host.findChildren<QPushButton*>()) {
        if (button->text().trimmed() != "Delete" || !button->isVisible())
            continue;
        // The button's own rectangle is moved into the host's coordinates, which are those of the
        // grabbed image.
        const QRect area(button->mapTo(&host, QPoint(0, 0)), button->size());
        EXPECT_GE(contrast_support::textContrastIn(shot, area), 4.5) << "row " << checked;
        ++checked;
    }
    // Without this count the test would pass even if the loop had found no link at all.
    EXPECT_EQ(checked, 2);
}

TEST_F(AuditPipelinePage, ShowingRefreshesOnlyAFilledList)
{
    PipelineWizardSelectStep page;
    page.show();
    EXPECT_TRUE(page.emptyLabel()->isVisible());
    spin(50);
    EXPECT_EQ(runtime.requestCount(), 0);
    // Hidden first, so that the second show() is a real show event and triggers the refresh.
    page.hide();

    runtime.setReply("/get_available_pipelines", content(R"(["a","b","c"])"));
    page.setPipelines({"a"});
    QSignalSpy disable(&page, &PipelineWizardSelectStep::signalDisableWizard);
    QSignalSpy hidden(&page, &PipelineWizardSelectStep::signalHideNotification);
    page.show();
    EXPECT_FALSE(page.emptyLabel()->isVisible());
    ASSERT_TRUE(waitFor([&] { return hidden.count() == 1; }));
    // The runtime's three names replace the single one set above.
    EXPECT_EQ(page.list()->items().size(), 3);
    EXPECT_EQ(lockStates(disable), (std::vector<bool>{true, false}));
    EXPECT_EQ(count("/get_available_pipelines"), 1);
}

TEST_F(AuditPipelinePage, DeleteGoesThroughTheRuntime)
{
    // This is the list after the removal, so a reload that works ends with one row.
    runtime.setReply("/get_available_pipelines", content(R"(["keep"])"));
    PipelineWizardSelectStep page;
    page.setPipelines({"keep", "drop"});
    QSignalSpy lock(&page, &PipelineWizardSelectStep::signalRequestLockScreen);
    QStringList asked;
    // The hook stands in for the user: it collects the dialog's label texts and returns 0 to
    // cancel.
    audit::modalHooks().dialog = [&](QDialog* d) {
        for (const QLabel* l : d->findChildren<QLabel*>())
            asked.append(l->text());
        return 0;
    };
    auto* drop = qobject_cast<PipelineWizardPipelineSelectionItem*>(page.list()->items().at(1));
    drop->deleteButton()->click();
    spin(50);
    EXPECT_EQ(runtime.requestCount(), 0); // cancelled
    EXPECT_TRUE(asked.contains("Delete Pipeline"));
    EXPECT_TRUE(asked.contains("This will permanently delete the selected pipeline from the server"));
    EXPECT_EQ(page.list()->items().size(), 2);
    // The screen is locked around the dialog and released again even when the user cancels.
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));

    audit::modalHooks().dialog = [](QDialog*) { return 1; };
    // Cancelling kept the row, so its button can be used again. After this click the row is gone
    // and drop is not touched any more.
    drop->deleteButton()->click();
    EXPECT_EQ(page.list()->items().size(), 1); // the row goes at once
    // The list is fetched again after the removal request, so once this one has arrived the other
    // can be examined.
    ASSERT_TRUE(waitFor([&] { return count("/get_available_pipelines") == 1; }));
    const auto removed = requestsTo("/remove_zip");
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].method, "POST");
    EXPECT_EQ(jsonObject(removed[0].body), (QJsonObject{{"zip_name", "drop"}}));
    EXPECT_TRUE(removed[0].body.contains("\n    \"zip_name\"")); // indented
    ASSERT_TRUE(waitFor([&] { return page.list()->items().size() == 1 && page.selectedPipelineName() == "keep"; }));
}

TEST_F(AuditPipelinePage, GarbageRepliesLeaveAMessageAndAnUsableWizard)
{
    // A body that can't be read or an error status leaves the two old rows and shows a message. A
    // readable reply is taken as the new list: an object instead of an array gives no rows, and x,
    // 3, null, y gives two.
    struct Case
    {
        const char* what;
        QByteArray body;
        int status;
        QString message; // empty: none
        int rows;
    } cases[] = {
        {"not JSON", "<html/>", 200, "OxelAudit sent a reply that could not be read.", 2},
        {"an error", R"({"error":"no pipelines folder"})", 404, "no pipelines folder", 2},
        {"wrong type", content(R"({"a":1})"), 200, QString(), 0},
        {"non-string names skipped", content(R"(["x",3,null,"y"])"), 200, QString(), 2},
    };
    for (const Case& c : cases) {
        runtime.setReply("/get_available_pipelines", c.body, c.status);
        PipelineWizardSelectStep page;
        page.setPipelines({"p1", "p2"});
        QSignalSpy disable(&page, &PipelineWizardSelectStep::signalDisableWizard);
        auto shown = notifications(page);
        page.show();
        ASSERT_TRUE(waitFor([&] { return disable.count() == 2; })) << c.what;
        EXPECT_FALSE(disable.last().at(0).toBool()) << c.what;
        EXPECT_EQ(page.list()->items().size(), c.rows) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(texts(*shown).last(), c.message) << c.what;
        }
        // A list emptied by the reply must show the same hint as one that was never filled.
        if (c.rows == 0) {
            EXPECT_TRUE(page.emptyLabel()->isVisible()) << c.what;
        }
    }
}

class AuditDataSourcePage : public AuditFixture
{
};

TEST_F(AuditDataSourcePage, FolderModeAndTheSamePipelineCheck)
{
    PipelineWizardInspPointStep page;
    // Line1 already runs inspect on cam_a. The page gets the same audit and pipeline below, so
    // choosing cam_a clashes while cam_b is free.
    page.setAudits({auditRunning("Line1", "cam_a", "inspect")});
    page.setAuditName("Line1");
    page.setPipelineName("inspect");
    QSignalSpy next(&page, &PipelineWizardInspPointStep::setNextButtonEnabled);
    auto shown = notifications(page);

    page.box()->setEditText("hidden change");
    EXPECT_EQ(page.dataSourceName(), ""); // the page is not shown
    EXPECT_EQ(next.count(), 0);

    page.addDataSources({"cam_a", "cam_b"});
    page.show();
    // Adding sources selects none of them, so the user has to choose before going on.
    EXPECT_FALSE(lastBool(next));
    EXPECT_EQ(page.dataSourceName(), "");
    page.box()->setCurrentIndex(0);
    EXPECT_EQ(page.dataSourceName(), "cam_a");
    EXPECT_FALSE(lastBool(next));
    EXPECT_EQ(texts(*shown).last(), "Same pipeline exists in the selected data source");
    EXPECT_FALSE(page.sourceValid());
    page.box()->setCurrentIndex(1);
    EXPECT_TRUE(lastBool(next));
    EXPECT_TRUE(page.sourceValid());
    page.box()->lineEdit()->clear();
    // The colon is dropped, as on the name page, and a source that is not in the list is accepted.
    QTest::keyClicks(page.box()->lineEdit(), "new:source");
    EXPECT_EQ(page.dataSourceName(), "newsource");
    EXPECT_TRUE(lastBool(next));
    // Folder mode works from the data it was given and asks the runtime nothing.
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(AuditDataSourcePage, CameraSourceNames)
{
    // The cases agree with one rule: a camera already in use also gets a new view, numbered by its
    // existing sources plus one. cam_a has two, so cam_a_3.Image is added. cam has just
    // cam_2.Image, so the number is 2 again and the name is listed once. A camera without sources,
    // such as cam_b, appears by its plain name. Sorting by code units puts B (66) before a (97).
    struct Case
    {
        const char* what;
        std::vector<std::string> cameras;
        QList<QString> existing;
        QStringList names;
    } cases[] = {
        {"the Part's example", {"cam_a", "cam_b"}, {"cam_a", "cam_a_2.Image"},
         {"cam_a", "cam_a_2.Image", "cam_a_3.Image", "cam_b"}},
        {"a longer camera name sharing the prefix is another camera", {"cam", "camera1"}, {"camera1", "cam_x"},
         {"cam", "camera1", "camera1_2.Image"}},
        {"views of a camera only", {"cam"}, {"cam_2.Image", "cam_2.Imagex", "cam_.Image", "xcam"},
         {"cam", "cam_2.Image"}},
        {"sorted by code units", {"b", "B", "a"}, {}, {"B", "a", "b"}},
        {"regular-expression characters in a camera name", {"c.m"}, {"cXm_2.Image", "c.m"}, {"c.m", "c.m_2.Image"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PipelineWizardInspPointStep::cameraSourceNames(c.cameras, c.existing), c.names) << c.what;
}

TEST_F(AuditDataSourcePage, CameraModeFetchesTheCamerasOnEveryShow)
{
    runtime.setReply("/get_acquisitions", content(R"(["cam_b","cam_a"])"));
    PipelineWizardInspPointStep page;
    // A list that is not empty switches the page to cameras, where names are picked from the box
    // and not typed.
    page.onSetAuditCamList({"cam_a_1", "cam_b_1"});
    EXPECT_EQ(page.cameraMode(), 1);
    EXPECT_FALSE(page.box()->isEditable());
    page.setExistingDataSources({"cam_a"});
    QSignalSpy next(&page, &PipelineWizardInspPointStep::setNextButtonEnabled);
    QSignalSpy disable(&page, &PipelineWizardInspPointStep::signalDisableWizard);
    page.show();
    // Next stays off until the cameras have arrived and there is something to choose.
    EXPECT_FALSE(lastBool(next));
    ASSERT_TRUE(waitFor([&] { return disable.count() == 2; }));
    QStringList items;
    for (int i = 0; i < page.box()->count(); ++i)
        items.append(page.box()->itemText(i));
    // cam_a has one source already, so its second view is offered beside it; cam_b is unused and
    // gets no extra entry. The first item is then selected without a click.
    EXPECT_EQ(items, QStringList({"cam_a", "cam_a_2.Image", "cam_b"}));
    EXPECT_TRUE(lastBool(next));
    EXPECT_EQ(page.dataSourceName(), "cam_a");

    // Back to folders: editable again, and the name rules hold again.
    page.onSetAuditCamList({});
    EXPECT_TRUE(page.box()->isEditable());
    // A combo box gets a new line edit when it becomes editable again, so the validator has to be
    // set again as well.
    ASSERT_NE(page.box()->lineEdit()->validator(), nullptr);
    QTest::keyClicks(page.box()->lineEdit(), "a|b");
    EXPECT_EQ(page.box()->currentText(), "ab");
}
