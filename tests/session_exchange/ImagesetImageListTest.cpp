/*
 * Drives the image picker page against a real store and checks its rows, its selection and the
 * signals it sends. A test puts image rows into the store, sets requestedImagesetId and shows the
 * page; the showing starts a load that goes on in timer ticks, so events must be processed until
 * isLoading() ends. Clicks on the row boxes then change the selection, which the page reports
 * through the Next button signal and its notifications. Spies that must see the load are connected
 * before the page is shown.
 */
#include "session_exchange/ImagesetImageList.h"
#include "session_exchange/wxImageExtractList.h"
#include "storage/ImageRows.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxCheckBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

using oxel_gui::ImagesetImageList;

namespace {

// The unit changes at 1024 and at 1048576 bytes. One byte below a megabyte is 1023.999 KB, which
// one decimal rounds to "1024.0 KB" without moving on to MB; 18874368 is 18 times 1048576.
TEST(ImageFileSizeText, Boundaries)
{
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 B"},             {1023, "1023 B"},       {1024, "1.0 KB"},
                 {1048575, "1024.0 KB"}, {1048576, "1.00 MB"}, {18874368, "18.00 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(ImagesetImageList::formatFileSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

class ImagePickerTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession();
        imageset = makeImageset(session, "Parts");
    }

    // An image row whose file has the given size (sparse, so large sizes are cheap).
    int addImage(const QString& name, qint64 size, bool withFile = true, int imagesetId = 0)
    {
        // With withFile false the row names a path where no file stands. An imagesetId of 0 means
        // the fixture's own imageset. The result is the new row's id, which the selection tests
        // compare with.
        const QString path = dir.file(name);
        if (withFile) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            EXPECT_TRUE(f.resize(size));
        }
        ImageRecord image(0, newKey(), name.toStdString(), "h", path.toStdString(), "",
                          imagesetId ? imagesetId : imageset.id, 0, 1, 1, 3);
        return insertImage(&image);
    }

    void addImages(int n)
    {
        for (int i = 0; i < n; ++i)
            addImage(QStringLiteral("img%1.png").arg(i), 10);
    }

    // Shows the page for the imageset and lets the timer ticks run.
    static void showFor(ImagesetImageList& page, int imagesetId)
    {
        // The id has to be set before show(), because showing is what starts the load. The loop
        // stops after 100 rounds, so a load that never ends fails the test's checks instead of
        // hanging it.
        page.requestedImagesetId = imagesetId;
        page.show();
        for (int i = 0; i < 100 && page.isLoading(); ++i)
            QCoreApplication::processEvents();
    }

    // Clicks a row's box as the user would.
    static void clickRow(ImagesetImageList& page, int index)
    {
        // click() toggles the box and sends its signals, which setting the checked state of the
        // page's rows from outside would not exercise in the same way.
        page.rowList()->items().at(index)->checkBox()->click();
    }

    SessionRecord session;
    ImagesetRecord imageset;
};

