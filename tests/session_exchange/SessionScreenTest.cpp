#include "tests/session_exchange/ArchiveCrafting.h"
#include "tests/session_exchange/SessionExchangeFixture.h"
#include "tests/support/ThreadCpuTime.h"

#include "core/LoginState.h"
#include "datasets/formats/ActiveSession.h"
#include "session_exchange/SessionBottomBar.h"
#include "session_exchange/SessionImportPages.h"
#include "session_exchange/SessionScreen.h"
#include "session_exchange/SessionTable.h"
#include "shell/ShellState.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using oxel_gui::SessionModel;
using oxel_gui::SessionsTableView;
using oxel_train_gui::SessionScreen;
using oxel_train_gui::wxDialogQuestionBox;

namespace {

// Runs action on the first visible T below parent, once one shows.
template <class T>
void whenChildShown(QObject* parent, std::function<void(T*)> action)
{
    auto* poll = new QTimer();
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, [poll, parent, action] {
        for (T* candidate : parent->findChildren<T*>()) {
            if (candidate->isVisible()) {
                poll->stop();
                poll->deleteLater();
                action(candidate);
                return;
            }
        }
    });
    poll->start();
}

// Chooses the menu entry of that index (or dismisses the menu for -1) once
// the menu runs.
void chooseInMenu(oxel_gui::wxMenu* menu, int index)
{
    whenShown(menu, [menu, index] {
        if (index < 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        menu->setActiveAction(menu->actionAt(index));
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// Every file-dialog request answered with the path (empty: cancelled).
struct DialogAnswers
{
    explicit DialogAnswers(QStringList answers)
    {
        oxel_gui::setFileDialogAnswerForTests([this, answers](const oxel_gui::FileDialogRequest& r) {
            requests.push_back(r);
            return answers.isEmpty() ? QStringList()
                                     : QStringList{answers.value(std::min(int(requests.size()) - 1,
                                                                          answers.size() - 1))};
        });
    }
    ~DialogAnswers() { oxel_gui::setFileDialogAnswerForTests({}); }
    std::vector<oxel_gui::FileDialogRequest> requests;
};

// The local page reads the archive on a thread of its own: its answer, once it came.
bool checked(oxel_gui::SessionImportLocalStep& page)
{
    QElapsedTimer clock;
    clock.start();
    while (page.isChecking() && clock.elapsed() < 20000 * kSanitizerTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !page.isChecking();
}

} // namespace

class SessionScreenTest : public SessionArchiveTest
{
protected:
    void SetUp() override
    {
        SessionArchiveTest::SetUp();
        clearActiveSession();
        host.resize(1400, 900);
    }
    void TearDown() override
    {
        screen.reset();
        SessionArchiveTest::TearDown();
    }

    SessionScreen& makeScreen()
    {
        screen = std::make_unique<SessionScreen>(&host);
        host.show();
        screen->show();
        QTest::qWait(80); // the header's layout comes 50 ms after construction
        return *screen;
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            names << screen->model()->index(r, 2).data().toString();
        return names;
    }

    void selectRow(int row)
    {
        screen->table()->selectRow(row);
    }

    QWidget host;
    std::unique_ptr<SessionScreen> screen;
};

// Seven columns with their headers; every cell answers the alignment.
TEST_F(SessionScreenTest, ModelShowsSevenColumns)
{
    SessionRecord s = makeSession("Alpha");
    makeImageset(s, "one");
    makeImageset(s, "two");
    makeSession("Beta");
    SessionModel model(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 7);
    model.refresh();
    ASSERT_EQ(model.rowCount(), 2);

    const QStringList headers = {"", " ", "SESSION NAME", "IMAGE SETS", "TYPE", "PERMISSIONS", ""};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]) << c;
    EXPECT_FALSE(model.headerData(7, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

    EXPECT_EQ(model.index(0, 2).data().toString(), "Alpha");
    EXPECT_EQ(model.index(0, 3).data().toInt(), 2);
    EXPECT_EQ(model.index(1, 3).data().toInt(), 0);
    EXPECT_EQ(model.index(0, 4).data().toString(), "Local");
    EXPECT_EQ(model.index(0, 5).data().toString(), "Editor");
    EXPECT_FALSE(model.index(0, 0).data().isValid());
    EXPECT_FALSE(model.index(0, 6).data().isValid());
    EXPECT_FALSE(model.index(0, 1).data().isValid());
    EXPECT_FALSE(model.index(0, 1).data(Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_EQ(model.data(QModelIndex(), Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_FALSE(model.index(5, 2).data().isValid());

    // The count follows the store without a reload.
    makeImageset(s, "three");
    EXPECT_EQ(model.index(0, 3).data().toInt(), 3);
}

// "Name" orders byte-wise (capitals first), "Creation Date" by id, and an
// open after reordering opens the session of the clicked row.
TEST_F(SessionScreenTest, OrderComboOrdersTheRowsAndOpeningFollowsIt)
{
    makeSession("b");
    makeSession("C");
    makeSession("a");
    SessionScreen& s = makeScreen();
    EXPECT_EQ(shownNames(), QStringList({"b", "C", "a"}));
    s.orderBox()->setCurrentIndex(1);
    EXPECT_EQ(s.order(), "name");
    EXPECT_EQ(shownNames(), QStringList({"C", "a", "b"}));

    QSignalSpy selected(&s, &SessionScreen::signalSessionIsSelected);
    emit s.table()->doubleClicked(s.model()->index(1, 2));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(activeSession().name, "a");
    std::string name;
    EXPECT_TRUE(readActiveSessionName(&name));
    EXPECT_EQ(name, "a");

    s.orderBox()->setCurrentIndex(0);
    EXPECT_EQ(shownNames(), QStringList({"b", "C", "a"}));
}

// The menu reports its entries by index, the separator counted; a dismissed
// menu reports -1.
TEST_F(SessionScreenTest, MenuReportsEntryIndexes)
{
    makeSession("One");
    makeSession("Two");
    SessionsTableView view(nullptr);
    SessionModel model(&view);
    view.setModel(&model);
    model.refresh();
    view.resize(800, 400);
    view.show();
    ASSERT_EQ(view.menu()->actions().size(), 5);
    EXPECT_TRUE(view.menu()->actionAt(1)->isSeparator());
    const QStringList texts = {"Load", "", "Delete", "Rename", "Export"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.menu()->actionAt(i)->text(), texts[i]);

    QSignalSpy applied(&view, &SessionsTableView::signalApplyMenuSelected);
    for (int entry : {0, 2, 3, 4, -1}) {
        SCOPED_TRACE(entry);
        applied.clear();
        view.selectRow(1);
        chooseInMenu(view.menu(), entry);
        view.openContextMenu();
        ASSERT_EQ(applied.size(), 1);
        EXPECT_EQ(applied.first().at(0).toInt(), 1);
        EXPECT_EQ(applied.first().at(1).toInt(), entry);
    }

    // A right click on a row selects it and opens the menu for it; below the
    // rows it clears the selection and opens nothing.
    applied.clear();
    chooseInMenu(view.menu(), 3);
    const QRect first = view.visualRect(model.index(0, 2));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, first.center());
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.first().at(0).toInt(), 0);
    EXPECT_EQ(applied.first().at(1).toInt(), 3);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(50, 390));
    EXPECT_EQ(applied.size(), 1);
    EXPECT_FALSE(view.selectionModel()->hasSelection());
}

// No session: only the empty state. Creating names "New Session", then
// "(1)", "(2)", and the list replaces the empty state.
TEST_F(SessionScreenTest, CreatingNamesNewSessionsAndEndsTheEmptyState)
{
    SessionScreen& s = makeScreen();
    EXPECT_TRUE(s.emptyState()->isVisible());
    EXPECT_FALSE(s.createButton()->isVisible());
    EXPECT_FALSE(s.importButton()->isVisible());

    s.emptyState()->actionButton()->click();
    EXPECT_FALSE(s.emptyState()->isVisible());
    EXPECT_TRUE(s.createButton()->isVisible());
    EXPECT_TRUE(s.importButton()->isVisible());
    s.createButton()->click();
    s.createButton()->click();
    EXPECT_EQ(shownNames(), QStringList({"New Session", "New Session (1)", "New Session (2)"}));
    for (const SessionRecord& r : sessions())
        EXPECT_TRUE(QFileInfo(QString::fromStdString(sessionFolderPath(r.id))).isDir()) << r.name;
}

// Renames: an empty text or the own name in other letters change nothing;
// a name another session has gets the first free " (n)"; another session's name in other
// letters is a name of its own (letter case counts).
TEST_F(SessionScreenTest, RenameKeepsNamesUnique)
{
    makeSession("Line");
    makeSession("Other");
    makeSession("Other (1)");
    SessionScreen& s = makeScreen();
    struct Case
    {
        const char* typed;
        const char* result;
    } cases[] = {{"", "Line"},        {"LINE", "Line"},         {"Other", "Other (2)"},
                 {"OTHER", "OTHER"}, {"  Spaced  ", "Spaced"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
        whenChildShown<oxel_gui::wxDialogInput>(&s, [&c](oxel_gui::wxDialogInput* dialog) {
            child<QLineEdit>(dialog, "lineEdit")->setText(QString::fromLatin1(c.typed));
            clickChild(dialog, "confirmButton");
        });
        emit s.table()->signalApplyMenuSelected(0, SessionsTableView::Rename);
        EXPECT_EQ(shownNames().first(), c.result);
        EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));
        // Back to "Line" for the next case.
        std::unique_ptr<SessionRecord> row(selectSessionById(sessions().front().id));
        updateSession(row.get(), "Line");
        s.model()->refresh();
    }

    // Cancelling changes nothing and unlocks.
    QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
    whenChildShown<oxel_gui::wxDialogInput>(&s, [](oxel_gui::wxDialogInput* dialog) {
        child<QLineEdit>(dialog, "lineEdit")->setText("Changed");
        clickChild(dialog, "cancelButton");
    });
    emit s.table()->signalApplyMenuSelected(0, SessionsTableView::Rename);
    EXPECT_EQ(shownNames().first(), "Line");
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));
}

// Delete asks first; confirmed, the worker deletes the session with its
// folder, the screen unlocks and says so; the last deletion brings back the
// empty state. A deleted active session is no longer active.
TEST_F(SessionScreenTest, DeleteAsksThenDeletesOnTheWorker)
{
    SessionRecord keep = makeSession("Keep");
    SessionRecord doomed = populate("Doomed");
    SessionScreen& s = makeScreen();
    setActiveSession(doomed.key, doomed.name);
    wxDialogQuestionBox* box = wxDialogQuestionBox::instance();

    QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
    QSignalSpy notes(&s, &SessionScreen::signalDisplayNotification);
    whenShown(box, [box] { clickChild(box, "cancelButton"); });
    emit s.table()->signalApplyMenuSelected(1, SessionsTableView::Delete);
    EXPECT_EQ(sessions().size(), 2u);
    EXPECT_TRUE(lock.isEmpty());

    whenShown(box, [box] { clickChild(box, "confirmButton"); });
    emit s.table()->signalApplyMenuSelected(1, SessionsTableView::Delete);
    ASSERT_TRUE(waitFor([&] { return lock.size() >= 2; }));
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));
    EXPECT_EQ(shownNames(), QStringList({"Keep"}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(sessionFolderPath(doomed.id))));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(0).at(0).toString(), "Deleting Session");
    EXPECT_EQ(notes.at(1).at(0).toString(), "Session deleted successfully");
    EXPECT_TRUE(activeSessionKey().empty());

    whenShown(box, [box] { clickChild(box, "confirmButton"); });
    emit s.table()->signalApplyMenuSelected(0, SessionsTableView::Delete);
    ASSERT_TRUE(waitFor([&] { return lock.size() >= 4; }));
    EXPECT_TRUE(s.emptyState()->isVisible());
    EXPECT_FALSE(s.createButton()->isVisible());
    (void)keep;
}

