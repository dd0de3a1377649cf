/*
 * Exercises cutting ROIs out of pictures into files of their own, both by calling the worker
 * directly and through its dialog. The fixture provides one 100 x 100 picture and one group,
 * "Screw"; tests add ROIs with rings of their choice, run the extraction for some groups and
 * inspect what comes back. Each result is a string holding the file path, a bar and the ROI's key,
 * so tests split it before they open the file. Results go to a new folder under the current
 * working folder.
 */
#include "tests/support/ThreadCpuTime.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/operations/dialogExtractDataset.h"
#include "gallery/ComponentSelectionSteps.h"
#include "gallery/wxRoiGroupLists.h"
#include "storage/ImageIntake.h"
#include "storage/RoiRows.h"
#include "tests/datasets/operations/ClickInFolder.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <opencv2/imgcodecs.hpp>

using namespace oxel_train_gui;

// Fixture with an active session, one picture and one group with a state, shared by the ROIs a
// test adds.
class ExtractRun : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession("S");
        setActiveSession(session.key, session.name);
        set = makeImageset(session, "Parts");
        const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(100, 100));
        std::unique_ptr<ImageRecord> img(addImageToImageset("a.png", source, set.id, 1));
        image = img->id;
        group = addGroup(set.id, "Screw");
        state = addState(group, "OK");
    }
    void TearDown() override
    {
        clearActiveSession();
        SessionStoreTest::TearDown();
    }
    // Adds a ROI to the one picture, then overwrites its ring and name by SQL. The name has a
    // default, so ROIs added without one share it, which puts the uniqueness of the file names to
    // the test. Returns the ROI's key, which the results carry after the bar.
    std::string roiWith(const std::string& wkt, const std::string& name = "Roi 1")
    {
        const int roi = addRoi(image, group, state);
        execSql("UPDATE geometries SET wkt = ? WHERE roi_id = ?", {wkt, roi});
        execSql("UPDATE rois SET name = ? WHERE id = ?", {name, roi});
        std::unique_ptr<RoiRecord> r(selectRoiById(roi));
        return r->key;
    }
    // Runs the worker on this thread and returns its entries; the signal must have come once by
    // the time the call is back. The group list ends in an empty entry, as a list with a bar after
    // each name gives when split.
    QStringList run(const QStringList& groups = {"Screw", ""})
    {
        ExtractWorker worker;
        QSignalSpy finished(&worker, &ExtractWorker::signalExtractFinished);
        worker.onStartExtract(QString::fromStdString(set.key), "Parts", groups);
        EXPECT_EQ(finished.count(), 1);
        return finished.isEmpty() ? QStringList() : finished.at(0).at(0).toStringList();
    }
    // Reads the size from the written file, not from what the worker reports. An unreadable file
    // gives an empty matrix of size 0 x 0, so the comparison fails without a crash.
    static cv::Size sizeOf(const QString& entry)
    {
        const cv::Mat m = cv::imread(entry.section('|', 0, 0).toStdString());
        return m.size();
    }
    SessionRecord session;
    ImagesetRecord set;
    int image = 0, group = 0, state = 0;
};

TEST_F(ExtractRun, BoxesOfRectanglesAndPolygonsClippedAtTheEdges)
{
    struct Case
    {
        const char* wkt;
        int w, h;
    };
    // The size is that of the box around the ring, cut at the picture's edges. The triangle spans
    // 10 to 40 by 10 to 50, so 30 x 40. The box from 80 to 130 ends at 100, leaving 20, and the
    // one from -10 to 20 starts at 0, leaving 20 x 15.
    const Case cases[] = {
        {"POLYGON((10 20,60 20,60 80,10 80,10 20))", 50, 60},
        {"POLYGON((10 10,40 30,20 50,10 10))", 30, 40},
        {"POLYGON((80 80,130 80,130 140,80 140,80 80))", 20, 20},
        {"POLYGON((-10 -5,20 -5,20 15,-10 15,-10 -5))", 20, 15},
    };
    std::vector<std::string> keys;
    for (const Case& c : cases)
        keys.push_back(roiWith(c.wkt));
    const QStringList entries = run();
    ASSERT_EQ(entries.size(), int(std::size(cases)));
    // Results are expected in the order in which the ROIs were added, so entry i belongs to case
    // i.
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(entries.at(i).endsWith(QStringLiteral("|") + QString::fromStdString(keys[i])));
        EXPECT_EQ(sizeOf(entries.at(i)), cv::Size(cases[i].w, cases[i].h)) << cases[i].wkt;
        EXPECT_TRUE(entries.at(i).section('|', 0, 0).endsWith(".jpg"));
    }
    // Same ROI name on one image: distinct files.
    EXPECT_NE(entries.at(0).section('|', 0, 0), entries.at(1).section('|', 0, 0));
}

