#pragma once
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/RowAccess.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <gtest/gtest.h>

#include <string>

// Readers answer records the caller deletes; tests take them with owned().
using rowaccess::owned;

// A fresh local.db in a fresh working folder for each test.
class RoiStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoginState.clear();
        initializeLocalDatabase();
    }
    void TearDown() override
    {
        LoginState.clear();
        closeLocalDatabase();
    }

    // One number from a query of the test itself.
    static int scalar(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }

    static int addImage(int imageset_id, const std::string& name = "a.png")
    {
        return static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, imageset_id) VALUES (?, ?, ?)",
            {name + "-key", name, imageset_id}));
    }

    ScopedWorkDir m_dir;
};