// A deletion that finds no row says it failed.
TEST_F(SessionScreenTest, FailedDeletionIsReported)
{
    SessionScreen& s = makeScreen();
    QSignalSpy notes(&s, &SessionScreen::signalDisplayNotification);
    QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
    emit s.signalStartSessionDelete(4711);
    ASSERT_TRUE(waitFor([&] { return !notes.isEmpty(); }));
    EXPECT_EQ(notes.last().at(0).toString(), "Session could not be deleted");
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{false}));
}

// Export from the menu writes the archive to the chosen path and unlocks;
// a cancelled save dialog starts nothing.
TEST_F(SessionScreenTest, ExportFromTheMenu)
{
    populate();
    SessionScreen& s = makeScreen();
    QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
    QSignalSpy notes(&s, &SessionScreen::signalDisplayNotification);
    {
        DialogAnswers answers({QString()});
        emit s.table()->signalApplyMenuSelected(0, SessionsTableView::Export);
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].kind, oxel_gui::FileDialogRequest::SaveFile);
        EXPECT_EQ(answers.requests[0].caption, "Export session");
        EXPECT_EQ(answers.requests[0].filter, "Archive Files (*.zip)");
    }
    EXPECT_TRUE(lock.isEmpty());

    const QString path = outside("menu.zip");
    DialogAnswers answers({path});
    emit s.table()->signalApplyMenuSelected(0, SessionsTableView::Export);
    ASSERT_TRUE(waitFor([&] { return lock.size() >= 2; }, 30000));
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));
    EXPECT_TRUE(QFileInfo(path).isFile());
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last().at(0).toString(), "Export successfull");
    EXPECT_EQ(notes.at(notes.size() - 2).at(0).toString(), "Compressing the file");
}

