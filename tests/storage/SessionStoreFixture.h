/*
 * Gives storage tests a database of their own and helpers that fill it. Sessions and imagesets go
 * through the storage functions, while annotation rows are written by plain SQL. The helpers build
 * on each other's ids: makeSession() feeds makeImageset(), whose id feeds addGroup(), and
 * addState() and addRoi() need that group. They all use the one local database and relative paths,
 * so they work only between SetUp() and TearDown().
 */
#pragma once
#include "core/Keys.h"
#include "core/ThumbnailQueue.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/Records.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/support/TestDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A fresh working folder with a new local.db and its sessions/ folder.
class SessionStoreTest : public ::testing::Test
{
protected:
    // The member dir is built before SetUp() and destroyed after TearDown(), so the database is
    // opened and closed while its folder exists.
    void SetUp() override
    {
        initializeLocalDatabase();
        ensureSessionsFolder();
    }
    void TearDown() override
    {
        // Queued thumbnails of this test are made before its folder goes.
        thumbnailQueue.waitUntilIdle(20000);
        closeLocalDatabase();
    }

    // A local session with its folder (as the session screen makes it).
    SessionRecord makeSession(const std::string& name = "S", bool withFolder = true)
    {
        SessionRecord s(0, newKey(), name, "Local", "Editor");
        s.id = insertSession(&s);
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_GT(s.id, 0);
        if (withFolder)
            QDir().mkpath(QString::fromStdString(sessionFolderPath(s.id)));
        return s;
    }

    ImagesetRecord makeImageset(const SessionRecord& s, const std::string& name = "set")
    {
        // The imageset is tied to its session by key, not by id. If the insert answers null, the
        // failure is recorded and a default record is returned, so the test goes on without
        // following a null pointer.
        std::unique_ptr<ImagesetRecord> r(insertImageset(name, s.key));
        EXPECT_TRUE(r);
        return r ? *r : ImagesetRecord();
    }

    // Rows of the annotation tables, written directly.
    int addGroup(int imagesetId, const std::string& name = "Component", bool hidden = false,
                 bool prediction = false)
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, "
            "hide, parent_color, date) VALUES (?, ?, ?, '', '', ?, ?, '#ffffff', datetime('now'))",
            {newKey(), name, imagesetId, prediction ? 1 : 0, hidden ? 1 : 0}));
    }
    int addState(int groupId, const std::string& name)
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, ?, "
            "datetime('now'), ?, '#000000')",
            {newKey(), name, groupId}));
    }
    // Makes a roi with exactly one geometry. The link to a state is written only for a positive
    // stateId, so the default 0 gives a roi without a state.
    int addRoi(int imageId, int groupId, int stateId = 0)
    {
        const int roi = static_cast<int>(execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, "
            "is_approved, is_whole_image_roi, date) VALUES (?, 'Roi 1', ?, ?, '', '', 0, 0, 0, "
            "datetime('now'))",
            {newKey(), imageId, groupId}));
        // Type '4' is the code that geometryTypeName() calls RECTANGLE; the ring is a closed unit
        // square.
        execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, '4', "
                      "'POLYGON((0 0,1 0,1 1,0 1,0 0))', ?, datetime('now'))",
                      {newKey(), roi});
        if (stateId > 0)
            execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, stateId});
        return roi;
    }

    // Reads the first column of the first row as an int, so it serves for ids as well as counts.
    // The lock is declared before the statement and is therefore released after it. A query
    // without a row makes getColumn() throw, which fails the test.
    static int count(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        st.executeStep();
        return st.getColumn(0).getInt();
    }

    // True for files and folders alike; a symbolic link whose target is gone answers false.
    static bool exists(const std::string& path)
    {
        return QFileInfo::exists(QString::fromStdString(path));
    }

    ScopedWorkDir dir;
};

// PNG (or another format) bytes of a w x h picture with a gradient, so that
// scaling and hashing see real content.
inline QByteArray pictureBytes(int w, int h, const char* format = "PNG")
{
    QImage image(w, h, QImage::Format_RGB32);
    // Red grows from 0 to 255 across the width and green down the height: with w = 8, x = 1 gives
    // 255 / 7 = 36 and x = 7 gives 255. The max() keeps a picture one pixel wide or high from
    // dividing by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes and must be open before save(). It has no file name to take a
    // format from, so the format is passed.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Makes missing parent folders and replaces an existing file. The data is flushed when f goes out
// of scope, so the file is complete when the path is returned.
inline std::string writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path.toStdString();
}