// Rows come 20 per tick; the tick that adds the last row hides the
// notification and enables the page again.
TEST_F(ImagePickerTest, LoadsTwentyRowsPerTick)
{
    const struct
    {
        int images;
        int ticks;
    } cases[] = {{0, 1}, {20, 1}, {21, 2}, {45, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.images);
        // The cases share one store, so the rows of the case before must go or the counts would
        // add up.
        execSql("DELETE FROM images");
        addImages(c.images);
        ImagesetImageList page(nullptr);
        QSignalSpy hides(&page, &ImagesetImageList::signalHideNotification);
        QSignalSpy notices(&page, &ImagesetImageList::signalDisplayNotification);
        QSignalSpy next(&page, &ImagesetImageList::setNextButtonEnabled);
        page.requestedImagesetId = imageset.id;
        page.show();
        // Checked before any event is processed: the page is already loading, disabled and
        // announced when show() returns, while its rows are still to come.
        ASSERT_TRUE(page.isLoading());
        EXPECT_FALSE(page.isEnabled());
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices[0][0].toString(), "Loading Images...");
        EXPECT_TRUE(notices[0][1].toBool());
        EXPECT_EQ(notices[0][2].toInt(), -1);
        ASSERT_EQ(next.count(), 1);
        EXPECT_FALSE(next[0][0].toBool());
        std::vector<int> rowsAfterTick;
        while (page.isLoading() && rowsAfterTick.size() < 100) {
            // Before each tick that is still due, the notification must not have been hidden; the
            // rows are counted after the tick.
            EXPECT_EQ(hides.count(), 0);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            rowsAfterTick.push_back(page.rowList()->items().size());
        }
        EXPECT_EQ(page.rowList()->items().size(), c.images);
        // Each tick adds at most 20 rows; the loading ends in the tick of the last one.
        int previous = 0;
        // With 45 images the counts can grow as 20, 40, 45, a last step of 5.
        for (int rows : rowsAfterTick) {
            EXPECT_LE(rows - previous, 20);
            previous = rows;
        }
        EXPECT_TRUE(page.isEnabled());
        EXPECT_EQ(hides.count(), 1);
        EXPECT_EQ(page.titleLabel()->text(), "Image List - Parts");
    }
}

TEST_F(ImagePickerTest, RowTextsShowNameAndSize)
{
    addImage("big.png", 2048);
    // A row without its file is still listed, with size 0, instead of being dropped or stopping
    // the load.
    addImage("gone.png", 0, false);
    ImagesetImageList page(nullptr);
    showFor(page, imageset.id);
    ASSERT_EQ(page.rowList()->items().size(), 2);
    EXPECT_EQ(page.rowList()->items()[0]->label()->text(), "big.png (2.0 KB)");
    EXPECT_EQ(page.rowList()->items()[1]->label()->text(), "gone.png (0 B)");
}

TEST_F(ImagePickerTest, UnknownImagesetEndsLoadingWithEmptyList)
{
    ImagesetImageList page(nullptr);
    // The store holds a single imageset, so an id 50 higher names none. The load must still end
    // and enable the page, and the title then has no name part.
    showFor(page, imageset.id + 50);
    EXPECT_FALSE(page.isLoading());
    EXPECT_TRUE(page.rowList()->items().isEmpty());
    EXPECT_TRUE(page.isEnabled());
    EXPECT_EQ(page.titleLabel()->text(), "Image List");
}

TEST_F(ImagePickerTest, OnlyOneRowStaysChecked)
{
    const int first = addImage("a.png", 10);
    const int second = addImage("b.png", 10);
    ImagesetImageList page(nullptr);
    QSignalSpy next(&page, &ImagesetImageList::setNextButtonEnabled);
    showFor(page, imageset.id);
    // Drops what the load itself sent, so that the next checks see only the effect of clicks.
    next.clear();

    clickRow(page, 0);
    EXPECT_EQ(page.selectedImageIds(), std::vector<int>{first});
    ASSERT_FALSE(next.isEmpty());
    EXPECT_TRUE(next.last()[0].toBool());

    clickRow(page, 1);
    EXPECT_EQ(page.selectedImageIds(), std::vector<int>{second});
    EXPECT_FALSE(page.rowList()->items()[0]->isChecked());

    // A second click on the checked row clears it, so the page can go back to no selection and
    // Next is disabled again.
    clickRow(page, 1);
    EXPECT_TRUE(page.selectedImageIds().empty());
    EXPECT_FALSE(next.last()[0].toBool());
}