// The local page's check: the imageset count of the archive, or the error
// strip and a disabled Next.
TEST_F(SessionScreenTest, LocalPageCheckTexts)
{
    oxel_gui::SessionImportLocalStep page(nullptr);
    QSignalSpy next(&page, &oxel_gui::SessionImportLocalStep::setNextButtonEnabled);
    const QString notZip = outside("text.zip");
    writeFile(notZip, "plain text");
    struct Case
    {
        int imagesets;
        const char* text;
    } cases[] = {{0, "Zero image sets detected"}, {1, "1 image set"}, {2, "2 image sets"}};
    for (const Case& c : cases) {
        QJsonArray sets;
        for (int i = 0; i < c.imagesets; ++i)
            sets.append(imagesetJson(QStringLiteral("s%1").arg(i), {}));
        const QString archive = outside(QStringLiteral("count%1.zip").arg(c.imagesets));
        writeCraftedZip(archive, {{"exp_session.json", sessionJson(sets)}});
        next.clear();
        page.setPathTest(archive);
        ASSERT_TRUE(checked(page));
        EXPECT_EQ(page.countLabelWidget()->text(), c.text);
        EXPECT_FALSE(page.errorStripWidget()->isVisibleTo(&page));
        EXPECT_EQ(next.last().at(0).toBool(), true);
    }
    // A refusal says why under the strip's text, in one line however long.
    QJsonObject state{{"name", 12}, {"key", ""}, {"state_color", "#00aa00"}, {"oldId", 1}};
    QJsonObject typed = imagesetJson("front", {});
    typed["roigroups"] = QJsonArray{QJsonObject{{"name", "Screw"}, {"states", QJsonArray{state}}, {"rois", QJsonArray()}}};
    const QString typedZip = outside("typed.zip");
    writeCraftedZip(typedZip, {{"exp_session.json", sessionJson({typed})}});
    page.resize(600, 400);
    {
        DialogAnswers cancelled({QString()}); // showing the page asks for an archive
        page.show();
    }
    struct Bad
    {
        QString path;
        QString reason; // a part of the reason
    } bads[] = {{notZip, "Can't extract session file archive"},
                {outside("absent.zip"), "There is no file at that path."},
                {QString(), ""},
                {typedZip, "the name of state 1 of annotation set 1 of imageset 1 is not a text"}};
    for (const Bad& bad : bads) {
        next.clear();
        page.setPathTest(bad.path);
        ASSERT_TRUE(checked(page));
        EXPECT_TRUE(page.countLabelWidget()->text().isEmpty());
        EXPECT_TRUE(page.errorStripWidget()->isVisibleTo(&page));
        EXPECT_EQ(next.last().at(0).toBool(), false);
        QLabel* reason = page.errorReasonWidget();
        EXPECT_TRUE(reason->toolTip().contains(bad.reason)) << reason->toolTip().toStdString();
        EXPECT_EQ(reason->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), reason->toolTip()) << "it fits whole";
        EXPECT_TRUE(page.errorStripWidget()->rect().contains(reason->geometry()));
    }
    // Narrower than the reason: two lines, broken inside a long name, and
    // shortened at the end.
    const auto fits = [&page] {
        QLabel* reason = page.errorReasonWidget();
        const QStringList lines = reason->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(reason->fontMetrics().horizontalAdvance(line), reason->width()) << line.toStdString();
        EXPECT_TRUE(page.errorStripWidget()->rect().contains(reason->geometry()));
        EXPECT_GE(reason->height(), reason->fontMetrics().lineSpacing() * lines.size());
    };
    page.resize(260, 400);
    QCoreApplication::processEvents();
    EXPECT_NE(page.errorReasonWidget()->text(), page.errorReasonWidget()->toolTip());
    fits();
    // A longer reason at the usual width shows whole in its two lines.
    QJsonObject geometry{{"key", ""}, {"type", "poly"}, {"wkt", 5}};
    QJsonObject roi{{"name", "r"}, {"key", ""}, {"imageId", 1}, {"roiStateId", 1}, {"geometries", QJsonArray{geometry}}};
    QJsonObject withRoi = imagesetJson("front", {});
    withRoi["roigroups"] = QJsonArray{QJsonObject{{"name", "Screw"}, {"states", QJsonArray()}, {"rois", QJsonArray{roi}}}};
    writeCraftedZip(typedZip, {{"exp_session.json", sessionJson({withRoi})}});
    page.resize(600, 400);
    page.setPathTest(typedZip);
    ASSERT_TRUE(checked(page));
    QCoreApplication::processEvents();
    QLabel* reason = page.errorReasonWidget();
    EXPECT_TRUE(reason->toolTip().contains("the text of geometry 1 of ROI 1 of annotation set 1 of imageset 1"))
        << reason->toolTip().toStdString();
    EXPECT_EQ(reason->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), reason->toolTip());
    fits();
}

