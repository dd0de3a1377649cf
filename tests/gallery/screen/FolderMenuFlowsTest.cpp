// The folder menu's "Export Images" and "State Distribution", and the folder
// export wizard that no entry opens.
#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "datasets/operations/dialogExportDataset.h"
#include "datasets/operations/exportWizardSteps.h"
#include "gallery/GalleryState.h"
#include "storage/Database.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTest>

using oxel_gui::wxVirtualWizard;
using oxel_train_gui::GalleryScreen;
using oxel_train_gui::StateDistributionSteps;

namespace {

using Notice = std::pair<QString, int>;

// The notices the screen showed, text and duration.
std::vector<Notice> noticesOf(const QSignalSpy& spy)
{
    // Argument 0 of the signal is the text and argument 2 the duration; a duration of -1 belongs
    // to the notice of a job still running.
    std::vector<Notice> out;
    for (const QList<QVariant>& n : spy)
        out.emplace_back(n.at(0).toString(), n.at(2).toInt());
    return out;
}

// Answers an empty array for a file that can't be opened. Two absent files therefore compare
// equal, and a caller that needs a real copy must also check that the content isn't empty.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString storedPathOf(int imageId)
{
    // The caller owns the selected record, hence the unique_ptr. Its path is taken relative to the
    // working folder, and an id without a row gives an empty path.
    std::unique_ptr<ImageRecord> image(selectImageById(imageId));
    return image ? QDir::current().filePath(QString::fromStdString(image->path)) : QString();
}

// The wizard's Next button while it reads this text (Next, or the finish text
// on the last page).
QAbstractButton* wizardButton(wxVirtualWizard* wizard, const QString& text)
{
    // Looks the button up by object name and then compares its text, so a null answer means either
    // that there is no such button or that the wizard is on a page with another label.
    auto* next = wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
    return next && next->text() == text ? next : nullptr;
}

} // namespace

// Drives the folder menu without a user: the entry to pick is set in menuChoice before the menu
// opens, and the directory chooser is replaced by a function that answers at once. lastMenu keeps
// the menu that was shown so that its entries can be inspected.
class FolderMenuFlows : public GalleryTest
{
protected:
    void TearDown() override
    {
        // A State Distribution run leaves activeImageset set, so it is emptied here, before the
        // base class takes down the rest.
        activeImageset.reset();
        GalleryTest::TearDown();
    }
    // Runs a folder menu entry on the tile, as a right click and a pick do.
    void runEntry(const QString& tile, int entry)
    {
        // Must be set before the menu is shown, because the pick happens inside
        // showMenuFolderEdit().
        menuChoice = entry;
        folderMenu().showMenuFolderEdit(tileNamed(tile));
        QCoreApplication::processEvents();
    }
    bool entryEnabled(const QString& tile, int entry)
    {
        // -1 picks nothing: the menu gets its enabled states for this tile but runs no entry. It
        // also overwrites an earlier choice, which is why runEntry() sets its own each time.
        menuChoice = -1;
        folderMenu().showMenuFolderEdit(tileNamed(tile));
        return lastMenu->actionAt(entry)->isEnabled();
    }
    // The folder that the next directory chooser answers; created here.
    QString chooseFolder(const QString& name)
    {
        const QString folder = dir.file(name);
        QDir().mkpath(folder);
        // The chooser is called after this method has returned, so the folder is captured by
        // value. The caption is recorded for the test to compare.
        screen->runners().openFolder = [this, folder](QWidget*, const QString& caption, const QString&) {
            captions << caption;
            return folder;
        };
        return folder;
    }
    QStringList captions;
};

// ---------------------------------------------------------------------------
// Export Images

struct ExportCase
{
    // One outcome of the export. The images that are gone are the first ones: with images 3 and
    // missing 1, a.png is lost while b.png and c.png must arrive.
    const char* name;
    int images;      // images of the imageset, a.png, b.png, ...
    int missing;     // of them, whose stored file is gone
    const char* notice;
    int duration;
};

