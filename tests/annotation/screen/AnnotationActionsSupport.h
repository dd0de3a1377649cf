/*
 * Gives each test its own local store and the means to fill and query it. SetUp() opens the
 * database and inserts a session and an imageset, whose ids the other helpers and the tests build
 * on. Rows are made from parent to child: an image and a group first, then a state of that group,
 * then an ROI that takes all three ids. scalar() reads results back, and waitFor() keeps the event
 * loop turning while a test waits for signals.
 */
#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/Schema.h"
#include "storage/StateRows.h"
#include "tests/support/TestDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

using rowaccess::owned;

// A fresh local.db in a fresh working folder, with one session and imageset
// and helpers that make pictures, images, components, states and ROIs.
class AnnotationStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoginState.clear();
        initializeLocalDatabase();
        sessionId = static_cast<int>(execInsertSql(
            "INSERT INTO sessions (key, name) VALUES ('s-key', 'session')"));
        // Stores sessionId in the new row, so the session has to be inserted first.
        imagesetId = addImageset("imageset");
    }
    void TearDown() override
    {
        LoginState.clear();
        // The database is closed here while work, a member, still exists. Members are destroyed
        // only after TearDown().
        closeLocalDatabase();
    }

    // Returns the first column of the first row, or -1 when there is no row. A count(*) query
    // yields a row even for an empty table, so there the answer is 0.
    static int scalar(const std::string& sql, const SqlValues& values = {})
    {
        // Declared before the statement, so the statement is destroyed first and the lock covers
        // its whole life.
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }

    int addImageset(const std::string& name, int usageType = 0)
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO imagesets (key, name, session_id, usage_type) VALUES (?, ?, ?, ?)",
            {name + "-key", name, sessionId, usageType}));
    }

    // An image row whose picture of w x h pixels is written into the folder.
    int addImage(int imageset, const std::string& name, int w, int h)
    {
        const QString path = work.file(QString::fromStdString(name));
        QImage picture(w, h, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels, so it is filled before saving.
        picture.fill(Qt::gray);
        // The format is named because the file name may have no suffix to derive it from.
        picture.save(path, "PNG");
        return static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, path, imageset_id, width, height) VALUES (?, ?, ?, ?, ?, ?)",
            {name + "-key", name, path.toStdString(), imageset, w, h}));
    }

    static RoiGroupRecord group(int imageset, const std::string& name, const std::string& color = "#112233")
    {
        auto g = owned(addRoiGroup(imageset, name, color, false, false));
        // A helper that returns a value cannot use ASSERT. On failure the test is marked failed
        // and goes on with a blank record.
        EXPECT_TRUE(g);
        return g ? *g : RoiGroupRecord{};
    }

    static StateRecord state(int groupId, const std::string& name, const std::string& color = "#445566")
    {
        auto s = owned(insertState(groupId, name, color));
        EXPECT_TRUE(s && s->id > 0);
        return s ? *s : StateRecord{};
    }

    // A rectangle ROI with geometry and state link.
    static RoiRecord roi(int imageId, int groupId, int stateId,
                         const std::string& wkt = "POLYGON((10 10,60 10,60 40,10 40,10 10))")
    {
        auto r = owned(addRoiWithGeometry("Roi", imageId, groupId, true, false, false, "rect", wkt, stateId));
        EXPECT_TRUE(r);
        return r ? *r : RoiRecord{};
    }

    // For example 0 for an image without ROIs.
    static int roisOfImage(int imageId) { return scalar("SELECT count(*) FROM rois WHERE image_id = ?", {imageId}); }

    ScopedWorkDir work;
    int sessionId = 0;
    int imagesetId = 0;
};

// Runs the event loop until the spy has count signals.
inline bool waitFor(QSignalSpy& spy, int count = 1, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(qint64(timeoutMs) * kSanitizerTimeScale);
    // Signals counted since the spy was made are included, so the function returns at once if
    // enough have already arrived.
    while (spy.count() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Reads the count again, so a signal from the last round before the deadline still counts.
    return spy.count() >= count;
}
