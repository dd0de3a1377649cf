/*
 * Tests the step that picks the imageset to train on, first its plain rules and then the page on a
 * stored gallery. The rules cover the size of the test set, the verdict on a choice and the
 * warnings per training type. On the page, a selection is judged by these rules: if it passes, it
 * is published through the globals activeImageset and trainingImagesetKey and the next button is
 * enabled, otherwise the action bar offers a split or a message. Rows keep their image counts, so
 * a change made directly in the database has to be followed by a refresh or a new show.
 */
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "storage/RowAccess.h"
#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/ShownToolTip.h"
#include "training/TrainingImagesetSelection.h"
#include "training/TrainingState.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxSearchBox.h"

#include <QApplication>
#include <QLabel>

using oxel_gui::ImagesetVerdict;
using oxel_gui::TrainingImagesetSelection;
using oxel_gui::TrainingImagesetSelectionItem;

namespace {

class ImagesetStep : public GalleryStoreTest
{
protected:
    void SetUp() override
    {
        GalleryStoreTest::SetUp();
        // Detection is the default for these tests; a test that needs another type changes this
        // global before it selects a row.
        trainingTypeName = "detection";
        activeImageset.reset();
        trainingImageset.reset();
        trainingImagesetKey.clear();
        imagesetMaxWidth = imagesetMaxHeight = -1;
        page = std::make_unique<TrainingImagesetSelection>(nullptr);
        next = std::make_unique<QSignalSpy>(page.get(), &TrainingImagesetSelection::setNextButtonEnabled);
        notes = std::make_unique<QSignalSpy>(page.get(), &TrainingImagesetSelection::signalDisplayNotification);
    }
    void TearDown() override
    {
        // Spies and page go before the base fixture takes down the store that the page works on.
        notes.reset();
        next.reset();
        page.reset();
        GalleryStoreTest::TearDown();
    }
    void showPage()
    {
        // A page that is already visible gets no new show event, so it is hidden first. This makes
        // the list load again from the store each time.
        page->hide();
        page->show();
        QApplication::processEvents();
    }
    // A visible component with one ROI on the image.
    void annotate(int imageId)
    {
        // The group is created on first use and then shared, so several annotated images in a test
        // belong to one component.
        if (!group)
            group = addGroup(1, "Parts");
        addRoi(imageId, group);
    }
    // Tells the state the page last announced. Before the first signal the button counts as off.
    bool lastNext() const { return !next->isEmpty() && next->last().at(0).toBool(); }
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const auto& args : *notes)
            texts << args.at(0).toString();
        return texts;
    }
    void select(const std::string& name)
    {
        TrainingImagesetSelectionItem* row = page->row(name);
        // ASSERT leaves only this helper, not the calling test, so a missing row is reported here
        // and the test goes on with its own checks.
        ASSERT_TRUE(row) << name;
        page->list()->selectItem(row);
    }
    std::vector<int> assignments(const ImagesetRecord& set)
    {
        // Ordered by id, so the values line up with the ids returned by addRows. In these tests 1
        // marks a training image and 2 a test image.
        std::vector<int> out;
        rowaccess::forEachRow("SELECT assign_type FROM images WHERE imageset_id = ? ORDER BY id", {set.id},
                              [&out](SQLite::Statement& st) { out.push_back(rowaccess::columnInt(st, 0)); });
        return out;
    }

    std::unique_ptr<TrainingImagesetSelection> page;
    std::unique_ptr<QSignalSpy> next;
    std::unique_ptr<QSignalSpy> notes;
    int group = 0;
};

int countOf(const std::vector<int>& values, int v)
{
    return static_cast<int>(std::count(values.begin(), values.end(), v));
}

} // namespace

TEST(ImagesetSplit, TestSetIsOneTenthRoundedUp)
{
    // The pairs sit around the steps of the rounding: 10 images give 1 and 11 already give 2, 100
    // give 10 and 101 give 11. An empty set gives 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {9, 1}, {10, 1}, {11, 2}, {100, 10}, {101, 11}, {1000, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(oxel_gui::testSetSize(c.first), c.second) << c.first;
}

