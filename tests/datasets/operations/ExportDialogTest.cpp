/*
 * Drives the export dialog as a user would, by clicking its buttons, and checks its pages, titles,
 * signals and files. The dialog goes from choosing a format to choosing annotation groups, and for
 * YOLO on to a warning page, before a folder is asked for and the export runs. A replaceable
 * folder chooser keeps the tests free of a native dialog: it returns either no folder, which stops
 * short of exporting, or a prepared one. The fixture fills a session store with pictures that have
 * ROIs. Two tests look at the wizard pages on their own, without the dialog.
 */
#include "tests/support/ThreadCpuTime.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/LabelMeImporter.h"
#include "datasets/operations/dialogExportDataset.h"
#include "widgets/DialogPlacement.h"
#include "datasets/operations/exportWizardSteps.h"
#include "gallery/ComponentSelectionSteps.h"
#include "gallery/wxRoiGroupLists.h"
#include "storage/ImageIntake.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxToggleButton.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>

using namespace oxel_train_gui;
using oxel_gui::exportWizardStep1;
using oxel_gui::exportWizardStep2;

// Fixture with an active session, a ready-made annotated imageset and helpers to wait for signals
// and to find parts of the dialog.
class ExportDialog : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession("S");
        setActiveSession(session.key, session.name);
    }
    void TearDown() override
    {
        // The flag is global and outlives a test, so it is reset here, even after a failed
        // assertion, or later tests would run in verbose mode.
        g_settings.is_verbose_mode_on = false;
        clearActiveSession();
        SessionStoreTest::TearDown();
    }
    // An imageset of n pictures, each with one rectangle in "A" and one in "C"
    // ("B" stays empty).
    ImagesetRecord annotated(int n, int usage = 0)
    {
        // Each call makes a new imageset, all named "Parts", so tests tell them apart by key or
        // id.
        ImagesetRecord set = makeImageset(session, "Parts");
        execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {usage, set.id});
        const int a = addGroup(set.id, "A");
        addGroup(set.id, "B");
        const int c = addGroup(set.id, "C");
        const int sa = addState(a, "OK");
        const int sc = addState(c, "NG");
        // One file serves as the source for all n pictures; they differ by the name they are
        // registered with.
        const std::string source = writeFile(dir.file("src/p.png"), pictureBytes(16, 12));
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<ImageRecord> image(
                addImageToImageset("p" + std::to_string(i) + ".png", source, set.id, 1));
            addRoi(image->id, a, sa);
            addRoi(image->id, c, sc);
        }
        // There is no WHERE clause: every geometry in the store gets this rectangle, also those of
        // earlier calls. It spans 2 to 10 by 2 to 8 and so lies within the 16 x 12 picture.
        execSql("UPDATE geometries SET type = 'rect', wkt = 'POLYGON((2 2,10 2,10 8,2 8,2 2))'");
        return set;
    }
    // Pumps events until done() holds or the scaled time is over. The condition is evaluated once
    // more at the end, so the return value reflects the final state and not merely the timeout.
    static bool waitFor(const std::function<bool()>& done, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < qint64(ms) * kSanitizerTimeScale)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Clicks the check box of the row with this name, so the dialog reacts as it does to a user. A
    // name without a row does nothing.
    void tick(dialogExportDataset& d, const QString& name)
    {
        for (oxel_gui::wxRoiGroupExportItem* row : d.componentPage()->list()->items())
            if (row->itemName() == name)
                row->checkBox()->click();
    }
    // The dialog's title, found while it reads "Select Format".
    static QLabel* titleLabel(dialogExportDataset& d)
    {
        for (QLabel* label : d.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Select Format"))
                return label;
        // Callers assert on the pointer, since no label matches once the dialog has left its first
        // page.
        return nullptr;
    }
    SessionRecord session;
};

