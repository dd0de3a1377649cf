/*
 * Feeds LabelMe JSON files and their pictures to the importer and the exporter, then checks the
 * outcome through SQL on the store, the signals emitted and the files left on disk. Free helpers
 * build points, shapes and an embedded picture, and the fixture wraps them in a document and
 * writes it into the test's data folder. From there importFiles() turns the paths into rows, and
 * the export tests send those rows back out through exportDataset() or exportSelectedImages().
 * Each importer object runs a single import, and lastImagesetId() is read after the import it
 * refers to.
 */
#include "datasets/formats/LabelMeExporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "FormatsFixture.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <iostream>
#include <sstream>

namespace {

using ImportExport::LabelMeExporter;
using ImportExport::LabelMeImporter;

// The group is a QJsonValue so that a test can pass a string, a number or null, which the importer
// has to tell apart. An empty type leaves the shape_type key out altogether.
QJsonObject shape(const QString& label, const QJsonValue& group, const QString& type,
                  const QJsonArray& points)
{
    QJsonObject s{{"label", label}, {"group_id", group}, {"points", points}, {"flags", QJsonObject()}};
    if (!type.isEmpty())
        s.insert("shape_type", type);
    return s;
}

// Turns {{1, 2}, {3, 4}} into the nested array [[1,2],[3,4]], the form in which a shape holds its
// points.
QJsonArray pts(std::initializer_list<std::pair<double, double>> list)
{
    QJsonArray a;
    for (const auto& p : list)
        a.append(QJsonArray{p.first, p.second});
    return a;
}

// Encodes a one-colour picture as PNG in memory, so a JSON file can carry its image without a
// picture on disk. The buffer writes into bytes, which therefore holds the PNG only once save()
// has run. Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
QString pngBase64(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

class LabelMeTest : public FormatsTest
{
protected:
    // Returns the full path, so a call can stand directly in the list given to importFiles().
    QString writeJson(const QString& rel, const QJsonObject& root)
    {
        writeText(data(rel), QJsonDocument(root).toJson());
        return data(rel);
    }
    // The height and width are 10 whatever picture the document names, so in many tests they
    // disagree with the real picture. A size checked later comes from the picture and not from
    // here.
    static QJsonObject file(const QString& imagePath, const QJsonValue& imageData, const QJsonArray& shapes)
    {
        return QJsonObject{{"version", "5.2.1"}, {"imagePath", imagePath}, {"imageData", imageData},
                           {"shapes", shapes}, {"flags", QJsonObject()}, {"imageHeight", 10},
                           {"imageWidth", 10}};
    }
};

// The stored name is the last part of imagePath, whether it is split by a slash or a backslash.
// With embedded pictures, a name ending in .jpg stays as it is, while "a.JPG" and "noext" gain
// ".png". A repeat gets its number before the final extension, so the second "a.JPG" becomes
// "a.JPG_2.png".
TEST_F(LabelMeTest, RepeatedImageNamesGetCountedNames)
{
    const QString png = pngBase64(4, 3);
    QStringList files;
    // "x/a.jpg" and "y\a.jpg" both come down to a.jpg, so the folders do not keep them apart and
    // the second becomes a_2.jpg.
    files << writeJson("set/one.json", file("x/a.jpg", png, {}))
          << writeJson("set/two.json", file("y\\a.jpg", png, {}))
          << writeJson("set/three.json", file("a.JPG", png, {}))
          << writeJson("set/four.json", file("a.JPG", png, {}))
          << writeJson("set/five.json", file("noext", png, {}))
          << writeJson("set/six.json", file("noext", png, {}));
    LabelMeImporter importer;
    ASSERT_TRUE(importer.importFiles(files));
    EXPECT_EQ(texts("SELECT name FROM images ORDER BY id"),
              (std::vector<std::string>{"a.jpg", "a_2.jpg", "a.JPG.png", "a.JPG_2.png",
                                        "noext.png", "noext_2.png"}));
    // All six files go into one imageset, named after the folder that holds them.
    EXPECT_EQ(texts("SELECT name FROM imagesets"), std::vector<std::string>{"set"});
}

TEST_F(LabelMeTest, ShapesOfEveryKind)
{
    writePicture(data("shots/p.png"), 100, 80);
    // Seven shapes go in and three come out as ROIs. The two rectangles name the same corners in
    // opposite order, and both must give the same ring, starting at 10 20. Their groups, null and
    // the number 7, both fall back to the component "Classes", since only a text group names a
    // component here.
    QJsonArray shapes{
        shape("Scratch", "Panel", "polygon", pts({{1, 2}, {30.5, 2}, {30.5, 40}})),
        shape("Dent", QJsonValue::Null, "rectangle", pts({{50, 60}, {10, 20}})),
        shape("Dent", 7, "rectangle", pts({{10, 20}, {50, 60}})),
        shape("Hole", "Panel", "circle", pts({{5, 5}, {9, 5}})),
        shape("Edge", "Panel", "line", pts({{5, 5}, {9, 5}})),
        shape("Empty", "Panel", "polygon", QJsonArray()),
        shape("Odd", "Panel", "polygon", QJsonArray{QJsonArray{"x", 3}, QJsonArray{4}}),
    };
    const QString f = writeJson("shots/p.json", file("p.png", QJsonValue::Null, shapes));
    LabelMeImporter importer;
    ASSERT_TRUE(importer.importFiles({f}));
    const int set = lastImagesetId();
    EXPECT_EQ(annotationsOf(set),
              (std::vector<std::string>{
                  "Panel/Scratch/poly/POLYGON((1 2,30.5 2,30.5 40,1 2))",
                  "Classes/Dent/rect/POLYGON((10 20,50 20,50 60,10 60,10 20))",
                  "Classes/Dent/rect/POLYGON((10 20,50 20,50 60,10 60,10 20))"}));
    // Circle and line have no geometry of ours, empty points and text
    // coordinates are no shape: none of them makes a ROI, a component or a state.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE user_key = '' AND is_locked = 0"), 3);
    // The two groups are Panel and Classes. The states are Scratch and Dent, and both Dent
    // rectangles share one state row because they have the same component and label.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states WHERE name = 'Dent'"), 1);
    // The four skipped shapes are counted by reason: the unsupported kinds under their own names,
    // the empty point list as degenerate, and the points holding text or a single number as
    // unusable coordinates. Together with the three ROIs they account for all seven shapes.
    EXPECT_EQ(importer.finishMessage(),
              "4 shapes skipped: 1 circle, 1 line, 1 degenerate, 1 with unusable coordinates");
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE assign_type = 1"), 1);
}

TEST_F(LabelMeTest, FilesOfAnnotationToolsImportCleanly)
{
    writePicture(data("tool/a.jpg"), 40, 30, "JPG");
    writePicture(data("tool/b.png"), 40, 30);
    writePicture(data("tool/sub/c.png"), 40, 30);
    // As the annotation tool writes them: imageData null, a Windows absolute
    // path of the annotating machine, an absolute path into the folder,
    // extra keys everywhere.
    writeText(data("tool/a.json"), R"({
  "version": "5.3.1",
  "flags": {},
  "shapes": [
    {"label": "crack", "points": [[1.5, 2.25], [10, 2], [10, 12]], "group_id": null,
     "description": "", "shape_type": "polygon", "flags": {}, "mask": null}
  ],
  "lineColor": [0, 255, 0, 128], "fillColor": [255, 0, 0, 128],
  "imagePath": "a.jpg", "imageData": null, "imageHeight": 30, "imageWidth": 40, "otherData": {"k": 1}
})");
    // The folder in this path belongs to another machine, so the picture can only be found by its
    // last part, b.png, beside the JSON file.
    writeText(data("tool/b.json"), R"({"version": "4.5.6", "flags": {}, "shapes": [
    {"label": "crack", "line_color": null, "fill_color": null, "points": [[3, 4], [20, 25]],
     "group_id": null, "shape_type": "rectangle", "flags": {}}],
  "imagePath": "C:\\Users\\ann\\Desktop\\data\\b.png", "imageData": null,
  "imageHeight": 30, "imageWidth": 40})");
    // This path is absolute but leads into a subfolder of the one holding c.json, so it is
    // accepted. Compare escape.json in the test of bad files, whose path leaves its folder and is
    // refused.
    const QString absolute = data("tool/sub/c.png");
    QJsonObject c = file(absolute, QJsonValue::Null, QJsonArray{shape("spot", "Lens", "polygon", pts({{1, 1}, {2, 1}, {2, 2}}))});
    c.insert("text", "extra");
    writeJson("tool/c.json", c);

    LabelMeImporter importer;
    // The spy has to exist before importFiles() runs, because it records only signals emitted
    // after it was connected.
    QSignalSpy errors(&importer, &LabelMeImporter::signalErrorOccured);
    ASSERT_TRUE(importer.importFiles({data("tool/a.json"), data("tool/b.json"), data("tool/c.json")}));
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(texts("SELECT name FROM images ORDER BY id"),
              (std::vector<std::string>{"a.jpg", "b.png", "c.png"}));
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{"Classes/crack/poly/POLYGON((1.5 2.25,10 2,10 12,1.5 2.25))",
                                        "Classes/crack/rect/POLYGON((3 4,20 4,20 25,3 25,3 4))",
                                        "Lens/spot/poly/POLYGON((1 1,2 1,2 2,1 1))"}));
}

