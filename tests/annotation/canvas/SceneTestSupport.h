/*
 * Provides the fixtures and fakes for tests that run a real annotation scene and view. The fakes
 * record what the scene asks of its pop-ups and its ROI list, and SceneMouse and the key helpers
 * send events straight to the scene, bypassing the view. AnnotationSceneTest builds scene, view
 * and mouse and collects the scene's signals; StoredShapeSceneTest adds an image in the database
 * and shapes stored as its ROIs. A test calls showPicture before it adds shapes, because pixel
 * coordinates are converted with the size of the picture.
 */
#pragma once
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "storage/RoiRows.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QWidget>

#include <vector>

// The state picker as the scene drives it: records what it was asked.
class FakeStatePicker : public QWidget, public oxel_gui::IRoiStatePicker
{
public:
    QWidget* pickerWidget() override { return this; }
    void setItem(oxel_gui::IShape* item, int imageId) override
    {
        items.push_back(item);
        imageIds.push_back(imageId);
        // Becomes visible as a real pop-up would, so code that looks at the widget's visibility
        // sees the same state.
        show();
    }
    std::vector<oxel_gui::IShape*> items;
    std::vector<int> imageIds;
};

class FakeInfoPopup : public QWidget, public oxel_gui::IRoiInfoPopup
{
public:
    QWidget* popupWidget() override { return this; }
    void showItem(QGraphicsItem* item, int) override { shownItems.push_back(item); show(); }
    void showSelection(QList<QGraphicsItem*> items, int) override
    {
        // Only the number of items is kept, so the record holds no pointers to items deleted
        // later.
        selections.push_back(items.size());
        show();
    }
    std::vector<QGraphicsItem*> shownItems;
    std::vector<int> selections;
};

// The ROI list as far as the scene uses it: removing a ROI deletes its rows.
class FakeRoiList : public QObject, public oxel_gui::IRoiListBackend
{
public:
    QModelIndex removeRoi(std::string roiKey, std::string componentKey, int componentId,
                          int roiId) override
    {
        removed.push_back(roiKey);
        components.push_back(componentKey);
        componentIds.push_back(componentId);
        // The rows are really deleted, so tests can count what is left in the database after the
        // scene removes a ROI.
        deleteRoiCascade(roiId);
        // An invalid index: there is no list model behind this fake.
        return QModelIndex();
    }
    std::vector<std::string> removed;
    std::vector<std::string> components;
    std::vector<int> componentIds;
};

// Sends scene mouse events the way the view does, keeping the press point
// for the default move handling.
class SceneMouse
{
public:
    explicit SceneMouse(QGraphicsScene& scene) : m_scene(scene) {}

    void press(QPointF p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        m_down = p;
        // The button is added before the event goes out and in release taken away before it, since
        // Qt reports buttons() as the state after the event.
        m_buttons |= button;
        send(QEvent::GraphicsSceneMousePress, p, button, mods);
    }
    void move(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::GraphicsSceneMouseMove, p, Qt::NoButton, mods);
    }
    void release(QPointF p, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        m_buttons &= ~Qt::MouseButtons(button);
        send(QEvent::GraphicsSceneMouseRelease, p, button, mods);
    }
    void doubleClick(QPointF p)
    {
        // Sends the double-click event alone. The left button then counts as held until release is
        // called.
        m_down = p;
        m_buttons |= Qt::LeftButton;
        send(QEvent::GraphicsSceneMouseDoubleClick, p, Qt::LeftButton, Qt::NoModifier);
    }
    void click(QPointF p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(p, button, mods);
        release(p, button, mods);
    }
    void drag(QPointF from, QPointF to, int steps = 4)
    {
        press(from);
        // The last step has i equal to steps and lands exactly on the end point. From x 140 to 150
        // in four steps the moves are at 142.5, 145, 147.5 and 150.
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps));
        release(to);
    }

private:
    void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(p);
        event.setPos(p);
        // Scene units serve as screen pixels here, rounded to whole numbers.
        event.setScreenPos(p.toPoint());
        event.setLastScenePos(m_last);
        event.setLastScreenPos(m_last.toPoint());
        // Qt's default move handling works out a dragged item's place from the left button's press
        // point; without it items would jump.
        event.setButtonDownScenePos(Qt::LeftButton, m_down);
        event.setButtonDownScreenPos(Qt::LeftButton, m_down.toPoint());
        event.setButtonDownScenePos(Qt::RightButton, m_down);
        event.setButton(button);
        event.setButtons(m_buttons);
        event.setModifiers(mods);
        // Starts out ignored, so an accepted event means that a handler took it.
        event.setAccepted(false);
        QApplication::sendEvent(&m_scene, &event);
        // Updated after delivery, so the handler still sees the previous point as the last
        // position.
        m_last = p;
    }

    QGraphicsScene& m_scene;
    QPointF m_down;
    QPointF m_last;
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

inline void sendKey(QGraphicsScene& scene, QEvent::Type type, int key,
                    Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    // Sends one half of a key stroke, for tests that need to know whether press or release does
    // the work.
    QKeyEvent event(type, key, mods, text);
    QApplication::sendEvent(&scene, &event);
}