TEST_F(ExportDialog, UsageTypeLimitsTheFormats)
{
    // The number of formats on offer, indexed by usage type 0 to 3. Together with the check of
    // button 0 below, it means that types 1 and 2 leave just the first format.
    const int allowed[] = {6, 1, 1, 6};
    for (int usage = 0; usage < 4; ++usage) {
        const ImagesetRecord set = annotated(1, usage);
        dialogExportDataset d(nullptr);
        d.setImagesetKey(set.key);
        int enabled = 0;
        for (auto* b : d.formatButtons())
            enabled += b->isEnabled() ? 1 : 0;
        EXPECT_EQ(enabled, allowed[usage]) << usage;
        EXPECT_TRUE(d.formatButtons().at(0)->isEnabled());
    }
}

TEST_F(ExportDialog, YoloGoesThroughTheWarningAndCocoStraightToTheChooser)
{
    const ImagesetRecord set = annotated(1);
    dialogExportDataset d(nullptr);
    QStringList captions;
    // Replaces the folder dialog: notes the caption it would have had and returns a null string,
    // as if no folder had been picked. The captions thus show when, and for which format, a folder
    // was asked for.
    d.setFolderChooser([&](QWidget*, const QString& caption) {
        captions << caption;
        return QString();
    });
    QSignalSpy start(&d, &dialogExportDataset::startExport);
    d.setImagesetKey(set.key);
    d.show();
    // No format is chosen yet, so there is no way on.
    EXPECT_FALSE(d.actionButton()->isEnabled());
    d.formatButtons().at(3)->click();
    EXPECT_TRUE(d.actionButton()->isEnabled());
    d.actionButton()->click();
    EXPECT_EQ(d.pages()->currentIndex(), 1);
    EXPECT_EQ(d.actionButton()->text(), QStringLiteral("Export"));
    // The second page blocks its button again until at least one group is ticked.
    EXPECT_FALSE(d.actionButton()->isEnabled());
    tick(d, "A");
    EXPECT_TRUE(d.actionButton()->isEnabled());
    d.actionButton()->click();
    EXPECT_EQ(d.pages()->currentIndex(), 2);
    // YOLO shows its warning page first; the folder is not asked for before that has been passed.
    EXPECT_TRUE(captions.isEmpty());
    d.previousButton()->click();
    EXPECT_EQ(d.pages()->currentIndex(), 1);
    // Two clicks: the first leads from the groups to the warning again, the second from the
    // warning to the folder chooser.
    d.actionButton()->click();
    d.actionButton()->click();
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions.at(0), QStringLiteral("Export Yolo V3 Dataset"));

    // Without a folder the dialog has stayed on the warning page, so two steps back lead to the
    // formats.
    d.previousButton()->click();
    d.previousButton()->click();
    EXPECT_EQ(d.pages()->currentIndex(), 0);
    d.formatButtons().at(1)->click();
    // From the formats to the groups, then straight to the chooser. No group is ticked here: the
    // tick on "A" from the first pass must still count, since click() does nothing on a disabled
    // button.
    d.actionButton()->click();
    d.actionButton()->click();
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions.at(1), QStringLiteral("Export Coco Dataset"));
    // The chooser was opened twice and gave no folder either time, so no export may have started.
    EXPECT_EQ(start.count(), 0);
    // Escape closes as the close cross does.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &escape);
    EXPECT_FALSE(d.isVisible());
}

// The title says what each page asks for.
TEST_F(ExportDialog, EachPageHasItsTitle)
{
    const ImagesetRecord set = annotated(1);
    dialogExportDataset d(nullptr);
    d.setFolderChooser([](QWidget*, const QString&) { return QString(); });
    d.setImagesetKey(set.key);
    d.show();
    // Must be looked up before the first page is left, because titleLabel searches by the text.
    // The same label object changes its text later, so the pointer stays good for all pages.
    QLabel* title = titleLabel(d);
    ASSERT_NE(title, nullptr);
    // Button 3 is a YOLO format, whose path visits all three pages.
    d.formatButtons().at(3)->click();
    d.actionButton()->click();
    EXPECT_EQ(title->text(), QStringLiteral("Select Annotation Sets"));
    tick(d, "A");
    d.actionButton()->click();
    EXPECT_EQ(title->text(), QStringLiteral("Polygons Become Rectangles"));
    d.previousButton()->click();
    d.previousButton()->click();
    EXPECT_EQ(title->text(), QStringLiteral("Select Format"));
}

