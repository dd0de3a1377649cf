/*
 * Checks what the dataset readers do with input that is odd but not broken: unusable numbers,
 * unsupported shapes, links that leave the dataset, overlong names, and a cancel. Most tests write
 * a tiny dataset with writeDataset(), import it, then compare the stored rows and the exact
 * message told to the user. The same small annotation is expressed in each format's own layout, so
 * one test body can serve several readers. Two tests look at threading instead: that an import
 * does not run its thread's event loop, and that a cancel from another thread still reaches it.
 */
#include "tests/support/ThreadCpuTime.h"
#include "FormatTable.h"
#include "FormatsFixture.h"
#include "datasets/formats/ClsImporter.h"
#include "core/Log.h"
#include "core/Settings.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

using namespace ImportExport;

namespace {

// The formats whose readers take a dataset folder or files of one.
const Format kReaders[] = {LabelMe, COCO, YoloDarknet, YoloV3, YoloV4, YoloV5};

class ImportChecksTest : public FormatsTest
{
protected:
    // A dataset of the format in folder with one picture a.png (100 x 50)
    // and one annotation given as the format writes it: the points array of
    // a LabelMe polygon, a COCO segmentation, a YOLO label line (class x)
    // or the boxes of a YOLOv4 line.
    // The one class or label is named label.
    void writeDataset(Format format, const QString& folder, const QByteArray& annotation,
                      const QByteArray& label = "x")
    {
        // Each case writes the smallest layout its reader accepts. The annotation and label are
        // pasted into the text unescaped, so a label with a quote or backslash would break the
        // JSON, and the annotation must already be valid for the format.
        switch (format) {
        case LabelMe:
            writePicture(folder + "/a.png", 100, 50);
            writeText(folder + "/a.json",
                      R"({"imagePath": "a.png", "imageData": null, "shapes": [{"label": ")" + label + R"(",
                         "group_id": null, "shape_type": "polygon", "points": )" +
                          annotation + "}]}");
            break;
        case COCO:
            writePicture(folder + "/a.png", 100, 50);
            // The annotation replaces only the segmentation. The category id 1 ties it to the one
            // category, and image_id 1 to a.png.
            writeText(folder + "/annotations.json",
                      R"({"images": [{"id": 1, "file_name": "a.png"}], "categories": [{"id": 1,
                         "name": ")" + label + R"(", "supercategory": ""}], "annotations": [{"image_id": 1,
                         "category_id": 1, "bbox": [0, 0, 1, 1], "segmentation": )" +
                          annotation + "}]}");
            break;
        case YoloDarknet:
        case YoloV3:
            writePicture(folder + "/a.png", 100, 50);
            // Both formats share the label file a.txt beside the picture and differ here only in
            // the file that holds the class names.
            writeText(folder + (format == YoloV3 ? "/obj.names" : "/x.labels"), label);
            writeText(folder + "/a.txt", annotation + "\n");
            break;
        case YoloV4:
            writePicture(folder + "/a.png", 100, 50);
            writeText(folder + "/_classes.txt", label + "\n");
            // YOLOv4 keeps its boxes in one file for all pictures: a line is the picture's name, a
            // space, then left,top,width,height,class.
            writeText(folder + "/_annotations.txt", "a.png " + annotation + "\n");
            break;
        case YoloV5:
            // The labels folder mirrors the images folder, and a.txt belongs to a.png by its base
            // name.
            writePicture(folder + "/train/images/a.png", 100, 50);
            writeText(folder + "/data.yaml", "nc: 1\nnames: ['" + label + "']\n");
            writeText(folder + "/train/labels/a.txt", annotation + "\n");
            break;
        case Classification:
            break;
        }
    }

    // The WKT of every ROI of the last imageset, by ROI id.
    std::vector<std::string> ringsOfLastImport()
    {
        std::vector<std::string> rings;
        // The WKT is the last part of "component/state/type/wkt" and holds no slash itself, so
        // cutting at the last slash works even when a name contains one.
        for (const std::string& a : annotationsOf(lastImagesetId()))
            rings.push_back(a.substr(a.rfind('/') + 1));
        return rings;
    }

    static QStringList filesOf(Format format, const QString& folder)
    {
        QStringList files;
        for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files, QDir::Name))
            if (format == LabelMe || name == "annotations.json")
                files << QDir(folder).filePath(name);
        return files;
    }
};

