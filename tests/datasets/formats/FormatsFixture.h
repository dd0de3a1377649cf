/*
 * Gives dataset-format tests a private working folder and a live store, so an import can be run
 * for real and then judged by its rows and files. SetUp opens the store, inserts a session and
 * makes it active, and TearDown undoes this in reverse once the thumbnail queue is idle. Tests
 * write their input below data() and afterwards query the tables through count() and texts(),
 * which take the database lock for themselves. The other row helpers are built on those two.
 */
#pragma once
#include "datasets/formats/ActiveSession.h"
#include "core/Keys.h"
#include "core/ThumbnailQueue.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/Records.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh working folder with a new local.db, one active local session and
// a "data" folder for the datasets a test writes.
class FormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(openStoreWithActiveSession(session));
        QDir().mkpath(data());
    }

    // A new local.db in the current folder with one active local session.
    static bool openStoreWithActiveSession(SessionRecord& session)
    {
        initializeLocalDatabase();
        ensureSessionsFolder();
        SessionRecord s(0, newKey(), "S", "Local", "Editor");
        // The id comes from the insert and the folder path is derived from it, so the row has to
        // exist before the folder can be made.
        s.id = insertSession(&s);
        if (s.id <= 0)
            return false;
        QDir().mkpath(QString::fromStdString(sessionFolderPath(s.id)));
        session = s;
        setActiveSession(s.key, s.name);
        return true;
    }
    void TearDown() override
    {
        // Work a test left in the queue has to end before the session is cleared and the store
        // closed beneath it.
        thumbnailQueue.waitUntilIdle(20000);
        clearActiveSession();
        closeLocalDatabase();
    }

    QString data(const QString& rel = QString()) const
    {
        return rel.isEmpty() ? dir.file("data") : dir.file("data/" + rel);
    }

    static void writePicture(const QString& path, int w, int h, const char* format = nullptr)
    {
        // QImage::save and QFile create no missing folders, so the parents are made first.
        QDir().mkpath(QFileInfo(path).path());
        QImage image(w, h, QImage::Format_RGB32);
        // The pattern wraps at 256: x = 40 gives red 280 & 255 = 24.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, 90));
        ASSERT_TRUE(image.save(path, format)) << path.toStdString();
    }

    static void writeText(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static QByteArray readText(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static int count(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        // Reads the first column of the first row without checking that there is one, so pass
        // queries that always yield a row, such as COUNT or MAX.
        st.executeStep();
        return st.getColumn(0).getInt();
    }

    static std::vector<std::string> texts(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        std::vector<std::string> out;
        while (st.executeStep())
            out.push_back(st.getColumn(0).getText(""));
        return out;
    }

    // "component/state/type/wkt" of every ROI of the imageset, by ROI id.
    static std::vector<std::string> annotationsOf(int imagesetId)
    {
        // The joins are inner: a ROI without a state or geometry is absent, and one with two
        // states appears twice.
        return texts("SELECT g.name || '/' || s.name || '/' || ge.type || '/' || ge.wkt "
                     "FROM rois r JOIN images i ON i.id = r.image_id "
                     "JOIN roi_groups g ON g.id = r.roi_group_id "
                     "JOIN roi_states rs ON rs.roi_id = r.id JOIN states s ON s.id = rs.state_id "
                     "JOIN geometries ge ON ge.roi_id = r.id WHERE i.imageset_id = ? ORDER BY r.id",
                     {imagesetId});
    }

    static int imagesetCount() { return count("SELECT COUNT(*) FROM imagesets"); }

    static int lastImagesetId() { return count("SELECT COALESCE(MAX(id), 0) FROM imagesets"); }

    // What a session's folder holds besides empty imageset folders.
    int sessionFolderEntries() const
    {
        return QDir(QString::fromStdString(sessionFolderPath(session.id)))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .size();
    }

    ScopedWorkDir dir;
    SessionRecord session;
};
