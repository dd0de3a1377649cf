/*
 * Checks writing an imageset as a COCO annotations.json with an optional JPEGImages folder, and
 * reading such a file back into the database. Export tests build images, groups, states and ROIs
 * through the fixture helpers, run the exporter and inspect the JSON and the files on disk. Import
 * tests go the other way: they write JSON and pictures, run importFiles and query the tables, the
 * signals and the finish message. A round trip joins both directions, and a parameterised suite
 * feeds in broken files and checks that earlier data survives. The last test calls the
 * segmentation helper directly, without a database.
 */
#include "datasets/formats/CocoExporter.h"
#include "datasets/formats/CocoImporter.h"
#include "FormatsFixture.h"
#include "storage/ImageIntake.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/StateRows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

namespace {

using ImportExport::CocoExporter;
using ImportExport::CocoImporter;

// Groups must exist before their states, and images, groups and states before the ROIs that refer
// to them, so tests call the helpers in that order.
class CocoTest : public FormatsTest
{
protected:
    // An imageset with the named images (PNG files of the given size).
    ImagesetRecord makeImageset(const std::vector<std::string>& names, int w = 120, int h = 90)
    {
        // The imageset is named export, and later tests compare with that name. The record is
        // owned here and returned as a copy.
        std::unique_ptr<ImagesetRecord> set(insertImageset("export", session.key));
        for (const std::string& name : names) {
            const QString src = data("src/" + QString::fromStdString(name));
            writePicture(src, w, h);
            std::unique_ptr<ImageRecord> image(
                addImageToImageset(name, src.toStdString(), set->id, 1));
            EXPECT_TRUE(image);
            // A failed insert still adds a 0, so that imageIds[i] keeps matching names[i]. A
            // second call in the same test would append after the first set's ids.
            imageIds.push_back(image ? image->id : 0);
        }
        return *set;
    }
    int component(int set, const std::string& name)
    {
        // The helper hands back the id alone, which is what state() and roi() take; the record is
        // freed on return.
        std::unique_ptr<RoiGroupRecord> g(addRoiGroup(set, name, "#ff0000", false, false));
        return g->id;
    }
    int state(int group, const std::string& name)
    {
        std::unique_ptr<StateRecord> s(insertState(group, name, "#00ff00"));
        return s->id;
    }
    void roi(int image, int group, int st, const std::string& wkt, const std::string& type = "poly")
    {
        std::unique_ptr<RoiRecord> r(addRoiWithGeometry("Roi", image, group, true, false, false,
                                                         type, wkt, st));
        // ASSERT_TRUE leaves this helper only, not the calling test; the test is marked as failed
        // but runs on.
        ASSERT_TRUE(r);
    }
    // Text that does not parse gives an empty object, so a damaged export shows up as missing keys
    // in the checks and not as a crash.
    QJsonObject exported(const QString& folder)
    {
        return QJsonDocument::fromJson(readText(folder + "/annotations.json")).object();
    }
    // Returns the full path, ready for importFiles. The folder part of rel matters, as the
    // importer looks for pictures relative to it and names the imageset after it.
    QString writeCoco(const QString& rel, const QJsonObject& root)
    {
        writeText(data(rel), QJsonDocument(root).toJson());
        return data(rel);
    }