// Showing the local page asks for the archive: cancelled on the first
// showing the card waits; a valid choice shows the archive card.
TEST_F(SessionScreenTest, LocalPageAsksForTheArchiveWhenShown)
{
    const QString archive = outside("one.zip");
    writeCraftedZip(archive, {{"exp_session.json", sessionJson({imagesetJson("s", {})})}});
    oxel_gui::SessionImportLocalStep page(nullptr);
    QSignalSpy next(&page, &oxel_gui::SessionImportLocalStep::setNextButtonEnabled);
    {
        DialogAnswers answers({QString()});
        page.show();
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].caption, "Import Session");
        EXPECT_EQ(answers.requests[0].filter, "Archive Files (*.zip)");
    }
    EXPECT_TRUE(page.importButtonWidget()->isVisible());
    EXPECT_FALSE(page.archiveCardWidget()->isVisible());
    EXPECT_FALSE(next.last().at(0).toBool());
    {
        DialogAnswers answers({archive});
        page.importButtonWidget()->click();
    }
    ASSERT_TRUE(checked(page));
    EXPECT_FALSE(page.importButtonWidget()->isVisible());
    EXPECT_TRUE(page.archiveCardWidget()->isVisible());
    EXPECT_EQ(page.countLabelWidget()->text(), "1 image set");
    EXPECT_TRUE(next.last().at(0).toBool());
    {
        // Cancelled after a valid choice: the choice stays.
        DialogAnswers answers({QString()});
        page.browseArchive();
    }
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page.path(), archive);
    EXPECT_TRUE(next.last().at(0).toBool());
}

