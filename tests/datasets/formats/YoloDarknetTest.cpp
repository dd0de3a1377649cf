/*
 * Runs the Darknet importer and exporter against real folders and compares the files, database
 * rows and signals they leave. Import tests write a class file, pictures and label texts, then
 * read the stored shapes back as WKT. Export tests build an imageset through the fixture and
 * compare the written text exactly, and one test feeds an export back to the importer. A table at
 * the end covers the conversion of a single polygon to box text.
 */
#include "YoloFixture.h"
#include "datasets/formats/YoloCommon.h"
#include "datasets/formats/YoloDarknetExporter.h"
#include "datasets/formats/YoloDarknetImporter.h"

using namespace ImportExport;

namespace {

class YoloDarknetTest : public YoloTest
{
protected:
    // Ordering by id returns the states in the order they were inserted, so a test sees positions
    // and duplicates as well as names.
    std::vector<std::string> statesOf(int imagesetId)
    {
        return texts("SELECT g.name || '/' || s.name FROM states s JOIN roi_groups g "
                     "ON g.id = s.group_id WHERE g.imageset_id = ? ORDER BY s.id",
                     {imagesetId});
    }
};

TEST_F(YoloDarknetTest, ClassFileInNameOrderIgnoringCaseGivesComponentsAndStates)
{
    const QString ds = data("cars");
    writeText(ds + "/b.labels", "zzz\n");
    // The expected states come from this file alone, although b.labels was written first; "zzz"
    // must not show up.
    writeText(ds + "/A.labels", "car\n\npart;;;scratch\r\na;;;b;;;c\npart;;;scratch");
    const auto run = runImport<YoloDarknetImporter>(ds);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.events, QStringList{"finished"});
    // Each line keeps its place, since label files refer to classes by line index: the blank line
    // becomes a state with an empty name and the repeated line a second state. Exactly two parts
    // around ";;;" give component and state; "car" and "a;;;b;;;c" go whole under "Classes".
    EXPECT_EQ(statesOf(lastImagesetId()),
              (std::vector<std::string>{"Classes/car", "Classes/", "part/scratch",
                                        "Classes/a;;;b;;;c", "part/scratch"}));
    EXPECT_EQ(texts("SELECT name FROM imagesets"), std::vector<std::string>{"cars"});
}

