/*
 * Gives prediction tests a local database of their own to work on. SetUp opens the store and makes
 * the session and imageset; a test then adds images and a prediction group, whose row ids collect
 * in imageIds and groupId for later queries. The SQL readers look at the tables directly, so a
 * check need not go through the row functions.
 */
#pragma once
#include "core/Keys.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A working folder with one session and one imageset of small pictures, and
// a hidden prediction group on it.
class PredictionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoginState.clear();
        LoginState.user_key = "u1";
        initializeLocalDatabase();
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        // session_id 1 is the session inserted just above, which holds only while that table
        // starts empty.
        imagesetId = static_cast<int>(
            execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)"));
    }
    void TearDown() override { closeLocalDatabase(); }

    // An image row with a real picture file of that size.
    int addImage(const std::string& key, int width = 200, int height = 100, int imageset = 0)
    {
        const QString path = m_dir.file(QString::fromStdString(key) + ".png");
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        picture.save(path);
        // An imageset of 0 means the fixture's own.
        ImageRecord image(0, key, key + ".png", "h", path.toStdString(), "", imageset ? imageset : imagesetId, 0,
                          width, height, 3);
        const int id = insertImage(&image);
        imageIds.push_back(id);
        return id;
    }
    // The hidden prediction group; its key.
    std::string addPredictionGroup(const std::string& color = "#ffff00")
    {
        // If this fails, groupId becomes 0 and the key is empty.
        std::unique_ptr<RoiGroupRecord> group(addRoiGroup(imagesetId, "pred", color, true, true));
        EXPECT_TRUE(group);
        groupId = group ? group->id : 0;
        return group ? group->key : std::string();
    }
    static int scalar(const std::string& sql, const SqlValues& values = {})
    {
        // Declared before the statement, so it is released after the statement is finalized.
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        // -1 stands for no row, which a count query cannot give.
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }
    static std::string text(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? std::string(st.getColumn(0).getText("")) : std::string("<none>");
    }
    // Counts over all images, for the group made last.
    int roiCount() const { return scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {groupId}); }

    ScopedWorkDir m_dir;
    int imagesetId = 0;
    int groupId = 0;
    std::vector<int> imageIds;
};