// The usage_type flag counts only as text: "1" stores 1, whereas the number 1 leaves the column at
// 0.
TEST_F(LabelMeTest, UsageTypeTextAndTheDefectAreaColours)
{
    QJsonObject f1 = file("g.png", pngBase64(5, 5),
                          {shape("Defect_Area", "Def", "polygon", pts({{0, 0}, {1, 0}, {1, 1}}))});
    f1.insert("flags", QJsonObject{{"usage_type", "1"}});
    const QString a = writeJson("genai/a.json", f1);
    LabelMeImporter importer;
    ASSERT_TRUE(importer.importFiles({a}));
    EXPECT_EQ(count("SELECT usage_type FROM imagesets"), 1);
    // The file has a single shape, labelled Defect_Area, yet two states are expected: the import
    // adds No_Defect_Area as its counterpart, and each has a fixed colour.
    EXPECT_EQ(texts("SELECT name || '=' || state_color FROM states ORDER BY id"),
              (std::vector<std::string>{"Defect_Area=red", "No_Defect_Area=#008000"}));

    QJsonObject f2 = file("h.png", pngBase64(5, 5), {});
    f2.insert("flags", QJsonObject{{"usage_type", 1}});
    LabelMeImporter numberFlag;
    ASSERT_TRUE(numberFlag.importFiles({writeJson("plain/h.json", f2)}));
    // Two imagesets exist by now, so the query picks the second by its name, which is that of its
    // folder. The earlier query needed no condition because there was only one row.
    EXPECT_EQ(count("SELECT usage_type FROM imagesets WHERE name = 'plain'"), 0);
}