class FolderExportImages : public FolderMenuFlows, public ::testing::WithParamInterface<ExportCase>
{
};

// The result says whether every image, some or none reached the folder.
TEST_P(FolderExportImages, TellsAllSomeOrNone)
{
    const ExportCase c = GetParam();
    ImagesetRecord set = imageset("Parts");
    std::vector<int> ids;
    // Ids are kept in the order of the letters, so ids[i] belongs to the file named 'a' + i. The
    // widths 40, 41, 42 make the pictures differ, so a copy under the wrong name is noticed.
    for (int i = 0; i < c.images; ++i)
        ids.push_back(addImage(set, std::string(1, static_cast<char>('a' + i)) + ".png", 40 + i, 30));
    // Only the stored file goes; the row stays, so the export still comes across the image.
    for (int i = 0; i < c.missing; ++i)
        ASSERT_TRUE(QFile::remove(storedPathOf(ids[i])));
    makeScreen();
    reload();
    const QString target = chooseFolder(QStringLiteral("out"));
    // Both spies start after the reload, so they record what the export itself emits.
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);

    ASSERT_TRUE(entryEnabled(QStringLiteral("Parts"), GalleryScreen::MenuExportImages));
    runEntry(QStringLiteral("Parts"), GalleryScreen::MenuExportImages);

    EXPECT_EQ(captions, QStringList{QStringLiteral("Select a folder")});
    const std::vector<Notice> shown = noticesOf(notices);
    // Exactly one running notice and one result, in this order. The running one has duration -1,
    // and the result replaces it for a limited time.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], Notice(QStringLiteral("Exporting images"), -1));
    EXPECT_EQ(shown[1], Notice(QString::fromLatin1(c.notice), c.duration));
    for (int i = 0; i < c.images; ++i) {
        const QString file = QDir(target).filePath(QString(QChar('a' + i)) + QStringLiteral(".png"));
        if (i < c.missing) {
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        } else {
            EXPECT_EQ(contentOf(file), contentOf(storedPathOf(ids[i]))) << file.toStdString();
            // Needed beside the comparison above, since two unreadable files would both read as
            // empty and count as equal.
            EXPECT_FALSE(contentOf(file).isEmpty());
        }
    }
    // The number of lock signals may be higher; what counts is that the first one locks and the
    // last one releases.
    ASSERT_GE(lock.size(), 2);
    EXPECT_TRUE(lock.first().at(0).toBool());
    EXPECT_FALSE(lock.last().at(0).toBool());
}

