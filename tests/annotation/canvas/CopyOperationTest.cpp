/*
 * Checks copying shapes on the canvas with the keyboard and mouse. Ctrl+C on a selection makes
 * copies that follow the mouse, each click stores new ROIs from them, and Escape takes the copies
 * away. The fixture stores two rectangles that differ in component and state, so a test can tell
 * which source a placed ROI came from. The tests also follow the copies through an image change
 * and through changes to their sources.
 */
#include "annotation/canvas/CopiedRectangleItem.h"
#include "annotation/canvas/CopyOperation.h"
#include "tests/annotation/canvas/SceneTestSupport.h"

using namespace oxel_gui;

namespace {

class CopyOperationTest : public StoredShapeSceneTest
{
protected:
    void SetUp() override
    {
        StoredShapeSceneTest::SetUp();
        showPicture(400, 200);  // scene x -200..200, y -100..100
        group2 = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id) VALUES ('g2', 'Scratches', ?)",
            {imagesetId}));
        state2 = static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, group_id, state_color) VALUES ('st2', 'OK', ?, "
            "'#00ff00')",
            {group2}));
        a = addRect(100, 50, 20, 20);
        // Added without rows, so that the next line can store it under the second component and
        // state.
        b = addRect(200, 50, 20, 20, false);
        EXPECT_FALSE(b->createRoi(group2, imageId, false, false, state2).empty());
        // Connected after both sources are stored, so newKeys holds only ROIs that come from
        // placed copies.
        QObject::connect(scene.get(), &GraphicsScene::newRoiAddedToBackend,
                         [this](QString key) { newKeys.push_back(key.toStdString()); });
        scene->setOperation(SelectMode);
    }
    void copySelection()
    {
        // Both shapes are selected by hand, then the key goes through the scene as a user's would.
        // Copy mode clears the selection, so a test that copies again must select again.
        a->setSelected(true);
        b->setSelected(true);
        strokeKey(*scene, Qt::Key_C, Qt::ControlModifier, "c");
    }
    int roiCount(int image) { return scalar("SELECT count(*) FROM rois WHERE image_id = ?", {image}); }

    RectangleItem* a = nullptr;
    RectangleItem* b = nullptr;
    int group2 = 0;
    int state2 = 0;
    std::vector<std::string> newKeys;
};

} // namespace

// Without a selection there is nothing to follow the mouse, so neither the mode nor the notices
// may change.
TEST_F(CopyOperationTest, CtrlCWithNothingSelectedStaysInSelectSilently)
{
    strokeKey(*scene, Qt::Key_C, Qt::ControlModifier, "c");
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    EXPECT_TRUE(notices.empty());
}

