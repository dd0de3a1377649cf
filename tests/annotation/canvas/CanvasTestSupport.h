/*
 * Shared ground for canvas tests: it records Qt log messages, places a picture in a scene and
 * provides a fixture with a database of its own for each test. Derived fixtures run SetUp first
 * and then addImageAndComponent, which fills the id fields that later inserts and queries use. The
 * view scale and the list of messages are global, so they are reset around use.
 */
#pragma once
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/wxBaseGraphicsScene.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QGraphicsPixmapItem>
#include <QPixmap>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// Collects the debug lines written while it lives.
class DebugLines
{
public:
    // The handler is process wide and the list is shared, so a nested object empties what the
    // outer one collected. Objects must end in reverse order for the previous handler to come
    // back.
    DebugLines() { m_old = qInstallMessageHandler(&DebugLines::handler); lines().clear(); }
    ~DebugLines() { qInstallMessageHandler(m_old); }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    // Collects messages of every type and passes none on, so they do not reach the previous
    // handler meanwhile.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        lines().append(msg);
    }
    QtMessageHandler m_old = nullptr;
};

// A picture of the given size placed in the scene as the view places it.
inline QGraphicsPixmapItem* addPicture(QGraphicsScene& scene, int width, int height,
                                       QColor fill = Qt::darkGray)
{
    QPixmap pixmap(width, height);
    pixmap.fill(fill);
    QGraphicsPixmapItem* picture = scene.addPixmap(pixmap);
    // Below the default z value of 0, so shapes added later lie on top of the picture.
    picture->setZValue(-1);
    picture->setPos(oxel_gui::picturePosition(width, height));
    scene.setSceneRect(oxel_gui::pictureSceneRect(width, height));
    return picture;
}

// A scene with a picture of the given size.
class PictureScene
{
public:
    PictureScene(int width, int height)
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        picture = addPicture(scene, width, height);
    }
    oxel_gui::wxBaseGraphicsScene scene;
    // Owned by the scene and valid only as long as it lives.
    QGraphicsPixmapItem* picture = nullptr;
};

// A fresh working folder and local.db per test, at 100 % zoom.
class CanvasStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oxel_gui::currentViewScale = 1.0;
        LoginState.clear();
        initializeLocalDatabase();
    }
    void TearDown() override
    {
        oxel_gui::currentViewScale = 1.0;
        // Closed here because the working folder, a member, is destroyed only after TearDown.
        closeLocalDatabase();
    }

    // Answers the first column of the first row. -1 means no row at all, whereas an SQL NULL reads
    // as 0.
    static int scalar(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }
    static std::string text(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? std::string(st.getColumn(0).getText("")) : std::string("<none>");
    }
    // An imageset, one image, one component and one state.
    void addImageAndComponent()
    {
        // The imageset refers to session 1 by number, so this has to be the first session row. The
        // inserts then run from parent to child, each using the id just returned.
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        imagesetId = static_cast<int>(
            execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is', 'is', 1)"));
        imageId = static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, imageset_id) VALUES ('img', 'a.png', ?)", {imagesetId}));
        groupId = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id) VALUES ('g1', 'Defects', ?)",
            {imagesetId}));
        stateId = static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, group_id, state_color) VALUES ('st1', 'NOK', ?, "
            "'#ff0000')",
            {groupId}));
    }

    ScopedWorkDir m_dir;
    int imagesetId = 0;
    int imageId = 0;
    int groupId = 0;
    int stateId = 0;
};
