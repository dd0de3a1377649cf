/*
 * Runs the local store out of room in the middle of an import and checks that the import is undone
 * as a whole. The test draws an imageset, exports it in the format under test, notes the row
 * counts and folders, then caps the database size and imports the export. After the failure the
 * counts and folders must equal the noted ones. The cap is then raised and the same folder
 * imported again, which shows that the failed attempt left nothing in the way.
 */
#include "FormatTable.h"
#include "YoloFixture.h"

using namespace ImportExport;

namespace {

// Each reader, with the error it tells.
bool importTellingError(Format f, const QString& folder, QString& error)
{
    // Connects before starting, since the error is emitted during the import. The error string is
    // left as it was when no signal comes, so callers clear it between runs.
    const auto run = [&](auto& importer, auto&& start) {
        QObject::connect(&importer, &std::remove_reference_t<decltype(importer)>::signalErrorOccured,
                         [&](const QString& e) { error = e; });
        return start();
    };
    switch (f) {
    case LabelMe: {
        QStringList files;
        for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files, QDir::Name))
            files << QDir(folder).filePath(name);
        LabelMeImporter i;
        return run(i, [&] { return i.importFiles(files); });
    }
    case COCO: {
        CocoImporter i;
        return run(i, [&] { return i.importFiles({QDir(folder).filePath("annotations.json")}); });
    }
    case YoloDarknet: { YoloDarknetImporter i; return run(i, [&] { return i.importFolder(folder); }); }
    case YoloV3: { YoloV3Importer i; return run(i, [&] { return i.importFolder(folder); }); }
    case YoloV4: { YoloV4Importer i; return run(i, [&] { return i.importFolder(folder); }); }
    case YoloV5: { YoloV5Importer i; return run(i, [&] { return i.importFolder(folder); }); }
    case Classification: break;
    }
    // Classification has no reader in this switch and counts as a failed import.
    return false;
}

class FullStoreTest : public YoloTest, public ::testing::WithParamInterface<Format>
{
protected:
    // Lets local.db grow by that many pages more, and no further: SQLite's
    // own "database or disk is full" from then on.
    static void limitStoreGrowth(int pages)
    {
        LocalDbLock lock;
        SQLite::Database& db = localDatabase();
        // The limit is relative to the present size: with 50 pages in use and 6 allowed, the cap
        // is 56. SQLite keeps max_page_count per connection, not in the file, so it must be set on
        // the connection the import writes through.
        const int now = db.execAndGet("PRAGMA page_count").getInt();
        db.exec("PRAGMA max_page_count = " + std::to_string(now + pages));
    }

    QStringList imagesetFolders() const
    {
        QStringList out;
        QDirIterator it(QString::fromStdString(sessionFolderPath(session.id)), QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        // QDirIterator promises no order, and the lists are compared as wholes.
        out.sort();
        return out;
    }
};

// A store that runs out of room part-way through an import: the import
// fails with the reason, and nothing of it stays (no imageset, no image or
// ROI rows, no folders). With room again the same dataset goes in whole.
TEST_P(FullStoreTest, AnImportThatRunsOutOfRoomFailsAndLeavesNothing)
{
    const Format format = GetParam();
    const Set set = makeImageset("many");
    // 8 pictures with 80 triangles each make 640 ROIs, meant to need far more than the 6 pages
    // allowed below. The corners move with k, so no two triangles of a picture are the same.
    for (int i = 0; i < 8; ++i) {
        const int image = addPicture(set, QStringLiteral("p%1.png").arg(i), 64, 48);
        for (int k = 0; k < 80; ++k)
            addShape(set, image, "Part", "Scratch", {{1 + k * 0.5, 2}, {30 + k * 0.25, 2.5}, {20, 40}});
    }
    const QString out = data("out");
    QDir().mkpath(out);
    ASSERT_TRUE(formattable::makeExporter(format)->exportDataset(set.key, {"Part"}, out.toStdString(), true));
    // The source imageset stays in the store, so the checks compare with these counts and not with
    // zero.
    const int roisBefore = count("SELECT COUNT(*) FROM rois");
    const int imagesBefore = count("SELECT COUNT(*) FROM images");
    const int setsBefore = imagesetCount();
    const QStringList foldersBefore = imagesetFolders();

    limitStoreGrowth(6);
    QString error;
    EXPECT_FALSE(importTellingError(format, out, error));
    EXPECT_TRUE(error.startsWith("The disk is full: ")) << error.toStdString();
    EXPECT_EQ(imagesetCount(), setsBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
    // Each source ROI has one geometry and one state, so the ROI count serves for both tables.
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), roisBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), roisBefore);
    EXPECT_EQ(imagesetFolders(), foldersBefore);

    limitStoreGrowth(100000);
    error.clear();
    EXPECT_TRUE(importTellingError(format, out, error)) << error.toStdString();
    // The source's ROIs plus an equal number from the import.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 2 * roisBefore);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullStoreTest, ::testing::ValuesIn(formattable::kWriters),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return formattable::nameOf(info.param);
                         });

} // namespace
