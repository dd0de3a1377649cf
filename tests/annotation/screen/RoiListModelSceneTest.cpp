/*
 * Follows one deletion from the graphics scene through the list model to the store and back to the
 * scene's signal.
 */
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/RoiListModel.h"
#include "RoiListModelTestSupport.h"

#include <QSignalSpy>

using oxel_gui::RoiListModel;

namespace {

class RoiListModelSceneTest : public PanelStoreTest
{
};

} // namespace

// The scene deletes a shape through the ROI list it was built with.
TEST_F(RoiListModelSceneTest, SceneRemovesAShapeThroughTheList)
{
    const int image = addImage(imageset.id);
    const int group = addGroup("A");
    const int state = addState(group, "NOK");
    addRoi(image, group, state, "Roi 1");
    const int second = addRoi(image, group, state, "Roi 2");

    RoiListModel model;
    model.setImage(&imageset, image);
    oxel_gui::GraphicsScene scene(&model);
    scene.setImageId(image);
    GeometryRecord row(0, "g", "rect", "POLYGON((0 0,10 0,10 10,0 10,0 0))", second);
    auto* shape = new oxel_gui::RectangleItem(&scene, row, false);
    // Ties the shape to "Roi 2" by its stored key.
    shape->setRoiKey(text("SELECT key FROM rois WHERE id = ?", {second}));
    // Qt warns when an item is added to a scene it is already in, so this asks first.
    if (!shape->scene())
        scene.addItem(shape);
    QSignalSpy deleted(&scene, &oxel_gui::GraphicsScene::roiDeleted);

    scene.removeShape(shape, true);
    ASSERT_EQ(deleted.count(), 1);
    // The index names the component the ROI belonged to, not the row that has just gone.
    EXPECT_EQ(deleted[0][0].value<QModelIndex>(), model.index(0, 0));
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE id = ?", {second}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries WHERE roi_id = ?", {second}), 0);
    // The shape object outlives its removal and is freed here, while the scene still exists.
    delete shape;
}