// The YOLO warning is body text: smaller than the dialog's title, wrapped
// whole within its page.
TEST_F(ExportDialog, TheYoloWarningIsSetAsBodyText)
{
    dialogExportDataset d(nullptr);
    d.show();
    QLabel* title = titleLabel(d);
    ASSERT_NE(title, nullptr);
    QLabel* warning = nullptr;
    for (QLabel* label : d.pages()->widget(2)->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Warning: Yolo formats")))
            warning = label;
    ASSERT_NE(warning, nullptr);
    // Goes to the page directly, without the clicks that lead there. The events processed next let
    // the layout give the label its real width, on which the height for wrapped text depends.
    d.pages()->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_LE(warning->font().pointSizeF(), 12.0);
    // A warning at 12 points needs a title larger than 16 points to pass.
    EXPECT_LT(warning->font().pointSizeF(), title->font().pointSizeF() * 0.75);
    EXPECT_TRUE(warning->wordWrap());
    // The height the text takes when wrapped at its current width; if it were more than the page
    // has, lines would be cut off.
    const int needed = warning->heightForWidth(warning->width());
    EXPECT_LE(needed, d.pages()->height()) << "the warning does not fit its page";
}

// LabelMe out and back in: the same images and ROIs of the checked
// components; the log has its two lines and progress reaches the end.
TEST_F(ExportDialog, LabelMeExportReimportsAndLogs)
{
    g_settings.is_verbose_mode_on = true;
    const ImagesetRecord set = annotated(5);
    const QString out = dir.file("out");
    QDir().mkpath(out);
    dialogExportDataset d(nullptr);
    d.setFolderChooser([&](QWidget*, const QString&) { return out; });
    QSignalSpy start(&d, &dialogExportDataset::startExport);
    QSignalSpy notices(&d, QOverload<QString, bool, int, QString>::of(&dialogExportDataset::signalDisplayNotification));
    QSignalSpy done(&d, &dialogExportDataset::signalExportIsDone);
    int lastProgress = -1;
    // Keeps the highest value, since the bar may be set back after the run. It starts at -1, below
    // any regular progress value.
    QObject::connect(d.progressBar(), &QProgressBar::valueChanged, [&](int v) { lastProgress = std::max(lastProgress, v); });
    d.setImagesetKey(set.key);
    d.show();
    d.formatButtons().at(0)->click();
    d.actionButton()->click();
    tick(d, "A");
    tick(d, "C");
    d.componentPage()->exportImagesSwitch()->click();
    d.actionButton()->click();
    // The click itself emits startExport, so it is counted before any events are pumped.
    ASSERT_EQ(start.count(), 1);
    // The list ends in an empty entry, as a list with a bar after each name, "A|C|", gives when
    // split at the bars.
    EXPECT_EQ(start.at(0).at(2).toStringList(), QStringList({"A", "C", ""}));
    // While the export runs the dialog cannot be closed and the export button is gone.
    EXPECT_FALSE(d.closeButton()->isEnabled());
    EXPECT_TRUE(d.actionButton()->isHidden());
    // The end of the export and its notice are separate signals, so each is waited for.
    ASSERT_TRUE(waitFor([&] { return done.count() > 0; }));
    ASSERT_TRUE(waitFor([&] { return notices.count() > 0; }));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Export is successful"));
    EXPECT_FALSE(d.isVisible());
    // Five pictures counted from 0 end at 4.
    EXPECT_GE(lastProgress, 4);

    QFile log(kVerboseLogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The key and folder are part of the expected line, so one from another export does not match.
    EXPECT_TRUE(text.contains(QStringLiteral("Exporting starts - labelMe ") + QString::fromStdString(set.key) + " " + out));
    EXPECT_TRUE(text.contains(QStringLiteral("Export Done ") + QString::fromStdString(set.key) + " " + out));

    QStringList jsons;
    for (const QString& f : QDir(out).entryList({"*.json"}, QDir::Files))
        jsons << QDir(out).filePath(f);
    // LabelMe keeps one JSON file for each picture.
    ASSERT_EQ(jsons.size(), 5);
    ImportExport::LabelMeImporter importer;
    ASSERT_TRUE(importer.importFiles(jsons));
    // The imported imageset is the newest one, so it has the highest id.
    const int back = count("SELECT MAX(id) FROM imagesets");
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {back}), 5);
    // 5 pictures with one ROI in "A" and one in "C" make 10.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON i.id = r.image_id WHERE i.imageset_id = ?", {back}),
              10);
}