TEST(ImagesetEvaluation, RefusalsPerType)
{
    struct Case
    {
        const char* type;
        bool selected, split, testUsable;
        bool next, publish, splitButton, bar, message;
        const char* notice;
    };
    const char* const noTest = "Test set doesn't have any annotated images";
    // Publishing goes together with an enabled next button, and both need a selected, split
    // imageset. An unusable test set stops the other types with a notice, but not "anomaly", which
    // passes in the last row with the same flags.
    const Case cases[] = {
        {"detection", false, false, false, false, false, true, true, false, ""},
        {"detection", true, false, true, false, false, true, true, false, ""},
        {"anomaly", true, false, true, false, false, true, true, false, ""},
        {"detection", true, true, true, true, true, false, false, false, ""},
        {"classification", true, true, false, false, false, false, true, true, noTest},
        {"semseg", true, true, false, false, false, false, true, true, noTest},
        {"detection", true, true, false, false, false, false, true, true, noTest},
        {"anomaly", true, true, false, true, true, false, false, false, ""},
    };
    for (const Case& c : cases) {
        const ImagesetVerdict v = oxel_gui::evaluateImagesetForTraining(c.type, c.selected, c.split, c.testUsable);
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.selected) + std::to_string(c.split) +
                     std::to_string(c.testUsable));
        EXPECT_EQ(v.nextEnabled, c.next);
        EXPECT_EQ(v.publish, c.publish);
        EXPECT_EQ(v.showSplitButton, c.splitButton);
        EXPECT_EQ(v.showActionBar, c.bar);
        EXPECT_EQ(v.showMessage, c.message);
        EXPECT_EQ(v.notice, QString(c.notice));
        // An empty notice starts with the terminating zero, so the expected duration is 0; any
        // other text is shown for 3000 ms.
        EXPECT_EQ(v.noticeDuration, *c.notice ? 3000 : 0);
    }
}

TEST(ImagesetEvaluation, WarningsPerType)
{
    const char* const sizes = "The images have different sizes which might be not suitable for anomaly detection.";
    const char* const few = "The imageset has less than 50 images. High risk of failure.\n"
                            "Provide more images or duplicate the existing images in the gallery screen.";
    struct Case
    {
        const char* type;
        std::vector<QSize> images;
        const char* text;
        int duration;
    };
    // One image that is a single pixel wider is enough to count as a different size.
    const std::vector<QSize> mixed{{40, 30}, {40, 30}, {41, 30}};
    const std::vector<QSize> same(3, QSize(40, 30));
    // Each warning belongs to one type: sizes to anomaly detection, the count to detection. 49
    // images still warn and 50 do not. Mixed sizes mean nothing to classification, and an empty
    // anomaly set has no sizes to differ.
    const Case cases[] = {
        {"anomaly", mixed, sizes, 2000},
        {"anomaly", same, "", 0},
        {"anomaly", {}, "", 0},
        {"detection", same, few, 4000},
        {"detection", std::vector<QSize>(49, QSize(4, 4)), few, 4000},
        {"detection", std::vector<QSize>(50, QSize(4, 4)), "", 0},
        {"classification", mixed, "", 0},
        {"semseg", same, "", 0},
    };
    for (const Case& c : cases) {
        const oxel_gui::ImagesetWarning w = oxel_gui::imagesetWarningFor(c.type, c.images);
        EXPECT_EQ(w.text, QString(c.text)) << c.type << " " << c.images.size();
        EXPECT_EQ(w.duration, c.duration) << c.type << " " << c.images.size();
    }
}

