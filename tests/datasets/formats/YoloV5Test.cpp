/*
 * Covers the YOLO v5 layout, where data.yaml holds the class names and pictures and labels lie in
 * parallel folders for train and valid. The export test compares the yaml text and the tree it
 * writes. The import tests take this tree as well as one with images and labels at the top, and
 * check which pictures are left out and which errors end the import. The last test calls the yaml
 * parser directly, with the forms a name list can take and with the exporter's own quoting.
 */
#include "YoloFixture.h"
#include "datasets/formats/YoloV5Exporter.h"
#include "datasets/formats/YoloV5Importer.h"
#include "datasets/formats/YoloV5Yaml.h"

using namespace ImportExport;

namespace {

using YoloV5Test = YoloTest;

TEST_F(YoloV5Test, ExportWritesDataYamlTheTreeAndSplits)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "front.view.png", 200, 100, 1);
    // No suffix and no split: it is expected under train, as "scan" with the label file scan.txt.
    addPicture(set, "scan", 20, 20, 0);
    // Test and valid pictures, types 2 and 3, both end up in the valid folders.
    const int c = addPicture(set, "c.png", 20, 20, 2);
    addPicture(set, "d.png", 20, 20, 3);
    addShape(set, a, "Part", "Dent", rect(20, 30, 60, 50), "rect");
    addShape(set, c, "Part", "Scratch", rect(0, 0, 10, 10));

    const QString out = data("v5");
    QDir().mkpath(out);
    GermanNumbers german;
    YoloV5Exporter exporter;
    QSignalSpy progress(&exporter, &YoloV5Exporter::SignalExportProgress);
    // The empty component name adds no class; nc stays at 2.
    exporter.exportDataset(set.key, {"Part", ""}, out.toStdString(), true);
    EXPECT_EQ(progress.count(), 4);
    // The nc value must agree with the number of names, and the text ends without a line end.
    EXPECT_EQ(readText(out + "/data.yaml"), "train: ../train/images\nval: ../valid/images\n\n"
                                            "nc: 2\nnames: ['Part;;;Dent', 'Part;;;Scratch']");
    for (const char* sub : {"train/images", "train/labels", "valid/images", "valid/labels"})
        EXPECT_TRUE(QFileInfo(out + "/" + sub).isDir()) << sub;
    // The box 20 to 60 by 30 to 50 in 200 x 100 has centre 40 / 200 = 0.2 and 40 / 100 = 0.4.
    EXPECT_EQ(readText(out + "/train/labels/front.view.txt"),
              "0 0.200000 0.400000 0.200000 0.200000\n");
    EXPECT_EQ(readText(out + "/train/labels/scan.txt"), "");
    EXPECT_TRUE(QFileInfo::exists(out + "/train/images/scan"));
    EXPECT_EQ(readText(out + "/valid/labels/c.txt"), "1 0.250000 0.250000 0.500000 0.500000\n");
    EXPECT_TRUE(QFileInfo::exists(out + "/valid/labels/d.txt"));
    EXPECT_TRUE(QFileInfo::exists(out + "/valid/images/d.png"));
    EXPECT_FALSE(QFileInfo::exists(out + "/train/labels/c.txt"));

    const QString sel = data("v5sel");
    QDir().mkpath(sel);
    YoloV5Exporter again;
    QSignalSpy selProgress(&again, &YoloV5Exporter::SignalExportProgress);
    // Just the states on the selected picture become classes, so Scratch moves from index 1 to 0
    // in both yaml and label file. The progress total still counts all 4 pictures of the imageset.
    again.exportSelectedImages(set.key, {"Part"}, {c}, sel.toStdString(), false);
    EXPECT_EQ(selProgress.count(), 1);
    EXPECT_EQ(selProgress.at(0), (QList<QVariant>{0, 4, 1}));
    EXPECT_TRUE(readText(sel + "/data.yaml").endsWith("nc: 1\nnames: ['Part;;;Scratch']"));
    EXPECT_EQ(readText(sel + "/valid/labels/c.txt"), "0 0.250000 0.250000 0.500000 0.500000\n");
}

