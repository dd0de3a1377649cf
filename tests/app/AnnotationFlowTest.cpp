#include "tests/app/ProgramFlow.h"

#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "shell/MainWindow.h"
#include "widgets/wxIconButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>
#include <QTest>

namespace {

// The items page's table of the open imageset, once it lists rows.
QAbstractItemView* imageTable(const std::vector<oxel_gui::wxGalleryTableView*>& views)
{
    for (auto* v : views)
        if (v->model() && v->model()->rowCount() >= 2)
            return v;
    return nullptr;
}

} // namespace

// An imported imageset opened from its tile, its first image opened for
// annotation by a double click, W and a rectangle dragged on the canvas,
// the state "scratch" picked in the state picker: the new shape is a row of
// local.db with that state.
TEST_F(ProgramFlow, AnnotationStoresAShapeWithItsState)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    oxel_gui::wxGalleryFolder* tile = importedLabelMeTile();
    ASSERT_NE(tile, nullptr);
    doubleClick(tile, tile->rect().center());

    // The items page: the first image's row.
    QAbstractItemView* table = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (table = imageTable(visible<oxel_gui::wxGalleryTableView>())) != nullptr; }))
        << "the imageset's images are not listed\n" << describeScreen().toStdString();
    const QModelIndex first = table->model()->index(0, 0);
    doubleClick(table->viewport(), table->visualRect(first).center());
    QWidget* annotation = window()->screenList().at(1);
    ASSERT_TRUE(waitUntil([&] { return annotation->isVisible() && !window()->isLocked(); }))
        << "the annotation screen did not open";

    QGraphicsView* canvas = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* v : visible<QGraphicsView>())
            if (annotation->isAncestorOf(v) && v->scene() && !v->scene()->items().isEmpty())
                canvas = v;
        return canvas != nullptr;
    })) << "no canvas with the picture";
    const int before = count("SELECT count(*) FROM rois");

    // The screen takes keys only once the picture's load has settled (a
    // moment after it shows), as a user waits for it before drawing.
    auto* screen = dynamic_cast<oxel_train_gui::AnnotateScreen*>(annotation);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->isSceneReady(); })) << "the image never finished loading";
    QTest::keyClick(window(), Qt::Key_W);
    ASSERT_TRUE(screen->drawTool()->isChecked()) << "W did not pick the draw tool";
    stepDrawRectangle(canvas, QStringLiteral("scratch"));
    ASSERT_TRUE(runSteps());

    EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM rois") == before + 1; }))
        << "the drawn shape is not stored";
    EXPECT_EQ(count("SELECT count(*) FROM roi_states rs JOIN states s ON rs.state_id = s.id WHERE s.name = 'scratch'"),
              3);
    EXPECT_EQ(count("SELECT count(*) FROM geometries"), 3);
}


// The image's row in the gallery shows its real state whenever the gallery
// comes back by the side bar: its shapes deleted ("Not Annotated"), the
// deletion undone with Ctrl+Z ("Annotated") and redone with Ctrl+Y ("Not
// Annotated"), without the imageset being opened again.
TEST_F(ProgramFlow, AnImageRowShowsItsStateAfterUndoAndRedo)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    oxel_gui::wxGalleryFolder* tile = importedLabelMeTile();
    ASSERT_NE(tile, nullptr);
    doubleClick(tile, tile->rect().center());

    QAbstractItemView* table = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (table = imageTable(visible<oxel_gui::wxGalleryTableView>())) != nullptr; }))
        << "the imageset's images are not listed\n" << describeScreen().toStdString();
    // Both imported images have a shape: the second row is the annotated look.
    auto statusOf = [&](int row) {
        const QModelIndex cell = table->model()->index(row, oxel_gui::ImageModel::StatusColumn);
        return qvariant_cast<QPixmap>(cell.data(Qt::DecorationRole)).toImage();
    };
    auto nameOf = [&](int row) {
        return table->model()->index(row, oxel_gui::ImageModel::NameColumn).data().toString().trimmed();
    };
    ASSERT_FALSE(statusOf(1).isNull());
    ASSERT_EQ(statusOf(0), statusOf(1));
    const QString first = nameOf(0);
    const int imageId = count("SELECT id FROM images WHERE name = '" + first.toStdString() + "'");
    ASSERT_GT(imageId, 0);
    const std::string roisOfImage = "SELECT count(*) FROM rois WHERE image_id = " + std::to_string(imageId);
    ASSERT_EQ(count(roisOfImage), 1);

    auto* screen = dynamic_cast<oxel_train_gui::AnnotateScreen*>(window()->screenList().at(1));
    ASSERT_NE(screen, nullptr);
    auto openFirstImage = [&] {
        ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->model()->rowCount() >= 2; }));
        doubleClick(table->viewport(), table->visualRect(table->model()->index(0, 0)).center());
        ASSERT_TRUE(waitUntil([&] { return screen->isVisible() && !window()->isLocked() && screen->isSceneReady(); }))
            << "the annotation screen did not open\n" << describeScreen().toStdString();
    };
    // Back to the gallery by its side-bar entry: the first row as the store has it.
    auto backToGallery = [&](bool annotated, const char* after) {
        clickSideBar(QStringLiteral("Gallery"));
        ASSERT_TRUE(waitUntil([&] { return table->isVisible() && !window()->isLocked(); }));
        ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() >= 2; }));
        ASSERT_EQ(nameOf(0), first);
        EXPECT_EQ(statusOf(0) == statusOf(1), annotated)
            << "after " << after << " the row reads " << (annotated ? "Not Annotated" : "Annotated");
    };

    auto awaitRois = [&](int n, const char* what) {
        ASSERT_TRUE(waitUntil([&] { return count(roisOfImage) == n && !window()->isLocked(); })) << what;
        QApplication::processEvents();
    };

    // Deleted, undone, redone: no shape.
    openFirstImage();
    ASSERT_FALSE(HasFatalFailure());
    QTest::keyClick(window(), Qt::Key_S);
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Delete);
    awaitRois(0, "the shape was not deleted");
    ASSERT_FALSE(HasFatalFailure());
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    awaitRois(1, "undo did not bring the shape back");
    ASSERT_FALSE(HasFatalFailure());
    QTest::keyClick(window(), Qt::Key_Y, Qt::ControlModifier);
    awaitRois(0, "redo did not delete the shape again");
    ASSERT_FALSE(HasFatalFailure());
    backToGallery(false, "redo");
    ASSERT_FALSE(HasFatalFailure());

    // A rectangle drawn, deleted and the deletion undone: annotated again.
    openFirstImage();
    ASSERT_FALSE(HasFatalFailure());
    QGraphicsView* canvas = nullptr;
    for (auto* v : visible<QGraphicsView>())
        if (screen->isAncestorOf(v) && v->scene() && !v->scene()->items().isEmpty())
            canvas = v;
    ASSERT_NE(canvas, nullptr);
    QTest::keyClick(window(), Qt::Key_W);
    ASSERT_TRUE(screen->drawTool()->isChecked());
    stepDrawRectangle(canvas, QStringLiteral("scratch"));
    ASSERT_TRUE(runSteps());
    awaitRois(1, "the drawn shape is not stored");
    ASSERT_FALSE(HasFatalFailure());
    QTest::keyClick(window(), Qt::Key_S);
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Delete);
    awaitRois(0, "the drawn shape was not deleted");
    ASSERT_FALSE(HasFatalFailure());
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    awaitRois(1, "undo did not bring the drawn shape back");
    ASSERT_FALSE(HasFatalFailure());
    backToGallery(true, "undo");
}
