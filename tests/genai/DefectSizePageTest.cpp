/*
 * Checks the wizard page that picks a defect size in pixels within a range bounded by the defect's
 * maximum and by a sample box. Data reaches the page in two ways: tests call its setters directly,
 * or they store an imageset, make it active and show the page so that it loads the sample itself.
 * A change of size, sample or zoom then shows up in the field, the range label, the preview and
 * the signal that enables Next. Box widths count both edge pixels, and the expected limits depend
 * on that.
 */
#include "gallery/GalleryState.h"
#include "genai/GenerateWizardDefectSize.h"
#include "storage/ImageRows.h"
#include "storage/RoiRows.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxButtons.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using oxel_gui::GenerateWizardDefectSize;
using oxel_gui::wktBoundingRect;

namespace {

// Gives the state last sent to the Next button. No signal at all also counts as false, so a true
// result proves that the page has emitted, while a false one does not.
bool lastNext(const QSignalSpy& spy)
{
    return !spy.isEmpty() && spy.last().at(0).toBool();
}

QPixmap grey(int w, int h)
{
    QPixmap p(w, h);
    // A new QPixmap has undefined content, so it must be filled. The grey of 60 is far below the
    // thresholds of showsYellow and cannot be mistaken for the marking.
    p.fill(QColor(60, 60, 60));
    return p;
}

// Scans the preview for a pixel with red and green above 200 and blue below 80. The margins
// tolerate blending at the edges of scaled lines. A label without a pixmap gives an empty image
// and thus false.
bool showsYellow(const QLabel* preview)
{
    const QImage image = preview->pixmap(Qt::ReturnByValue).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() < 80)
                return true;
        }
    return false;
}

} // namespace

TEST(DefectSizePage, FreshPageAndDefectValues)
{
    GenerateWizardDefectSize page;
    EXPECT_EQ(page.rangeLabel()->text(), QStringLiteral("Defect Size (10 - 1000 px)"));
    EXPECT_EQ(page.sizeField()->text(), QStringLiteral("500"));
    EXPECT_TRUE(page.errorLabel()->text().isEmpty());

    // Both values replace the fresh page's 500 and 1000, and the field follows the new default.
    page.setDefaultSize(200);
    page.setMaxSize(400);
    EXPECT_EQ(page.rangeLabel()->text(), QStringLiteral("Defect Size (10 - 400 px)"));
    EXPECT_EQ(page.sizeField()->text(), QStringLiteral("200"));
    EXPECT_EQ(page.defectSize(), 200);
}

// The defect's default 200 and maximum 400, then a sample box of the width.
TEST(DefectSizePage, SampleBoxLowersDefaultAndMaximum)
{
    struct Case {
        const char* wkt;
        int fieldBefore;
        int expectDefault;
        int expectMax;
        int expectField;
        bool next;
    };
    // The first box spans 100 to 249, which is 150 pixels, and lowers the default 200, the maximum
    // 400 and the field to 150. The second and third are 300 wide: the maximum drops to 300, the
    // default stays 200, and a field of 350 is cut to 300. A width of 900 changes nothing, since
    // limits are only lowered. The last box is 5 wide, below the minimum of 10.
    const Case cases[] = {
        {"POLYGON((100 100,249 100,249 180,100 180,100 100))", 200, 150, 150, 150, true},
        {"POLYGON((100 100,399 100,399 180,100 180,100 100))", 200, 200, 300, 200, true},
        {"POLYGON((100 100,399 100,399 180,100 180,100 100))", 350, 200, 300, 300, true},
        {"POLYGON((100 100,999 100,999 180,100 180,100 100))", 200, 200, 400, 200, true},
        // A point (or anything narrower than the minimum) keeps the defect's values.
        {"POINT(120 130)", 200, 200, 400, 200, true},
        {"POLYGON((100 100,104 100,104 180,100 180,100 100))", 200, 200, 400, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wkt);
        GenerateWizardDefectSize page;
        QSignalSpy next(&page, &GenerateWizardDefectSize::setNextButtonEnabled);
        page.setDefaultSize(200);
        page.setMaxSize(400);
        // The field is filled before the sample arrives, so the test sees how an already entered
        // size is adjusted.
        page.sizeField()->setText(QString::number(c.fieldBefore));
        page.setSample(grey(1200, 600), wktBoundingRect(QString::fromLatin1(c.wkt)));
        EXPECT_EQ(page.defaultSize(), c.expectDefault);
        EXPECT_EQ(page.maximumSize(), c.expectMax);
        EXPECT_EQ(page.defectSize(), c.expectField);
        EXPECT_EQ(page.rangeLabel()->text(), QStringLiteral("Defect Size (10 - %1 px)").arg(c.expectMax));
        EXPECT_EQ(lastNext(next), c.next);
        // Loading defaults returns to the lowered default, not to the field's earlier value: in
        // the third case the field goes from 300 to 200.
        page.loadDefaultsButton()->click();
        EXPECT_EQ(page.defectSize(), c.expectDefault);
    }
}

