/*
 * Covers the YOLO v4 layout: one _annotations.txt with a line per picture, holding its name and
 * then boxes as x, y, width, height and class in pixels, and a _classes.txt whose line index is
 * the class. Blanks separate the boxes, so the exporter must keep them out of picture names. The
 * import tests feed in boxes over the edge, malformed ones and a path outside the folder. Others
 * check that a failed import leaves nothing stored and what survives a round trip.
 */
#include "YoloFixture.h"
#include "datasets/formats/YoloV4Exporter.h"
#include "datasets/formats/YoloV4Importer.h"

using namespace ImportExport;

namespace {

using YoloV4Test = YoloTest;

TEST_F(YoloV4Test, ExportWritesPixelBoxesAndNamesWithoutBlanks)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "first.png", 100, 100);
    // The blanks become underscores, which makes this name equal to that of the fourth picture;
    // the later one then gets "_2".
    const int b = addPicture(set, "front cam 1.png", 100, 100);
    addPicture(set, "third.png", 100, 100);
    const int d = addPicture(set, "front_cam_1.png", 100, 100);
    addShape(set, a, "Other", "X", rect(1, 1, 2, 2));
    addShape(set, b, "Part", "Dent", rect(1, 2, 3, 4));
    addShape(set, b, "Part", "Scratch", {{10, 20}, {40.5, 20}, {25, 60}});
    // Far wider than the 100 pixel picture, to show that the written width is cut to 100.
    addShape(set, d, "Part", "Scratch", rect(0, 0, 1234567, 1));

    const QString out = data("v4");
    QDir().mkpath(out);
    GermanNumbers german;
    YoloV4Exporter exporter;
    QSignalSpy progress(&exporter, &YoloV4Exporter::SignalExportProgress);
    exporter.exportDataset(set.key, {"Part"}, out.toStdString(), true);
    EXPECT_EQ(progress.count(), 4);
    EXPECT_EQ(readText(out + "/_classes.txt"), "Part;;;Dent\nPart;;;Scratch");
    // The corners 1,2 and 3,4 give "1,2,2,2" and class 0; the triangle gives its box, 30.5 wide
    // and 40 high, with a decimal point despite the German locale. first.png has just a shape of a
    // component not chosen, so its line holds the name alone.
    EXPECT_EQ(readText(out + "/_annotations.txt"),
              "first.png\n"
              "front_cam_1.png 1,2,2,2,0 10,20,30.5,40,1\n"
              "third.png\n"
              "front_cam_1_2.png 0,0,100,1,1\n"); // clamped to the image
    EXPECT_TRUE(QFileInfo::exists(out + "/front_cam_1.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/front_cam_1_2.png"));

    const QString sel = data("v4sel");
    QDir().mkpath(sel);
    YoloV4Exporter again;
    QSignalSpy selProgress(&again, &YoloV4Exporter::SignalExportProgress);
    again.exportSelectedImages(set.key, {"Part"}, {a, d}, sel.toStdString(), false);
    EXPECT_EQ(selProgress.count(), 2);
    EXPECT_EQ(selProgress.at(1), (QList<QVariant>{0, 4, 2}));
    // Classes are gathered from the selected pictures, so Scratch, class 1 in the full export, is
    // now class 0. With the other front cam picture left out, the name needs no "_2" either.
    EXPECT_EQ(readText(sel + "/_classes.txt"), "Part;;;Scratch");
    EXPECT_EQ(readText(sel + "/_annotations.txt"),
              "first.png\nfront_cam_1.png 0,0,100,1,0\n");
    // An empty size switches the clamping off. Numbers carry six significant digits: 1.3333333
    // becomes 1.33333 and 123456.7 becomes 123457. The trailing comma leaves room for the class
    // index.
    EXPECT_EQ(YoloV4Exporter::boxText("POLYGON((0.5 0,1.8333333 0,1.8333333 123456.7,0.5 0))", QSize()),
              "0.5,0,1.33333,123457,");
}