TEST(ImagesetRow, LongNamesAreShortenedTo210Pixels)
{
    QFont font;
    const QFontMetrics metrics(font);
    EXPECT_EQ(TrainingImagesetSelectionItem::shownName("parts", metrics), QString("parts"));
    const QString name = QString("front camera of the second line ").repeated(3);
    const QString shown = TrainingImagesetSelectionItem::shownName(name, metrics);
    EXPECT_TRUE(shown.endsWith("..."));
    // Without its three dots, the shown text has to be the unchanged start of the name. The dots
    // count towards the 210 pixels checked next.
    EXPECT_TRUE(name.startsWith(shown.chopped(3)));
    EXPECT_LE(metrics.horizontalAdvance(shown), 210);
}

TEST_F(ImagesetStep, TheRowToolTipShowsAMarkupLikeNameAsTyped)
{
    const ImagesetRecord set = imageset("<b>Line 1</b> & co");
    TrainingImagesetSelectionItem row(set, nullptr);
    // Qt tool tips render text that looks like markup, so an unescaped name would lose its tags
    // and appear in bold.
    EXPECT_EQ(shownToolTip(row.toolTip()), QStringLiteral("<b>Line 1</b> & co"));
}

TEST_F(ImagesetStep, ListsTrainingImagesetsByNameIgnoringCaseWithTheirSets)
{
    const ImagesetRecord b = imageset("b");
    const ImagesetRecord upper = imageset("Alpha");
    const ImagesetRecord lower = imageset("alpha");
    imageset("generated", 1);
    imageset("defects", 2);
    // The callback counts from 1: images 1 to 3 are for training, image 4 is for testing and image
    // 5 is in neither set. The row must therefore show 5 in total but 3 and 1 in its sets.
    addRows(b, 5, [](int i) { return i <= 3 ? 1 : (i == 4 ? 2 : 0); });
    addRows(upper, 2, [](int) { return 1; });
    showPage();

    QStringList names;
    for (auto* item : page->list()->items())
        names << QString::fromStdString(static_cast<TrainingImagesetSelectionItem*>(item)->name());
    ASSERT_EQ(names.size(), 3);
    // With case ignored the two names are equal, so their order is left open and only their place
    // before "b" is checked.
    EXPECT_EQ(QSet<QString>(names.begin(), names.begin() + 2), (QSet<QString>{"Alpha", "alpha"}));
    EXPECT_EQ(names[2], QString("b"));

    TrainingImagesetSelectionItem* row = page->row("b");
    EXPECT_EQ(row->totalLabel()->text(), QString("5"));
    EXPECT_EQ(row->trainLabel()->text(), QString("3 images"));
    EXPECT_EQ(row->testLabel()->text(), QString("1 images"));
    EXPECT_FALSE(row->isNotSplit());
    EXPECT_TRUE(row->alert()->isHidden());
    // The name lookup respects case: this is the lower-case imageset, which has no images at all
    // and so counts as not split.
    EXPECT_TRUE(page->row("alpha")->isNotSplit());
    EXPECT_FALSE(page->row("alpha")->alert()->isHidden());
    EXPECT_FALSE(page->emptyLabel()->isVisible());
    EXPECT_TRUE(page->searchBox()->isVisible());
    // Two imagesets with images: nothing is chosen for the user.
    EXPECT_FALSE(page->list()->hasSelection());
    EXPECT_FALSE(lastNext());
}

TEST_F(ImagesetStep, OnlySyntheticImagesetsShowTheEmptyLabel)
{
    imageset("generated", 1);
    imageset("defects", 2);
    showPage();
    // Imagesets inserted with 1 or 2 as the second argument are left out of the list, so the page
    // has to behave as if there were none.
    EXPECT_TRUE(page->list()->items().isEmpty());
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_FALSE(page->searchBox()->isVisible());
    EXPECT_FALSE(lastNext());
}