// Imports two pictures, exports them with copied and then with embedded pictures, and imports each
// result again. The annotations must equal those of the first import, text for text and in the
// same order.
TEST_F(LabelMeTest, RoundTripKeepsComponentsStatesAndRings)
{
    writePicture(data("src/p.png"), 100, 80);
    writePicture(data("src/q.jpg"), 60, 50, "JPG");
    QJsonArray pShapes{shape("Scratch", "Panel", "polygon", pts({{1, 2}, {30.5, 2}, {30.5, 40.25}, {1, 2}})),
                       shape("Dent", "Panel", "rectangle", pts({{50, 60}, {10, 20}})),
                       shape("Spot", "Lens", "polygon", pts({{7, 7}, {9, 7}, {9, 9}}))};
    QJsonArray qShapes{shape("Scratch", "Panel", "polygon", pts({{3, 3}, {5, 3}, {5, 5}}))};
    LabelMeImporter first;
    ASSERT_TRUE(first.importFiles({writeJson("src/p.json", file("p.png", QJsonValue::Null, pShapes)),
                                   writeJson("src/q.json", file("q.jpg", QJsonValue::Null, qShapes))}));
    const int original = lastImagesetId();
    // The exporter finds an imageset by its key, while the test's own queries use the id, so both
    // are kept.
    const std::string key = texts("SELECT key FROM imagesets WHERE id = ?", {original}).front();
    const std::vector<std::string> before = annotationsOf(original);
    // Three shapes on p.png and one on q.jpg make four.
    ASSERT_EQ(before.size(), 4u);

    // With copy set, the picture is written next to its JSON file and imageData is null. Without
    // it no picture file appears and imageData holds the picture instead. Either form must be
    // enough for a new import.
    for (bool copy : {true, false}) {
        const QString out = data(copy ? "out_copy" : "out_inline");
        QDir().mkpath(out);
        LabelMeExporter exporter;
        QSignalSpy progress(&exporter, &LabelMeExporter::SignalExportProgress);
        QSignalSpy finished(&exporter, &LabelMeExporter::SignalExportFinished);
        ASSERT_TRUE(exporter.exportDataset(key, {"Panel", "Lens"}, out.toStdString(), copy));
        EXPECT_EQ(finished.count(), 1);
        ASSERT_EQ(progress.count(), 2);
        // The export counts from zero: the second and last report for two images carries 1. The
        // import differs, as its last report carries the full number of files.
        EXPECT_EQ(progress.at(1), (QList<QVariant>{0, 2, 1}));
        EXPECT_EQ(QFileInfo::exists(out + "/p.png"), copy);

        const QJsonObject p = QJsonDocument::fromJson(readText(out + "/p.json")).object();
        EXPECT_EQ(p.value("version").toString(), "4.5.13");
        // The imported JSON claimed a width of 10, so 100 shows that the exporter writes the size
        // of the picture itself.
        EXPECT_EQ(p.value("imageWidth").toInt(), 100);
        EXPECT_EQ(p.value("flags").toObject().value("usage_type").toString(), "0");
        EXPECT_EQ(p.value("imageData").isNull(), copy);
        const QJsonObject rect = p.value("shapes").toArray().at(1).toObject();
        EXPECT_EQ(rect.value("shape_type").toString(), "rectangle");
        // The rectangle was given as (50,60) and (10,20), and it is written with its smaller
        // corner first, as two points and not as a ring of four.
        EXPECT_EQ(rect.value("points").toArray(), pts({{10, 20}, {50, 60}}));
        EXPECT_EQ(rect.value("group_id").toString(), "Panel");

        LabelMeImporter again;
        ASSERT_TRUE(again.importFiles({out + "/p.json", out + "/q.json"}));
        EXPECT_EQ(annotationsOf(lastImagesetId()), before) << (copy ? "copy" : "inline");
    }

    // Selected images: group_id null, so every shape lands in "Classes".
    const QString sel = data("selected");
    QDir().mkpath(sel);
    // Rows are added in file order, so the lowest id belongs to p.png.
    const int pId = count("SELECT MIN(id) FROM images WHERE imageset_id = ?", {original});
    LabelMeExporter exporter;
    // Only the component Panel is asked for, so of the three shapes on p.png the Lens spot is left
    // out and two remain.
    ASSERT_TRUE(exporter.exportSelectedImages(pId, {"Panel"}, sel.toStdString(), false));
    const QJsonObject p = QJsonDocument::fromJson(readText(sel + "/p.json")).object();
    EXPECT_TRUE(p.value("flags").toObject().isEmpty());
    ASSERT_EQ(p.value("shapes").toArray().size(), 2);
    EXPECT_TRUE(p.value("shapes").toArray().at(0).toObject().value("group_id").isNull());
}

