/*
 * Provides the common base of the annotation screen tests: a local database with one session and
 * one imageset, helpers that insert rows and write pictures, and helpers that drive the screen. A
 * test seeds its data first, then calls makeScreen() and open(), because the screen reads the
 * store when it opens an image. The wait helpers run the event loop, which lets timers and queued
 * signals do their work. Input helpers send events straight to a widget, so no window focus is
 * needed.
 */
#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "annotation/screen/AnnotationScreen.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A fresh working folder and local.db with one imageset of images written
// under sessions/, and a screen to show them.
class AnnotationScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The login state is shared by the whole process, so anything left by an earlier test is
        // cleared.
        LoginState.clear();
        initializeLocalDatabase();
        // As the first row of a new database this session gets id 1, which the imageset insert
        // below relies on.
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        imagesetId = static_cast<int>(
            execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is', 'Parts', 1)"));
    }
    void TearDown() override
    {
        // The screen is destroyed while the database is still open, because its worker thread may
        // still be finishing a job.
        screen.reset();
        closeLocalDatabase();
    }

    // Writes a picture under sessions/ and adds its images row.
    int addImage(const std::string& name, int width = 40, int height = 30, int imageset = 0)
    {
        // An imageset of 0 stands for the default one of the fixture.
        const int set = imageset ? imageset : imagesetId;
        const QString folder = QStringLiteral("sessions/ses_1/ist_%1/img_%2").arg(set).arg(QString::fromStdString(name));
        QDir().mkpath(folder);
        // The folder is created relative to the current directory, but the row stores an absolute
        // path.
        const QString path = QDir(folder).absoluteFilePath(QString::fromStdString(name) + QStringLiteral(".png"));
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        picture.save(path);
        return static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, path, imageset_id, width, height) VALUES (?, ?, ?, ?, ?, ?)",
            {name, name + ".png", path.toStdString(), set, width, height}));
    }

    // A component with one state of the given colour; answers the state id.
    int addComponent(const std::string& key, const std::string& stateKey, const std::string& colour,
                     int* groupIdOut = nullptr)
    {
        const int group = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id, parent_color, hide) VALUES (?, ?, ?, '#00ff00', 0)",
            {key, key, imagesetId}));
        if (groupIdOut)
            *groupIdOut = group;
        return static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, group_id, state_color) VALUES (?, ?, ?, ?)",
            {stateKey, stateKey, group, colour}));
    }
    // A ROI with one geometry row and, for a state id above 0, its state link.
    int addRoi(const std::string& key, int imageId, int groupId, int stateId, const std::string& type,
               const std::string& wkt, bool wholeImage = false)
    {
        // A whole-image ROI is also stored as locked, so one flag fills two columns.
        const int roi = static_cast<int>(execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id, is_locked, is_approved, is_whole_image_roi) "
            "VALUES (?, ?, ?, ?, ?, 0, ?)",
            {key, key, imageId, groupId, wholeImage ? 1 : 0, wholeImage ? 1 : 0}));
        // The geometry key is derived from the ROI key, for example r1-g for r1.
        execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id) VALUES (?, ?, ?, ?)",
                      {key + "-g", type, wkt, roi});
        // The state id is not checked against the states table. A test can pass 9999 to get a link
        // that leads nowhere, or 0 to get no link.
        if (stateId > 0)
            execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, stateId});
        return roi;
    }

    // Returns the first column of the first row as an int, or -1 if there is no row, so a missing
    // row differs from a count of 0.
    static int scalar(const std::string& sql, const SqlValues& values = {})
    {
        // Declared before the statement and therefore released after it, so the lock covers the
        // statement's whole life.
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }

    oxel_train_gui::AnnotateScreen* makeScreen(oxel_gui::AnnotationPickerPages pickers = {})
    {
        // The new screen is built before the assignment destroys an old one. A test that needs the
        // old screen gone first calls screen.reset() itself. The returned pointer stays owned by
        // the fixture.
        screen = std::make_unique<oxel_train_gui::AnnotateScreen>(nullptr, std::move(pickers));
        screen->resize(1400, 900);
        return screen.get();
    }

    // Opens the image as the main window does and waits until it is ready.
    void open(int imageId, bool fresh = true)
    {
        // The image is set before activate() because activation loads whatever is active. The
        // screen must exist already; there is no null check.
        screen->setActiveImage(imageId, fresh);
        screen->activate(false);
        waitReady();
    }
    void waitReady()
    {
        // A timeout marks the test as failed but returns only from this helper, so the caller
        // carries on with a scene that is not ready.
        ASSERT_TRUE(waitFor([this] { return screen->isSceneReady(); }));
    }
    // Tests the condition before looking at the clock, so one that already holds returns true
    // without waiting. The limit is stretched by kSanitizerTimeScale for slower builds.
    static bool waitFor(const std::function<bool()>& done, int ms = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > qint64(ms) * kSanitizerTimeScale)
                return false;
            // Processes events while waiting; a plain sleep would keep the awaited timers and
            // signals from ever arriving.
            QTest::qWait(10);
        }
        return true;
    }
    // Delivers press and release synchronously, so their direct effects are visible on return.
    // Work that the key starts in the background still needs a wait.
    static void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QApplication::sendEvent(target, &release);
    }

    // Declared before the screen, so it is destroyed after it and the folder outlasts its user.
    ScopedWorkDir m_dir;
    int imagesetId = 0;
    // Null until makeScreen() is called.
    std::unique_ptr<oxel_train_gui::AnnotateScreen> screen;
};
