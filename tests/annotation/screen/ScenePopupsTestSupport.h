/*
 * Gives each test its own local database holding one session, one imageset and one image, and lets
 * it add further rows and read results back with plain SQL. The add helpers return the new row's
 * id, which the next helper takes as its link: a component's id goes to addState, and both ids go
 * to addRoi. Reads take the database lock themselves. snapshot() turns the annotation tables into
 * text, so a test can compare the store before and after an action.
 */
#pragma once
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh working folder and local.db per test, with small row builders.
class PopupStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoginState.clear();
        initializeLocalDatabase();
        // The first row of a fresh database gets id 1, which the imageset insert below names
        // literally as its session_id.
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        imagesetId = static_cast<int>(
            execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is', 'is', 1)"));
        imageId = addImage("a.png");
    }
    void TearDown() override { closeLocalDatabase(); }

    int addImage(const std::string& name)
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, imageset_id) VALUES (?, ?, ?)",
            {"img_" + name, name, imagesetId}));
    }
    int addComponent(const std::string& name, bool hidden = false)
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id, hide, parent_color) "
            "VALUES (?, ?, ?, ?, '#00ff00')",
            {"g_" + name, name, imagesetId, hidden ? 1 : 0}));
    }
    // The group id is part of the key, so two groups can each hold a state of the same name: "Big"
    // becomes st_1_Big and st_2_Big.
    int addState(int groupId, const std::string& name, const std::string& color = "#ff0000")
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, group_id, state_color) VALUES (?, ?, ?, ?)",
            {"st_" + std::to_string(groupId) + "_" + name, name, groupId, color}));
    }
    // A ROI with a rectangle geometry, linked to the state unless it is 0.
    int addRoi(int groupId, int stateId, int image = 0, const std::string& date = "01.02.2025")
    {
        // The counter keeps the keys apart, since each ROI has the same name. An image of 0 stands
        // for the image made in SetUp.
        const int roi = static_cast<int>(execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id, is_locked, is_approved, "
            "is_whole_image_roi, date) VALUES (?, 'Roi', ?, ?, 0, 0, 0, ?)",
            {"roi_" + std::to_string(++m_roiCounter), image ? image : imageId, groupId, date}));
        execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id) VALUES (?, 'rect', "
                      "'POLYGON((0 0,1 0,1 1,0 1,0 0))', ?)",
                      {"geo_" + std::to_string(roi), roi});
        if (stateId)
            execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, stateId});
        return roi;
    }

    // First column of the first row, or -1 when no row matches. An SQL NULL reads as 0, so it
    // differs from a missing row.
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
    // Every row of the annotation tables as text, to compare whole states of
    // the store.
    static std::vector<std::string> snapshot()
    {
        std::vector<std::string> rows;
        // The ORDER BY clauses make two snapshots of equal data equal line by line. Only ids,
        // names and links are selected, so a changed color or hide flag does not show.
        const char* queries[] = {
            "SELECT id || ':' || name || ':' || imageset_id FROM roi_groups ORDER BY id",
            "SELECT id || ':' || name || ':' || group_id FROM states ORDER BY id",
            "SELECT id || ':' || roi_group_id FROM rois ORDER BY id",
            "SELECT roi_id || ':' || state_id FROM roi_states ORDER BY roi_id, state_id",
            "SELECT id || ':' || roi_id FROM geometries ORDER BY id",
        };
        // Held over all the queries, so the tables are read as one state.
        LocalDbLock lock;
        for (const char* q : queries) {
            SQLite::Statement st(localDatabase(), q);
            while (st.executeStep())
                rows.push_back(std::string(q).substr(0, 20) + st.getColumn(0).getString());
        }
        return rows;
    }

    // Built before SetUp and destroyed after TearDown, so the database is opened and closed within
    // its lifetime.
    ScopedWorkDir m_dir;
    int imagesetId = 0;
    int imageId = 0;

private:
    int m_roiCounter = 0;
};