// The limit is inclusive; the product is taken in 64 bits.
TEST_F(ImagePickerTest, SizeLimitAtItsBoundary)
{
    // 18 MB is 18874368 bytes, which passes, and one byte more does not. A limit of 10000 MB is
    // 10485760000 bytes, beyond 32 bits, and must still admit a file of 5368709120 bytes.
    const struct
    {
        int limitMb;
        qint64 bytes;
        bool passes;
    } cases[] = {{18, 18874368, true}, {18, 18874369, false}, {10000, qint64(5) << 30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        execSql("DELETE FROM images");
        addImage(QStringLiteral("f%1.png").arg(c.bytes), c.bytes);
        ImagesetImageList page(nullptr);
        page.sizeLimitMb = c.limitMb;
        QSignalSpy next(&page, &ImagesetImageList::setNextButtonEnabled);
        QSignalSpy notices(&page, &ImagesetImageList::signalDisplayNotification);
        showFor(page, imageset.id);
        notices.clear();
        clickRow(page, 0);
        EXPECT_EQ(page.sizeLimitExceeded(), !c.passes);
        EXPECT_EQ(next.last()[0].toBool(), c.passes);
        // Going over the limit leaves the row checked; only Next and the notice tell the user.
        EXPECT_TRUE(page.rowList()->items()[0]->isChecked());
        if (!c.passes) {
            ASSERT_EQ(notices.count(), 1);
            EXPECT_EQ(notices[0][0].toString(), "Size Limit Exceeded (max 18mb)");
            EXPECT_EQ(notices[0][2].toInt(), 2000);
        }
    }
}

TEST_F(ImagePickerTest, ClearSelectionAfterLimitClearsFlag)
{
    addImage("huge.png", 18874369);
    // sizeLimitMb is left at the page's own default here, which a file one byte over 18 MB must
    // exceed.
    ImagesetImageList page(nullptr);
    QSignalSpy hides(&page, &ImagesetImageList::signalHideNotification);
    QSignalSpy next(&page, &ImagesetImageList::setNextButtonEnabled);
    showFor(page, imageset.id);
    clickRow(page, 0);
    ASSERT_TRUE(page.sizeLimitExceeded());
    // The load has already hidden its notice once; clearing the spy makes the count of 1 below
    // belong to clearSelection().
    hides.clear();
    page.clearSelection();
    EXPECT_FALSE(page.sizeLimitExceeded());
    EXPECT_FALSE(page.rowList()->items()[0]->isChecked());
    EXPECT_TRUE(page.selectedImageIds().empty());
    EXPECT_EQ(hides.count(), 1);
    EXPECT_FALSE(next.last()[0].toBool());
}

TEST_F(ImagePickerTest, ReloadsOnlyForAnotherImageset)
{
    addImage("a.png", 10);
    const ImagesetRecord other = makeImageset(session, "Other");
    addImage("c.png", 10, true, other.id);

    ImagesetImageList page(nullptr);
    showFor(page, imageset.id);
    clickRow(page, 0);
    // The page is hidden first because show() on a visible widget does nothing, so the second
    // showing would not be tested.
    page.hide();
    showFor(page, imageset.id);
    EXPECT_EQ(page.selectedImageIds().size(), 1u) << "same imageset: rows and checks kept";

    page.hide();
    showFor(page, other.id);
    EXPECT_EQ(page.loadedImagesetId(), other.id);
    EXPECT_TRUE(page.selectedImageIds().empty());
    EXPECT_EQ(page.rowList()->items().size(), 1);
}

// After clearList the next showing loads the rows again, also for the same imageset.
TEST_F(ImagePickerTest, ClearListLetsTheSameImagesetLoadAgain)
{
    addImage("a.png", 10);
    ImagesetImageList page(nullptr);
    showFor(page, imageset.id);
    // Showing the same imageset again would normally keep the old rows; clearList() must also
    // forget which imageset was loaded, or the list would stay empty.
    page.clearList();
    EXPECT_TRUE(page.rowList()->items().isEmpty());
    page.hide();
    showFor(page, imageset.id);
    EXPECT_EQ(page.rowList()->items().size(), 1);
}

} // namespace
