/*
 * Gives popup tests a live scene on top of the store fixture. SetUp fills the store first, then
 * places a plain gray pixmap and ties the scene to the stored image. Tests add shapes to that
 * scene from WKT strings, which box() can write for them.
 */
#pragma once
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "storage/Records.h"
#include "tests/annotation/screen/ScenePopupsTestSupport.h"

#include <QGraphicsPixmapItem>
#include <QPixmap>

#include <memory>
#include <string>

// A store plus an annotation scene showing a picture of the test image.
class PopupSceneTest : public PopupStoreTest
{
protected:
    void SetUp() override
    {
        // Must run first: it inserts the image whose id is handed to the scene below.
        PopupStoreTest::SetUp();
        // A global, set back so that a zoom left by an earlier test does not carry over.
        oxel_gui::currentViewScale = 1.0;
        scene = std::make_unique<oxel_gui::GraphicsScene>(nullptr);
        scene->setItemIndexMethod(QGraphicsScene::NoIndex);
        QPixmap pixmap(kWidth, kHeight);
        pixmap.fill(Qt::darkGray);
        picture = scene->addPixmap(pixmap);
        picture->setZValue(-1);
        picture->setPos(oxel_gui::picturePosition(kWidth, kHeight));
        scene->setSceneRect(oxel_gui::pictureSceneRect(kWidth, kHeight));
        scene->setImageId(imageId);
    }
    void TearDown() override
    {
        // The scene goes while the database is still open; the base TearDown closes it.
        scene.reset();
        PopupStoreTest::TearDown();
    }

    // Shapes from WKT in image pixels.
    oxel_gui::RectangleItem* rectangle(const std::string& wkt, bool whole = false)
    {
        return new oxel_gui::RectangleItem(scene.get(), GeometryRecord(0, "", "RECTANGLE", wkt, 0),
                                           whole);
    }
    oxel_gui::PolygonItem* polygon(const std::string& wkt)
    {
        return new oxel_gui::PolygonItem(scene.get(), GeometryRecord(0, "", "POLYGON", wkt, 0), false);
    }
    static std::string box(int x1, int y1, int x2, int y2)
    {
        const std::string a = std::to_string(x1), b = std::to_string(y1), c = std::to_string(x2),
                          d = std::to_string(y2);
        // The ring ends on its first corner, as WKT asks: box(10, 20, 30, 40) gives POLYGON((10
        // 20,30 20,30 40,10 40,10 20)).
        return "POLYGON((" + a + " " + b + "," + c + " " + b + "," + c + " " + d + "," + a + " " + d +
               "," + a + " " + b + "))";
    }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;
    std::unique_ptr<oxel_gui::GraphicsScene> scene;
    // Owned by the scene, so it dangles once TearDown has reset it.
    QGraphicsPixmapItem* picture = nullptr;
};
