// Every change of the store is noted before it begins; on a disk where its
// note cannot be written the change is refused, changes nothing, and its
// message names the cause ("The disk is full: ..."), not only that it failed.
#include "tests/gallery/GalleryTestSupport.h"
#include "tests/session_exchange/ArchiveCrafting.h"
#include "tests/support/SmallDisk.h"

#include "datasets/formats/ClsImporter.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "datasets/formats/YoloV4Importer.h"
#include "gallery/GalleryStore.h"
#include "gallery/GalleryWorker.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "session_exchange/OxelSessionImporter.h"
#include "session_exchange/SessionTable.h"
#include "storage/ImportJournal.h"

#include <functional>

namespace {

class NoteRefusedMessages : public GalleryStoreTest
{
protected:
    // What the store holds, to see that a refused change changed nothing.
    std::vector<int> rows()
    {
        // One count per table in a fixed order, so two results compare as whole vectors and a row
        // added or deleted in one table makes them differ.
        std::vector<int> counts;
        for (const char* table : {"sessions", "imagesets", "images", "roi_groups", "rois"})
            counts.push_back(count(std::string("SELECT COUNT(*) FROM ") + table));
        return counts;
    }
};

TEST_F(NoteRefusedMessages, EachChangeNamesTheFullDisk)
{
    const ImagesetRecord source = imageset("Parts");
    // Gives the duplicate, delete, move and merge cases something to act on, so a refusal cannot
    // come from a missing image or imageset.
    const int a = addImage(source, "a.png");
    addRoi(a, addGroup(source.id, "Screw"), 0);
    // Other is the target of the copy, the move and the merge and also the imageset to delete. The
    // cases can share it because each change is expected to be refused.
    const ImagesetRecord other = imageset("Other");
    const SessionRecord spare = makeSession("Spare");
    const QString picture = QString::fromStdString(writeFile(dir.file("in/b.png"), pictureBytes(40, 30)));
    writeFile(dir.file("in/coco.json"), R"({"images": [], "annotations": [], "categories": []})");
    writeFile(dir.file("in/labelme/b.json"), R"({"shapes": [], "imagePath": "b.png"})");
    writeFile(dir.file("in/classes/Good/b.png"), pictureBytes(40, 30));
    writeFile(dir.file("in/yolo/_classes.txt"), "Screw\n");
    writeCraftedZip(dir.file("in/session.zip"),
                    {{"exp_session.json", sessionJson({imagesetJson("set", {imageJson("b.png")})}, "Archived")},
                     {"set/b.png", pictureBytes(40, 30)}});

    // The order matters: the rows and input files above are made first, since changes of the store
    // are refused once this disk is full. Only imports_pending lies on it, so the inputs under in/
    // stay readable and the refusal comes from the note.
    SmallDisk disk(dir.file("imports_pending"));
    ASSERT_TRUE(disk.mounted()) << "a tmpfs could not be mounted (the tests run as root)";
    disk.fill();

    struct Case
    {
        const char* what;
        std::function<QString()> run; // the message's text of the cause
        // Left empty where the message begins with the cause itself. For LabelMe the expected
        // start is "The imageset could not be created. The disk is full: ".
        const char* failed = "";      // the failure's own text, kept before its cause
    };
    // The first error an importer tells.
    const auto firstError = [](auto& importer, auto&& start) {
        // decltype gives a reference type here, which must be stripped before the class's signal
        // can be named. The spy has to exist before start() runs, or it would miss the error.
        QSignalSpy error(&importer, &std::remove_reference_t<decltype(importer)>::signalErrorOccured);
        start();
        // Without an error the text is empty and fails the startsWith check below, so a change
        // that went through is caught as well.
        return error.isEmpty() ? QString() : error.first().at(0).toString();
    };
    // Used by the image import and by the imageset deletion. Each makes its own spy, so signals
    // from the earlier case are not counted in the later one.
    oxel_gui::GalleryWorker worker;
    // The lambdas capture by reference, so they may run only while the locals of this test exist,
    // as the loop below does.
    const Case cases[] = {
        {"import of images", [&] {
             QSignalSpy failed(&worker, &oxel_gui::GalleryWorker::signalImportFailed);
             worker.onStartImport({picture}, false, false, 0);
             return failed.isEmpty() ? QString() : failed.first().at(0).toString();
         }},
        {"COCO import", [&] {
             ImportExport::CocoImporter importer;
             QSignalSpy error(&importer, &ImportExport::CocoImporter::signalErrorOccured);
             importer.importFiles({dir.file("in/coco.json")});
             return error.isEmpty() ? QString() : error.first().at(0).toString();
         }},
        {"LabelMe import", [&] {
             ImportExport::LabelMeImporter importer;
             return firstError(importer, [&] { importer.importFiles({dir.file("in/labelme/b.json")}); });
         }, "The imageset could not be created. "},
        {"class folder import", [&] {
             ImportExport::ClsImporter importer;
             return firstError(importer, [&] { importer.importFolder(dir.file("in/classes")); });
         }, "Error: The imageset could not be created. "},
        {"YOLO import", [&] {
             ImportExport::YoloV4Importer importer;
             return firstError(importer, [&] { importer.importFolder(dir.file("in/yolo")); });
         }, "Error: The imageset could not be created. "},
        {"session import", [&] {
             ImportExport::ImportWorker importer;
             QSignalSpy failed(&importer, &ImportExport::ImportWorker::importFailed);
             importer.work(dir.file("in/session.zip"));
             return failed.isEmpty() ? QString() : failed.first().at(0).toString();
         }},
        {"image added to an imageset", [&] {
             ImportJournal journal;
             // A named object, so it lives through the call below; it is declared after the
             // journal it is built on and therefore destroyed before it.
             const NotedImageAdditions noted(journal);
             IntakeError why;
             // Owns the returned record, so one that is added against expectation is freed.
             std::unique_ptr<ImageRecord> added(addImageToImageset("b.png", picture.toStdString(), source.id, 1, &why));
             return added ? QString() : why.text();
         }},
        {"duplicate of images", [&] {
             oxel_gui::ImageModel model;
             QString failure;
             model.duplicateImages({a}, &failure);
             return failure;
         }},
        {"deletion of images", [&] {
             oxel_gui::ImageModel model;
             QString failure;
             model.deleteImages({a}, &failure);
             return failure;
         }},
        {"duplicate of an imageset: its new imageset", [&] {
             QString why;
             makeDuplicateTarget("Parts Copy (1)", 0, &why);
             return why;
         }},
        {"duplicate of an imageset: the copy", [&] { return duplicateImageset(source.id, other.id).failure; }},
        {"deletion of an imageset", [&] {
             QSignalSpy notices(&worker, &oxel_gui::GalleryWorker::signalDisplayNotification);
             worker.onStartDeleteImageset({other.id});
             return notices.isEmpty() ? QString() : notices.last().at(3).toString();
         }},
        {"move of images", [&] { return moveImagesToImageset({a}, other.id, {}, true).failure; }},
        {"merge of imagesets", [&] { return mergeImagesets({source.key}, other.key, true, {}).failure; }},
        {"deletion of a session", [&] {
             oxel_gui::SessionWorker sessions;
             QSignalSpy completed(&sessions, &oxel_gui::SessionWorker::signalSessionDeleteCompleted);
             sessions.onStartSessionDelete(spare.id);
             // The first argument is the success flag: a deletion that succeeds, or one that never
             // reports, gives an empty text and fails the case.
             return completed.isEmpty() || completed.first().at(0).toBool() ? QString()
                                                                             : completed.first().at(1).toString();
         }},
    };
    // Taken once and not per case, so a row left behind by one change fails that case and the
    // following ones too, unless a later change evens out the count.
    const std::vector<int> before = rows();
    for (const Case& c : cases) {
        // Adds the case's name to each failure reported in this round of the loop.
        SCOPED_TRACE(c.what);
        const QString told = c.run();
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.failed) + "The disk is full: ")) << told.toStdString();
        EXPECT_EQ(rows(), before);
    }
}

} // namespace