TEST_F(YoloV5Test, NamesWithBlanksCommasAndQuotesSurviveARoundTrip)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "a.png", 100, 100);
    const int b = addPicture(set, "a.jpg", 100, 100); // same label base name
    addShape(set, a, "Part", "Hair line", rect(0, 0, 10, 10));
    // Holds each character that could end a quoted yaml name or split the list: apostrophe, comma
    // and double quote.
    addShape(set, a, "Part", "it's, \"odd\"", rect(10, 10, 20, 20));
    addShape(set, b, "Valve", "[x]", rect(0, 0, 50, 50));
    const QString out = data("trip");
    QDir().mkpath(out);
    YoloV5Exporter().exportDataset(set.key, {"Part", "Valve"}, out.toStdString(), true);
    // Names stand in single quotes, where an apostrophe is doubled; double quotes, commas and
    // brackets need no change there.
    EXPECT_TRUE(readText(out + "/data.yaml")
                    .endsWith("names: ['Part;;;Hair line', 'Part;;;it''s, \"odd\"', "
                              "'Valve;;;[x]']"));
    // Label and picture of the second "a" carry the same "_2", so the importer can pair them again
    // by base name.
    EXPECT_TRUE(QFileInfo::exists(out + "/train/labels/a_2.txt"));
    EXPECT_TRUE(QFileInfo::exists(out + "/train/images/a_2.jpg"));

    const auto run = runImport<YoloV5Importer>(out);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.progress.size(), 2);
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{
                  "Part/Hair line/poly/POLYGON((0 0,10 0,10 10,0 10,0 0))",
                  "Part/it's, \"odd\"/poly/POLYGON((10 10,20 10,20 20,10 20,10 10))",
                  "Valve/[x]/poly/POLYGON((0 0,50 0,50 50,0 50,0 0))"}));
}

TEST_F(YoloV5Test, ImagesWithoutLabelFilesAreLeftOutAndProgressAdvances)
{
    const QString ds = data("v5in");
    writeText(ds + "/data.yaml", "train: ../train/images\nval: ../valid/images\n\nnc: 2\n"
                                 "names: ['Part;;;Dent', 'Valve']\n");
    writePicture(ds + "/train/images/a.png", 200, 100);
    // Of the three lines only the first counts: the second is no label and the third has a
    // trailing blank. In 200 x 100 it gives centre 100,50 and size 40 x 20, thus 80 to 120 by 40
    // to 60. Class 1 is "Valve", which has no ";;;" and so falls under "Classes".
    writeText(ds + "/train/labels/a.txt", "1 0.5 0.5 0.2 0.2\nbad line\n0 0.5 0.5 0.2 0.2 \n");
    writePicture(ds + "/train/images/b.png", 10, 10); // no label file
    writePicture(ds + "/valid/images/c.PNG", 10, 10);
    writeText(ds + "/valid/labels/c.txt", "");
    const auto run = runImport<YoloV5Importer>(ds);
    ASSERT_TRUE(run.result);
    // The picture without a label file advances the progress although it is not stored, so the
    // count still reaches 3 of 3.
    EXPECT_EQ(run.progress, (QList<QList<QVariant>>{{0, 3, 1}, {0, 3, 2}, {0, 3, 3}}));
    const int id = lastImagesetId();
    // A missing label file leaves the picture out, while an empty one, as for c.PNG, keeps it
    // without shapes. The Darknet importer keeps both kinds.
    EXPECT_EQ(texts("SELECT name FROM images WHERE imageset_id = ? ORDER BY id", {id}),
              (std::vector<std::string>{"a.png", "c.PNG"}));
    EXPECT_EQ(annotationsOf(id), std::vector<std::string>{
                                     "Classes/Valve/poly/POLYGON((80 40,120 40,120 60,80 60,80 40))"});
}

TEST_F(YoloV5Test, LayoutOfTrainingToolsImports)
{
    const QString ds = data("tools");
    // Differs from the exporter's own yaml in several ways: comments, names as an indexed map, and
    // split folders below images. The path entry names a folder elsewhere, yet the pictures beside
    // data.yaml have to be found.
    writeText(ds + "/data.yaml", "# written elsewhere\npath: /elsewhere/datasets/tools\n"
                                 "train: images/train\nval: images/val\n"
                                 "names:\n  0: person   # people\n  1: 'traffic light'\n");
    writePicture(ds + "/images/train/x.jpg", 100, 100);
    writeText(ds + "/labels/train/x.txt", "1 0.5 0.5 0.5 0.5\n");
    writePicture(ds + "/images/val/y.jpg", 100, 100);
    writeText(ds + "/labels/val/y.txt", "0 0.5 0.5 1 1\n");
    const auto run = runImport<YoloV5Importer>(ds);
    ASSERT_TRUE(run.result) << run.events.join("|").toStdString();
    // The train shape comes before the val shape, although its class index is the higher one.
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{
                  "Classes/traffic light/poly/POLYGON((25 25,75 25,75 75,25 75,25 25))",
                  "Classes/person/poly/POLYGON((0 0,100 0,100 100,0 100,0 0))"}));
}