TEST_F(ExportDialog, AnExportCanBeStopped)
{
    // Enough pictures for the export to be still running when the third progress step asks it to
    // stop.
    const ImagesetRecord set = annotated(150);
    const QString out = dir.file("out");
    QDir().mkpath(out);
    dialogExportDataset d(nullptr);
    d.setFolderChooser([&](QWidget*, const QString&) { return out; });
    QSignalSpy notices(&d, QOverload<QString, bool, int, QString>::of(&dialogExportDataset::signalDisplayNotification));
    bool stopped = false;
    bool escapedVisible = false;
    // Stopping from within the progress signal makes sure that the export is under way. The flag
    // keeps later progress values from clicking again, and the visibility is noted here because it
    // must be read while the export runs.
    QObject::connect(d.progressBar(), &QProgressBar::valueChanged, [&](int v) {
        if (v >= 3 && !stopped) {
            stopped = true;
            // No Escape out of a running export.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
            escapedVisible = d.isVisible();
            // During an export the Previous button serves as Cancel, and it gets its old text back
            // afterwards.
            d.previousButton()->click();
        }
    });
    d.setImagesetKey(set.key);
    d.show();
    d.formatButtons().at(0)->click();
    d.actionButton()->click();
    tick(d, "A");
    d.actionButton()->click();
    EXPECT_EQ(d.previousButton()->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(waitFor([&] { return notices.count() > 0; }));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Export is canceled!"));
    // Files written before the stop may stay, but the set must be incomplete.
    EXPECT_LT(QDir(out).entryList({"*.json"}, QDir::Files).size(), 150);
    EXPECT_EQ(d.previousButton()->text(), QStringLiteral("Previous"));
    // Also fails if the progress never reached 3, since the flag starts as false.
    EXPECT_TRUE(escapedVisible);
}

TEST(ExportWizardPages, FormatChoicesAndTheirValues)
{
    exportWizardStep1 page(nullptr);
    QSignalSpy selected(&page, &exportWizardStep1::checkboxSelected);
    QSignalSpy annotated(&page, &exportWizardStep1::checkboxAnnotatedImagesSelected);
    EXPECT_EQ(page.selectedFormat(), 0);
    page.show();
    // The page reports its preset choice when shown, so a listener knows it without a click.
    ASSERT_EQ(selected.count(), 1);
    struct Case
    {
        int box;
        int format;
        const char* description;
    };
    // The order of the boxes is not that of the format values: boxes 1 and 2 stand for formats 2
    // and 1. Box 0 comes last because it is checked at the start, and another has to be chosen
    // before a click on it changes anything.
    const Case cases[] = {{1, 2, "Export a COCO Json file"},
                          {2, 1, "Export one LabelMe Json file for each image"},
                          {3, 3, "Export annotated images"},
                          {0, 0, "Export an obj.data file"}};
    for (const Case& c : cases) {
        page.box(c.box)->click();
        EXPECT_EQ(page.selectedFormat(), c.format);
        EXPECT_EQ(page.descriptionLabel()->text(), QString::fromLatin1(c.description));
        // The signal about annotated images is true for box 3 and false for the others, so it must
        // also be sent on leaving that box.
        EXPECT_EQ(annotated.last().at(0).toBool(), c.box == 3);
    }
    page.box(0)->click();  // the checked box stays checked
    EXPECT_EQ(page.selectedFormat(), 0);
}

TEST_F(ExportDialog, SecondPageListsGroupsAndKeepsHiddenOptions)
{
    const ImagesetRecord set = annotated(1);
    exportWizardStep2 page(nullptr);
    QSignalSpy any(&page, &exportWizardStep2::anyRoiGroupSelected);
    // Passed by address; the set is declared before the page and so outlives it.
    page.setImageset(&set);
    ASSERT_EQ(page.list()->items().size(), 3);
    // "B" has no ROIs, so its row is listed but cannot be ticked.
    EXPECT_FALSE(page.list()->items().at(1)->isEnabled());
    page.show();
    ASSERT_EQ(any.count(), 1);
    EXPECT_FALSE(any.last().at(0).toBool());
    page.list()->items().at(0)->checkBox()->click();
    page.list()->items().at(2)->checkBox()->click();
    // Each name is followed by a bar, the last one too.
    EXPECT_EQ(page.selectedRoiGroups(), "A|C|");
    page.setOutputOptionsVisible(true);
    page.formatList()->setCurrentIndex(exportWizardStep2::YoloV4);
    // Hiding the options must not reset them: the YOLO V4 choice made while they were visible is
    // still returned below.
    page.setOutputOptionsVisible(false);
    EXPECT_EQ(page.outputFormat(), 4);
    EXPECT_FALSE(page.isAddFileNames());
    EXPECT_EQ(page.selectedFolder(), nullptr);
}

// On a screen lower than the dialog's 800 px (the offscreen one is 600), the
// dialog takes the room the screen has: Previous and Next stay on it, and
// every format card, whole in width, can be scrolled into view.
TEST_F(ExportDialog, FitsALowScreenAndItsCardsScroll)
{
    const ImagesetRecord set = annotated(1);
    dialogExportDataset d(nullptr);
    d.setImagesetKey(set.key);
    d.show();
    QApplication::processEvents();
    const QRect screen = d.screen()->availableGeometry();
    ASSERT_LT(screen.height(), 800) << "the test wants a screen lower than the dialog";
    // The height is what dialogRoom grants on this screen, while the width checked below stays at
    // its full 590.
    EXPECT_EQ(d.height(), oxel_gui::dialogRoom(&d).height());
    EXPECT_TRUE(screen.contains(d.frameGeometry()));
    EXPECT_EQ(d.width(), 590);
    auto* next = d.findChild<oxel_gui::wxButtonGreen*>();
    ASSERT_NE(next, nullptr);
    // The button's rectangle is mapped into the dialog's coordinates, because its own position is
    // relative to its parent. Containing the whole rectangle rules out a button that is partly cut
    // off.
    EXPECT_TRUE(d.rect().contains(QRect(next->mapTo(&d, QPoint(0, 0)), next->size())));

    auto* scroll = qobject_cast<QScrollArea*>(d.findChild<QStackedWidget*>()->widget(0));
    ASSERT_NE(scroll, nullptr);
    const QRect viewport(scroll->viewport()->mapTo(&d, QPoint(0, 0)), scroll->viewport()->size());
    ASSERT_TRUE(d.rect().contains(viewport));
    for (oxel_gui::wxSelectablePushButton* card : d.formatButtons()) {
        // With margins of 0 it scrolls no further than needed to show the card, so the card's
        // place is mapped anew after each scroll.
        scroll->ensureWidgetVisible(card, 0, 0);
        EXPECT_TRUE(viewport.contains(QRect(card->mapTo(&d, QPoint(0, 0)), card->size())))
            << card->mapTo(&d, QPoint(0, 0)).y();
    }
    d.close();
}