// One annotation and what must come of it. An empty rings list means that the shape is refused,
// and an empty message means that nothing was skipped. Both are compared exactly, so a change of
// wording in the importers has to be made here too.
struct NumberCase
{
    const char* name;
    Format format;
    QByteArray annotation;
    std::vector<std::string> rings;
    const char* message;
};

class NumberCasesTest : public ImportChecksTest, public ::testing::WithParamInterface<NumberCase>
{
};

TEST_P(NumberCasesTest, NumbersAreReadOrTheShapeIsRefused)
{
    const NumberCase& c = GetParam();
    writeDataset(c.format, data("set"), c.annotation);
    QString message;
    // The import succeeds even when its only annotation is refused: the picture is still stored,
    // without a ROI, and the message carries the reason.
    ASSERT_TRUE(formattable::importFolderAs(c.format, data("set"), &message));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(ringsOfLastImport(), c.rings);
    EXPECT_EQ(message.toStdString(), c.message);
}

// The box of "0 0.5 0.5 0.2 0.2" on the 100 x 50 picture: the centre is (50, 25) and the size 20 x
// 10, hence x from 40 to 60 and y from 20 to 30. The ring repeats its first corner to close.
const char* const kBox = "POLYGON((40 20,60 20,60 30,40 30,40 20))";

