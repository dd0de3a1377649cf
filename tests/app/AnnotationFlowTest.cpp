#include "tests/app/ProgramFlow.h"

#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "shell/MainWindow.h"
#include "widgets/wxIconButton.h"

#include <QAbstractItemView>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

// An imported imageset opened from its tile, its first image opened for
// annotation by a double click, W and a rectangle dragged on the canvas,
// the state "scratch" picked in the state picker: the new shape is a row of
// local.db with that state.
TEST_F(ProgramFlow, AnnotationStoresAShapeWithItsState)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
    ASSERT_TRUE(waitUntil([&] { return visible<oxel_gui::wxGalleryFolder>().size() == 1; }));
    oxel_gui::wxGalleryFolder* tile = visible<oxel_gui::wxGalleryFolder>().front();
    doubleClick(tile, tile->rect().center());

    // The items page: the first image's row.
    QAbstractItemView* table = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* v : visible<oxel_gui::wxGalleryTableView>())
            if (v->model() && v->model()->rowCount() >= 1)
                table = v;
        return table != nullptr;
    })) << "the imageset's images are not listed\n" << describeScreen().toStdString();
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
    const QRectF picture = canvas->scene()->itemsBoundingRect();
    const QPoint from = canvas->mapFromScene(picture.topLeft() + QPointF(picture.width() * 0.55, picture.height() * 0.55));
    const QPoint to = canvas->mapFromScene(picture.topLeft() + QPointF(picture.width() * 0.9, picture.height() * 0.9));
    step("drag a rectangle on the canvas", [canvas] { return canvas->viewport(); },
         [from, to](QWidget* w) { drag(w, from, to); });
    step("pick the state \"scratch\"", [this]() -> QWidget* {
        for (auto* row : visible<oxel_gui::SelectableStates>())
            if (!row->isComponentRow() && row->text() == "scratch")
                return row;
        return nullptr;
    }, [](QWidget* w) { click(w); });
    ASSERT_TRUE(runSteps());

    EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM rois") == before + 1; }))
        << "the drawn shape is not stored";
    EXPECT_EQ(count("SELECT count(*) FROM roi_states rs JOIN states s ON rs.state_id = s.id WHERE s.name = 'scratch'"),
              3);
    EXPECT_EQ(count("SELECT count(*) FROM geometries"), 3);
}