// Each bad file fails for a reason of its own, and a run of nothing but bad files must leave the
// store as it was. The imageset "keep" is imported first, so that the later counts show existing
// rows surviving the failed import.
TEST_F(LabelMeTest, BadFilesAreSkippedAndAllBadLeavesNoImageset)
{
    writePicture(data("keep/k.png"), 10, 10);
    LabelMeImporter keeper;
    ASSERT_TRUE(keeper.importFiles({writeJson("keep/k.json", file("k.png", QJsonValue::Null,
        {shape("A", "B", "polygon", pts({{0, 0}, {1, 0}, {1, 1}}))}))}));
    const int roisBefore = count("SELECT COUNT(*) FROM rois");

    // This picture really exists, one level above the JSON files. The entry "../outside.png"
    // therefore has to fail because it leaves the folder, not because nothing is there.
    writePicture(data("outside.png"), 10, 10);
    writePicture(data("bad/good.png"), 10, 10);
    writeText(data("bad/truncated.json"), R"({"imagePath": "good.png", "shapes": [{"label": )");
    writeText(data("bad/array.json"), "[1, 2, 3]");
    writeText(data("bad/types.json"), R"({"imagePath": 5, "imageData": 7, "shapes": "x"})");
    writeJson("bad/escape.json", file("../outside.png", QJsonValue::Null, {}));
    writeJson("bad/missing.json", file("gone.png", QJsonValue::Null, {}));
    writeJson("bad/dots.json", file("..", QJsonValue::Null, {}));
    writeJson("bad/garbage.json", file("g.png", "bm90IGFuIGltYWdl", {}));
    // The last path, nonexistent.json, is never written, which covers a file that cannot be
    // opened. That makes eight entries.
    const QStringList bad{data("bad/truncated.json"), data("bad/array.json"),
                          data("bad/types.json"),     data("bad/escape.json"),
                          data("bad/missing.json"),   data("bad/dots.json"),
                          data("bad/garbage.json"),   data("bad/nonexistent.json")};

    LabelMeImporter importer;
    QSignalSpy failed(&importer, &LabelMeImporter::SignalFailedImport);
    QSignalSpy errors(&importer, &LabelMeImporter::signalErrorOccured);
    // A run without one usable file returns false and emits SignalFailedImport once, but the error
    // signal comes once per file, so eight times here. No imageset named "bad" may be left behind.
    EXPECT_FALSE(importer.importFiles(bad));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(errors.count(), bad.size());
    EXPECT_EQ(errors.at(0).at(0).toString(), "Selected file could not be imported.");
    EXPECT_EQ(texts("SELECT name FROM imagesets"), std::vector<std::string>{"keep"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
    // The one image left is k.png from the first import.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);

    // One good file among the bad ones: the import succeeds with it alone.
    writeJson("bad/fine.json", file("good.png", QJsonValue::Null, {}));
    LabelMeImporter mixed;
    EXPECT_TRUE(mixed.importFiles(QStringList(bad) << data("bad/fine.json")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {lastImagesetId()}), 1);

    // An empty list is treated like a run in which every file failed: false is returned and the
    // failure signal comes once.
    LabelMeImporter none;
    QSignalSpy noneFailed(&none, &LabelMeImporter::SignalFailedImport);
    EXPECT_FALSE(none.importFiles({}));
    EXPECT_EQ(noneFailed.count(), 1);
}

TEST_F(LabelMeTest, CancelAfterTheFirstFileKeepsIt)
{
    const QString png = pngBase64(4, 4);
    LabelMeImporter importer;
    // The third argument counts the files done, so the cancel comes right after the first. A
    // lambda connected without a context object is called directly by the emitting code, so the
    // cancel is in place before the importer goes on.
    QObject::connect(&importer, &LabelMeImporter::SignalImportProgress, [&](int, int, int v) {
        if (v == 1)
            importer.cancelImport();
    });
    QSignalSpy finished(&importer, &LabelMeImporter::SignalImportFinished);
    EXPECT_TRUE(importer.importFiles({writeJson("c/1.json", file("1.png", png, {})),
                                      writeJson("c/2.json", file("2.png", png, {}))}));
    // A cancelled import that has already stored something still counts as a success: it returns
    // true, emits the finished signal once and keeps its image.
    EXPECT_TRUE(importer.isCancelled());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
}

// More files than the import reads ahead of its rows, their pictures made on
// other threads meanwhile: every image keeps its file's place, its counted
// name, its own picture and its own shapes, and only stored images leave a
// folder behind.
TEST_F(LabelMeTest, ManyFilesKeepTheirOrderNamesPicturesAndShapes)
{
    constexpr int kFiles = 90;
    const QString png = pngBase64(4, 3);
    QStringList files;
    std::vector<std::string> names;
    std::vector<int> widths, shapes;
    int twins = 0, missing = 0;
    // The branches are tried in order, so an index that fits several takes the first: 31 gives 5
    // modulo 13 and 3 modulo 7, and becomes a missing picture, not a twin. Over 90 files this
    // makes 7 missing pictures, 9 embedded ones and 11 twins, with 83 images stored in all.
    for (int i = 0; i < kFiles; ++i) {
        QJsonArray list;
        // The number of shapes runs from 1 to 4 with the index, so shapes attached to the wrong
        // image would show up in the counts.
        for (int k = 0; k < 1 + i % 4; ++k)
            list.append(shape(QStringLiteral("s%1").arg(k % 3), "Part", "polygon",
                              pts({{double(k), 0}, {k + 3.0, 0}, {k + 3.0, double(1 + i % 5)}})));
        const QString json = QStringLiteral("many/f%1.json").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 13 == 5) { // a picture that is not there
            files << writeJson(json, file(QStringLiteral("gone%1.png").arg(i), QJsonValue::Null, list));
            ++missing;
            // Skipping the rest keeps names, widths and shapes free of entries for missing
            // pictures, so position n in each belongs to the nth stored row.
            continue;
        }
        if (i % 10 == 9) { // the picture inside the file
            files << writeJson(json, file(QStringLiteral("in%1.png").arg(i), png, list));
            names.push_back(QStringLiteral("in%1.png").arg(i).toStdString());
            widths.push_back(4);
        } else if (i % 7 == 3) { // one name in several folders
            const QString rel = QStringLiteral("t%1/twin.png").arg(i);
            // The width 20 + i is different for every picture on disk and never equals the
            // embedded width of 4, so a width identifies its file.
            writePicture(data("many/" + rel), 20 + i, 6);
            files << writeJson(json, file(rel, QJsonValue::Null, list));
            // The first twin, at index 3, keeps its plain name, and the next, at index 10, becomes
            // twin_2.png.
            names.push_back(++twins == 1 ? "twin.png" : "twin_" + std::to_string(twins) + ".png");
            widths.push_back(20 + i);
        } else {
            const QString name = QStringLiteral("p%1.png").arg(i);
            writePicture(data("many/" + name), 20 + i, 6);
            files << writeJson(json, file(name, QJsonValue::Null, list));
            names.push_back(name.toStdString());
            widths.push_back(20 + i);
        }
        shapes.push_back(1 + i % 4);
    }
    // Makes sure the index arithmetic above still produces repeated names, as otherwise the naming
    // check would pass without testing anything.
    ASSERT_GE(twins, 3);

    LabelMeImporter importer;
    QSignalSpy errors(&importer, &LabelMeImporter::signalErrorOccured);
    QSignalSpy progress(&importer, &LabelMeImporter::SignalImportProgress);
    ASSERT_TRUE(importer.importFiles(files));
    EXPECT_EQ(errors.count(), missing);
    // Progress is reported for skipped files too, so it reaches 90 although fewer images are
    // stored.
    ASSERT_EQ(progress.count(), kFiles);
    EXPECT_EQ(progress.last().at(2).toInt(), kFiles);

    const int set = lastImagesetId();
    EXPECT_EQ(texts("SELECT name FROM images WHERE imageset_id = ? ORDER BY id", {set}), names);
    std::vector<int> storedWidths, storedShapes;
    for (const std::string& w : texts("SELECT width FROM images WHERE imageset_id = ? ORDER BY id", {set}))
        storedWidths.push_back(std::stoi(w));
    // Counting in a subquery keeps an image without ROIs in the list with a 0, whereas a join
    // would drop it and shift the rows after it.
    for (const std::string& n : texts("SELECT (SELECT COUNT(*) FROM rois r WHERE r.image_id = i.id) "
                                      "FROM images i WHERE imageset_id = ? ORDER BY id",
                                      {set}))
        storedShapes.push_back(std::stoi(n));
    EXPECT_EQ(storedWidths, widths);
    EXPECT_EQ(storedShapes, shapes);
    // Each row's copy is its own picture, with its thumbnail beside it.
    for (const std::string& row : texts("SELECT width || '|' || path || '|' || th_path FROM images "
                                        "WHERE imageset_id = ? AND name NOT LIKE 'in%'",
                                        {set})) {
        const QStringList parts = QString::fromStdString(row).split('|');
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(QImage(parts[1]).width(), parts[0].toInt()) << row;
        EXPECT_TRUE(QFileInfo::exists(parts[2])) << row;
    }
    // The imageset folder must hold one entry per stored image. A file whose picture was missing
    // leaves none.
    EXPECT_EQ(QDir(QString::fromStdString(imagesetFolderPath(session.id, set)))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                  .size(),
              static_cast<int>(names.size()));
}

// A cancel with pictures already made for the files after it keeps the one
// image imported and leaves no folder of the others.
TEST_F(LabelMeTest, CancelLeavesNoPicturesOfTheFilesAfterIt)
{
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("c%1.png").arg(i);
        writePicture(data("ahead/" + name), 12, 12);
        files << writeJson(QStringLiteral("ahead/c%1.json").arg(i), file(name, QJsonValue::Null, {}));
    }
    LabelMeImporter importer;
    QObject::connect(&importer, &LabelMeImporter::SignalImportProgress, [&](int, int, int v) {
        if (v == 1)
            importer.cancelImport();
    });
    ASSERT_TRUE(importer.importFiles(files));
    EXPECT_TRUE(importer.isCancelled());
    EXPECT_EQ(texts("SELECT name FROM images"), std::vector<std::string>{"c0.png"});
    // Pictures of later files may already exist when the cancel arrives, so the folder is counted
    // as well as the rows: only the entry of c0.png may remain.
    EXPECT_EQ(QDir(QString::fromStdString(imagesetFolderPath(session.id, lastImagesetId())))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                  .size(),
              1);
}