TEST_F(ImagesetStep, TheOnlySplitImagesetIsChosenAtOnce)
{
    const ImagesetRecord parts = imageset("parts");
    imageset("empty");
    // Every tenth image is a test image, which makes 6 of 60. ids[0] belongs to image 1 in the
    // training set and ids[9] to image 10 in the test set, so both sets have an annotated image
    // and the choice can pass.
    const std::vector<int> ids = addRows(parts, 60, [](int i) { return i % 10 == 0 ? 2 : 1; });
    annotate(ids[0]);
    annotate(ids[9]);
    showPage();
    // No row was clicked. "empty" has no images and does not compete, so "parts" is the one
    // candidate left.
    ASSERT_TRUE(page->list()->hasSelection());
    EXPECT_TRUE(lastNext());
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->key, parts.key);
    EXPECT_EQ(trainingImagesetKey, parts.key);
    ASSERT_TRUE(trainingImageset);
    EXPECT_EQ(trainingImageset->name, "parts");
    EXPECT_FALSE(page->actionBar()->isVisible());
}

TEST_F(ImagesetStep, AnImagesetWithoutTrainingImagesIsNotChosen)
{
    const ImagesetRecord parts = imageset("parts");
    // All four images are test images. Being the only imageset with images is not enough to be
    // chosen; it also needs something to train on.
    addRows(parts, 4, [](int) { return 2; });
    showPage();
    EXPECT_FALSE(page->list()->hasSelection());
    EXPECT_FALSE(lastNext());
    EXPECT_FALSE(activeImageset);
}

TEST_F(ImagesetStep, SearchIgnoresCaseAndClearsTheSelectionMark)
{
    imageset("parts_a");
    imageset("LINE_B");
    imageset("other");
    showPage();
    select("other");
    EXPECT_TRUE(page->actionBar()->isVisible());

    page->searchBox()->setText("PARTS");
    // Typing drops the selection even though "other" was a valid row, and the action bar that
    // belonged to it goes as well.
    EXPECT_FALSE(page->list()->hasSelection());
    EXPECT_FALSE(page->actionBar()->isVisible());
    EXPECT_FALSE(page->row("parts_a")->isHidden());
    EXPECT_TRUE(page->row("LINE_B")->isHidden());
    EXPECT_TRUE(page->row("other")->isHidden());

    page->searchBox()->setText("line");
    EXPECT_TRUE(page->row("parts_a")->isHidden());
    EXPECT_FALSE(page->row("LINE_B")->isHidden());

    page->searchBox()->clear();
    for (auto* item : page->list()->items())
        EXPECT_FALSE(item->isHidden());
}

TEST_F(ImagesetStep, SplittingResetsEveryImageThenDrawsOneTenth)
{
    const ImagesetRecord parts = imageset("parts");
    const ImagesetRecord more = imageset("more");
    // The images start as 0 or 3, neither of which is a training or test mark. The 9 and 1 counted
    // after the split add up to all 10, so no old value has survived.
    addRows(parts, 10, [](int i) { return i % 2 ? 0 : 3; });
    addRows(more, 11);
    showPage();

    select("parts");
    EXPECT_FALSE(lastNext());
    EXPECT_TRUE(page->splitButton()->isVisible());
    page->splitSelected();
    std::vector<int> split = assignments(parts);
    EXPECT_EQ(countOf(split, 1), 9);
    EXPECT_EQ(countOf(split, 2), 1);
    EXPECT_EQ(page->row("parts")->trainLabel()->text(), QString("9 images"));
    EXPECT_EQ(page->row("parts")->testLabel()->text(), QString("1 images"));
    // No annotated image in either set: usable.
    EXPECT_TRUE(lastNext());

    select("more");
    page->splitSelected();
    split = assignments(more);
    EXPECT_EQ(countOf(split, 1), 9);
    // 11 images show the rounding up on the page: 2 go to testing and 9 remain for training.
    EXPECT_EQ(countOf(split, 2), 2);
}

TEST_F(ImagesetStep, ASingleImageCanNeverBeSplit)
{
    const ImagesetRecord one = imageset("one");
    imageset("two");
    addRows(one, 1);
    showPage();
    select("one");
    page->splitSelected();
    // The one image ends in the training set. With no test image left the imageset still counts as
    // not split, and the next button stays off.
    EXPECT_EQ(assignments(one), std::vector<int>{1});
    EXPECT_FALSE(lastNext());
    EXPECT_TRUE(page->row("one")->isNotSplit());
}