TEST_F(CopyOperationTest, CopiesFollowTheMouseAsAGroup)
{
    copySelection();
    ASSERT_EQ(scene->currentOperation(), CopyMode);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Press Esc to stop ROI copying");
    EXPECT_EQ(durations[0], 10000);
    EXPECT_TRUE(scene->selectedItems().isEmpty());
    // The sources cannot be selected while copying; Escape has to give this back.
    EXPECT_FALSE(a->flags() & QGraphicsItem::ItemIsSelectable);

    const QList<QGraphicsItem*> copies = scene->copyOperation()->copyItems();
    ASSERT_EQ(copies.size(), 2);
    mouse->move(QPointF(-50, 0));
    auto* first = dynamic_cast<CopiedRectangleItem*>(copies[0]);
    auto* second = dynamic_cast<CopiedRectangleItem*>(copies[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first selected item's centre sits under the mouse.
    const QPointF c0 = first->mapRectToScene(first->rect()).center();
    const QPointF c1 = second->mapRectToScene(second->rect()).center();
    // The sources start at x = 100 and 200 with the same size, so the copies must keep their
    // centres 100 apart on one height.
    EXPECT_EQ(std::abs(c1.x() - c0.x()), 100);
    EXPECT_EQ(c1.y(), c0.y());
    // The order of a selection is not fixed, so either copy may be the one under the mouse. With
    // the mouse at x = -50 the other centre is at 50 or at -150.
    EXPECT_TRUE(c0 == QPointF(-50, 0) || c1 == QPointF(-50, 0));
}

TEST_F(CopyOperationTest, ClickPlacesRoisWithTheirSourcesComponentAndState)
{
    copySelection();
    mouse->move(QPointF(0, 0));
    added.clear();
    mouse->press(QPointF(0, 0));
    EXPECT_EQ(added.size(), 2u);
    ASSERT_EQ(newKeys.size(), 2u);
    // The copies are hidden between press and release, while the ROIs just placed stand in the
    // same spot.
    for (QGraphicsItem* copy : scene->copyOperation()->copyItems())
        EXPECT_FALSE(copy->isVisible());
    mouse->release(QPointF(0, 0));
    for (QGraphicsItem* copy : scene->copyOperation()->copyItems())
        EXPECT_TRUE(copy->isVisible());

    EXPECT_EQ(roiCount(imageId), 4);
    // A set of pairs, because the order in which the two ROIs are stored does not matter. Each
    // must carry both the component and the state of its own source; a mix-up would give a pair
    // that is not expected.
    std::set<std::pair<int, int>> placed;
    for (const std::string& key : newKeys) {
        const int group = scalar("SELECT roi_group_id FROM rois WHERE key = ?", {key});
        const int state = scalar(
            "SELECT s.state_id FROM roi_states s JOIN rois r ON r.id = s.roi_id WHERE r.key = ?",
            {key});
        placed.insert({group, state});
        EXPECT_EQ(scalar("SELECT count(*) FROM geometries g JOIN rois r ON r.id = g.roi_id "
                         "WHERE r.key = ?",
                         {key}),
                  1);
    }
    EXPECT_EQ(placed, (std::set<std::pair<int, int>>{{groupId, stateId}, {group2, state2}}));

    // No duplicate check: another click at the same place makes two more.
    mouse->click(QPointF(0, 0));
    // Two sources and two ROIs from each of the two clicks.
    EXPECT_EQ(roiCount(imageId), 6);
}

TEST_F(CopyOperationTest, CopiesSurviveAnImageChangeAndLandOnTheNextImage)
{
    copySelection();
    const int image2 = static_cast<int>(execInsertSql(
        "INSERT INTO images (key, name, imageset_id) VALUES ('img2', 'b.png', ?)", {imagesetId}));
    // Clears the picture in the middle of copying. The sources belong to that image, so a and b
    // are not used after this; the copies must still be in the scene.
    view->clearView();
    EXPECT_EQ(scene->currentOperation(), CopyMode);
    ASSERT_EQ(scene->copyOperation()->copyItems().size(), 2);
    for (QGraphicsItem* copy : scene->copyOperation()->copyItems())
        EXPECT_EQ(copy->scene(), scene.get());
    showPicture(400, 200);
    scene->setImageId(image2);
    mouse->move(QPointF(10, 10));
    mouse->click(QPointF(10, 10));
    // The new ROIs go to the image the scene shows at the click, and the first image keeps just
    // its two sources.
    EXPECT_EQ(roiCount(image2), 2);
    EXPECT_EQ(roiCount(imageId), 2);
}

TEST_F(CopyOperationTest, SourceColourAndRemovalReachTheCopies)
{
    copySelection();
    QList<QGraphicsItem*> copies = scene->copyOperation()->copyItems();
    ASSERT_EQ(copies.size(), 2);
    a->setColor(QColor(1, 2, 3));
    bool recoloured = false;
    for (QGraphicsItem* copy : copies)
        recoloured |= static_cast<IShape*>(copy)->color() == QColor(1, 2, 3);
    EXPECT_TRUE(recoloured);
    scene->removeShape(b, false);
    EXPECT_EQ(scene->copyOperation()->copyItems().size(), 1);
    // removeShape took the shape out of the scene without deleting it, so the test has to free it.
    delete b;
}

TEST_F(CopyOperationTest, EscapeRemovesTheCopiesAndReturnsToSelect)
{
    copySelection();
    // Two sources and their two copies; after Escape only the sources are left.
    ASSERT_EQ(shapeCount(), 4);
    strokeKey(*scene, Qt::Key_Escape);
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    EXPECT_EQ(notices.back(), "");
    EXPECT_EQ(shapeCount(), 2);
    EXPECT_TRUE(a->flags() & QGraphicsItem::ItemIsSelectable);
    // A later Ctrl+C starts afresh from the current selection.
    a->setSelected(true);
    strokeKey(*scene, Qt::Key_C, Qt::ControlModifier, "c");
    // Only a is selected this time, so a count of 1 shows that nothing was carried over from the
    // first copy.
    EXPECT_EQ(scene->copyOperation()->copyItems().size(), 1);
}