// An imageset without images reports the same failure as one whose files are all gone: in both
// cases nothing reached the folder.
INSTANTIATE_TEST_SUITE_P(Results, FolderExportImages,
                         ::testing::Values(ExportCase{"all", 3, 0, "Exporting Done", 1000},
                                           ExportCase{"some", 3, 1, "Some images could not be exported", 2000},
                                           ExportCase{"none", 2, 2, "Exporting Failed", 2000},
                                           ExportCase{"empty", 0, 0, "Exporting Failed", 2000}),
                         [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// Files of the same name in the folder are replaced; a name that climbs out
// is written by its last part inside the folder; two images of one name both
// arrive.
TEST_F(FolderMenuFlows, ExportImagesStaysInTheFolderAndKeepsEveryImage)
{
    ImagesetRecord set = imageset("Parts");
    const int a = addImage(set, "a.png", 40, 30);
    const int b = addImage(set, "b.png", 41, 30);
    const int c = addImage(set, "c.png", 42, 30);
    // Only the names in the store change, the stored files stay where they are. From out/inner
    // this name would lead two levels up, to escape.png directly in the test folder.
    execSql("UPDATE images SET name = ? WHERE id = ?", {std::string("../../escape.png"), b});
    // Now a and c share one name, so the second to be written needs another: a_2.png.
    execSql("UPDATE images SET name = ? WHERE id = ?", {std::string("a.png"), c});
    makeScreen();
    reload();
    const QString target = chooseFolder(QStringLiteral("out/inner"));
    // An older file under the name of the first image. It must be overwritten, and must not push
    // that image on to a_2.png.
    writeFile(QDir(target).filePath(QStringLiteral("a.png")), QByteArray("old"));

    runEntry(QStringLiteral("Parts"), GalleryScreen::MenuExportImages);

    EXPECT_EQ(contentOf(QDir(target).filePath(QStringLiteral("a.png"))), contentOf(storedPathOf(a)));
    EXPECT_EQ(contentOf(QDir(target).filePath(QStringLiteral("escape.png"))), contentOf(storedPathOf(b)));
    EXPECT_EQ(contentOf(QDir(target).filePath(QStringLiteral("a_2.png"))), contentOf(storedPathOf(c)));
    // The two places a path that climbs could reach: two levels up as the name says, and one level
    // up.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("escape.png"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("out/escape.png"))));
}

// A cancelled chooser exports nothing, says nothing and releases the lock.
TEST_F(FolderMenuFlows, CancelledExportImagesDoesNothing)
{
    ImagesetRecord set = imageset("Parts");
    addImage(set);
    makeScreen();
    reload();
    // An empty path is the chooser's answer for a cancelled dialog, as with Qt's own directory
    // dialog.
    screen->runners().openFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);

    runEntry(QStringLiteral("Parts"), GalleryScreen::MenuExportImages);

    EXPECT_EQ(notices.size(), 0);
    // One lock and one release. The lock is taken even though the user cancels, so the early way
    // out has to give it back as well.
    ASSERT_EQ(lock.size(), 2);
    EXPECT_FALSE(lock.last().at(0).toBool());
}

// ---------------------------------------------------------------------------
// State Distribution

// Stands in for the training pages that the program hands in (the program's
// own pages are driven in tests/app/PickerStepsTest.cpp).
class StandInPage : public QWidget
{
public:
    using QWidget::QWidget;
};

// Hands the screen a factory for two plain pages and records how the screen uses it: which screen
// and wizard it was given, and how often the hooks before and after a run were called.
class FolderStateDistribution : public FolderMenuFlows
{
protected:
    // Call this before makeScreen(): the screen is constructed with the factory, so one installed
    // later would come too late for its wizard.
    void installSteps()
    {
        stateDistributionSteps = [this](GalleryScreen* s, wxVirtualWizard* w) {
            madeFor = s;
            madeWith = w;
            StateDistributionSteps steps;
            steps.selection = new StandInPage(s);
            steps.distribution = new StandInPage(s);
            steps.beforeRun = [this] {
                ++beforeRuns;
                // The name is copied at the moment of the call, which later proves that the
                // imageset was already active when the hook ran and not set afterwards.
                imagesetAtBeforeRun = activeImageset ? activeImageset->name : std::string();
            };
            steps.afterRun = [this] { ++afterRuns; };
            return steps;
        };
    }
    GalleryScreen* madeFor = nullptr;
    wxVirtualWizard* madeWith = nullptr;
    int beforeRuns = 0;
    int afterRuns = 0;
    std::string imagesetAtBeforeRun;
};

// Without the pages the program hands in there is no wizard to run.
TEST_F(FolderStateDistribution, WithoutPagesTheEntryStaysDisabled)
{
    imageset("Parts");
    makeScreen();
    reload();
    EXPECT_TRUE(entryEnabled(QStringLiteral("Parts"), GalleryScreen::MenuExportImages));
    EXPECT_FALSE(entryEnabled(QStringLiteral("Parts"), GalleryScreen::MenuStateDistribution));
    // The wizard object exists in any case; without a factory it just has no pages.
    EXPECT_EQ(stateDistribution().stateDistributionFrame()->stack()->count(), 0);
}

// The entry runs the two pages for the tile's imageset under the lock; its
// last button reads "Close", and closing readies the wizard for the next run.
TEST_F(FolderStateDistribution, RunsTheTwoPagesForTheTileAndCloses)
{
    // A second set besides the one that is run, so that taking any set other than the tile's would
    // be noticed.
    imageset("Bolts");
    imageset("Parts");
    installSteps();
    makeScreen();
    reload();
    wxVirtualWizard* wizard = stateDistribution().stateDistributionFrame();
    EXPECT_EQ(madeFor, screen.get());
    EXPECT_EQ(madeWith, wizard);
    ASSERT_EQ(wizard->stack()->count(), 2);
    EXPECT_EQ(wizard->stack()->widget(0)->objectName(), QStringLiteral("Select Annotation Set"));
    EXPECT_EQ(wizard->stack()->widget(1)->objectName(), QStringLiteral("State Distribution"));
    EXPECT_EQ(wizard->stack()->widget(0), stateDistribution().stateDistributionSelectionPage());
    EXPECT_EQ(wizard->stack()->widget(1), stateDistribution().stateDistributionPage());

    QStringList seen;
    bool lockedWhileShown = false;
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    // Takes the place of the real wizard run and clicks through both pages. It is called inside
    // runEntry(), so capturing the test's locals by reference is enough.
    screen->runners().wizard = [&](wxVirtualWizard* w) {
        // At this moment exactly one lock signal must have been sent, with true: the screen locks
        // before the wizard runs and hasn't released yet.
        lockedWhileShown = lock.size() == 1 && lock.first().at(0).toBool();
        w->restart();
        w->show();
        QCoreApplication::processEvents();
        seen << w->stack()->currentWidget()->objectName();
        // The plain pages never enable the button themselves, and a click on a disabled button
        // does nothing.
        w->setNextButtonEnabled(true);
        QAbstractButton* next = wizardButton(w, QStringLiteral("Next"));
        // A failed assertion in here leaves only this function, not the test; the expectations
        // after runEntry() are still evaluated.
        ASSERT_NE(next, nullptr);
        QTest::mouseClick(next, Qt::LeftButton);
        seen << w->stack()->currentWidget()->objectName();
        w->setNextButtonEnabled(true);
        QAbstractButton* close = wizardButton(w, QStringLiteral("Close"));
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    ASSERT_TRUE(entryEnabled(QStringLiteral("Parts"), GalleryScreen::MenuStateDistribution));
    runEntry(QStringLiteral("Parts"), GalleryScreen::MenuStateDistribution);

    EXPECT_EQ(seen, QStringList({"Select Annotation Set", "State Distribution"}));
    EXPECT_TRUE(lockedWhileShown);
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->name, "Parts");
    EXPECT_EQ(imagesetAtBeforeRun, "Parts");
    EXPECT_EQ(beforeRuns, 1);
    EXPECT_EQ(afterRuns, 1);
    // Closing hides the wizard and takes it back to its first page, where the next run starts.
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->currentIndex(), 0);
    ASSERT_GE(lock.size(), 2);
    EXPECT_FALSE(lock.last().at(0).toBool());
}

