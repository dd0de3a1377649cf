/*
 * Checks that an image container takes over the view it is given, as the only item of its layout,
 * expands in both directions and keeps a flag that starts out false.
 */
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "models/wxImageContainer.h"

#include <QGraphicsScene>
#include <QLayout>
#include <gtest/gtest.h>

TEST(ImageContainer, HoldsItsViewInItsLayout)
{
    QWidget page;
    QGraphicsScene scene;
    // Created without a parent, the view belongs to the container afterwards. The container is a
    // child of page, so both are deleted with it.
    auto* view = new oxel_gui::wxBaseGraphicsView(&scene, nullptr);
    auto* container = new oxel_gui::wxImageContainer(view, &page);
    EXPECT_EQ(view->parentWidget(), container);
    ASSERT_NE(container->layout(), nullptr);
    EXPECT_EQ(container->layout()->indexOf(view), 0);
    EXPECT_EQ(container->layout()->count(), 1);
    EXPECT_TRUE(container->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(container->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(container->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_FALSE(container->unusedFlag());
    container->setUnusedFlag(true);
    EXPECT_TRUE(container->unusedFlag());
}