// Two refusals are told apart. A YOLO value that is not finite becomes 0, so a bad centre only
// moves the box (x from -10 to 10 around 0) while a bad width leaves no area and counts as
// degenerate. A finite but enormous value such as 1e308 is kept as read and refused as unusable.
// In COCO a bad polygon does not take its neighbour along: coco_overflow loses the first and keeps
// the second. The case names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Readers, NumberCasesTest,
    ::testing::Values(
        // YOLO label values that are no finite numbers read 0, in every layout.
        NumberCase{"darknet_plain", YoloDarknet, "0 0.5 0.5 0.2 0.2", {kBox}, ""},
        NumberCase{"darknet_nan_centre", YoloDarknet, "0 nan 0.5 0.2 0.2",
                   {"POLYGON((-10 20,10 20,10 30,-10 30,-10 20))"}, ""},
        NumberCase{"v3_inf_centre", YoloV3, "0 0.5 -inf 0.2 0.2",
                   {"POLYGON((40 -5,60 -5,60 5,40 5,40 -5))"}, ""},
        NumberCase{"v3_nan_width", YoloV3, "0 0.5 0.5 NaN 0.2", {},
                   "The only label line could not be imported. 1 label line skipped: 1 degenerate"},
        NumberCase{"v5_infinity_height", YoloV5, "0 0.5 0.5 0.2 infinity", {},
                   "The only label line could not be imported. 1 label line skipped: 1 degenerate"},
        NumberCase{"v5_huge_centre", YoloV5, "0 1e308 0.5 0.2 0.2", {},
                   "The only label line could not be imported. 1 label line skipped: 1 with "
                   "unusable coordinates"},
        NumberCase{"darknet_all_zero", YoloDarknet, "0 0 0 0 0", {},
                   "The only label line could not be imported. 1 label line skipped: 1 degenerate"},
        NumberCase{"v4_nan_left", YoloV4, "nan,0,10,10,0", {"POLYGON((0 0,10 0,10 10,0 10,0 0))"}, ""},
        NumberCase{"v4_inf_width", YoloV4, "0,0,inf,10,0", {},
                   "The only box could not be imported. 1 box skipped: 1 degenerate"},
        NumberCase{"v4_huge_top", YoloV4, "0,-1e300,10,10,0", {},
                   "The only box could not be imported. 1 box skipped: 1 with unusable coordinates"},
        // LabelMe points: text or numbers beyond any picture refuse the shape;
        // a missing coordinate still reads 0.
        NumberCase{"labelme_plain", LabelMe, "[[1, 2], [30.5, 2], [30.5, 40]]",
                   {"POLYGON((1 2,30.5 2,30.5 40,1 2))"}, ""},
        NumberCase{"labelme_text", LabelMe, R"([["5", 1], [10, 1], [10, 10]])", {},
                   "The only shape could not be imported. 1 shape skipped: 1 with unusable coordinates"},
        NumberCase{"labelme_null", LabelMe, "[[null, 1], [10, 1], [10, 10]]", {},
                   "The only shape could not be imported. 1 shape skipped: 1 with unusable coordinates"},
        NumberCase{"labelme_huge", LabelMe, "[[1e308, 1], [10, 1], [10, 10]]", {},
                   "The only shape could not be imported. 1 shape skipped: 1 with unusable coordinates"},
        NumberCase{"labelme_below_range", LabelMe, "[[-2e6, 1], [10, 1], [10, 10]]", {},
                   "The only shape could not be imported. 1 shape skipped: 1 with unusable coordinates"},
        NumberCase{"labelme_missing", LabelMe, "[[5], [10, 1], [10, 10]]",
                   {"POLYGON((5 0,10 1,10 10,5 0))"}, ""},
        NumberCase{"labelme_two_points", LabelMe, "[[5, 5], [10, 1]]", {},
                   "The only shape could not be imported. 1 shape skipped: 1 degenerate"},
        NumberCase{"labelme_on_a_line", LabelMe, "[[0, 0], [5, 5], [10, 10]]", {},
                   "The only shape could not be imported. 1 shape skipped: 1 degenerate"},
        // COCO segmentations.
        NumberCase{"coco_huge", COCO, "[[1e308, 0, 5, 0, 5, 5]]", {},
                   "The only annotation could not be imported. 1 polygon skipped: 1 with unusable "
                   "coordinates"},
        NumberCase{"coco_overflow", COCO, "[[1e999, 0, 5, 0, 5, 5], [0, 0, 4, 0, 4, 4]]",
                   {"POLYGON((0 0,4 0,4 4,0 0))"},
                   "1 polygon skipped: 1 with unusable coordinates"},
        NumberCase{"coco_all_zero", COCO, "[[0, 0, 0, 0, 0, 0]]", {},
                   "The only annotation could not be imported. 1 polygon skipped: 1 degenerate"}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST_F(ImportChecksTest, SkippedShapeKindsAreNamedInTheMessage)
{
    writePicture(data("kinds/a.png"), 100, 50);
    // Nine shapes, of which only the last is kept. Five are skipped for their kind and one for
    // having no shape_type, although its points would make a polygon. The two degenerate ones are
    // rectangles: one has a single corner, the other has both corners at x = 5 and so no width.
    writeText(data("kinds/a.json"), R"({"imagePath": "a.png", "shapes": [
        {"label": "a", "shape_type": "circle", "points": [[5, 5], [9, 5]]},
        {"label": "a", "shape_type": "circle", "points": [[5, 5], [9, 5]]},
        {"label": "a", "shape_type": "line", "points": [[5, 5], [9, 5]]},
        {"label": "a", "shape_type": "point", "points": [[5, 5]]},
        {"label": "a", "shape_type": "linestrip", "points": [[5, 5], [9, 5], [9, 9]]},
        {"label": "a", "points": [[5, 5], [9, 5], [9, 9]]},
        {"label": "a", "shape_type": "rectangle", "points": [[5, 5]]},
        {"label": "a", "shape_type": "rectangle", "points": [[5, 5], [5, 9]]},
        {"label": "a", "shape_type": "rectangle", "points": [[1, 1], [9, 9]]}]})");
    LabelMeImporter importer;
    ASSERT_TRUE(importer.importFiles({data("kinds/a.json")}));
    // The two opposite corners (1, 1) and (9, 9) are expanded to four and the ring is closed.
    EXPECT_EQ(ringsOfLastImport(), std::vector<std::string>{"POLYGON((1 1,9 1,9 9,1 9,1 1))"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(importer.finishMessage(),
              "8 shapes skipped: 2 circle, 1 line, 1 point, 1 linestrip, 1 without a type, "
              "2 degenerate");
}

// A dataset reached through a link imports; an entry whose link leads out
// of the dataset folder is skipped and counted.
class LinkCasesTest : public ImportChecksTest, public ::testing::WithParamInterface<Format>
{
};

TEST_P(LinkCasesTest, ALinkedDatasetImportsAndLinksOutOfItAreCounted)
{
    const Format format = GetParam();
    const QString real = data("real/set");
    writeDataset(format, real, format == LabelMe ? QByteArray("[[1, 1], [9, 1], [9, 9]]")
                               : format == COCO  ? QByteArray("[[1, 1, 9, 1, 9, 9]]")
                               : format == YoloV4 ? QByteArray("1,1,8,8,0")
                                                  : QByteArray("0 0.5 0.5 0.2 0.2"));
    // The target has to be a real, readable picture. Otherwise the skip could come from a broken
    // link and not from where the link leads.
    writePicture(data("outside/b.png"), 10, 10);
    const QString imageFolder = format == YoloV5 ? real + "/train/images" : real;
    ASSERT_TRUE(QFile::link(data("outside/b.png"), imageFolder + "/b.png"));
    // Having b.png in the folder is not enough for readers that go by an index, so it is also
    // named where the format lists its pictures. Darknet and YOLOv3 fall to the default and need
    // no further entry.
    switch (format) {
    case LabelMe:
        writeText(real + "/b.json", R"({"imagePath": "b.png", "shapes": []})");
        break;
    case COCO: {
        QByteArray text = readText(real + "/annotations.json");
        // Searches for the exact text that writeDataset() wrote. If that text changes, the
        // replacement silently does nothing, b.png is never listed, and the message check at the
        // end fails.
        text.replace(R"("file_name": "a.png"})", R"("file_name": "a.png"}, {"id": 2, "file_name": "b.png"})");
        writeText(real + "/annotations.json", text);
        break;
    }
    case YoloV4:
        writeText(real + "/_annotations.txt", readText(real + "/_annotations.txt") + "b.png\n");
        break;
    case YoloV5:
        writeText(real + "/train/labels/b.txt", "");
        break;
    default:
        break;
    }
    // The dataset is opened through this link while its files really lie in real/set. A reader
    // that compared resolved picture paths with the unresolved folder would take a.png for an
    // outsider as well.
    ASSERT_TRUE(QFile::link(real, data("chosen")));

    QString message;
    ASSERT_TRUE(formattable::importFolderAs(format, data("chosen"), &message));
    // The store is new for each test, so the query needs no filter by imageset.
    EXPECT_EQ(texts("SELECT name FROM images"), std::vector<std::string>{"a.png"});
    EXPECT_EQ(ringsOfLastImport().size(), 1u);
    EXPECT_EQ(message.toStdString(), "1 file skipped: 1 linking outside the dataset folder");
}

INSTANTIATE_TEST_SUITE_P(Readers, LinkCasesTest, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return formattable::nameOf(info.param);
                         });

