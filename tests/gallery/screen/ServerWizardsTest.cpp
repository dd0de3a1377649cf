/*
 * Checks that the gallery's entry points open the right server wizard, and walks one wizard
 * through to its network request. The first three tests swap the wizard runner for one that only
 * records the pointer, so the triggering call returns without showing anything. The last test
 * installs a runner that shows the wizard without blocking, then clicks through the pages itself
 * against an HTTP server started by the test. Replies arrive through the event loop, so steps that
 * depend on one poll for it before going on.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "session_exchange/AuditImagesDownloadProgress.h"
#include "session_exchange/AuditImportPages.h"
#include "gallery/GalleryState.h"
#include "session_exchange/RemoteImagesetStep.h"
#include "widgets/wxLineEdit.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"
#include "core/Settings.h"
#include "session_exchange/AuditImageRetrieval.h"
#include "tests/testserver/AuditRuntime.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

// Reads object names in stack order, so comparing the list checks both which steps exist and their
// sequence.
QStringList stepTitles(oxel_gui::wxVirtualWizard* wizard)
{
    QStringList titles;
    for (int i = 0; i < wizard->stack()->count(); ++i)
        titles << wizard->stack()->widget(i)->objectName();
    return titles;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(qint64(timeoutMs) * kSanitizerTimeScale);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more, so a condition met during the last pass still counts. The predicate can
    // therefore run again after it was true and must be repeatable.
    return done();
}

// Gives the first request with that path. When none matches, the result is default-constructed
// with an empty path, which callers can test for.
testserver::RecordedRequest requestTo(const testserver::TestServer& server, const QString& path)
{
    for (const testserver::RecordedRequest& r : server.requests())
        if (r.path == path)
            return r;
    return {};
}

} // namespace

class ServerWizardsTest : public GalleryTest
{
protected:
    // Needs makeScreen() first, because it replaces a runner held by the screen, and must precede
    // the action that opens a wizard.
    void capture()
    {
        screen->runners().wizard = [this](oxel_gui::wxVirtualWizard* wizard) { ran.push_back(wizard); };
    }
    // Wizards in the order they were run. The pointers are not owned here.
    std::vector<oxel_gui::wxVirtualWizard*> ran;
};

// The cloud button runs the remote imageset wizard under the lock; its
// "Done" reloads the tiles.
TEST_F(ServerWizardsTest, CloudButtonRunsTheRemoteImagesetWizard)
{
    makeScreen();
    capture();
    QSignalSpy locks(screen.get(), &oxel_train_gui::GalleryScreen::signalRequestLockScreen);
    folders().remoteButton()->click();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), servers().remoteWizard());
    EXPECT_EQ(stepTitles(servers().remoteWizard()),
              QStringList({"Set server URL", "Select Image Set", "Download Images"}));
    // The recording runner returns at once, so both the lock and the release have been signalled
    // by now.
    ASSERT_EQ(locks.count(), 2);
    EXPECT_TRUE(locks.at(0).at(0).toBool());
    EXPECT_FALSE(locks.at(1).at(0).toBool());
    EXPECT_FALSE(servers().remoteServerPage()->urlField()->isEnabled());

    // Created after the wizard run, so it counts only the reload that finished() causes.
    QSignalSpy reloads(&folders(), &oxel_train_gui::GalleryFolderPage::syncImagesets);
    emit servers().remoteWizard()->finished(servers().remoteWizard()->stack());
    EXPECT_EQ(reloads.count(), 1);
}

// "Import From OxelAudit" of the Import Data chooser runs the audit wizard.
TEST_F(ServerWizardsTest, ChooserOptionThreeRunsTheAuditWizard)
{
    makeScreen();
    capture();
    imports().slotNewFolderDialogConfirmed(3);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), servers().auditWizard());
    EXPECT_EQ(stepTitles(servers().auditWizard()),
              QStringList({"Set Server URL", "Select Audit", "Select Data Sources", "Retrieve Audit Images",
                           "Synchronization"}));
    EXPECT_TRUE(servers().auditServerPage()->urlField()->isEnabled());
    EXPECT_EQ(servers().auditProgressPage()->title()->text(), "Sync Data");
}

// "Synchronize" of a tile's menu runs the upload wizard for that imageset.
TEST_F(ServerWizardsTest, SynchronizeRunsTheUploadForTheTile)
{
    const ImagesetRecord set = imageset("to send");
    makeScreen();
    capture();
    reload();
    // Cleared so that the imageset found later comes from the menu action.
    activeImageset.reset();
    menuChoice = oxel_train_gui::GalleryScreen::MenuSynchronize;
    folderMenu().showMenuFolderEdit(tileNamed("to send"));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), servers().synchronizationWizard());
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->key, set.key);
    activeImageset.reset();
}

// The audit wizard walked by mouse against the runtime: the audits of
// get_status, the points of get_inspection_points (unchecked one by one,
// "Select All", one left out), both dates and "Disputed images only"; the
// download then asks export_images for exactly that.
TEST_F(ServerWizardsTest, TheAuditWizardWalksToTheDownload)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start(testserver::TestServer::Mode::Http));
    testserver::AuditRuntime runtime(&server);
    // View numbers differ from row indexes, so later checks can tell them apart: rows 0, 1 and 2
    // carry 4, 7 and 9.
    runtime.putAudit(QJsonObject{{"name", "Daily"},
                                 {"inspection_points", QJsonArray{QJsonObject{{"name", "Top"}, {"view", 4}},
                                                                  QJsonObject{{"name", "Side"}, {"view", 7}},
                                                                  QJsonObject{{"name", "Bottom"}, {"view", 9}}}}});
    runtime.putAudit(QJsonObject{{"name", "Nightly"}, {"inspection_points", QJsonArray()}});
    const AppSettings saved = g_settings;
    g_settings.audit_url = "127.0.0.1";
    g_settings.audit_port = server.port();
    // The settings are global, so a destructor puts them back, even when a failed ASSERT leaves
    // the test early.
    struct Restore
    {
        AppSettings settings;
        ~Restore() { g_settings = settings; }
    } restore{saved};

    makeScreen();
    // Returns right after show(), which hands control back to the test body for the clicks that
    // follow.
    screen->runners().wizard = [](oxel_gui::wxVirtualWizard* wizard) {
        wizard->restart();
        wizard->show();
    };
    imports().slotNewFolderDialogConfirmed(3);
    oxel_gui::wxVirtualWizard* wizard = servers().auditWizard();
    auto* next = wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
    ASSERT_NE(next, nullptr);
    // Confirms that the previous click on Next really changed the page before that page's widgets
    // are used.
    auto at = [wizard](QWidget* page) { return wizard->stack()->currentWidget() == page; };

    ASSERT_TRUE(at(servers().auditServerPage()));
    ASSERT_TRUE(waitUntil([&] { return next->isEnabled(); }));
    EXPECT_EQ(servers().auditServerPage()->serverUrl(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    QTest::mouseClick(next, Qt::LeftButton);

    oxel_gui::ImportAuditSelectStep* audits = servers().auditSelectPage();
    ASSERT_TRUE(at(audits));
    ASSERT_TRUE(waitUntil([&] { return audits->list()->items().size() == 2; }));
    EXPECT_FALSE(next->isEnabled());
    for (oxel_gui::wxWidgetListItem* item : audits->list()->items())
        if (static_cast<oxel_gui::RemoteSessionItem*>(item)->name() == "Daily")
            audits->list()->selectItem(item);
    ASSERT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);

    oxel_gui::ImportAuditInspPointSelectStep* points = servers().auditPointsPage();
    ASSERT_TRUE(at(points));
    QTableWidget* table = points->table();
    ASSERT_TRUE(waitUntil([&] { return table->rowCount() == 3; }));
    EXPECT_EQ(requestTo(server, "/get_inspection_points").query, "audit_name=Daily");
    // The viewport receives the table's mouse events, and visualItemRect() is in viewport
    // coordinates, so the click is sent there.
    auto clickCheck = [table](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualItemRect(table->item(row, 0)).center());
    };
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(points->isRowChecked(row)) << row;
        clickCheck(row);
    }
    EXPECT_EQ(points->selectButton()->text(), "Select All");
    EXPECT_FALSE(next->isEnabled());
    QTest::mouseClick(points->selectButton(), Qt::LeftButton);
    EXPECT_EQ(points->selectButton()->text(), "Deselect All");
    EXPECT_TRUE(points->isRowChecked(0) && points->isRowChecked(1) && points->isRowChecked(2));
    // Unticks Side, view 7, which leaves 4 and 9.
    clickCheck(1);
    ASSERT_TRUE(next->isEnabled());
    EXPECT_EQ(points->selectedInspectionPoints(), (std::vector<int>{4, 9}));
    QTest::mouseClick(next, Qt::LeftButton);

    oxel_gui::AuditImagesStep* dates = servers().auditDatesPage();
    ASSERT_TRUE(at(dates));
    EXPECT_FALSE(next->isEnabled());
    for (const auto& [calendar, date] : {std::pair{dates->startCalendar(), QDate(2024, 1, 31)},
                                         std::pair{dates->endCalendar(), QDate(2024, 2, 2)}}) {
        // setSelectedDate() does not emit clicked(), so the signal is raised by hand to report the
        // day as chosen.
        calendar->setSelectedDate(date);
        emit calendar->clicked(date);
    }
    ASSERT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);

    oxel_train_gui::AuditImagesDownloadProgress* progress = servers().auditProgressPage();
    ASSERT_TRUE(at(progress));
    QTest::mouseClick(progress->startButton(), Qt::LeftButton);
    // An unrecorded request has an empty path, so this polls until the body can be read.
    ASSERT_TRUE(waitUntil([&] { return !requestTo(server, "/export_images").path.isEmpty(); }));
    const QJsonObject body = QJsonDocument::fromJson(requestTo(server, "/export_images").body).object();
    EXPECT_EQ(body.value("audit_name").toString(), "Daily");
    // The start date becomes the first second of its day and the end date the last second of its
    // own, so both chosen days are covered in full.
    EXPECT_EQ(body.value("after_date").toString(), "2024-01-31 00:00:00");
    EXPECT_EQ(body.value("before_date").toString(), "2024-02-02 23:59:59");
    EXPECT_EQ(body.value("inspection_points").toArray(), (QJsonArray{4, 9}));
    // The test never touches this option, so the value is the page's default.
    EXPECT_TRUE(body.value("disputed_only").toBool());
    // The runtime found nothing: the job ends and says so.
    EXPECT_TRUE(waitUntil([&] { return !servers().auditRetrieval()->isRunning(); }));
    // The runner only showed the wizard, so the test hides it. The wait before this gives the
    // retrieval time to end while the server, a local of this test, still exists.
    wizard->hide();
}