TEST_F(ExtractRun, BoxesOutsideGiveNothingAndAnEmptyRunIsAFailure)
{
    // This box lies wholly outside the 100 x 100 picture, and the next is half a pixel wide;
    // neither gives a cut.
    roiWith("POLYGON((150 150,180 150,180 190,150 190,150 150))");
    roiWith("POLYGON((10 10,10.5 10,10.5 40,10 40,10 10))");
    dialogExtractDataset dialog(nullptr);
    QSignalSpy notices(&dialog, QOverload<QString, bool, int, QString>::of(&dialogExtractDataset::signalDisplayNotification));
    QSignalSpy created(&dialog, &dialogExtractDataset::signalCreateExtractedImages);
    dialog.setImagesetKey(set.key);
    dialog.componentPage()->list()->items().at(0)->checkBox()->click();
    // Asserted because click() does nothing on a disabled button, and the wait below would then
    // just time out.
    ASSERT_TRUE(dialog.extractButton()->isEnabled());
    dialog.extractButton()->click();
    QElapsedTimer t;
    t.start();
    // Pumps events until the notice arrives or the scaled 5 s are over.
    while (notices.isEmpty() && t.elapsed() < 5000 * kSanitizerTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Extract failed"));
    EXPECT_EQ(created.count(), 0);
    // A run without cuts leaves no folder behind.
    EXPECT_TRUE(QDir::current().entryList({"Parts_ext*"}, QDir::Dirs).isEmpty());
}

TEST_F(ExtractRun, NamesWithSeparatorsStayInTheFolder)
{
    roiWith("POLYGON((10 20,60 20,60 80,10 80,10 20))", "../../../evil");
    // Both the stored name and the one handed to the worker contain separators, so neither may
    // lead out of the working folder.
    execSql("UPDATE imagesets SET name = '../up' WHERE id = ?", {set.id});
    ExtractWorker worker;
    QSignalSpy finished(&worker, &ExtractWorker::signalExtractFinished);
    worker.onStartExtract(QString::fromStdString(set.key), "../up", {"Screw", ""});
    ASSERT_EQ(finished.count(), 1);
    const QStringList entries = finished.at(0).at(0).toStringList();
    ASSERT_EQ(entries.size(), 1);
    const QString file = QFileInfo(entries.at(0).section('|', 0, 0)).canonicalFilePath();
    // The folder holding the file must be a direct child of the working folder.
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).path(), QDir::current().canonicalPath());
    // Of the ROI name "../../../evil" the last part survives at the start of the file name.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("evil_"));
}

// Names beyond 255 bytes: the folder and the cuts get shortened names, and
// two cuts that meet after shortening stay apart.
TEST_F(ExtractRun, LongNamesAreShortenedToFitTheFileSystem)
{
    const std::string longName(300, 'r');
    roiWith("POLYGON((10 20,60 20,60 80,10 80,10 20))", longName);
    // This name differs from the first at byte 301 alone, so the two are equal once cut to 255
    // bytes or fewer.
    roiWith("POLYGON((10 20,50 20,50 70,10 70,10 20))", longName + "x");
    execSql("UPDATE images SET name = ? WHERE id = ?", {std::string(300, 'i') + ".png", image});
    const QString wide(150, QChar(0x00E9)); // 300 bytes
    ExtractWorker worker;
    QSignalSpy finished(&worker, &ExtractWorker::signalExtractFinished);
    worker.onStartExtract(QString::fromStdString(set.key), wide, {"Screw", ""});
    ASSERT_EQ(finished.count(), 1);
    const QStringList entries = finished.at(0).at(0).toStringList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_NE(entries.at(0).section('|', 0, 0), entries.at(1).section('|', 0, 0));
    for (const QString& entry : entries) {
        const QFileInfo file(entry.section('|', 0, 0));
        EXPECT_TRUE(file.exists()) << file.filePath().toStdString();
        EXPECT_LE(file.fileName().toUtf8().size(), 255);
        // Shortening takes from the name and keeps the ending, or the file type would be lost.
        EXPECT_TRUE(file.fileName().endsWith(".jpg"));
        EXPECT_LE(file.dir().dirName().toUtf8().size(), 255);
        // At least 100 letters of two bytes each, 200 bytes, are kept whole.
        EXPECT_TRUE(file.dir().dirName().startsWith(QString(100, QChar(0x00E9))));
    }
}

// A results folder that cannot be made is told, with where and why.
TEST_F(ExtractRun, AFolderThatCannotBeMadeIsTold)
{
    roiWith("POLYGON((10 20,60 20,60 80,10 80,10 20))");
    dialogExtractDataset dialog(nullptr);
    QSignalSpy notices(&dialog, QOverload<QString, bool, int, QString>::of(&dialogExtractDataset::signalDisplayNotification));
    dialog.setImagesetKey(set.key);
    dialog.componentPage()->list()->items().at(0)->checkBox()->click();
    // No folder can be made in /proc, not even by root.
    clickInFolderUntilNotice(dialog.extractButton(), "/proc", notices);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.at(0).at(0).toString().startsWith("Extract failed: no folder for the results could be made in \"/proc\""))
        << notices.at(0).at(0).toString().toStdString();
}

TEST_F(ExtractRun, UncheckedGroupsGiveNothing)
{
    roiWith("POLYGON((10 20,60 20,60 80,10 80,10 20))");
    // The ROI belongs to "Screw", which is not asked for, so the run still finishes and reports an
    // empty list.
    EXPECT_TRUE(run({"Nut", ""}).isEmpty());
}