// A label or class name longer than the program keeps (a session archive
// could not carry it) is stored shortened, and the message tells it.
class LongNameCasesTest : public ImportChecksTest, public ::testing::WithParamInterface<Format>
{
};

TEST_P(LongNameCasesTest, ANameLongerThanTheProgramKeepsIsShortenedAndTold)
{
    const Format format = GetParam();
    // U+00E9 takes two bytes in UTF-8, so the limit, which is in bytes, is passed although 2500
    // characters are fewer than 4096.
    const QString label = QString(2500, QChar(0xe9)); // 5,000 bytes
    writeDataset(format, data("set"), format == LabelMe ? QByteArray("[[1, 1], [9, 1], [9, 9]]")
                                      : format == COCO  ? QByteArray("[[1, 1, 9, 1, 9, 9]]")
                                      : format == YoloV4 ? QByteArray("1,1,8,8,0")
                                                         : QByteArray("0 0.5 0.5 0.2 0.2"),
                 label.toUtf8());
    QString message;
    ASSERT_TRUE(formattable::importFolderAs(format, data("set"), &message));
    // 4096 bytes at two bytes a character leave 2048 characters, and the cut falls between two of
    // them.
    EXPECT_EQ(texts("SELECT name FROM states"), std::vector<std::string>{QString(2048, QChar(0xe9)).toStdString()});
    EXPECT_EQ(ringsOfLastImport().size(), 1u);
    // The message quotes only the first 40 characters, followed by an ellipsis, so that a long
    // name cannot flood it.
    EXPECT_EQ(message, QStringLiteral("1 name longer than 4096 bytes was shortened: \"") + label.left(40) + QChar(0x2026)
                           + QLatin1Char('"'));
}