TEST_F(YoloDarknetTest, LabelLinesBecomePolyRingsMalformedSkippedUnknownClassCounted)
{
    const QString ds = data("set");
    writeText(ds + "/x.labels", "car\nperson\nbus");
    writePicture(ds + "/a.png", 100, 50);
    // Fields are class, centre x, centre y, width and height as fractions of the picture. In 100 x
    // 50, "0 0.5 0.5 0.2 0.2" has its centre at 50,25 and measures 20 x 10, so it spans 40 to 60
    // and 20 to 30. The "x" line is centred on 0 with width 40 and stays at -20 to 20, because the
    // import does not clamp.
    writeText(ds + "/a.txt",
              "0 0.5 0.5 0.2 0.2\n"
              "1 0.5 0.5 0.2 0.2 \n"   // trailing blank: six fields
              "1\t0.5 0.5 0.2 0.2\n"   // tab
              "1  0.5 0.5 0.2 0.2\n"   // two blanks
              "garbage\n"
              "x 0 0.5 0.4 0.2\r\n"    // class x reads 0; reaches past the left edge
              "7 0.5 0.5 0.2 0.2\n"    // no class 7: skipped and counted
              "2 0.5 0.5 0.2 0.2\n");
    // Only the last suffix is dropped to find the label file, so photo.old.PNG pairs with
    // photo.old.txt; the upper-case suffix still counts as a picture.
    writePicture(ds + "/photo.old.PNG", 10, 10);
    writeText(ds + "/photo.old.txt", "2 0.5 0.5 1 1");
    writePicture(ds + "/plain.jpg", 8, 8); // no label file
    const auto run = runImport<YoloDarknetImporter>(ds);
    ASSERT_TRUE(run.result);
    // The picture without a label file is imported and counted in the progress too.
    EXPECT_EQ(run.progress.size(), 3);
    EXPECT_EQ(run.progress.last(), (QList<QVariant>{0, 3, 3}));
    const int id = lastImagesetId();
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {id}), 3);
    EXPECT_EQ(annotationsOf(id),
              (std::vector<std::string>{
                  "Classes/car/poly/POLYGON((40 20,60 20,60 30,40 30,40 20))",
                  "Classes/car/poly/POLYGON((-20 20,20 20,20 30,-20 30,-20 20))",
                  "Classes/bus/poly/POLYGON((40 20,60 20,60 30,40 30,40 20))",
                  "Classes/bus/poly/POLYGON((0 0,10 0,10 10,0 10,0 0))"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE assign_type = 1"), 3);
    // runImport does not hand out its importer, so a second import on a local one is needed to
    // read the message. It counts just the class 7 line; the malformed lines are dropped without a
    // mention.
    YoloDarknetImporter again;
    ASSERT_TRUE(again.importFolder(ds));
    EXPECT_EQ(again.finishMessage(), "1 label line skipped: 1 with a class index out of range");
}

TEST_F(YoloDarknetTest, MissingClassFileFailsWithoutImageset)
{
    const QString ds = data("empty");
    writePicture(ds + "/a.png", 10, 10);
    const auto run = runImport<YoloDarknetImporter>(ds);
    EXPECT_FALSE(run.result);
    // The exact list fixes the order as well: notification, error, then the finished signal.
    EXPECT_EQ(run.events, (QStringList{"notify:Error: '*.labels' file not found:50",
                                       "error:Error: '*.labels' file not found", "finished"}));
    EXPECT_EQ(run.imagesets, 0);

    // A path with a trailing slash and an empty path both return true yet create nothing, so a
    // true result alone does not prove that an imageset exists.
    const auto slash = runImport<YoloDarknetImporter>(ds + "/");
    EXPECT_TRUE(slash.result);
    EXPECT_EQ(slash.imagesets, 0);
    const auto none = runImport<YoloDarknetImporter>(QString());
    EXPECT_TRUE(none.result);
    EXPECT_EQ(none.imagesets, 0);
}

TEST_F(YoloDarknetTest, ExportWritesBoxesInAnyLocaleAndKeepsCollidingNamesApart)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "a.jpg", 200, 100);
    const int b = addPicture(set, "a.png", 200, 100);
    const int c = addPicture(set, "scan", 50, 50);
    const int d = addPicture(set, "gone.png", 50, 50);
    addShape(set, a, "Part", "Dent", rect(20, 30, 60, 50), "rect");
    // The export writes the bounding box: x 10 to 40.5 and y 20 to 60 in 200 x 100 give centre
    // 25.25 / 200 = 0.126250 and width 30.5 / 200 = 0.152500.
    addShape(set, a, "Part", "Scratch", {{10, 20}, {40.5, 20}, {25, 60}}); // a triangle
    addShape(set, a, "Other", "X", rect(0, 0, 10, 10));                    // not chosen
    addShape(set, b, "Part", "Scratch", rect(0, 0, 200, 100));
    addShape(set, d, "Part", "Dent", rect(0, 0, 5, 5));
    // Without the stored file there is no picture size to divide by, so this shape cannot be
    // turned into fractions.
    QFile::remove(QString::fromStdString(
        texts("SELECT path FROM images WHERE id = ?", {d}).at(0))); // size unreadable
    (void)c;

    const QString out = data("out");
    QDir().mkpath(out);
    // Must be in force before the export runs; a decimal comma in the label files would break the
    // expected texts.
    GermanNumbers german;
    YoloDarknetExporter exporter;
    QSignalSpy progress(&exporter, &YoloDarknetExporter::SignalExportProgress);
    QSignalSpy finished(&exporter, &YoloDarknetExporter::SignalExportFinished);
    EXPECT_TRUE(exporter.exportDataset(set.key, {"Part"}, out.toStdString(), true));
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(progress.count(), 4);
    EXPECT_EQ(progress.last(), (QList<QVariant>{0, 4, 4}));

    EXPECT_EQ(readText(out + "/darknet.labels"), "Part;;;Dent\nPart;;;Scratch");
    EXPECT_EQ(readText(out + "/a.txt"), "0 0.200000 0.400000 0.200000 0.200000\n"
                                        "1 0.126250 0.400000 0.152500 0.400000\n");
    // a.jpg and a.png would both write a.txt. The second one gets "_2" on label and picture alike,
    // which keeps the pair matched by base name.
    EXPECT_EQ(readText(out + "/a_2.txt"), "1 0.500000 0.500000 1.000000 1.000000\n");
    EXPECT_TRUE(QFileInfo::exists(out + "/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(out + "/a_2.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/scan.txt"));
    // A picture without chosen shapes still gets an empty label file, whereas the shape of
    // unreadable size below leaves a bare line end.
    EXPECT_EQ(readText(out + "/scan.txt"), "");
    EXPECT_EQ(readText(out + "/gone.txt"), "\n"); // no line with flipped signs
}

TEST_F(YoloDarknetTest, SelectedImagesAndRoundTrip)
{
    const Set set = makeImageset();
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(addPicture(set, QStringLiteral("img%1.png").arg(i), 100, 100));
    addShape(set, ids[0], "Classes", "car", rect(10, 10, 30, 50));
    addShape(set, ids[2], "Part", "Dent", {{10, 10}, {50, 20}, {30, 60}});
    addShape(set, ids[3], "Part", "Dent", rect(0, 0, 1, 1));

    const QString out = data("round");
    QDir().mkpath(out);
    YoloDarknetExporter exporter;
    QSignalSpy progress(&exporter, &YoloDarknetExporter::SignalExportProgress);
    exporter.exportSelectedImages(set.key, {"Classes", "Part"}, {ids[0], ids[2]},
                                  out.toStdString(), true);
    ASSERT_EQ(progress.count(), 2);
    // The total is the size of the whole imageset, 4, not of the selection, so the progress of a
    // selection ends at 2 of 4.
    EXPECT_EQ(progress.at(1), (QList<QVariant>{0, 4, 2}));
    EXPECT_EQ(readText(out + "/darknet.labels"), "Classes;;;car\nPart;;;Dent");
    EXPECT_FALSE(QFileInfo::exists(out + "/img1.txt"));
    EXPECT_FALSE(QFileInfo::exists(out + "/img3.png"));

    const auto run = runImport<YoloDarknetImporter>(out);
    ASSERT_TRUE(run.result);
    // Shapes come back as boxes: the triangle 10,10 50,20 30,60 returns as the rectangle from
    // 10,10 to 50,60.
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{
                  "Classes/car/poly/POLYGON((10 10,30 10,30 50,10 50,10 10))",
                  "Part/Dent/poly/POLYGON((10 10,50 10,50 60,10 60,10 10))"}));
}

