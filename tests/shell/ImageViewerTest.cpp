/*
 * Checks how the tutorial image viewer moves through its pictures with the next and previous
 * buttons, the page box and direct calls. The fixture writes three one-coloured PNG files, adds
 * them in order and shows the first, so one pixel is enough to tell which page is on view. Signal
 * spies record the page index that comes with each signal. The last test uses a viewer without
 * pictures, where stepping must have no effect.
 */
#include "shell/wxTutorialImageViewer.h"

#include "tests/support/TestDir.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxIconButton.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using oxel_gui::wxTutorialImageViewer;

namespace {

// Three pictures of different colours, so the shown one can be told apart.
class ImageViewerTest : public ::testing::Test
{
protected:
    // Files are named from page1.png to page3.png, while the viewer counts pages from 0. PNG keeps
    // colours exactly, so the tests can compare them for equality.
    void SetUp() override
    {
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(colours[i]);
            paths << work.file(QString("page%1.png").arg(i + 1));
            ASSERT_TRUE(image.save(paths.last()));
        }
        for (const QString& p : paths)
            viewer.addImage(p);
        viewer.showFirstImage();
    }

    QColor shown() const
    {
        // Any point inside the 40 x 20 picture would do, as each picture has a single colour.
        return viewer.pictureLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5);
    }

    ScopedWorkDir work;
    QStringList paths;
    wxTutorialImageViewer viewer;
};

// Collects the first argument of each recorded signal, in the order of sending. A signal that was
// never sent gives an empty vector.
std::vector<int> ints(const QSignalSpy& spy)
{
    std::vector<int> out;
    for (const auto& args : spy)
        out.push_back(args.at(0).toInt());
    return out;
}

} // namespace

TEST_F(ImageViewerTest, NextWrapsToTheFirst)
{
    EXPECT_EQ(shown(), QColor(Qt::red));
    EXPECT_EQ(viewer.pageBox()->count(), 3);
    EXPECT_EQ(viewer.pageBox()->itemText(2), "3");
    QSignalSpy next(&viewer, &wxTutorialImageViewer::signalNextImageClicked);
    QSignalSpy previous(&viewer, &wxTutorialImageViewer::signalPreviousImageClicked);
    const QColor expected[] = {Qt::green, Qt::blue, Qt::red};
    for (const QColor& c : expected) {
        QTest::mouseClick(viewer.nextButton(), Qt::LeftButton);
        EXPECT_EQ(shown(), c);
    }
    // The signal carries the index of the page arrived at: from 0 to 1, to 2, and then round to 0.
    EXPECT_EQ(ints(next), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(previous.count(), 0);
    EXPECT_EQ(viewer.pageBox()->currentIndex(), 0);
}

TEST_F(ImageViewerTest, PreviousFromTheFirstWrapsToTheLast)
{
    QSignalSpy previous(&viewer, &wxTutorialImageViewer::signalPreviousImageClicked);
    QSignalSpy loaded(&viewer, &wxTutorialImageViewer::signalImageLoaded);
    QTest::mouseClick(viewer.previousButton(), Qt::LeftButton);
    EXPECT_EQ(shown(), QColor(Qt::blue));
    EXPECT_EQ(ints(previous), (std::vector<int>{2}));
    // Once through the page box, once directly.
    EXPECT_EQ(ints(loaded), (std::vector<int>{2, 2}));
}

TEST_F(ImageViewerTest, PageBoxGoesToThePageWithoutStepSignals)
{
    QSignalSpy next(&viewer, &wxTutorialImageViewer::signalNextImageClicked);
    QSignalSpy previous(&viewer, &wxTutorialImageViewer::signalPreviousImageClicked);
    QSignalSpy loaded(&viewer, &wxTutorialImageViewer::signalImageLoaded);
    viewer.pageBox()->setCurrentIndex(1);
    EXPECT_EQ(shown(), QColor(Qt::green));
    EXPECT_EQ(ints(loaded), (std::vector<int>{1}));
    EXPECT_EQ(next.count() + previous.count(), 0);
    // Three pages have the indices 0 to 2, so 3 and -1 are both out of range and must leave page 1
    // current.
    viewer.goToPage(3);
    viewer.goToPage(-1);
    EXPECT_EQ(viewer.currentIndex(), 1);
}

TEST_F(ImageViewerTest, AnUnreadablePageLeavesThePreviousPicture)
{
    // The file was never written. The page still gets index 3 and becomes current, but with
    // nothing to load, the red first picture stays on the label.
    viewer.addImage(work.file("missing.png"));
    viewer.goToPage(3);
    EXPECT_EQ(shown(), QColor(Qt::red));
    EXPECT_EQ(viewer.currentIndex(), 3);
}

TEST(ImageViewer, EmptyViewerDoesNothing)
{
    wxTutorialImageViewer viewer;
    QSignalSpy loaded(&viewer, &wxTutorialImageViewer::signalImageLoaded);
    QSignalSpy next(&viewer, &wxTutorialImageViewer::signalNextImageClicked);
    QSignalSpy previous(&viewer, &wxTutorialImageViewer::signalPreviousImageClicked);
    QTest::mouseClick(viewer.nextButton(), Qt::LeftButton);
    QTest::mouseClick(viewer.previousButton(), Qt::LeftButton);
    viewer.showCurrentImage();
    EXPECT_EQ(loaded.count() + next.count() + previous.count(), 0);
    // A combo box without entries has the current index -1.
    EXPECT_EQ(viewer.pageBox()->currentIndex(), -1);
    EXPECT_EQ(viewer.pictureLabel()->size(), QSize(1000, 600));
    EXPECT_EQ(viewer.nextButton()->property("type").toString(), "prediction");
}