// The console tells of each file in its turn, however far ahead the files
// are read.
TEST_F(LabelMeTest, ConsoleLinesComeInFileOrder)
{
    writePicture(data("talk/a.png"), 10, 10);
    writePicture(data("talk/b.png"), 10, 10);
    // Good files stand first and last around three that fail in different ways. The path of
    // broken.json is listed before the file is written, which is enough because it is read only in
    // importFiles().
    const QStringList files{writeJson("talk/a.json", file("a.png", QJsonValue::Null, {})),
                            data("talk/broken.json"),
                            writeJson("talk/gone.json", file("gone.png", QJsonValue::Null, {})),
                            writeJson("talk/dots.json", file("x/..", QJsonValue::Null, {})),
                            writeJson("talk/b.json", file("b.png", QJsonValue::Null, {}))};
    writeText(data("talk/broken.json"), R"({"imagePath": "b.png", "shapes": [)");

    std::ostringstream out;
    // Output is redirected only around the import and restored before the first ASSERT. A failing
    // ASSERT returns from the test, and std::cout would then still point at the buffer of a
    // destroyed stream.
    std::streambuf* const old = std::cout.rdbuf(out.rdbuf());
    LabelMeImporter importer;
    const bool ok = importer.importFiles(files);
    std::cout.rdbuf(old);
    ASSERT_TRUE(ok);
    const std::string text = out.str();
    const std::vector<std::string> expected{
        data("talk/broken.json").toStdString() + ": ",
        data("talk/broken.json").toStdString() + " could not be imported.",
        "gone.png doesn't contain the image",
        data("talk/gone.json").toStdString() + " could not be imported.",
        "x/.. doesn't contain the image",
        data("talk/dots.json").toStdString() + " could not be imported."};
    // Each search starts behind the previous hit, so the expected texts must appear in this order,
    // while other output may stand between them.
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(texts("SELECT name FROM images WHERE imageset_id = ? ORDER BY id", {lastImagesetId()}),
              (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(LabelMeTest, ExportWritesInsideTheTargetAndNeverOverwritesItsOwnOutput)
{
    writePicture(data("two/a.jpg"), 10, 10, "JPG");
    writePicture(data("two/a.png"), 12, 12);
    LabelMeImporter importer;
    ASSERT_TRUE(importer.importFiles({writeJson("two/1.json", file("a.jpg", QJsonValue::Null, {})),
                                      writeJson("two/2.json", file("a.png", QJsonValue::Null, {}))}));
    const int set = lastImagesetId();
    const std::string key = texts("SELECT key FROM imagesets WHERE id = ?", {set}).front();
    // A name from outside that tries to leave the folder.
    execSql("UPDATE images SET name = '../x.png' WHERE name = 'a.png'");

    // The target lies one level down, so a file written through "../x.png" would land in "deep",
    // where the checks below look for it.
    const QString out = data("deep/target");
    QDir().mkpath(out);
    LabelMeExporter exporter;
    ASSERT_TRUE(exporter.exportDataset(key, {}, out.toStdString(), true));
    QStringList written = QDir(out).entryList(QDir::Files);
    written.sort();
    // The stored name is cut down to its last part, so picture and JSON become x.png and x.json
    // inside the target.
    EXPECT_EQ(written, (QStringList{"a.jpg", "a.json", "x.json", "x.png"}));
    EXPECT_FALSE(QFileInfo::exists(data("deep/x.json")));
    EXPECT_FALSE(QFileInfo::exists(data("deep/x.png")));

    execSql("UPDATE images SET name = 'a.png' WHERE name = '../x.png'");
    const QString out2 = data("target2");
    QDir().mkpath(out2);
    LabelMeExporter second;
    ASSERT_TRUE(second.exportDataset(key, {}, out2.toStdString(), false));
    written = QDir(out2).entryList(QDir::Files);
    written.sort();
    // a.jpg and a.png would both be described by a.json, so the second file becomes a_2.json. Its
    // imagePath still says a.png, as the number belongs to the JSON file alone. No pictures are
    // listed because copying is off.
    EXPECT_EQ(written, (QStringList{"a.json", "a_2.json"}));
    EXPECT_EQ(QJsonDocument::fromJson(readText(out2 + "/a_2.json")).object().value("imagePath").toString(),
              "a.png");
}

} // namespace