INSTANTIATE_TEST_SUITE_P(Readers, LongNameCasesTest, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return formattable::nameOf(info.param);
                         });

TEST_F(ImportChecksTest, ClassFoldersAndImagesBehindLinksOutOfTheDatasetAreCounted)
{
    const QString real = data("real/pets");
    writePicture(real + "/cat/a.png", 8, 8);
    ASSERT_TRUE(QFile::link(real + "/cat/a.png", real + "/cat/again.png")); // stays inside
    writePicture(data("outside/dog/b.png"), 8, 8);
    writePicture(data("outside/c.png"), 8, 8);
    // One link is a whole class folder and the other a single picture inside a good class folder.
    // They are counted separately, as a class folder and as a file.
    ASSERT_TRUE(QFile::link(data("outside/dog"), real + "/dog"));
    ASSERT_TRUE(QFile::link(data("outside/c.png"), real + "/cat/c.png"));
    ASSERT_TRUE(QFile::link(real, data("pets")));

    ClsImporter importer;
    ASSERT_TRUE(importer.importFolder(data("pets")));
    // again.png is a link too, but its target lies inside the dataset, so it is imported as a
    // picture of its own.
    EXPECT_EQ(texts("SELECT name FROM images ORDER BY name"),
              (std::vector<std::string>{"a.png", "again.png"}));
    // The skipped folder must not leave its class behind: no state "dog" exists.
    EXPECT_EQ(texts("SELECT name FROM states"), std::vector<std::string>{"cat"});
    EXPECT_EQ(importer.finishMessage(),
              "1 file skipped: 1 linking outside the dataset folder. 1 class folder skipped: 1 linking "
              "outside the dataset folder");
}

