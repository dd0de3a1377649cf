/*
 * Checks the import of a folder of class subfolders, where a subfolder becomes a state and a
 * readable picture becomes an image with one ROI around it. The tests write small folder trees
 * under the fixture's data path, run importFolder and read the tables back with SQL. Signal spies
 * are attached before the call, because progress, errors and the finish are emitted while it runs.
 * A refused folder must leave no new imageset behind.
 */
#include "datasets/formats/ClsImporter.h"
#include "FormatsFixture.h"

#include <QMetaObject>
#include <QSignalSpy>

namespace {

using ImportExport::ClsImporter;

class ClsImporterTest : public FormatsTest
{
protected:
    // The class number is padded to two digits, so class 3 becomes class03 and name order equals
    // number order up to 99. With imagesPerClass 0 the class folders exist but stay empty, which
    // is enough for tests that count classes.
    QString makeDataset(const QString& name, int classes, int imagesPerClass)
    {
        const QString root = data(name);
        QDir().mkpath(root);
        for (int c = 0; c < classes; ++c) {
            const QString cls = root + QStringLiteral("/class%1").arg(c, 2, 10, QLatin1Char('0'));
            QDir().mkpath(cls);
            for (int i = 0; i < imagesPerClass; ++i)
                writePicture(cls + QStringLiteral("/img%1.png").arg(i), 8, 6);
        }
        return root;
    }
};

TEST_F(ClsImporterTest, FiftyClassFoldersAreAcceptedFiftyOneAreRefused)
{
    const QString fifty = makeDataset("fifty", 50, 0);
    ClsImporter ok;
    EXPECT_TRUE(ok.importFolder(fifty));
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 50);