TEST_F(YoloV4Test, ImportClampsIgnoresMalformedBoxesAndRefusesPathsOutside)
{
    const QString ds = data("v4in");
    writeText(ds + "/_classes.txt", "Part;;;Dent\nDent\na;;;b;;;c\n");
    writePicture(ds + "/a.jpg", 100, 100);
    writePicture(ds + "/b.jpg", 100, 100);
    // The file does exist one level up, so its absence from the import is due to the path and not
    // to a missing picture.
    writePicture(data("outside.jpg"), 10, 10);
    // The third and fourth boxes have four and six numbers instead of five and are ignored, while
    // the other boxes on the same line are kept.
    writeText(ds + "/_annotations.txt",
              "a.jpg 90,10,20,20,0 10,10,150,20,1 1,2,3,0 1,2,3,4,5,6 -5,-5,10,10,2\n"
              "\n"
              "../outside.jpg 0,0,1,1,0\n"
              "b.jpg\n");
    const auto run = runImport<YoloV4Importer>(ds);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.progress.size(), 1); // only lines with boxes report
    EXPECT_EQ(run.progress.first(), (QList<QVariant>{0, 2, 1}));
    const int id = lastImagesetId();
    EXPECT_EQ(texts("SELECT name FROM images WHERE imageset_id = ? ORDER BY id", {id}),
              (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // A box over the right edge is moved, not cut: x 90 with width 20 would end at 110, so it
    // becomes 80 to 100. One wider than the picture shrinks to 0 to 100. A negative start stays as
    // it is.
    EXPECT_EQ(annotationsOf(id),
              (std::vector<std::string>{
                  "Part/Dent/poly/POLYGON((80 10,100 10,100 30,80 30,80 10))",
                  "Classes/Dent/poly/POLYGON((0 10,100 10,100 30,0 30,0 10))",
                  "Classes/a;;;b;;;c/poly/POLYGON((-5 -5,5 -5,5 5,-5 5,-5 -5))"}));
}

TEST_F(YoloV4Test, FailuresLeaveNoImageset)
{
    {
        const QString ds = data("noclasses");
        writeText(ds + "/_annotations.txt", "a.jpg\n");
        const auto run = runImport<YoloV4Importer>(ds);
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(run.events.contains("error:Error: '_classes.txt' file not found"));
        EXPECT_EQ(run.imagesets, 0);
    }
    {
        const QString ds = data("noannotations");
        writeText(ds + "/_classes.txt", "a\n");
        const auto run = runImport<YoloV4Importer>(ds);
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(run.events.contains("error:Error: '_annotations.txt' file not found"));
        EXPECT_EQ(run.imagesets, 0);
    }
    {
        const QString ds = data("badclass");
        writeText(ds + "/_classes.txt", "a\nb\nc\nd\ne");
        writePicture(ds + "/a.jpg", 10, 10);
        // The first line would import on its own; the second asks for class 5 while 0 to 4 exist.
        // One such index fails the whole import, unlike the Darknet importer, which skips the
        // line.
        writeText(ds + "/_annotations.txt", "a.jpg 1,1,2,2,0\na.jpg 1,1,2,2,5\n");
        const auto run = runImport<YoloV4Importer>(ds);
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(run.events.contains("error:Error: a.jpg: class 5 is not in '_classes.txt'"))
            << run.events.join("|").toStdString();
        EXPECT_EQ(run.imagesets, 0);
        // Not just the imageset has to be gone: image rows, ROI rows and entries in the session
        // folder must not stay either.
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 0);
        EXPECT_EQ(sessionFolderEntries(), 0);
    }
}

TEST_F(YoloV4Test, RoundTripOfNamesWithBlanks)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "my part.png", 40, 40);
    addShape(set, a, "Big Part", "Hair line", rect(5, 5, 15, 25));
    const QString out = data("trip");
    QDir().mkpath(out);
    YoloV4Exporter().exportDataset(set.key, {"Big Part"}, out.toStdString(), true);
    const auto run = runImport<YoloV4Importer>(out);
    ASSERT_TRUE(run.result);
    const int id = lastImagesetId();
    // The picture keeps its exported name with the underscore. Component and state names keep
    // their blanks, since each class has a line of its own.
    EXPECT_EQ(texts("SELECT name FROM images WHERE imageset_id = ?", {id}),
              std::vector<std::string>{"my_part.png"});
    EXPECT_EQ(annotationsOf(id), std::vector<std::string>{
                                     "Big Part/Hair line/poly/POLYGON((5 5,15 5,15 25,5 25,5 5))"});
}

} // namespace