// A tile whose imageset row is gone runs nothing.
TEST_F(FolderStateDistribution, AGoneImagesetRunsNothing)
{
    ImagesetRecord set = imageset("Parts");
    installSteps();
    makeScreen();
    reload();
    int runs = 0;
    screen->runners().wizard = [&](wxVirtualWizard*) { ++runs; };
    // Deleted after the reload, so the tile is still on the page and can be clicked although its
    // row no longer exists.
    execSql("DELETE FROM imagesets WHERE id = ?", {set.id});
    runEntry(QStringLiteral("Parts"), GalleryScreen::MenuStateDistribution);
    EXPECT_EQ(runs, 0);
    // The check for the row comes before the hook, so not even the preparation of a run takes
    // place.
    EXPECT_EQ(beforeRuns, 0);
}

// ---------------------------------------------------------------------------
// The folder export wizard (built and wired, opened by no entry)

TEST_F(FolderMenuFlows, FolderExportWizardPagesAndWiring)
{
    // No imageset and no reload: the wizard and its pages exist as soon as the screen does.
    makeScreen();
    wxVirtualWizard* wizard = exports().folderExportFrame();
    ASSERT_NE(wizard, nullptr);
    ASSERT_EQ(wizard->stack()->count(), 2);
    EXPECT_EQ(wizard->stack()->widget(0), exports().folderExportFormatPage());
    EXPECT_EQ(wizard->stack()->widget(1), exports().folderExportGroupsPage());
    EXPECT_EQ(wizard->stack()->widget(0)->objectName(), QStringLiteral("Export"));
    EXPECT_EQ(wizard->stack()->widget(1)->objectName(), QStringLiteral("Select ROI Group"));

    // "Annotated Images" shows the output options of the second page.
    oxel_gui::exportWizardStep1* format = exports().folderExportFormatPage();
    oxel_gui::exportWizardStep2* groups = exports().folderExportGroupsPage();
    wizard->restart();
    wizard->show();
    QCoreApplication::processEvents();
    EXPECT_NE(wizardButton(wizard, QStringLiteral("Next")), nullptr);
    EXPECT_TRUE(wizardButton(wizard, QStringLiteral("Next"))->isEnabled());
    // The format is chosen on the first page before Next is clicked; the second page shows its
    // output options because of this choice.
    QTest::mouseClick(format->box(3), Qt::LeftButton);
    QTest::mouseClick(wizardButton(wizard, QStringLiteral("Next")), Qt::LeftButton);
    EXPECT_TRUE(groups->fileNamesSwitch()->isVisible());
    EXPECT_TRUE(groups->formatList()->isVisible());
    wizard->hide();
}

