/*
 * Gives the gallery cases a store that already has one active session, and ways to fill it with
 * imagesets, real pictures or bare rows. Images made by addImage have files behind them and suit
 * cases about pictures and thumbnails; addRows writes only table rows, which is quick enough for
 * thousands. Both take the record that imageset returns.
 */
#pragma once
#include "datasets/formats/ActiveSession.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "tests/storage/SessionStoreFixture.h"

#include "widgets/IconRegistry.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A store with one active session and its folder, and helpers that fill it.
class GalleryStoreTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        // The base opens the store first, as the session is created in it. TearDown goes the other
        // way round and clears the active session before the store goes.
        SessionStoreTest::SetUp();
        session = makeSession("Line 1");
        setActiveSession(session.key, session.name);
    }
    void TearDown() override
    {
        clearActiveSession();
        SessionStoreTest::TearDown();
    }

    ImagesetRecord imageset(const std::string& name, int usage = 0)
    {
        ImagesetRecord r = makeImageset(session, name);
        // The record was made before this update, so its usage_type is set by hand below to match
        // the row.
        if (usage != 0)
            execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {usage, r.id});
        r.usage_type = usage;
        return r;
    }

    // A real picture copied in as the intake does it.
    int addImage(const ImagesetRecord& set, const std::string& name = "a.png", int w = 40, int h = 30)
    {
        const std::string source = writeFile(dir.file(QStringLiteral("src/") + QString::fromStdString(name)),
                                              pictureBytes(w, h));
        std::unique_ptr<ImageRecord> image(addImageToImageset(name, source, set.id, 1));
        EXPECT_TRUE(image);
        // A failed intake marks the test as failed but does not stop it; the caller then gets 0
        // instead of an id.
        return image ? image->id : 0;
    }

    // Image rows without files (paging and filters need no pictures):
    // "img_<n>.png", assign type from the function.
    std::vector<int> addRows(const ImagesetRecord& set, int n, std::function<int(int)> assignOf = {},
                             const std::string& stem = "img_")
    {
        std::vector<int> ids;
        // One transaction spans all the inserts, so thousands of rows do not each pay for a
        // commit.
        LocalTransaction tx;
        for (int i = 1; i <= n; ++i) {
            const std::string name = stem + std::to_string(i) + ".png";
            // i runs from 1 to n and is what assignOf receives; without a function the type is 0.
            // The paths lead to no file.
            ids.push_back(static_cast<int>(execInsertSql(
                "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, "
                "channel) VALUES (?, ?, 'h', ?, ?, ?, ?, datetime('now'), 10, 10, 4)",
                {newKey(), name, "./sessions/none/" + name, "./sessions/none/th_" + name, set.id,
                 assignOf ? assignOf(i) : 0})));
        }
        tx.commit();
        return ids;
    }

    SessionRecord session;
};