// Press and release, as a key stroke arrives.
inline void strokeKey(QGraphicsScene& scene, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                      const QString& text = QString())
{
    sendKey(scene, QEvent::KeyPress, key, mods, text);
    sendKey(scene, QEvent::KeyRelease, key, mods, text);
}

// An annotation scene and view with test pop-ups over a picture of w x h.
class AnnotationSceneTest : public CanvasStoreTest
{
protected:
    void SetUp() override
    {
        CanvasStoreTest::SetUp();
        // The factories are global and must be in place before the scene is built, so it gets the
        // fakes whenever it asks for a pop-up.
        oxel_gui::setScenePopupFactories(
            [this](oxel_gui::GraphicsScene*) {
                picker = new FakeStatePicker;
                return picker;
            },
            [this](oxel_gui::GraphicsScene*) {
                info = new FakeInfoPopup;
                return info;
            });
        // The scene receives a plain pointer to roiList, which as a member of the fixture outlives
        // it.
        scene.reset(new oxel_gui::GraphicsScene(&roiList));
        view.reset(new oxel_gui::GraphicsView(scene.get(), nullptr, nullptr));
        mouse.reset(new SceneMouse(*scene));
        QObject::connect(scene.get(), &oxel_gui::GraphicsScene::newItemAdded,
                         [this](oxel_gui::IShape* item) { added.push_back(item); });
        QObject::connect(scene.get(), &oxel_gui::GraphicsScene::showNotification,
                         [this](QString text, int duration) {
                             notices.push_back(text);
                             durations.push_back(duration);
                         });
    }
    void TearDown() override
    {
        // Mouse and view refer to the scene, so they go first.
        mouse.reset();
        view.reset();
        scene.reset();
        // The factories capture this fixture and would dangle in the next test if they stayed set.
        oxel_gui::setScenePopupFactories(nullptr, nullptr);
        CanvasStoreTest::TearDown();
    }
    void showPicture(const QImage& image)
    {
        ASSERT_TRUE(view->setPixmap(QPixmap::fromImage(image)));
        // Set after the pixmap, so tolerances are at 100 % whatever scale setPixmap leaves behind.
        oxel_gui::currentViewScale = 1.0;
    }
    void showPicture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        // A new QImage has undefined contents until it is filled.
        image.fill(Qt::darkGray);
        showPicture(image);
    }
    int shapeCount() const
    {
        int n = 0;
        for (QGraphicsItem* item : scene->items())
            n += dynamic_cast<oxel_gui::IShape*>(item) ? 1 : 0;
        return n;
    }

    FakeRoiList roiList;
    // Both pop-up pointers are null until the scene has called the factory, and the fixture does
    // not delete them.
    FakeStatePicker* picker = nullptr;
    FakeInfoPopup* info = nullptr;
    std::unique_ptr<oxel_gui::GraphicsScene> scene;
    std::unique_ptr<oxel_gui::GraphicsView> view;
    std::unique_ptr<SceneMouse> mouse;
    std::vector<oxel_gui::IShape*> added;
    // Filled together with durations, so the same index in both belongs to one notification.
    std::vector<QString> notices;
    std::vector<int> durations;
};

// Shapes from pixel rectangles and rings, stored as ROIs of the test image.
class StoredShapeSceneTest : public AnnotationSceneTest
{
protected:
    void SetUp() override
    {
        AnnotationSceneTest::SetUp();
        addImageAndComponent();
        // The image id comes from addImageAndComponent, so the rows must exist before the scene is
        // told.
        scene->setImageId(imageId);
    }
    oxel_gui::RectangleItem* addRect(double x, double y, double w, double h, bool store = true)
    {
        // makeRectangle takes two corners, not a size: addRect(10, 10, 20, 20) spans pixels 10 to
        // 30.
        const GeometryHelper::Polygon ring = GeometryHelper::makeRectangle(x, y, x + w, y + h);
        auto* rect = new oxel_gui::RectangleItem(
            scene.get(), GeometryRecord(0, "", "rect", ring.toWkt(), 0), false);
        if (store) {
            // An empty key from createRoi means that storing failed.
            EXPECT_FALSE(rect->createRoi(groupId, imageId, false, false, stateId).empty());
        }
        return rect;
    }
    oxel_gui::PolygonItem* addPolygon(const std::string& wkt, bool store = true)
    {
        auto* polygon = new oxel_gui::PolygonItem(scene.get(), GeometryRecord(0, "", "poly", wkt, 0),
                                                  false);
        // Without storing there is no ROI row, and wktOf finds nothing for the shape.
        if (store) {
            EXPECT_FALSE(polygon->createRoi(groupId, imageId, false, false, stateId).empty());
        }
        return polygon;
    }
    std::string wktOf(oxel_gui::IShape* shape)
    {
        // Reads the row and not the item, so a match proves that an edit was saved and not just
        // drawn.
        return text("SELECT g.wkt FROM geometries g JOIN rois r ON r.id = g.roi_id WHERE r.key = ?",
                    {shape->roiKey()});
    }
};