TEST(DefectSizePage, InvalidSizes)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Both ends of the range 10 to 400 are valid.
    const Case cases[] = {{"5", false}, {"", false}, {"10", true}, {"400", true}, {"401", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GenerateWizardDefectSize page;
        page.setMaxSize(400);
        // The box is 800 pixels wide, so it leaves the maximum of 400 in force.
        page.setSample(grey(1200, 600), QRect(QPoint(100, 100), QPoint(899, 300)));
        // A line edit reports a change only when the text differs. Starting from 11, which no case
        // uses, makes each case's text a real change that the spy can record.
        page.sizeField()->setText(QStringLiteral("11"));
        QSignalSpy next(&page, &GenerateWizardDefectSize::setNextButtonEnabled);
        page.sizeField()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(lastNext(next), c.valid);
        EXPECT_EQ(page.errorLabel()->text(), c.valid ? QString() : QStringLiteral("Invalid Defect Size!"));
        // With no number in the field there is no size to draw, so the marking must be gone from
        // the preview.
        if (QByteArray(c.text).isEmpty()) {
            EXPECT_FALSE(showsYellow(page.previewLabel()));
        }
        if (c.valid) {
            EXPECT_TRUE(showsYellow(page.previewLabel()));
        }
    }
}

TEST(DefectSizePage, ZoomWindow)
{
    struct Case {
        int size;
        int width;
        int height;
    };
    // Sizes 200 and 400 get a window 2.5 times as wide, 500 and 1000, while 100 gets 300 instead
    // of 250. The heights are the width divided by 2.75 and cut down: 500 / 2.75 is 181.8, giving
    // 181.
    const Case cases[] = {{100, 300, 109}, {200, 500, 181}, {400, 1000, 363}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        GenerateWizardDefectSize page;
        // The box is 600 wide, so all three sizes are allowed. It lies near the middle of the
        // picture, where even the 1000 x 363 window fits around the defect without touching an
        // edge.
        page.setSample(grey(2400, 1600), QRect(QPoint(900, 500), QPoint(1499, 1099)));
        page.sizeField()->setText(QString::number(c.size));
        EXPECT_EQ(page.shownArea(), QRect(0, 0, 2400, 1600));
        page.zoomButton()->click();
        EXPECT_TRUE(page.isZoomed());
        EXPECT_EQ(page.zoomButton()->text(), QStringLiteral("Zoom Out"));
        EXPECT_EQ(page.shownArea().size(), QSize(c.width, c.height));
        EXPECT_EQ(page.shownArea().center(), page.defectArea().center());
        EXPECT_TRUE(showsYellow(page.previewLabel()));
        page.zoomButton()->click();
        EXPECT_EQ(page.zoomButton()->text(), QStringLiteral("Zoom In"));
        EXPECT_EQ(page.shownArea(), QRect(0, 0, 2400, 1600));
    }
}