TEST_F(YoloDarknetTest, BoxTextTable)
{
    const QString img = data("p.png");
    writePicture(img, 200, 100);
    // Fractions are taken after clamping to the 200 x 100 picture. In the second row x -10 to 10
    // becomes 0 to 10, so the centre is 5 / 200 = 0.025 and the width 0.05. The huge but finite
    // corner is cut to 200,100, while nan, inf and unreadable text give an empty result.
    struct Case
    {
        const char* wkt;
        const char* text;
    } cases[] = {
        {"POLYGON((20 30,60 30,60 50,20 50,20 30))", "0.200000 0.400000 0.200000 0.200000"},
        // Clamped to the image: only the part on it is written.
        {"POLYGON((-10 0,10 0,10 100,-10 100,-10 0))", "0.025000 0.500000 0.050000 1.000000"},
        {"POLYGON((150 50,1e+308 50,1e+308 1e+308,150 1e+308,150 50))", "0.875000 0.750000 0.250000 0.500000"},
        {"POLYGON((-5 -5,-1 -5,-1 -1,-5 -5))", ""},        // wholly off the image
        {"POLYGON((nan 0,10 0,10 10,nan 0))", ""},
        {"POLYGON((0 0,inf 0,inf 10,0 0))", ""},
        {"not wkt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(yoloBoxText(c.wkt, img.toStdString()), c.text) << c.wkt;
    // The polygon is the good first row, so the empty answer comes from the missing picture alone.
    EXPECT_EQ(yoloBoxText(cases[0].wkt, data("missing.png").toStdString()), "");
}

} // namespace