TEST_F(ImagesetStep, ALargeSplitLocksTheScreenAndReportsProgressToTheEnd)
{
    const ImagesetRecord parts = imageset("parts");
    imageset("other");
    addRows(parts, 150);
    showPage();
    select("parts");
    QSignalSpy locks(page.get(), &TrainingImagesetSelection::signalRequestLockScreen);
    QSignalSpy progress(page.get(), &TrainingImagesetSelection::signalDisplayNotificationWithPercentage);
    page->splitSelected();
    // The signals are counted right after the call without running the event loop, so the split
    // has to be finished, and the lock released, when splitSelected() returns.
    ASSERT_EQ(locks.count(), 2);
    EXPECT_TRUE(locks.at(0).at(0).toBool());
    EXPECT_FALSE(locks.at(1).at(0).toBool());
    // At least one report for each of the 150 images that are reset and for each of the 15 drawn
    // for testing.
    ASSERT_GE(progress.count(), 150 + 15);
    EXPECT_EQ(progress.at(0).at(0).toString(), QString("Spliting the imageset"));
    // The last report is the "Please wait" text, so the full 100 percent is found in the one
    // before it.
    EXPECT_FLOAT_EQ(progress.at(progress.count() - 2).at(2).toFloat(), 1.0f);
    EXPECT_EQ(progress.last().at(0).toString(), QString("Please wait"));
    EXPECT_EQ(countOf(assignments(parts), 2), 15);
}

TEST_F(ImagesetStep, AnnotatedTrainingImagesNeedAnAnnotatedTestImageExceptForAnomalies)
{
    const ImagesetRecord parts = imageset("parts");
    imageset("other");
    // Image 5 is the only test image and has id ids[4]. Only ids[0], a training image, is
    // annotated, so there would be nothing to evaluate a detection training against.
    const std::vector<int> ids = addRows(parts, 5, [](int i) { return i == 5 ? 2 : 1; });
    annotate(ids[0]);
    showPage();

    select("parts");
    EXPECT_FALSE(lastNext());
    EXPECT_FALSE(activeImageset);
    EXPECT_TRUE(noticeTexts().contains("Test set doesn't have any annotated images"));
    EXPECT_TRUE(page->actionBar()->isVisible());
    EXPECT_TRUE(page->messageLabel()->isVisible());
    EXPECT_FALSE(page->splitButton()->isVisible());

    trainingTypeName = "anomaly";
    // One wider image serves two checks: it brings up the warning about different sizes, and it
    // has to appear as the maximum width while the height remains that of the other rows.
    execSql("UPDATE images SET width = 64 WHERE id = ?", {ids[2]});
    // Selecting the same row again has to judge it anew, because the training type has changed
    // since the first selection.
    select("parts");
    EXPECT_TRUE(lastNext());
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(imagesetMaxWidth, 64);
    EXPECT_EQ(imagesetMaxHeight, 10);
    EXPECT_EQ(noticeTexts().last(),
              QString("The images have different sizes which might be not suitable for anomaly detection."));

    // Once the test image is annotated too, every type may use the split.
    trainingTypeName = "classification";
    annotate(ids[4]);
    // The ROI was added behind the page's back, so the row reads its sets again before the
    // selection is judged.
    page->row("parts")->refreshSetCounts();
    select("parts");
    EXPECT_TRUE(lastNext());
}

TEST_F(ImagesetStep, DetectionWarnsAboutFewImagesButGoesOn)
{
    const ImagesetRecord parts = imageset("parts");
    imageset("other");
    // Image 1 is for testing and the other 11 are for training. None is annotated, which counts as
    // usable, so the count below 50 is the only objection, and it must not hold the user back.
    addRows(parts, 12, [](int i) { return i == 1 ? 2 : 1; });
    showPage();
    select("parts");
    EXPECT_TRUE(lastNext());
    EXPECT_TRUE(noticeTexts().last().startsWith("The imageset has less than 50 images."));
}