// No reader runs the event loop of its thread: a queued call waits until
// the import has returned, so nothing can start in the middle of it.
TEST_F(ImportChecksTest, NoReaderLetsQueuedCallsRunDuringTheImport)
{
    for (Format format : kReaders) {
        const QString folder = data(QString::fromStdString(formattable::nameOf(format)));
        writeDataset(format, folder, format == LabelMe ? QByteArray("[[1, 1], [9, 1], [9, 9]]")
                                     : format == COCO  ? QByteArray("[[1, 1, 9, 1, 9, 9]]")
                                     : format == YoloV4 ? QByteArray("1,1,8,8,0")
                                                        : QByteArray("0 0.5 0.5 0.2 0.2"));
        bool ran = false;
        // A timer and a posted call are both left waiting on this thread. Either would run if the
        // reader processed events at any point, for example to refresh a progress display.
        QTimer::singleShot(0, [&] { ran = true; });
        QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(formattable::importFolderAs(format, folder)) << formattable::nameOf(format);
        EXPECT_FALSE(ran) << formattable::nameOf(format);
        // Now the waiting calls are let through, which proves that they were really pending during
        // the import. They hold `ran` by reference, so this has to happen before the variable goes
        // out of scope.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }
    // Class folders are not among kReaders, so their importer gets the same check by itself.
    writePicture(data("cls/a/x.png"), 4, 4);
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    ClsImporter importer;
    ASSERT_TRUE(importer.importFolder(data("cls")));
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
}

// The arrangement of the program: the import runs on a worker thread and
// the GUI thread asks for the cancel, which takes effect before the next
// image without the worker's event loop.
TEST_F(ImportChecksTest, ACancelFromTheGuiThreadStopsAnImportOnItsWorker)
{
    // Six pictures with three triangles each. Stopping after the first leaves 1 image and 3 ROIs,
    // numbers that neither a full import (6 and 18) nor one stopped between annotations would
    // give.
    QJsonArray images, annotations;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        writePicture(data("many/" + name), 8, 8);
        images.append(QJsonObject{{"id", i}, {"file_name", name}});
        for (int k = 0; k < 3; ++k)
            annotations.append(QJsonObject{{"image_id", i},
                                           {"segmentation", QJsonArray{QJsonArray{0, 0, 4, 0, 4, 4}}}});
    }
    writeText(data("many/annotations.json"),
              QJsonDocument(QJsonObject{{"images", images}, {"annotations", annotations}}).toJson());

    QThread worker;
    // Made without a parent, because an object with one cannot be moved to another thread. The
    // worker's finished signal disposes of it, so it must not be deleted or touched once the
    // worker has ended.
    auto* importer = new CocoImporter;
    importer->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, importer, &QObject::deleteLater);
    QSemaphore cancelAsked;
    // On the GUI thread. Connected first: a signal's slots run in the order
    // they were connected, so the GUI's call is posted before the worker holds.
    QObject::connect(importer, &CocoImporter::SignalImportProgress, qApp, [&](int, int, int v) {
        // The context object qApp lives on the GUI thread, so this is queued and runs while
        // finished.wait() below turns the event loop. cancelImport() is called directly, not
        // posted, as the worker is busy and would not take a posted call. The cancel precedes the
        // release, so the worker finds it set when it goes on.
        if (v == 1) {
            importer->cancelImport();
            cancelAsked.release();
        }
    });
    // On the worker: hold after the first image until the GUI thread has asked
    // (never longer than the test waits for the end, so the worker always ends).
    QObject::connect(importer, &CocoImporter::SignalImportProgress, importer,
                     [&](int, int, int v) {
                         // Without this hold the worker could finish all six pictures before the
                         // GUI thread got its turn. The timeout is half of the test's own wait
                         // below.
                         if (v == 1)
                             cancelAsked.tryAcquire(1, 10000 * kSanitizerTimeScale);
                     },
                     Qt::DirectConnection);
    bool result = false;
    // Set up before the worker starts, so that a quick end of the import cannot be missed.
    QSignalSpy finished(importer, &CocoImporter::SignalImportFinished);
    worker.start();
    // The importer belongs to the worker thread, so the queued call runs there and not here.
    // `result` is written on that thread and read only after worker.wait().
    QMetaObject::invokeMethod(importer, [&] { result = importer->importFiles({data("many/annotations.json")}); },
                              Qt::QueuedConnection);
    ASSERT_TRUE(finished.wait(20000 * kSanitizerTimeScale));
    // Asked before quit(), because the importer is deleted when the worker finishes.
    EXPECT_TRUE(importer->isCanceled());
    worker.quit();
    worker.wait();
    // A cancelled import still returns true: what was imported up to then is kept, not undone.
    EXPECT_TRUE(result);
    // The first image with all its annotations, nothing after it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 3);
}

} // namespace

