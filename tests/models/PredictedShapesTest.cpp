#include "models/PredictedShapes.h"

#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <vector>

using oxel_gui::PredictedPolygon;
using oxel_gui::PredictedShapes;

namespace {

GeometryHelper::Polygon triangle(double at)
{
    GeometryHelper::Polygon p;
    p.points = {{at, 0}, {at + 3, 0}, {at, 3}, {at, 0}};
    return p;
}

std::vector<PredictedPolygon*> make(QGraphicsScene& scene, PredictedShapes& shapes, int n)
{
    std::vector<PredictedPolygon*> out;
    for (int i = 0; i < n; ++i)
        out.push_back(new (shapes) PredictedPolygon(&scene, triangle(i), false, QPoint(0, 0)));
    return out;
}

} // namespace

// The order they are stacked in is the order of their addresses.
TEST(PredictedShapes, ShapesLieInTheOrderTheyAreMade)
{
    QGraphicsScene scene;
    PredictedShapes shapes(100);
    const std::vector<PredictedPolygon*> made = make(scene, shapes, 100);
    for (std::size_t i = 1; i < made.size(); ++i)
        ASSERT_LT(static_cast<void*>(made[i - 1]), static_cast<void*>(made[i])) << i;
    EXPECT_EQ(scene.items().size(), 100);
}

// Deleted one by one, in slices, with some deleted by others first and more
// made than there was room for: each goes once, and the scene deletes the
// ones made alone.
TEST(PredictedShapes, SlicesSkipWhatIsGoneAndTheSceneTakesTheRest)
{
    QGraphicsScene scene;
    PredictedShapes shapes(50);
    const std::vector<PredictedPolygon*> made = make(scene, shapes, 60);
    delete made[0];
    delete made[10];
    delete made[55];
    QElapsedTimer clock;
    clock.start();
    while (!shapes.deleteSome(clock, 0))
        clock.start();
    // The ten made alone, less the one deleted.
    EXPECT_EQ(scene.items().size(), 9);
    EXPECT_TRUE(shapes.deleteSome(clock, 1000));
    scene.clear();
    EXPECT_TRUE(scene.items().isEmpty());
}

// The block lasts while a shape of it is there, its owner gone or not.
TEST(PredictedShapes, TheBlockOutlivesItsOwnerWhileShapesRemain)
{
    QGraphicsScene scene;
    {
        auto shapes = std::make_unique<PredictedShapes>(20);
        make(scene, *shapes, 20);
    }
    EXPECT_EQ(scene.items().size(), 20);
    for (QGraphicsItem* item : scene.items())
        EXPECT_EQ(item->type(), oxel_gui::IShape::Type);
    scene.clear();
    EXPECT_TRUE(scene.items().isEmpty());
}