// An archive whose description is 1 GiB (a few MB on disk): the page reads
// it on a thread of its own, shows how far it got and keeps Next off, the
// window goes on answering meanwhile, and choosing another archive stops
// the read at once.
TEST_F(SessionScreenTest, ALargeDescriptionIsCheckedWhileTheWindowAnswers)
{
    const QByteArray image = R"({"name":"a.png","key":"k","hash":"h","oldId":1,"assignType":1},)";
    QByteArray block;
    while (block.size() + image.size() <= (1 << 20))
        block += image;
    const int repeat = int((qint64(1) << 30) / block.size()) + 1;
    qint64 size = 0;
    quint32 crc = 0;
    const QByteArray deflated =
        repeatedDeflate(R"({"session":{"name":"Big","imagesets":[{"name":"s","key":"","images":[)", block, repeat,
                        R"({"name":"z.png","key":"k","hash":"h"}]}]}})", &size, &crc);
    ASSERT_GE(size, qint64(1) << 30);
    const QString big = outside("big.zip");
    writeCraftedZip(big, {CraftedEntry::raw("exp_session.json", deflated, size, crc)});
    ASSERT_LT(QFileInfo(big).size(), 64 << 20);
    const QString small = outside("small.zip");
    writeCraftedZip(small, {{"exp_session.json", sessionJson({imagesetJson("s", {})})}});

    auto page = std::make_unique<oxel_gui::SessionImportLocalStep>(nullptr);
    QSignalSpy next(page.get(), &oxel_gui::SessionImportLocalStep::setNextButtonEnabled);
    QSignalSpy answers(page.get(), &oxel_gui::SessionImportLocalStep::archiveChecked);
    page->setPathTest(big);
    ASSERT_TRUE(page->isChecking());
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(next.last().at(0).toBool()) << "no Next while the archive is read";

    // The event loop turns while the read goes on: the GUI thread never
    // works long between two turns (CPU time, so a busy machine is no matter).
    QElapsedTimer clock;
    clock.start();
    double last = threadCpuMs();
    double longest = 0;
    QString shown;
    while (clock.elapsed() < 1500 && page->isChecking()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, threadCpuMs() - last);
        last = threadCpuMs();
        shown = page->countLabelWidget()->text();
    }
    ASSERT_TRUE(page->isChecking()) << "1 GiB read in 1.5 s: the test reads too little";
    EXPECT_LT(longest, 100 * kSanitizerTimeScale) << "the window stood still while the archive was read";
    EXPECT_TRUE(shown.startsWith("Checking the archive... ")) << shown.toStdString();
    EXPECT_TRUE(answers.isEmpty());

    // Another choice stops the read; its answer never comes.
    page->setPathTest(small);
    ASSERT_TRUE(checked(*page));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.last().at(0).toBool());
    EXPECT_EQ(page->countLabelWidget()->text(), "1 image set");
    EXPECT_TRUE(next.last().at(0).toBool());
    QTest::qWait(200);
    EXPECT_EQ(answers.size(), 1);
    clock.restart();
    page.reset(); // waits for the stopped read
    EXPECT_LT(clock.elapsed(), 2000 * kSanitizerTimeScale);
}

