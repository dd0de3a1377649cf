/*
 * Gives tests a throwaway local database and ways to drive item views without a user. The fixture
 * opens the database before each test and closes it after; its writers insert rows by plain SQL
 * and return the new ids. A test therefore builds from the top down, passing each id on: imageset,
 * then images and groups, then states, then ROIs. The free functions need no database: they answer
 * a modal dialog from a timer, show a tree, find a click point in a cell, or paint a cell and
 * count its pixels by colour.
 */
#pragma once
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/SharedConstants.h"
#include "storage/Database.h"
#include "storage/Records.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// A fresh working folder and local.db per test, with writers for the rows
// the two panels list.
class PanelStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoginState.clear();
        initializeLocalDatabase();
        // makeImageset writes session_id 1 into its rows, so it counts on this row having id 1 and
        // on being called after it.
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        imageset = makeImageset("set", 0);
        activeAnnotationImagesetId = imageset.id;
    }
    void TearDown() override
    {
        // The active imageset id is a global that outlives the fixture, so it goes back to 0
        // before the next test starts.
        activeAnnotationImagesetId = 0;
        closeLocalDatabase();
    }

    ImagesetRecord makeImageset(const std::string& name, int usageType)
    {
        // The key is made once here and the same value goes into the row, so record and row agree;
        // the id stays 0 until the insert returns it.
        ImagesetRecord r(0, newKey(), name, 1, usageType);
        r.id = static_cast<int>(execInsertSql(
            "INSERT INTO imagesets (key, name, session_id, usage_type) VALUES (?, ?, 1, ?)",
            {r.key, name, usageType}));
        return r;
    }
    int addImage(int imagesetId, const std::string& name = "a.png")
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, imageset_id) VALUES (?, ?, ?)",
            {newKey(), name, imagesetId}));
    }
    // An imagesetId of 0 stands for the fixture's own imageset, so only tests with a second
    // imageset need to pass one.
    int addGroup(const std::string& name, bool hidden = false, bool prediction = false,
                 const std::string& color = "#112233", int imagesetId = 0)
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, "
            "hide, parent_color, date) VALUES (?, ?, ?, '', '', ?, ?, ?, datetime('now'))",
            {newKey(), name, imagesetId ? imagesetId : imageset.id, prediction, hidden, color}));
    }
    int addState(int groupId, const std::string& name, const std::string& color = "#00ff00")
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, ?, "
            "datetime('now'), ?, ?)",
            {newKey(), name, groupId, color}));
    }
    // A ROI with a geometry and, for a state id above 0, its link.
    int addRoi(int imageId, int groupId, int stateId, const std::string& name = "Roi",
               bool locked = false)
    {
        const int roi = static_cast<int>(execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, "
            "is_approved, is_whole_image_roi, date) VALUES (?, ?, ?, ?, '', '', ?, 0, 0, "
            "datetime('now'))",
            {newKey(), name, imageId, groupId, locked}));
        execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, 'rect', "
                      "'POLYGON((0 0,1 0,1 1,0 1,0 0))', ?, datetime('now'))",
                      {newKey(), roi});
        if (stateId > 0)
            execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, stateId});
        return roi;
    }

    // Returns the first column of the first row as an int, or -1 when the query yields no row,
    // which keeps "no row" apart from a count of 0.
    static int count(const std::string& sql, const SqlValues& values = {})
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

    // Built before SetUp and destroyed after TearDown, so the folder is there for as long as the
    // database is open.
    ScopedWorkDir dir;
    ImagesetRecord imageset;
};

// Answers the next modal dialog with `result` once it shows, after handing
// its label texts to `seen`.
inline void answerNextDialog(int result, QStringList* seen = nullptr)
{
    // Call this before the code that opens the dialog: a modal exec() blocks its caller, but its
    // own event loop keeps firing this timer. Until a visible QDialog turns up, it looks again
    // every 5 ms. The list behind `seen` must live until then.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, result, seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (seen)
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        seen->append(label->text());
            // Stopped before done(), so that one call answers one dialog. The timer is deleted
            // later because this code runs inside its own signal.
            timer->stop();
            timer->deleteLater();
            dialog->done(result);
            return;
        }
    });
    timer->start();
}

// A shown tree view with the panel's fixed column widths.
inline void prepareTree(QTreeView& view, QAbstractItemModel* model, std::initializer_list<int> widths)
{
    // The model comes first because the header has no columns to size until it is set.
    view.setModel(model);
    view.setHeaderHidden(true);
    int column = 0;
    for (int w : widths)
        view.setColumnWidth(column++, w);
    view.resize(400, 400);
    view.expandAll();
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// A point inside the cell of that index, dx pixels from its left edge (from
// its right edge when negative).
inline QPoint cellPoint(QTreeView& view, const QModelIndex& index, int dx)
{
    // The point is in viewport coordinates, so clicks belong on view.viewport(). QRect::right() is
    // the last pixel inside, hence the + 1: for a cell at x 50 and 100 wide, dx 4 gives 54 and dx
    // -1 gives 149, the last column.
    const QRect r = view.visualRect(index);
    return QPoint(dx >= 0 ? r.x() + dx : r.right() + 1 + dx, r.center().y());
}

// Renders one cell through a delegate into a picture of the cell's size.
inline QImage paintCell(QStyledItemDelegate& delegate, const QModelIndex& index, QSize size,
                        QStyle::State state = QStyle::State_Enabled, QWidget* widget = nullptr)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Pixels the delegate leaves alone stay at alpha 0, so pixelsNear does not count them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state = state;
    option.widget = widget;
    delegate.paint(&painter, option, index);
    painter.end();
    return image;
}

// Counts the nearly opaque pixels whose red, green and blue each lie within the tolerance. For (0,
// 255, 0) and 40, (40, 215, 0) counts and (41, 255, 0) does not.
inline int pixelsNear(const QImage& image, QColor color, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) <= tolerance &&
                std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance)
                ++n;
        }
    return n;
}