// Its end reads every choice of both pages, the "Add File Names" switch
// among them, and exports the tile's imageset through the dataset export
// dialog; without a tile it exports nothing.
TEST_F(FolderMenuFlows, FolderExportWizardEndReadsThePages)
{
    ImagesetRecord set = imageset("Parts");
    const int image = addImage(set);
    addRoi(image, addGroup(set.id, "Screws"), 0);
    makeScreen();
    reload();
    std::vector<QDialog*> dialogs;
    // Records each dialog and answers 0 in its place, so the export dialog is requested but never
    // waits for a user.
    onDialog = [&](QDialog* d) {
        dialogs.push_back(d);
        return 0;
    };
    oxel_gui::exportWizardStep1* format = exports().folderExportFormatPage();
    oxel_gui::exportWizardStep2* groups = exports().folderExportGroupsPage();
    wxVirtualWizard* wizard = exports().folderExportFrame();

    // Emitting the signal directly runs the end of the wizard without going through its pages. No
    // tile is selected yet, so the choice is read and marked finished, but no dialog opens.
    emit wizard->finished(wizard->stack());
    EXPECT_TRUE(exports().folderExportChoice().finished);
    EXPECT_EQ(exports().folderExportChoice().folder, nullptr);
    EXPECT_TRUE(dialogs.empty());

    format->box(1)->click();  // COCO
    groups->setImageset(&set);
    groups->fileNamesSwitch()->setChecked(true);
    groups->formatList()->setCurrentIndex(3);
    groups->setSelectedFolder(tileNamed(QStringLiteral("Parts")));
    emit wizard->finished(wizard->stack());

    // This second end overwrites the choice of the first. Each value set above must come back;
    // copyImages was not touched and stays false.
    const GalleryScreen::FolderExportChoice& choice = exports().folderExportChoice();
    // The second box, index 1, is stored as format 2, so the stored number is not the index of the
    // box.
    EXPECT_EQ(choice.format, 2);
    EXPECT_TRUE(choice.addFileNames);
    EXPECT_FALSE(choice.copyImages);
    EXPECT_EQ(choice.outputFormat, 3);
    EXPECT_EQ(choice.folder, tileNamed(QStringLiteral("Parts")));
    // One dialog in all: the end without a tile added none, and the end with a tile added exactly
    // one.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], static_cast<QDialog*>(exports().datasetExportDialog()));
}