namespace {

TEST_F(ImportChecksTest, TheVerboseLogListsTheSkipsPerFile)
{
    writePicture(data("log/a.png"), 20, 20);
    writePicture(data("log/b.png"), 20, 20);
    // a.json has one unsupported kind and one polygon of two points, which is degenerate. b.json
    // has one unsupported kind.
    writeText(data("log/a.json"), R"({"imagePath": "a.png", "shapes": [
        {"label": "x", "shape_type": "circle", "points": [[1, 1], [3, 3]]},
        {"label": "x", "shape_type": "polygon", "points": [[1, 1], [2, 2]]}]})");
    writeText(data("log/b.json"), R"({"imagePath": "b.png", "shapes": [
        {"label": "x", "shape_type": "line", "points": [[1, 1], [3, 3]]}]})");
    // The setting is global and outlives the test. It is switched off before the first assertion,
    // since a failing ASSERT returns at once and would leave it on for later tests.
    g_settings.is_verbose_mode_on = true;
    LabelMeImporter importer;
    const bool ok = importer.importFiles({data("log/a.json"), data("log/b.json")});
    g_settings.is_verbose_mode_on = false;
    ASSERT_TRUE(ok);
    const QByteArray log = readText(kVerboseLogFile);
    // The log gives the reasons file by file, while the closing message adds them up: 2 from
    // a.json and 1 from b.json make 3.
    EXPECT_TRUE(log.contains((data("log/a.json") + ": 1 circle, 1 degenerate skipped").toUtf8())) << log.toStdString();
    EXPECT_TRUE(log.contains((data("log/b.json") + ": 1 line skipped").toUtf8())) << log.toStdString();
    EXPECT_EQ(importer.finishMessage(),
              "None of the 3 shapes could be imported. 3 shapes skipped: 1 circle, 1 degenerate, 1 line");
}

} // namespace

// A YOLOv4, Darknet or YOLOv5 set, or class folders, whose only picture
// links out of its folder: the import fails with the reason and leaves no
// imageset, instead of an empty imageset reported as done.
TEST_F(ImportChecksTest, ASetWhosePicturesAllLinkOutsideFailsWithTheReason)
{
    // Format 99 stands for the class folders, which have no writer here.
    constexpr int kClassFolders = 99;
    for (int format : {int(YoloV4), int(YoloDarknet), int(YoloV5), kClassFolders}) {
        SCOPED_TRACE(format);
        const QString folder = data(QStringLiteral("links_%1").arg(format));
        // Where the one picture lies in each layout. The path must match what writeDataset() uses,
        // since the picture written there is replaced by a link below.
        QString picture = folder + "/a.png";
        if (format == YoloV5)
            picture = folder + "/train/images/a.png";
        // Class folders need no label or index file, so writeDataset() is not called and the class
        // folder "cat" is made by mkpath below.
        if (format == kClassFolders)
            picture = folder + "/cat/a.png";
        else
            writeDataset(Format(format), folder, format == YoloV4 ? QByteArray("1,1,8,8,0") : QByteArray("0 0.5 0.5 0.2 0.2"));
        writePicture(data("elsewhere/a.png"), 10, 10);
        QDir().mkpath(QFileInfo(picture).path());
        // QFile::link does not overwrite, so the real picture has to go first. For class folders
        // there is none, and the failed removal is ignored.
        QFile::remove(picture);
        ASSERT_TRUE(QFile::link(data("elsewhere/a.png"), picture));
        const int before = count("SELECT COUNT(*) FROM imagesets");

        // Held by the common base class, so that the spy and the checks below are written once for
        // all four importers.
        std::unique_ptr<FolderImporter> importer;
        if (format == YoloV4)
            importer = std::make_unique<YoloV4Importer>();
        else if (format == YoloDarknet)
            importer = std::make_unique<YoloDarknetImporter>();
        else if (format == YoloV5)
            importer = std::make_unique<YoloV5Importer>();
        else
            importer = std::make_unique<ClsImporter>();
        QSignalSpy errors(importer.get(), &FolderImporter::signalErrorOccured);
        EXPECT_FALSE(importer->importFolder(folder));
        // Exactly one error is expected. This has to be a fatal check, because first() below needs
        // a non-empty list.
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.first().at(0).toString(),
                  "Error: No image could be imported. 1 file skipped: 1 linking outside the dataset folder");
        // Compared with the count before the import, so the check holds whatever earlier rounds of
        // the loop left in the store.
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), before);
    }
}