    // Database ids in the order the images were added. They differ in meaning from the ids in the
    // JSON, which are positions counted from 0.
    std::vector<int> imageIds;
};

TEST_F(CocoTest, ExportWritesTheFieldsAsSpelled)
{
    const ImagesetRecord set = makeImageset({"a.png", "b.png"});
    const int panel = component(set.id, "Panel");
    const int scratch = state(panel, "Scratch");
    // The ROI is on the second image, so a mix-up of position and database id would show in
    // image_id. The ring is written closed, with its first point repeated at the end.
    roi(imageIds[1], panel, scratch, "POLYGON((10 20,110 20,110 70,10 70,10 20))");

    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter exporter;
    QSignalSpy progress(&exporter, &CocoExporter::SignalExportProgress);
    QSignalSpy finished(&exporter, &CocoExporter::SignalExportFinished);
    // The last argument turns on copying the pictures. It is false here, and the JSON is written
    // all the same.
    ASSERT_TRUE(exporter.exportDataset(set.key, {"Panel"}, out.toStdString(), false));
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(progress.count(), 2);
    // The value is the position of the image counted from 0, so the last of two images reports 1
    // and the bar does not reach its maximum of 2.
    EXPECT_EQ(progress.at(1), (QList<QVariant>{0, 2, 1}));

    const QJsonObject root = exported(out);
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about an
    // order in the file. The spelling licences is part of the expected format, while an image
    // entry uses license.
    EXPECT_EQ(root.keys(), (QStringList{"annotations", "categories", "images", "info", "licences", "type"}));
    EXPECT_EQ(root.value("type").toString(), "instances");
    EXPECT_EQ(root.value("licences").toArray(),
              (QJsonArray{QJsonObject{{"url", QJsonValue::Null}, {"id", 0}, {"name", QJsonValue::Null}}}));
    const QJsonObject info = root.value("info").toObject();
    EXPECT_TRUE(info.value("description").isNull());
    EXPECT_EQ(info.value("year").toInt(), QDateTime::currentDateTimeUtc().date().year());
    // The value changes with each run, so its length is compared instead.
    EXPECT_EQ(info.value("date_created").toString().size(), 24);

    const QJsonArray images = root.value("images").toArray();
    ASSERT_EQ(images.size(), 2);
    // The file name is joined with a backslash on every platform, and it names the JPEGImages
    // folder even though no picture was copied in this export.
    EXPECT_EQ(images.at(1).toObject(),
              (QJsonObject{{"id", 1}, {"file_name", "JPEGImages\\b.png"}, {"width", 120},
                           {"height", 90}, {"license", 0}, {"url", QJsonValue::Null},
                           {"date_captured", QJsonValue::Null}}));
    const QJsonArray annotations = root.value("annotations").toArray();
    ASSERT_EQ(annotations.size(), 1);
    // The closing point is dropped, so five WKT points become four pairs, or 8 numbers. The box
    // counts both edge pixels: 110 - 10 + 1 = 101 wide and 70 - 20 + 1 = 51 high. The area has no
    // such addition: 100 * 50 = 5000.
    EXPECT_EQ(annotations.at(0).toObject(),
              (QJsonObject{{"id", 0}, {"image_id", 1}, {"category_id", 0},
                           {"segmentation", QJsonArray{QJsonArray{10, 20, 110, 20, 110, 70, 10, 70}}},
                           {"area", 5000}, {"bbox", QJsonArray{10, 20, 101, 51}}, {"iscrowd", 0}}));
    EXPECT_EQ(root.value("categories").toArray(),
              (QJsonArray{QJsonObject{{"id", 0}, {"name", "Scratch"}, {"supercategory", "Panel"}}}));
}

TEST_F(CocoTest, CategoriesBoxesAndChosenComponents)
{
    const ImagesetRecord set = makeImageset({"a.png", "b.png", "c.png"});
    const int panel = component(set.id, "Panel");
    const int lens = component(set.id, "Lens");
    const int dent = state(panel, "Dent");
    const int scratch = state(panel, "Scratch");
    const int spot = state(lens, "Spot");
    // Scratch is used before Dent here although Dent was created first, which separates numbering
    // by first use from numbering by state id.
    roi(imageIds[0], panel, scratch, "POLYGON((10.7 20.2,30 20.2,30 40.9,10.7 20.2))");
    roi(imageIds[1], panel, dent, "POLYGON((1 1,5 1,5 5,1 5,1 1))", "rect");
    roi(imageIds[2], panel, scratch, "POLYGON((0 0,4 0,4 4,0 0))");
    roi(imageIds[2], lens, spot, "POLYGON((0 0,4 0,4 4,0 0))");

    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter exporter;
    ASSERT_TRUE(exporter.exportDataset(set.key, {"Panel"}, out.toStdString(), false));
    const QJsonObject root = exported(out);
    EXPECT_EQ(root.value("images").toArray().size(), 3);
    const QJsonArray a = root.value("annotations").toArray();
    ASSERT_EQ(a.size(), 3); // the Lens ROI is not written
    const QJsonObject first = a.at(0).toObject();
    EXPECT_EQ(first.value("segmentation").toArray().at(0).toArray(),
              (QJsonArray{10.7, 20.2, 30, 20.2, 30, 40.9}));
    // Coordinates are cut to whole numbers before the subtraction: x from 10.7 to 30 gives 30 - 10
    // + 1 = 21, and y from 20.2 to 40.9 gives 40 - 20 + 1 = 21. Rounding would give 22 for the
    // height. The segmentation above keeps its decimals.
    EXPECT_EQ(first.value("bbox").toArray(), (QJsonArray{10, 20, 21, 21}));
    // Category ids follow first use: Scratch gets 0, Dent gets 1, and the third annotation finds
    // Scratch again under 0.
    EXPECT_EQ(a.at(0).toObject().value("category_id").toInt(), 0);
    EXPECT_EQ(a.at(1).toObject().value("category_id").toInt(), 1);
    // A rect is exported through its polygon like any other ROI; its side runs from 1 to 5, so the
    // area is 4 * 4 = 16.
    EXPECT_EQ(a.at(1).toObject().value("area").toDouble(), 16.0);
    EXPECT_EQ(a.at(2).toObject().value("category_id").toInt(), 0);
    // Annotation ids run on across images and do not restart at 0 for each one.
    EXPECT_EQ(a.at(2).toObject().value("id").toInt(), 2);
    QStringList names;
    for (const QJsonValue& c : root.value("categories").toArray())
        names << c.toObject().value("name").toString();
    // Sorted before the comparison, so the test does not depend on the order of the category list.
    // Spot is missing because its group was not chosen.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Dent", "Scratch"}));
}

TEST_F(CocoTest, SelectedImagesKeepTheirPositionsAsIds)
{
    const ImagesetRecord set = makeImageset({"1.png", "2.png", "3.png", "4.png", "5.png"}, 8, 8);
    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter exporter;
    QSignalSpy progress(&exporter, &CocoExporter::SignalExportProgress);
    // The third and fifth images are picked. The empty group list means no annotations are asked
    // for, yet the images are still listed and copied.
    ASSERT_TRUE(exporter.exportSelectedImages(set.key, {}, {imageIds[2], imageIds[4]},
                                              out.toStdString(), true));
    const QJsonArray images = exported(out).value("images").toArray();
    ASSERT_EQ(images.size(), 2);
    // The ids stay the positions in the whole imageset, 2 and 4, and are not renumbered to 0 and
    // 1.
    EXPECT_EQ(images.at(0).toObject().value("id").toInt(), 2);
    EXPECT_EQ(images.at(1).toObject().value("id").toInt(), 4);
    ASSERT_EQ(progress.count(), 2);
    // The range also covers the whole imageset of 5, so the value jumps from 2 to 4 over the
    // images left out.
    EXPECT_EQ(progress.at(0), (QList<QVariant>{0, 5, 2}));
    EXPECT_EQ(progress.at(1), (QList<QVariant>{0, 5, 4}));
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/3.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/5.png"));
}

TEST_F(CocoTest, ASecondExportAsksOnceAndReplacesOnlyTheRealImagesFolder)
{
    const ImagesetRecord set = makeImageset({"a.png"}, 8, 8);
    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter first;
    ASSERT_TRUE(first.exportDataset(set.key, {}, out.toStdString(), true));
    // A marker file: whether it is still there later tells if the folder was replaced or left
    // alone.
    writeText(out + "/JPEGImages/stale.png", "x");
    const QByteArray firstFile = readText(out + "/annotations.json");

    // Without a question, or when it is declined, nothing is replaced.
    for (bool withQuestion : {false, true}) {
        CocoExporter declined;
        QStringList asked;
        if (withQuestion)
            declined.setReplaceQuestion([&](const QString&, const QStringList& existing) {
                // Names are appended, so a second question within one export would make the list
                // longer and fail the comparison below.
                asked << existing;
                return false;
            });
        QSignalSpy failed(&declined, &CocoExporter::SignalFailedExport);
        QSignalSpy finished(&declined, &CocoExporter::SignalExportFinished);
        EXPECT_FALSE(declined.exportDataset(set.key, {}, out.toStdString(), true));
        EXPECT_TRUE(declined.isCanceled());
        // A declined replacement counts as a cancel and ends in the failed signal; the finished
        // signal must not follow.
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(asked, withQuestion ? (QStringList{"annotations.json", "JPEGImages"}) : QStringList());
        EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/stale.png"));
        EXPECT_EQ(readText(out + "/annotations.json"), firstFile);
    }

    int questions = 0;
    // Counts the call and agrees to it, since the raised counter is above 0. Both exports below
    // share the counter, so 1 and then 2 means one question per export, not one per existing item.
    const auto yes = [&](const QString&, const QStringList&) { return ++questions > 0; };
    CocoExporter keep;
    keep.setReplaceQuestion(yes);
    // Agreeing replaces only what this export writes. Without copying, that is the JSON file, so
    // the images folder and its marker file stay.
    ASSERT_TRUE(keep.exportDataset(set.key, {}, out.toStdString(), false));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/stale.png"));
    CocoExporter replace;
    replace.setReplaceQuestion(yes);
    // With copying on, the old folder is removed as a whole before the new pictures go in, so the
    // marker file disappears.
    ASSERT_TRUE(replace.exportDataset(set.key, {}, out.toStdString(), true));
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(QFileInfo::exists(out + "/JPEGImages/stale.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/a.png"));

    // A link named JPEGImages is asked about even without an earlier file,
    // and removed as a link; what it points at stays.
    const QString elsewhere = data("precious");
    writeText(elsewhere + "/keep.png", "x");
    // The link needs a free name, so the real folder goes first. The JSON file is deleted as well,
    // to leave the link as the one thing the question can name.
    QDir(out + "/JPEGImages").removeRecursively();
    QFile::remove(out + "/annotations.json");
    ASSERT_TRUE(QFile::link(elsewhere, out + "/JPEGImages"));
    CocoExporter linked;
    QStringList asked;
    linked.setReplaceQuestion([&](const QString&, const QStringList& existing) {
        asked = existing;
        return true;
    });
    ASSERT_TRUE(linked.exportDataset(set.key, {}, out.toStdString(), true));
    EXPECT_EQ(asked, QStringList{"JPEGImages"});
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.png"));
    // The new picture must not be written through the link into the folder it points at; a real
    // folder takes the place of the link.
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/a.png"));
    EXPECT_FALSE(QFileInfo(out + "/JPEGImages").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/a.png"));
}

// A polygon of fewer than three points is no segmentation: it is counted
// and left out, never written as an empty one.
TEST_F(CocoTest, PolygonsOfFewerThanThreePointsAreLeftOutAndCounted)
{
    const ImagesetRecord set = makeImageset({"a.png"});
    const int panel = component(set.id, "Panel");
    const int dent = state(panel, "Dent");
    // The repeated closing point does not count. This ring has three points and is kept, the next
    // has two and the last has one, so both of those are skipped.
    roi(imageIds[0], panel, dent, "POLYGON((1 1,5 1,5 5,1 1))");
    roi(imageIds[0], panel, dent, "POLYGON((1 1,5 1,1 1))");
    roi(imageIds[0], panel, dent, "POLYGON((2 2,2 2))", "rect");
    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter exporter;
    ASSERT_TRUE(exporter.exportDataset(set.key, {"Panel"}, out.toStdString(), false));
    const QJsonArray a = exported(out).value("annotations").toArray();
    ASSERT_EQ(a.size(), 1);
    // Three points with two numbers each.
    EXPECT_EQ(a.at(0).toObject().value("segmentation").toArray().at(0).toArray().size(), 6);
    EXPECT_EQ(exporter.shortRingsSkipped(), 2);
}

// Replacing the images folder of an earlier export: the question names the
// files in it that this export did not write, before they go.
TEST_F(CocoTest, TheReplaceQuestionNamesTheOtherFilesOfTheImagesFolder)
{
    const ImagesetRecord set = makeImageset({"a.png"}, 8, 8);
    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter first;
    ASSERT_TRUE(first.exportDataset(set.key, {}, out.toStdString(), true));
    QString message;
    CocoExporter again;
    again.setReplaceQuestion([&](const QString& text, const QStringList&) {
        message = text;
        return false;
    });
    // The folder holds just a.png, which the first export wrote, so the message must not speak of
    // other files. Declining leaves the folder as it was for the second half of the test.
    EXPECT_FALSE(again.exportDataset(set.key, {}, out.toStdString(), true));
    EXPECT_FALSE(message.contains("other")) << message.toStdString();

    writeText(out + "/JPEGImages/holiday.jpg", "my own photo");
    CocoExporter declined;
    declined.setReplaceQuestion([&](const QString& text, const QStringList&) {
        message = text;
        return false;
    });
    EXPECT_FALSE(declined.exportDataset(set.key, {}, out.toStdString(), true));
    EXPECT_TRUE(message.contains("\"JPEGImages\" also holds 1 other file, which is removed with it.")) << message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/holiday.jpg"));
}

TEST_F(CocoTest, ExportOfAnEscapingNameStaysInsideTheTarget)
{
    const ImagesetRecord set = makeImageset({"a.png", "b.png"}, 8, 8);
    // The names are set directly in the table, to have one that points to the parent folder and
    // one that equals it once the folder part is gone.
    execSql("UPDATE images SET name = '../x.png' WHERE id = ?", {imageIds[0]});
    execSql("UPDATE images SET name = 'x.png' WHERE id = ?", {imageIds[1]});
    const QString out = data("out");
    QDir().mkpath(out);
    CocoExporter exporter;
    // The result is not checked here; what counts is where the files end up. Taken literally,
    // JPEGImages/../x.png would land in out itself.
    exporter.exportDataset(set.key, {}, out.toStdString(), true);
    EXPECT_FALSE(QFileInfo::exists(out + "/x.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/x.png"));
    // The first image is reduced to x.png, so the second, really named x.png, has to move to
    // x_2.png. Without that, one picture would overwrite the other.
    EXPECT_TRUE(QFileInfo::exists(out + "/JPEGImages/x_2.png"));
    const QJsonArray images = exported(out).value("images").toArray();
    // The JSON must carry the names used on disk, not those in the database, or a later import
    // would not find the pictures.
    EXPECT_EQ(images.at(0).toObject().value("file_name").toString(), "JPEGImages\\x.png");
    EXPECT_EQ(images.at(1).toObject().value("file_name").toString(), "JPEGImages\\x_2.png");
}

TEST_F(CocoTest, ImportMapsIdsCategoriesAndSegmentations)
{
    writePicture(data("shots/JPEGImages/a.png"), 50, 40);
    writePicture(data("shots/JPEGImages/b.png"), 50, 40);
    writePicture(data("shots/c.png"), 50, 40);
    // A listed file that no image reader opens is left out as a missing one is.
    writeText(data("shots/notes.png"), "not a picture");
    // Images 7, 9 and 11 can be stored, 12 has no file and 13 does not decode. Categories 1 and 2
    // share name and group and must end in one state. Of the nine annotations, the first four are
    // stored. The others are, in order, run-length encoded, without a polygon, on the absent image
    // 12, on the unlisted image 404 and on the unreadable image 13.
    const QJsonObject root{
        {"images", QJsonArray{QJsonObject{{"id", 7}, {"file_name", "JPEGImages\\a.png"}},
                              QJsonObject{{"id", 9}, {"file_name", "JPEGImages/b.png"}},
                              QJsonObject{{"id", 11}, {"file_name", "c.png"}},
                              QJsonObject{{"id", 12}, {"file_name", "gone.png"}},
                              QJsonObject{{"id", 13}, {"file_name", "notes.png"}}}},
        {"categories", QJsonArray{QJsonObject{{"id", 1}, {"name", "Scratch"}, {"supercategory", "Panel"}},
                                  QJsonObject{{"id", 2}, {"name", "Scratch"}, {"supercategory", "Panel"}},
                                  QJsonObject{{"id", 3}, {"name", "Dirt"}, {"supercategory", ""}}}},
        {"annotations",
         QJsonArray{
             QJsonObject{{"image_id", 9}, {"category_id", 1}, {"bbox", QJsonArray{1, 2, 3, 4}},
                         {"segmentation", QJsonArray{QJsonArray{1, 2, 10, 2, 10, 9.5}}}},
             QJsonObject{{"image_id", 7}, {"category_id", 2}, {"bbox", QJsonArray{5, 6, 10, 20}},
                         {"segmentation", QJsonArray{QJsonArray{0, 0, 1, 1}}}},
             QJsonObject{{"image_id", 11}, {"category_id", 3}, {"bbox", QJsonArray{0, 0, 1, 1}},
                         {"segmentation", QJsonArray{QJsonArray{1, 1, 2, 1, 2, 2}, QJsonArray{7}}},
                         {"iscrowd", 1}},
             QJsonObject{{"image_id", 11}, {"category_id", 99}, {"bbox", QJsonArray{0, 0, 1, 1}},
                         {"segmentation", QJsonArray{QJsonArray{3, 3, 4, 3, 4, 4}}}},
             QJsonObject{{"image_id", 11}, {"category_id", 3}, {"bbox", QJsonArray{0, 0, 5, 5}}, {"iscrowd", 1},
                         {"segmentation", QJsonObject{{"counts", QJsonArray{1, 2, 3}}, {"size", QJsonArray{5, 5}}}}},
             QJsonObject{{"image_id", 11}, {"category_id", 3}, {"segmentation", QJsonArray()}},
             QJsonObject{{"image_id", 12}, {"category_id", 3}, {"segmentation", QJsonArray{QJsonArray{1, 1, 2, 2, 3, 1}}}},
             QJsonObject{{"image_id", 404}, {"category_id", 3}, {"segmentation", QJsonArray{QJsonArray{1, 1, 2, 2, 3, 1}}}},
             QJsonObject{{"image_id", 13}, {"category_id", 3}, {"segmentation", QJsonArray{QJsonArray{1, 1, 2, 2, 3, 1}}}},
         }}};
    const QString f = writeCoco("shots/annotations.json", root);
    CocoImporter importer;
    QSignalSpy progress(&importer, &CocoImporter::SignalImportProgress);
    QSignalSpy finished(&importer, &CocoImporter::SignalImportFinished);
    ASSERT_TRUE(importer.importFiles({f}));
    EXPECT_EQ(finished.count(), 1);
    // Without a reason, the count covers all reasons: 2 for missing images and 1 each for
    // run-length encoding, no polygon and an unreadable image.
    EXPECT_EQ(importer.report().skipped(ImportExport::ImportReport::Annotation), 5);
    EXPECT_EQ(texts("SELECT name FROM imagesets"), std::vector<std::string>{"shots"});
    EXPECT_EQ(texts("SELECT name FROM images ORDER BY id"),
              (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // Image by image, each with its annotations in file order; the second
    // polygon of the Dirt annotation is a single point and left out.
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{
                  "Panel/Scratch/poly/POLYGON((5 6,15 6,15 26,5 26,5 6))",
                  "Panel/Scratch/poly/POLYGON((1 2,10 2,10 9.5,1 2))",
                  "Classes/Dirt/poly/POLYGON((1 1,2 1,2 2,1 1))",
                  "Classes//poly/POLYGON((3 3,4 3,4 4,3 3))"}));
    EXPECT_EQ(texts("SELECT i.name FROM rois r JOIN images i ON i.id = r.image_id ORDER BY r.id"),
              (std::vector<std::string>{"a.png", "b.png", "c.png", "c.png"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups"), 2);
    // Scratch, Dirt and the nameless state; the two Scratch categories share one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 3);
    ASSERT_FALSE(progress.isEmpty());
    // The maximum 14 equals the 5 listed images plus the 9 annotations. The value 7 equals the 3
    // images and 4 annotations that were stored, so the last value can stay below the maximum.
    EXPECT_EQ(progress.last(), (QList<QVariant>{0, 14, 7}));
    // The missing gone.png shows through its annotation and is not counted as a skipped file,
    // whereas notes.png appears both as a file and through its annotation.
    EXPECT_EQ(importer.finishMessage(),
              "5 annotations skipped: 2 of a missing image, 1 run-length encoded, 1 without a "
              "polygon, 1 of an unreadable image. 1 polygon skipped: 1 degenerate. 1 file skipped: 1 unreadable");
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE name = 'notes.png'"), 0);
}

TEST_F(CocoTest, EveryPolygonOfASegmentationIsKept)
{
    writePicture(data("multi/a.png"), 60, 60);
    // Three rings in one annotation: a triangle, a square and one that repeats a single point. The
    // first two become separate ROIs, and the last is counted as degenerate. No bbox is given, so
    // nothing could come from a fallback.
    const QJsonObject root{
        {"images", QJsonArray{QJsonObject{{"id", 1}, {"file_name", "a.png"}}}},
        {"categories", QJsonArray{QJsonObject{{"id", 1}, {"name", "Rust"}, {"supercategory", "Pipe"}}}},
        {"annotations",
         QJsonArray{QJsonObject{{"image_id", 1}, {"category_id", 1},
                                {"segmentation", QJsonArray{QJsonArray{0, 0, 10, 0, 10, 10},
                                                            QJsonArray{20, 20, 30, 20, 30, 30, 20, 30},
                                                            QJsonArray{5, 5, 5, 5, 5, 5}}}}}}};
    CocoImporter importer;
    ASSERT_TRUE(importer.importFiles({writeCoco("multi/annotations.json", root)}));
    EXPECT_EQ(annotationsOf(lastImagesetId()),
              (std::vector<std::string>{"Pipe/Rust/poly/POLYGON((0 0,10 0,10 10,0 0))",
                                        "Pipe/Rust/poly/POLYGON((20 20,30 20,30 30,20 30,20 20))"}));
    // One state for both parts.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT state_id) FROM roi_states"), 1);
    // The annotation itself is not reported as skipped, because two of its polygons were stored.
    EXPECT_EQ(importer.finishMessage(), "1 polygon skipped: 1 degenerate");
}

TEST_F(CocoTest, ImagesWithoutAnyStoredAnnotationSaySo)
{
    writePicture(data("rle/a.png"), 20, 20);
    const QJsonObject root{
        {"images", QJsonArray{QJsonObject{{"id", 1}, {"file_name", "a.png"}}}},
        {"annotations",
         QJsonArray{QJsonObject{{"image_id", 1}, {"segmentation", QJsonObject{{"counts", "xy"}}}},
                    QJsonObject{{"image_id", 1}, {"segmentation", QJsonObject{{"counts", "z"}}}}}}};
    CocoImporter importer;
    // The import counts as a success even though no annotation can be used, so the finish message
    // has to tell the user.
    ASSERT_TRUE(importer.importFiles({writeCoco("rle/annotations.json", root)}));
    EXPECT_EQ(importer.finishMessage(),
              "None of the 2 annotations could be imported. 2 annotations skipped: 2 run-length "
              "encoded");
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 0);
}

TEST_F(CocoTest, RoundTripGivesTheSameAnnotations)
{
    const ImagesetRecord set = makeImageset({"a.png", "b.png"});
    const int panel = component(set.id, "Panel");
    const int lens = component(set.id, "Lens");
    roi(imageIds[0], panel, state(panel, "Scratch"), "POLYGON((1.5 2,30 2,30 40.25,1.5 2))");
    roi(imageIds[1], lens, state(lens, "Spot"), "POLYGON((10 20,50 20,50 60,10 60,10 20))", "rect");
    // Taken before the export, because the import below adds a second imageset with its own
    // annotations.
    const std::vector<std::string> before = annotationsOf(set.id);

    const QString out = data("round");
    QDir().mkpath(out);
    CocoExporter exporter;
    // Copying must be on: the import reads the pictures from the exported folder, through the
    // backslash names in the JSON.
    exporter.exportDataset(set.key, {"Panel", "Lens"}, out.toStdString(), true);
    CocoImporter importer;
    ASSERT_TRUE(importer.importFiles({out + "/annotations.json"}));
    std::vector<std::string> after = annotationsOf(lastImagesetId());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    // The exported JSON carries no ROI type, so the rect comes back as poly with the same corners.
    // The first ROI was a poly already and matches in full.
    EXPECT_EQ(after[1], "Lens/Spot/poly/POLYGON((10 20,50 20,50 60,10 60,10 20))");
    EXPECT_EQ(texts("SELECT name FROM imagesets ORDER BY id"),
              (std::vector<std::string>{"export", "round"}));
}

// One broken annotations.json and the error text expected for it. The name becomes part of the
// test name, so it must be unique and consist of letters, digits and underscores.
struct BadCase
{
    const char* name;
    QByteArray json;
    const char* message;
};

// Joins the fixture helpers with GetParam, so each case starts with the same setup as the other
// COCO tests.
class CocoBadInputTest : public CocoTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(CocoBadInputTest, FailsClearlyAndKeepsWhatWasStored)
{
    // Something stored before the failed import.
    const ImagesetRecord set = makeImageset({"keep.png"}, 8, 8);
    const int panel = component(set.id, "Panel");
    roi(imageIds[0], panel, state(panel, "S"), "POLYGON((0 0,1 0,1 1,0 0))");
    writePicture(data("bad/a.png"), 8, 8);
    // This picture really exists one level above the JSON file. The cases that point to the parent
    // folder therefore have to fail because of the path, not because the file is absent.
    writePicture(data("outside.png"), 8, 8);
    // Counted after the setup and just before the import, so a file or folder left behind by the
    // failed import shows as a difference.
    const int entries = sessionFolderEntries();

    writeText(data("bad/annotations.json"), GetParam().json);
    CocoImporter importer;
    QSignalSpy failed(&importer, &CocoImporter::SignalFailedImport);
    QSignalSpy errors(&importer, &CocoImporter::signalErrorOccured);
    EXPECT_FALSE(importer.importFiles({data("bad/annotations.json")}));
    EXPECT_EQ(failed.count(), 1);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), GetParam().message);
    // The imageset from the setup must be the only one left; a failed import may not leave an
    // empty one.
    EXPECT_EQ(texts("SELECT name FROM imagesets"), std::vector<std::string>{"export"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(sessionFolderEntries(), entries);
}

// Expected when the text yields no usable lists: it does not parse as a whole, has the wrong
// types, or has an empty annotation list.
const char* kNoImages = "No images or ROIs detected!";
// Expected when both lists can be read but not one of the listed pictures can be taken in.
const char* kNotLoaded = "No images loaded. Check the json file.";

// In the raw strings a double backslash is a JSON escape, so the importer sees a single one.
// Trailing text after a complete object makes the whole file fail, as QJsonDocument accepts
// nothing after the end. The no_annotations case is refused although its picture exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, CocoBadInputTest,
    ::testing::Values(
        BadCase{"truncated", R"({"images": [{"id": 1, "file_name": "a.png"}], "annotations": [{"image_id": 1, "segm)", kNoImages},
        BadCase{"empty", "", kNoImages},
        BadCase{"not_an_object", "[1, 2]", kNoImages},
        BadCase{"trailing_garbage", R"({"images": [{"id": 1, "file_name": "a.png"}], "annotations": [{"image_id": 1}]} x)", kNoImages},
        BadCase{"no_annotations", R"({"images": [{"id": 1, "file_name": "a.png"}], "annotations": []})", kNoImages},
        BadCase{"wrong_types", R"({"images": {"id": 1}, "annotations": "x"})", kNoImages},
        BadCase{"missing_image", R"({"images": [{"id": 1, "file_name": "nothere.png"}], "annotations": [{"image_id": 1}]})", kNotLoaded},
        BadCase{"name_as_number", R"({"images": [{"id": 1, "file_name": 5}], "annotations": [{"image_id": 1}]})", kNotLoaded},
        BadCase{"parent_folder", R"({"images": [{"id": 1, "file_name": "../outside.png"}], "annotations": [{"image_id": 1}]})", kNotLoaded},
        BadCase{"parent_backslash", R"({"images": [{"id": 1, "file_name": "..\\outside.png"}], "annotations": [{"image_id": 1}]})", kNotLoaded},
        BadCase{"absolute", R"({"images": [{"id": 1, "file_name": "/etc/passwd"}], "annotations": [{"image_id": 1}]})", kNotLoaded},
        BadCase{"drive", R"({"images": [{"id": 1, "file_name": "C:\\outside.png"}], "annotations": [{"image_id": 1}]})", kNotLoaded}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST_F(CocoTest, CancelKeepsTheImagesSoFarWithAllTheirAnnotations)
{
    writePicture(data("c/a.png"), 8, 8);
    writePicture(data("c/b.png"), 8, 8);
    QJsonArray annotations;
    // The annotations alternate between the two images, so the five of the first image are spread
    // over the whole list and not stored as one block.
    for (int i = 0; i < 5; ++i)
        for (int image : {1, 2})
            annotations.append(QJsonObject{{"image_id", image}, {"category_id", 1},
                                           {"segmentation", QJsonArray{QJsonArray{0, 0, 1, 0, 1, 1}}}});
    const QString f = writeCoco(
        "c/annotations.json",
        QJsonObject{{"images", QJsonArray{QJsonObject{{"id", 1}, {"file_name", "a.png"}},
                                          QJsonObject{{"id", 2}, {"file_name", "b.png"}}}},
                    {"annotations", annotations}});
    CocoImporter importer;
    // The values count images and annotations together: 1 is the first image, 2 and 3 are its
    // first two annotations.
    QObject::connect(&importer, &CocoImporter::SignalImportProgress, [&](int, int, int v) {
        if (v == 3) // the second annotation of the first image
            importer.cancelImport();
    });
    QSignalSpy finished(&importer, &CocoImporter::SignalImportFinished);
    EXPECT_TRUE(importer.importFiles({f}));
    EXPECT_TRUE(importer.isCanceled());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    // The cancel takes effect between images. The three remaining annotations of a.png are still
    // stored and b.png is not begun, so no image is left with part of its annotations.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 5);
}

TEST_F(CocoTest, CancelBeforeTheFirstImageFails)
{
    writePicture(data("c/a.png"), 8, 8);
    const QString f = writeCoco("c/annotations.json",
                                QJsonObject{{"images", QJsonArray{QJsonObject{{"id", 1}, {"file_name", "a.png"}}}},
                                            {"annotations", QJsonArray{QJsonObject{{"image_id", 1}}}}});
    CocoImporter importer;
    // A cancel requested before the start must be remembered; importFiles may not reset it. As
    // nothing was stored, the result is a failure, unlike a cancel after the first image.
    importer.cancelImport();
    QSignalSpy failed(&importer, &CocoImporter::SignalFailedImport);
    EXPECT_FALSE(importer.importFiles({f}));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(imagesetCount(), 0);

    CocoImporter none;
    QSignalSpy errors(&none, &CocoImporter::signalErrorOccured);
    EXPECT_FALSE(none.importFiles({}));
    EXPECT_EQ(errors.at(0).at(0).toString(), "No files specified!");
}

// The numbers after the segmentation are the left and top edge, then the height, then the width.
// So 5, 6, 20, 10 gives x from 5 to 15 and y from 6 to 26. Swapping the last two would turn the
// box on its side.
TEST(CocoSegmentation, EachInnerArrayIsAPolygonAndFourNumbersGiveTheBox)
{
    const auto wkts = [](const std::vector<GeometryHelper::Polygon>& polygons) {
        std::vector<std::string> out;
        for (const auto& p : polygons)
            out.push_back(p.toWkt());
        return out;
    };
    // The values of the four-number ring are ignored; it stands for the box. It also ends the
    // list, so the ring after it is not used.
    EXPECT_EQ(wkts(ImportExport::cocoSegmentationPolygons(
                  QJsonArray{QJsonArray{9, 9, 9, 9}, QJsonArray{1, 1, 2, 2, 3, 3}}, 5, 6, 20, 10)),
              std::vector<std::string>{"POLYGON((5 6,15 6,15 26,5 26,5 6))"});
    // Polygons found before the four-number ring are kept, the empty ring adds nothing, and the
    // box comes last. The triangle after it is dropped although it has three proper points.
    EXPECT_EQ(wkts(ImportExport::cocoSegmentationPolygons(
                  QJsonArray{QJsonArray{0, 0, 4, 0, 4, 4}, QJsonArray{}, QJsonArray{10, 10, 12, 10, 12, 12},
                             QJsonArray{1, 2, 3, 4}, QJsonArray{7, 7, 8, 8, 9, 7}},
                  5, 6, 20, 10)),
              (std::vector<std::string>{"POLYGON((0 0,4 0,4 4,0 0))",
                                        "POLYGON((10 10,12 10,12 12,10 10))",
                                        "POLYGON((5 6,15 6,15 26,5 26,5 6))"}));
    // An object instead of an array is run-length encoding, which gives no polygon and no box
    // either.
    EXPECT_TRUE(ImportExport::cocoSegmentationPolygons(QJsonObject{{"counts", "abc"}}, 0, 0, 1, 1).empty());
    // An odd count leaves the last y without a value, and it is read as 0: the points are 1 2 and
    // 3 0. The two-point result is returned all the same, so leaving out degenerate polygons is up
    // to the caller.
    EXPECT_EQ(wkts(ImportExport::cocoSegmentationPolygons(QJsonArray{QJsonArray{1, 2, 3}}, 0, 0, 0, 0)),
              std::vector<std::string>{"POLYGON((1 2,3 0,1 2))"});
}

} // namespace
