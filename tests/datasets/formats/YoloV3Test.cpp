/*
 * Covers the YOLO v3 layout, where obj.data points to a class list and two picture lists, and
 * label files lie beside the pictures. The export test compares each written file and the split
 * into train and valid lists, for a full imageset and for a selection. The import tests cover
 * which class file is read and the failure when there is none. The last test sends shapes through
 * both directions.
 */
#include "YoloFixture.h"
#include "datasets/formats/YoloV3Exporter.h"
#include "datasets/formats/YoloV3Importer.h"

using namespace ImportExport;

namespace {

using YoloV3Test = YoloTest;

TEST_F(YoloV3Test, ExportWritesObjDataListsByTheSplitRuleAndBackup)
{
    const Set set = makeImageset();
    // unassigned, train, test, valid, train
    const int a = addPicture(set, "a.b.png", 100, 100, 0);
    addPicture(set, "b.png", 100, 100, 1);
    const int c = addPicture(set, "c.png", 100, 100, 2);
    addPicture(set, "d.png", 100, 100, 3);
    const int e = addPicture(set, "e.png", 100, 100, 1);
    addShape(set, a, "Part", "Dent", rect(0, 0, 50, 50));
    addShape(set, c, "Part", "Scratch", rect(0, 0, 50, 50));
    addShape(set, e, "Valve", "ok", rect(0, 0, 50, 50));

    const QString out = data("v3");
    QDir().mkpath(out);
    YoloV3Exporter exporter;
    exporter.exportDataset(set.key, {"Part", "Valve"}, out.toStdString(), false);
    // The class count has to match the lines of obj.names, here three.
    EXPECT_EQ(readText(out + "/obj.data"), "classes=3\ntrain=train.txt\nvalid=valid.txt\n"
                                           "names=obj.names\nbackup=backup/");
    EXPECT_EQ(readText(out + "/obj.names"), "Part;;;Dent\nPart;;;Scratch\nValve;;;ok");
    EXPECT_TRUE(QFileInfo(out + "/backup").isDir());
    // Unassigned and train pictures go to train.txt, test and valid pictures to valid.txt. In a
    // full export train.txt ends without a line end while valid.txt keeps its own.
    EXPECT_EQ(readText(out + "/train.txt"), "a.b.png\nb.png\ne.png");
    EXPECT_EQ(readText(out + "/valid.txt"), "c.png\nd.png\n");
    // Only the last suffix is removed, so a.b.png gives a.b.txt. The box 0 to 50 in 100 has centre
    // 0.25 and size 0.5.
    EXPECT_EQ(readText(out + "/a.b.txt"), "0 0.250000 0.250000 0.500000 0.500000\n");
    EXPECT_EQ(readText(out + "/b.txt"), "");

    // A selection keeps every line end.
    const QString sel = data("v3sel");
    QDir().mkpath(sel);
    YoloV3Exporter again;
    // No component has this name, so the class list is empty, yet both selected pictures are still
    // listed and copied.
    again.exportSelectedImages(set.key, {"Nothing"}, {a, c}, sel.toStdString(), true);
    EXPECT_EQ(readText(sel + "/obj.data").left(10), "classes=0\n");
    EXPECT_EQ(readText(sel + "/obj.names"), "");
    EXPECT_EQ(readText(sel + "/train.txt"), "a.b.png\n");
    EXPECT_EQ(readText(sel + "/valid.txt"), "c.png\n");
    EXPECT_TRUE(QFileInfo::exists(sel + "/a.b.png"));
    EXPECT_FALSE(QFileInfo::exists(sel + "/b.txt"));
}

TEST_F(YoloV3Test, ClassFileChoice)
{
    struct Case
    {
        // A null second entry means that the folder holds just one class file.
        const char* files[2];
        const char* state;
    } cases[] = {
        {{"obj.names", "classes.txt"}, "fromObj"},
        {{"classes.txt", nullptr}, "fromClasses"},
        {{"OBJ.NAMES", nullptr}, "fromObj"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString ds = data(QStringLiteral("set%1").arg(++n));
        for (const char* f : c.files)
            if (f)
                writeText(ds + "/" + f, QString(f).toLower() == "obj.names" ? "fromObj" : "fromClasses");
        writePicture(ds + "/a.png", 10, 10);
        writeText(ds + "/a.txt", "0 0.5 0.5 1 1\n");
        const auto run = runImport<YoloV3Importer>(ds);
        ASSERT_TRUE(run.result) << n;
        // Earlier cases leave their imagesets in the store, hence the look at the newest one.
        EXPECT_EQ(annotationsOf(lastImagesetId()),
                  std::vector<std::string>{std::string("Classes/") + c.state +
                                           "/poly/POLYGON((0 0,10 0,10 10,0 10,0 0))"})
            << n;
    }
}

TEST_F(YoloV3Test, MissingClassFilesFailWithoutImageset)
{
    const QString ds = data("bare");
    writePicture(ds + "/a.png", 10, 10);
    const auto run = runImport<YoloV3Importer>(ds);
    EXPECT_FALSE(run.result);
    const QString msg = "Error: 'obj.names' or 'classes.txt' file not found";
    // Here the finished signal comes before the notification and the error, the reverse of the
    // Darknet importer.
    EXPECT_EQ(run.events, (QStringList{"finished", "notify:" + msg + ":50", "error:" + msg}));
    EXPECT_EQ(run.imagesets, 0);
}

TEST_F(YoloV3Test, RoundTripKeepsComponentsStatesAndBoxes)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "one.png", 64, 32);
    addShape(set, a, "Part", "Dent", rect(8, 8, 24, 16));
    // The triangle returns as its box, 0 to 32 both ways. In 64 x 32 the fractions 0.25, 0.5 and 1
    // fit exactly into six decimals, so the coordinates come back without rounding error.
    addShape(set, a, "Classes", "car", {{0, 0}, {32, 16}, {16, 32}});
    const QString out = data("trip");
    QDir().mkpath(out);
    YoloV3Exporter().exportDataset(set.key, {"Part", "Classes"}, out.toStdString(), true);
    const auto run = runImport<YoloV3Importer>(out);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{"Part/Dent/poly/POLYGON((8 8,24 8,24 16,8 16,8 8))",
                                        "Classes/car/poly/POLYGON((0 0,32 0,32 32,0 32,0 0))"}));
}

} // namespace