    // One folder over the limit. The first import has already stored its data, so the imageset
    // count is taken here and compared after the refusal instead of being expected as zero.
    const QString many = makeDataset("many", 51, 0);
    const int before = imagesetCount();
    ClsImporter refused;
    QSignalSpy note(&refused, &ClsImporter::signalDisplayNotification);
    QSignalSpy error(&refused, &ClsImporter::signalErrorOccured);
    QSignalSpy finished(&refused, &ClsImporter::SignalImportFinished);
    EXPECT_FALSE(refused.importFolder(many));
    EXPECT_EQ(imagesetCount(), before);
    ASSERT_EQ(error.count(), 1);
    EXPECT_EQ(error.at(0).at(0).toString(), "Error: There are too many subfolders in the directory.");
    ASSERT_EQ(note.count(), 1);
    EXPECT_EQ(note.at(0).at(0).toString(), "Error: There are too many subfolders in the directory.");
    EXPECT_FALSE(note.at(0).at(1).toBool());
    EXPECT_EQ(note.at(0).at(2).toInt(), 100);
    // The finished signal comes on a refusal too, so a listener must not read it as success.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ClsImporterTest, AFolderWithoutSubfoldersCreatesNothing)
{
    // The picture lies directly in the chosen folder; without a subfolder there is no class to put
    // it in.
    writePicture(data("flat/a.png"), 4, 4);
    ClsImporter importer;
    QSignalSpy error(&importer, &ClsImporter::signalErrorOccured);
    EXPECT_FALSE(importer.importFolder(data("flat")));
    ASSERT_EQ(error.count(), 1);
    EXPECT_EQ(error.at(0).at(0).toString(), "Error: No subfolders in the directory.");
    EXPECT_EQ(imagesetCount(), 0);
}

TEST_F(ClsImporterTest, EveryImageGetsALockedWholeImageRoiInItsClassState)
{
    writePicture(data("Cats/tabby/a.png"), 640, 480);
    writePicture(data("Cats/tabby/B.JPG"), 20, 10, "JPG");
    writePicture(data("Cats/black/c.bmp"), 3, 2);
    writeText(data("Cats/black/notes.txt"), "x");
    writeText(data("Cats/black/.hidden.png"), "x");
    QDir().mkpath(data("Cats/empty"));
    // A hidden folder must not become a class, so it is absent from the states expected below.
    QDir().mkpath(data("Cats/.git"));

    ClsImporter importer;
    QSignalSpy progress(&importer, &ClsImporter::SignalImportProgress);
    // The trailing slash must not change the name taken from the path: the imageset is still
    // expected as Cats.
    ASSERT_TRUE(importer.importFolder(data("Cats") + "/"));
    const int set = lastImagesetId();
    EXPECT_EQ(texts("SELECT name FROM imagesets"), std::vector<std::string>{"Cats"});
    EXPECT_EQ(texts("SELECT name FROM roi_groups"), std::vector<std::string>{"Cats"});
    // Class folders by name, ignoring case; the empty one still gets its state.
    EXPECT_EQ(texts("SELECT name FROM states ORDER BY id"),
              (std::vector<std::string>{"black", "empty", "tabby"}));
    // A 640 by 480 picture gives corners at 0 and at the full width and height. The a.png is
    // expected before B.JPG, although a capital B has the lower character code.
    EXPECT_EQ(annotationsOf(set),
              (std::vector<std::string>{"Cats/black/rect/POLYGON((0 0,3 0,3 2,0 2,0 0))",
                                        "Cats/tabby/rect/POLYGON((0 0,640 0,640 480,0 480,0 0))",
                                        "Cats/tabby/rect/POLYGON((0 0,20 0,20 10,0 10,0 0))"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE is_locked = 1 AND is_whole_image_roi = 1 "
                    "AND user_key = ''"),
              3);
    ASSERT_EQ(progress.count(), 3);
    EXPECT_EQ(progress.last(), (QList<QVariant>{0, 3, 3}));
}

// A picture file that no reader takes is counted in the message the user
// reads at the end; the readable ones arrive.
TEST_F(ClsImporterTest, UnreadableImagesAreCountedInTheFinishMessage)
{
    writePicture(data("Parts/ok/a.png"), 8, 6);
    writeText(data("Parts/ok/broken.png"), "not a picture");
    // The folder nok holds nothing readable, yet the import succeeds because ok/a.png arrives.
    writeText(data("Parts/nok/cut.jpg"), "\xff\xd8\xff");
    ClsImporter importer;
    ASSERT_TRUE(importer.importFolder(data("Parts")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(importer.report().skipped(ImportExport::ImportReport::File, ImportExport::skipReason::kUnreadable), 2);
    EXPECT_TRUE(importer.finishMessage().contains("2 files skipped: 2 unreadable")) << importer.finishMessage().toStdString();
}

TEST_F(ClsImporterTest, ASecondDatasetOfTheSameNameGetsItsOwnImageset)
{
    writePicture(data("one/Cats/a/x.png"), 4, 4);
    writePicture(data("two/Cats/a/y.png"), 4, 4);
    ClsImporter first;
    ClsImporter second;
    ASSERT_TRUE(first.importFolder(data("one/Cats")));
    ASSERT_TRUE(second.importFolder(data("two/Cats")));
    // The second imageset gets a number because its name is taken, while its ROI group keeps the
    // plain folder name.
    EXPECT_EQ(texts("SELECT name FROM imagesets ORDER BY id"),
              (std::vector<std::string>{"Cats", "Cats (1)"}));
    EXPECT_EQ(texts("SELECT name FROM roi_groups ORDER BY id"),
              (std::vector<std::string>{"Cats", "Cats"}));
}

TEST_F(ClsImporterTest, CancelDuringTheSecondClassStopsBeforeTheThird)
{
    const QString root = makeDataset("pets", 3, 2);
    ClsImporter importer;
    // The lambda runs directly inside importFolder, so the request arrives while the second class
    // is in progress. With two images per class, the values 1 and 2 belong to class00 and 3 to
    // class01.
    QObject::connect(&importer, &ClsImporter::SignalImportProgress, [&](int, int, int value) {
        if (value == 3) // first image of the second class
            importer.cancelImport();
    });
    QSignalSpy finished(&importer, &ClsImporter::SignalImportFinished);
    EXPECT_TRUE(importer.importFolder(root));
    EXPECT_TRUE(importer.isCanceled());
    EXPECT_EQ(finished.count(), 1);
    // The running class is completed: 2 images of class00 and 2 of class01. The import still
    // returns true, so a caller needs isCanceled to tell the difference.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 4);
    EXPECT_EQ(texts("SELECT name FROM states ORDER BY id"),
              (std::vector<std::string>{"class00", "class01"}));
}

TEST_F(ClsImporterTest, WithoutAnActiveSessionNothingIsCreated)
{
    writePicture(data("Cats/a/x.png"), 4, 4);
    // The folder itself could be imported, so the refusal can only come from the missing session.
    clearActiveSession();
    ClsImporter importer;
    QSignalSpy error(&importer, &ClsImporter::signalErrorOccured);
    EXPECT_FALSE(importer.importFolder(data("Cats")));
    EXPECT_EQ(error.count(), 1);
    EXPECT_EQ(imagesetCount(), 0);
}

} // namespace