TEST_F(YoloV5Test, FailuresLeaveNoImageset)
{
    {
        const auto run = runImport<YoloV5Importer>(data("none"));
        EXPECT_FALSE(run.result);
        // The finished signal comes first here too, as with the v3 importer.
        EXPECT_EQ(run.events, (QStringList{"finished",
                                           "notify:Error: 'data.yaml' file not found:50",
                                           "error:Error: 'data.yaml' file not found"}));
        EXPECT_EQ(run.imagesets, 0);
    }
    {
        const QString ds = data("badclass");
        // There are no train or val entries, yet the error below names train/images/b.png, so that
        // folder is searched anyway.
        writeText(ds + "/data.yaml", "names: ['a', 'b']");
        writePicture(ds + "/train/images/a.png", 10, 10);
        writeText(ds + "/train/labels/a.txt", "0 0.5 0.5 1 1\n");
        writePicture(ds + "/train/images/b.png", 10, 10);
        // Two names allow classes 0 and 1, so 2 is the first index out of range. The valid a.png
        // does not save the import: no image row may remain.
        writeText(ds + "/train/labels/b.txt", "2 0.5 0.5 1 1\n");
        const auto run = runImport<YoloV5Importer>(ds);
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(run.events.contains("error:Error: train/images/b.png: class 2 is not in 'data.yaml'"))
            << run.events.join("|").toStdString();
        EXPECT_EQ(run.imagesets, 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    }
    {
        const QString ds = data("badyaml");
        // Neither the quote nor the bracket is closed; the import has to fail and not go on with a
        // partly read list.
        writeText(ds + "/data.yaml", "names: ['a', 'b\n");
        writePicture(ds + "/train/images/a.png", 10, 10);
        const auto run = runImport<YoloV5Importer>(ds);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.imagesets, 0);
    }
}

TEST_F(YoloV5Test, NamesTable)
{
    // Covers flow lists, an indexed map, block items and a list running over several lines. Commas
    // inside quotes do not split a name, and a doubled apostrophe stands for one.
    struct Case
    {
        QStringList lines;
        std::vector<std::string> names;
    } cases[] = {
        {{"names: []"}, {}},
        {{"names: ['a b', \"c, d\", e]"}, {"a b", "c, d", "e"}},
        {{"names: ['it''s']  # note"}, {"it's"}},
        {{"names: {0: x, 2: 'y z'}"}, {"x", "y z"}},
        {{"names:", "- one", "- 'two, three'", "nc: 2"}, {"one", "two, three"}},
        {{"names: [", "  'a',", "  'b' ]"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        const YoloYaml y = parseYoloYaml(c.lines);
        // Checked apart from the names, because in the first row an empty list is the right answer
        // and a parse error could look the same.
        EXPECT_TRUE(y.error.isEmpty()) << c.lines.join("|").toStdString();
        std::vector<std::string> got;
        // Just the name of each entry is compared, in the order of the container; the index is not
        // checked here.
        for (const auto& e : y.names)
            got.push_back(e.second.toStdString());
        EXPECT_EQ(got, c.names) << c.lines.join("|").toStdString();
    }
    // Quoting and parsing must undo each other: "it's" is written as 'it''s' and read back with
    // one apostrophe. The last text mixes a comma with both kinds of quotes.
    for (const QString& q : {QString("a"), QString("it's"), QString("x, 'y' \"z\"")}) {
        const YoloYaml y = parseYoloYaml({"names: [" + yamlQuoted(q) + "]"});
        // Stops the test here if the count is wrong, because the next line needs an entry at index
        // 0.
        ASSERT_EQ(y.names.size(), 1u);
        EXPECT_EQ(y.names.at(0), q);
    }
}

} // namespace