TEST(DefectSizePage, BoundingRectOfWkt)
{
    struct Case {
        const char* wkt;
        QRect box;
    };
    // Fractions are cut, so 1.9 and 3.5 give the corner (1, 3). In the line string the lone 4 has
    // no partner and is dropped. A single point or an empty text gives a null rectangle.
    const Case cases[] = {
        {"POLYGON((10 20,110 20,110 70,10 70,10 20))", QRect(QPoint(10, 20), QPoint(110, 70))},
        {"POLYGON((5.7 8.2, 1.9 3.5, 9.9 4.0, 5.7 8.2))", QRect(QPoint(1, 3), QPoint(9, 8))},
        {"POLYGON((-4 -6, 3 -6, 3 2, -4 -6))", QRect(QPoint(-4, -6), QPoint(3, 2))},
        {"LINESTRING(1 2, 7 9, 4)", QRect(QPoint(1, 2), QPoint(7, 9))},
        {"POINT(3 4)", QRect()},
        {"", QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wkt);
        EXPECT_EQ(wktBoundingRect(QString::fromLatin1(c.wkt)), c.box);
    }
    // Both corners included.
    EXPECT_EQ(wktBoundingRect(QStringLiteral("POLYGON((0 0,9 0,9 4,0 4,0 0))")).width(), 10);
}

class DefectSizeSampleTest : public SessionStoreTest
{
protected:
    void TearDown() override
    {
        // The active imageset is global and would otherwise carry over into the next test. It is
        // cleared before the store is taken down.
        activeImageset.reset();
        SessionStoreTest::TearDown();
    }
};

// Shown after the base dataset was chosen: the first image by id and its
// first ROI give the sample.
TEST_F(DefectSizeSampleTest, ShowingLoadsTheFirstImageOfTheBaseDataset)
{
    const SessionRecord session = makeSession();
    const ImagesetRecord set = makeImageset(session, "base");
    const int group = addGroup(set.id);
    const int state = addState(group, "Defect_Area");
    std::vector<int> images;
    for (int i = 0; i < 2; ++i) {
        const std::string path = writeFile(dir.file(QStringLiteral("img%1.png").arg(i)), pictureBytes(640, 480));
        ImageRecord image(0, newKey(), "img", "h", path, "", set.id, 0, 640, 480, 3);
        images.push_back(insertImage(&image));
    }
    // Only the first image gets a ROI, so a page that picked the second one would find no box.
    const int roi = addRoi(images[0], group, state);
    // Replaces the stored shape with a known one: x from 200 to 319 is 120 pixels, which then caps
    // the maximum of 400 and the default of 200.
    execSql("UPDATE geometries SET wkt = 'POLYGON((200 100,319 100,319 200,200 200,200 100))' WHERE roi_id = ?",
            {roi});
    activeImageset = copyImagesetRecord(set);

    GenerateWizardDefectSize page;
    page.setDefaultSize(200);
    page.setMaxSize(400);
    // Showing the page is what starts the load, so the active imageset has to be set before this.
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.sampleImage().size(), QSize(640, 480));
    EXPECT_EQ(page.defectArea(), QRect(QPoint(200, 100), QPoint(319, 200)));
    EXPECT_EQ(page.maximumSize(), 120);
    EXPECT_EQ(page.defaultSize(), 120);
    EXPECT_EQ(page.defectSize(), 120);
    EXPECT_EQ(page.size(), QSize(570, 480));
    EXPECT_FALSE(page.previewLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(DefectSizeSampleTest, NoImagesetOrNoRoiLeavesThePageUsable)
{
    GenerateWizardDefectSize page;
    QSignalSpy next(&page, &GenerateWizardDefectSize::setNextButtonEnabled);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.sampleImage().isNull());
    EXPECT_TRUE(lastNext(next));

    const SessionRecord session = makeSession();
    const ImagesetRecord set = makeImageset(session, "base");
    // This image has neither a readable file nor a ROI, so the page finds a row but nothing to
    // show.
    ImageRecord image(0, newKey(), "img", "h", "/nowhere.png", "", set.id, 0, 1, 1, 3);
    insertImage(&image);
    activeImageset = copyImagesetRecord(set);
    // Showing a visible widget again sends no show event. The page has to be hidden first, or it
    // would not look at the new active imageset.
    page.hide();
    page.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.sampleImage().isNull());
    EXPECT_EQ(page.maximumSize(), 1000);
}
