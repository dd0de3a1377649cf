/*
 * Checks that a GraphicsScene gets its state picker and ROI info dialog from the registered
 * factories, and that both turn from free tool-tip windows into plain child widgets when a screen
 * adopts them.
 */
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/RoiInfoDialog.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "annotation/screen/ScenePopupsRegistration.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace oxel_gui;

TEST(ScenePopupsRegistrationTest, SceneBuildsTheRealPopupsForItself)
{
    registerAnnotationScenePopups();
    {
        GraphicsScene scene(nullptr);
        auto* picker = dynamic_cast<RoiStateSelectionDialog*>(scene.roiStateSelectionDialog());
        auto* info = dynamic_cast<RoiInfoDialog*>(scene.roiInfoDialog());
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(picker->scene(), &scene);
        EXPECT_EQ(picker->pickerWidget(), picker);
        EXPECT_EQ(info->popupWidget(), info);
        // Built as frameless tool-tip windows, hidden.
        EXPECT_EQ(picker->parentWidget(), nullptr);
        EXPECT_EQ(picker->windowType(), Qt::ToolTip);
        EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(info->windowType(), Qt::ToolTip);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_FALSE(info->isVisible());

        // The screen makes them its children: frameless widgets over it.
        QWidget screen;
        // Given only a parent, setParent clears the window type bits and keeps the hints, so
        // Qt::ToolTip becomes Qt::Widget while the frameless hint stays. The screen is declared
        // after the scene, so it is destroyed first and takes both popups with it.
        picker->setParent(&screen);
        info->setParent(&screen);
        EXPECT_EQ(picker->windowType(), Qt::Widget);
        EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(picker->property("type").toString(), "roi_dialog");
        EXPECT_EQ(info->property("type").toString(), "roi_dialog");
    }
    // The factories outlive the scene, so they are reset for tests that run later in the same
    // process.
    setScenePopupFactories(nullptr, nullptr);
}