// The whole import through the wizard: the type card, the archive, Import;
// the progress dialog ends with "Import Done", the list shows the new
// session, and the window unlocks when the dialog closes.
TEST_F(SessionScreenTest, ImportThroughTheWizard)
{
    SessionRecord original = populate("Imported");
    const QString archive = outside("wizard.zip");
    ASSERT_TRUE(exportTo(original.id, archive));
    SessionScreen& s = makeScreen();
    QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
    DialogAnswers answers({archive});

    oxel_gui::wxVirtualWizard* wizard = s.importWizard();
    whenShown(wizard, [&] {
        s.importTypePage()->localCardButton()->click();
        clickChild(wizard, "nextButton");
        EXPECT_TRUE(checked(*s.importLocalPage()));
        EXPECT_EQ(s.importLocalPage()->countLabelWidget()->text(), "2 image sets");
        auto* next = child<QPushButton>(wizard, "nextButton");
        EXPECT_TRUE(next->isEnabled());
        EXPECT_EQ(next->text(), "Import");
        next->click();
    });
    s.importButton()->click();
    EXPECT_FALSE(wizard->isVisible());
    ASSERT_TRUE(s.importProgress()->isVisible());
    EXPECT_TRUE(lock.last().at(0).toBool());
    ASSERT_TRUE(waitFor([&] { return s.importProgress()->done()->isVisible(); }, 30000));
    EXPECT_EQ(s.importProgress()->headline()->text(), "Import Done");
    EXPECT_EQ(s.importProgress()->status()->text(), "Import Completed");
    EXPECT_TRUE(s.importProgress()->hint()->text().isEmpty());
    EXPECT_EQ(shownNames(), QStringList({"Imported", "Imported (1)"}));
    EXPECT_TRUE(s.importLocalPage()->path().isEmpty());
    s.importProgress()->done()->click();
    EXPECT_FALSE(s.importProgress()->isVisible());
    EXPECT_FALSE(lock.last().at(0).toBool());
}

// Finishing the wizard without a path imports nothing and unlocks.
TEST_F(SessionScreenTest, FinishingWithoutAPathImportsNothing)
{
    SessionScreen& s = makeScreen();
    QSignalSpy lock(&s, &SessionScreen::requestLockScreen);
    s.slotImportWizardFinished();
    EXPECT_FALSE(s.importProgress()->isVisible());
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{false}));
    EXPECT_TRUE(sessions().empty());
}

// The import-from-server choice is not offered in this version.
TEST_F(SessionScreenTest, ServerImportIsNotAvailable)
{
    SessionScreen& s = makeScreen();
    QSignalSpy notes(&s, &SessionScreen::signalDisplayNotification);
    emit s.importTypePage()->importRemoteButtonPressed();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().at(0).toString(), "This feature is not available in this version!");
    EXPECT_EQ(notes.first().at(2).toInt(), 300);
    EXPECT_TRUE(sessions().empty());
}

// The progress dialog: Stop shows "Import stopped" at once and enables the
// close button; a failure shows its reason; no key closes the dialog.
TEST_F(SessionScreenTest, ProgressDialogStates)
{
    oxel_gui::SessionImportProgressStep dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.headline()->text(), "Importing...");
    EXPECT_EQ(dialog.status()->text(), "Importing in progress");
    EXPECT_FALSE(dialog.close()->isEnabled());
    EXPECT_TRUE(dialog.stop()->isVisible());
    EXPECT_FALSE(dialog.done()->isVisible());

    QSignalSpy stop(&dialog, &oxel_gui::SessionImportProgressStep::stopImport);
    dialog.stop()->click();
    EXPECT_EQ(stop.size(), 1);
    EXPECT_EQ(dialog.status()->text(), "Import stopped");
    EXPECT_TRUE(dialog.close()->isEnabled());
    EXPECT_FALSE(dialog.stop()->isVisible());
    EXPECT_TRUE(dialog.hint()->text().isEmpty()) << "stopped, the import no longer asks to wait";
    dialog.onImportDone(false);
    EXPECT_EQ(dialog.status()->text(), "Import stopped");
    EXPECT_EQ(dialog.headline()->text(), "Importing...");
    EXPECT_FALSE(dialog.done()->isVisible());
    dialog.onImportFailed("Can't extract session file archive");
    EXPECT_EQ(dialog.hint()->text(), "Can't extract session file archive");

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.status()->text(), "Importing in progress");
    EXPECT_TRUE(dialog.hint()->text().startsWith("Importing has begun."));
    dialog.onImportDone(true);
    EXPECT_EQ(dialog.headline()->text(), "Import Done");
    EXPECT_EQ(dialog.status()->text(), "Import Completed");
    EXPECT_TRUE(dialog.done()->isVisible());
    EXPECT_FALSE(dialog.hint()->text().contains("Importing has begun")) << "done, nothing is begun any more";
    dialog.done()->click();
    EXPECT_FALSE(dialog.isVisible());
}

// The bar: 72 pixels high, the owner line, and the signed-in user's name
// cut to 120 pixels.
TEST_F(SessionScreenTest, BottomBarShowsOwnerAndUser)
{
    QWidget parent;
    oxel_train_gui::SessionBottomBar bar(&parent);
    EXPECT_EQ(bar.height(), 72);
    EXPECT_EQ(bar.ownerLabel()->text(), QStringLiteral("Quantiva ") + QString::number(QDate::currentDate().year()));
    EXPECT_EQ(bar.ownerLabel()->property("type").toString(), "bottom_bar");

    LoginState.clear();
    EXPECT_TRUE(bar.shownUserName().isEmpty());
    LoginState.user_name = "ann";
    EXPECT_EQ(bar.shownUserName(), "ann");
    LoginState.user_name = std::string(60, 'w');
    const QString cut = bar.shownUserName();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    LoginState.clear();

    SessionScreen& s = makeScreen();
    ASSERT_NE(s.bottomBar(), nullptr);
    EXPECT_EQ(s.bottomBar()->height(), 72);
    EXPECT_EQ(s.bottomBar()->geometry().bottom(), s.height() - 1);
    EXPECT_EQ(s.bottomBar()->width(), s.width());
}

// Tab into the table marks the row the keys act on, even a lone row that no
// arrow can move to; a selection the user made is kept.
TEST_F(SessionScreenTest, TheRowTakenByTabIsInSight)
{
    makeSession("only");
    SessionScreen& s = makeScreen();
    QTableView* table = s.table();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    table->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->selectionModel()->isRowSelected(0, QModelIndex()); },
                                int(2000 * kSanitizerTimeScale)));
    EXPECT_EQ(table->currentIndex().row(), 0);

    makeSession("second");
    s.model()->refresh();
    s.orderBox()->setFocus(Qt::TabFocusReason);
    selectRow(1);
    table->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_FALSE(table->selectionModel()->isRowSelected(0, QModelIndex()));
}
