/*
 * Exercises cropping at three levels: the geometry alone on synthetic images, the worker against a
 * real session store with picture files, and the dialog that drives it by button. The geometry
 * cases need no store. The fixture opens a session, makes it the active one and adds pictures and
 * ROIs, and the tests then read back the result files, their ROI files beside them and the
 * database-driven names. Results go to a new folder under the current working folder, so several
 * checks are relative to QDir::current(). Dialog tests must pump the event loop until a signal
 * arrives, while direct worker calls have answered by the time they return.
 */
#include "tests/support/ThreadCpuTime.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/operations/CropGeometry.h"
#include "datasets/operations/dialogCropDataset.h"
#include "gallery/ImagesetXmlOP.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "tests/datasets/operations/ClickInFolder.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxButtons.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace oxel_train_gui;

// The size of the result and where ROI points land, for synthetic images.
TEST(CropGeometryCases, SizesAndPoints)
{
    // The margins in p are positional: top, bottom, left, right, then rotation in degrees and
    // resize in percent. The point in is given in pixels of the source picture, and out is where
    // it must land in the result.
    struct Case
    {
        const char* name;
        int w, h;
        CropParameters p;
        int outW, outH;
        QPointF in, out;
    };
    // With margins {20, 0, 10, 0} a 100 x 100 picture loses 20 rows at the top and 10 columns at
    // the left, giving 90 x 80, and (10, 20) becomes (0, 0). The point (5, 5) would land at (-5,
    // -15) and is clamped to (0, 0). The turn is counterclockwise: the top right corner (200, 0)
    // of a 200 x 100 picture becomes the top left one of a 100 x 200 result.
    const Case cases[] = {
        {"defaults", 100, 80, {}, 100, 80, {10, 20}, {10, 20}},
        {"margins", 100, 100, {20, 0, 10, 0}, 90, 80, {10, 20}, {0, 0}},
        {"clamped", 100, 100, {20, 0, 10, 0}, 90, 80, {5, 5}, {0, 0}},
        {"far edge", 100, 100, {0, 0, 0, 0}, 100, 100, {150, 100}, {100, 100}},
        {"turn 90", 200, 100, {0, 0, 0, 0, 90}, 100, 200, {200, 0}, {0, 0}},
        {"downsize 50", 400, 300, {0, 0, 0, 0, 0, 50}, 200, 150, {400, 300}, {200, 150}},
        {"downsize 50 centre", 400, 300, {0, 0, 0, 0, 0, 50}, 200, 150, {200, 150}, {100, 75}},
    };
    for (const Case& c : cases) {
        // The result is optional, so it is asserted before use; dereferencing an empty one would
        // be undefined behaviour.
        const std::optional<CropGeometry> g = CropGeometry::of(c.w, c.h, c.p);
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->resultWidth(), c.outW) << c.name;
        EXPECT_EQ(g->resultHeight(), c.outH) << c.name;
        // A rectangle around the point keeps the point's corner.
        const QList<QPointF> ring{c.in, c.in + QPointF(50, 0), c.in + QPointF(50, 50), c.in + QPointF(0, 50), c.in};
        // The four picture corners go in with the point so that the shape is big enough not to be
        // dropped as too small. The point goes last, which is why its new place is read with
        // last().
        const auto moved = CropGeometry::of(c.w, c.h, c.p)->transformRoi(
            {QPointF(0, 0), QPointF(c.w, 0), QPointF(c.w, c.h), QPointF(0, c.h), c.in});
        ASSERT_TRUE(moved) << c.name;
        // The tolerance of 0.01 absorbs the rounding of the rotation and scaling arithmetic.
        EXPECT_NEAR(moved->last().x(), c.out.x(), 0.01) << c.name;
        EXPECT_NEAR(moved->last().y(), c.out.y(), 0.01) << c.name;
        Q_UNUSED(ring);
    }
    // Margins that leave no pixel skip the image.
    EXPECT_FALSE(CropGeometry::of(100, 100, {60, 40}));
    // A picture without pixels has no geometry either, even with default parameters.
    EXPECT_FALSE(CropGeometry::of(0, 0, {}));
}

TEST(CropGeometryCases, DefaultsAreLosslessAndTurnsBlackenCorners)
{
    // cv::Mat takes rows before columns while CropGeometry::of takes width before height, so this
    // 60 x 80 matrix is passed below as 80, 60.
    cv::Mat image(60, 80, CV_8UC3);
    // Random pixels make a shift or a resampling show up, which a plain colour would hide.
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
    const cv::Mat same = CropGeometry::of(80, 60, {})->transformImage(image);
    ASSERT_EQ(same.size(), image.size());
    // NORM_INF is the largest difference of a single channel value, so 0 means that the pixels are
    // identical.
    EXPECT_EQ(cv::norm(same, image, cv::NORM_INF), 0);

    // White, so that the black fill outside the turned picture can be told from the picture
    // itself.
    cv::Mat white(100, 100, CV_8UC3, cv::Scalar::all(255));
    const CropParameters turn{0, 0, 0, 0, 45};
    const cv::Mat turned = CropGeometry::of(100, 100, turn)->transformImage(white);
    // The box around a square of side 100 turned by 45 degrees measures 100 x 1.4142 = 141.42, cut
    // to 141. Its corner (0, 0) lies outside the turned picture and (70, 70) is about its centre.
    EXPECT_EQ(turned.cols, 141);
    EXPECT_EQ(turned.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(turned.at<cv::Vec3b>(70, 70), cv::Vec3b(255, 255, 255));

    CropParameters both;
    both.invert = true;
    both.grayscale = true;
    // White is 255 in grey and 0 once inverted. The single channel shows that grey is a real
    // one-channel image, not three equal channels, and at<uchar> relies on that.
    const cv::Mat grey = CropGeometry::of(100, 100, both)->transformImage(white);
    EXPECT_EQ(grey.channels(), 1);
    EXPECT_EQ(grey.at<uchar>(5, 5), 0);
}

TEST(CropGeometryCases, RoisOutsideOrTooSmallAreDropped)
{
    // Left margin 50: x from 50 on survives, shifted by 50, so x = 60 becomes 10.
    const CropParameters margins{0, 0, 50, 0};
    const auto g = CropGeometry::of(100, 100, margins);
    // Entirely in the cut-off left margin.
    EXPECT_FALSE(g->transformRoi({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}}));
    // A sliver: 1 x 3 pixels gives a 2 x 4 box (OpenCV counts both edges), area 8.
    EXPECT_FALSE(g->transformRoi({{60, 10}, {61, 10}, {61, 13}, {60, 13}, {60, 10}}));
    // 2 x 4 gives 3 x 5, area 15: kept.
    EXPECT_TRUE(g->transformRoi({{60, 10}, {62, 10}, {62, 14}, {60, 14}, {60, 10}}));
    // A ring without points is dropped instead of being turned into an empty polygon.
    EXPECT_FALSE(g->transformRoi({}));
    EXPECT_TRUE(g->transformRoi({{60, 10}, {70, 10}, {70, 20}, {60, 20}, {60, 10}}));
    // Whole numbers are written without decimals, and the ring is not closed by the writer: two
    // points in, two points out. Callers pass the first point again at the end if they need a
    // closed ring.
    EXPECT_EQ(CropGeometry::polygonWkt({{12.5, 100}, {0, 3}}), QStringLiteral("POLYGON((12.5 100,0 3))"));
}

// Fixture with an active session and helpers that fill it with pictures and ROIs and run the
// worker directly. Tests build their own imagesets, so that each chooses names and sizes.
class CropRun : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first because makeSession builds on it; TearDown goes the
        // opposite way and clears the active session before the base is taken down.
        SessionStoreTest::SetUp();
        session = makeSession("S");
        setActiveSession(session.key, session.name);
    }
    void TearDown() override
    {
        clearActiveSession();
        SessionStoreTest::TearDown();
    }
    // Writes a real picture file and registers it with the imageset. The folder argument lets two
    // source files share a name without one overwriting the other. Returns the image id, or 0 when
    // the image was not added; the returned record is owned here and freed.
    int addPicture(const ImagesetRecord& set, const std::string& name, int w, int h, const std::string& folder = "src")
    {
        const std::string source = writeFile(dir.file(QString::fromStdString(folder + "/" + name)), pictureBytes(w, h));
        std::unique_ptr<ImageRecord> image(addImageToImageset(name, source, set.id, 1));
        return image ? image->id : 0;
    }
    // addRoi makes the ROI, and its geometry row is then overwritten by SQL, so a test can store
    // any ring, even one that is not in canonical order.
    int addRect(int imageId, int group, int state, const std::string& wkt)
    {
        const int roi = addRoi(imageId, group, state);
        execSql("UPDATE geometries SET type = 'rect', wkt = ? WHERE roi_id = ?", {wkt, roi});
        return roi;
    }
    // Calls the worker's slot directly on this thread. The spy must exist before the call, and the
    // signal must have come exactly once when the call returns, so no event loop is needed.
    // Returns the result files carried in the first argument, or an empty list if the signal never
    // came.
    QStringList run(CropWorker& worker, const ImagesetRecord& set, const std::string& name, CropParameters p)
    {
        QSignalSpy finished(&worker, &CropWorker::signalCropFinished);
        worker.onStartCrop(QString::fromStdString(set.key), QString::fromStdString(name), p.top, p.bottom, p.left,
                           p.right, p.rotation, p.resize, p.invert, p.grayscale);
        EXPECT_EQ(finished.count(), 1);
        return finished.isEmpty() ? QStringList() : finished.at(0).at(0).toStringList();
    }
    SessionRecord session;
};

TEST_F(CropRun, ResultsCarryTheirRoisAndDistinctNames)
{
    // Three pictures go in and two results are expected: flat.png is 10 pixels high and would lose
    // 10 + 10 of them.
    const ImagesetRecord set = makeImageset(session, "Parts");
    const int a = addPicture(set, "a.png", 100, 100);
    addPicture(set, "a.png", 100, 100, "other");  // the same name twice
    addPicture(set, "flat.png", 100, 10);         // skipped by the margins
    const int group = addGroup(set.id, "Screw");
    const int state = addState(group, "OK");
    // Stored ring starting at another corner: comes out canonical.
    addRect(a, group, state, "POLYGON((60 30,60 60,30 60,30 30,60 30))");
    addRect(a, group, state, "POLYGON((0 0,8 0,8 8,0 8,0 0))");  // cut away by the margins
    CropWorker worker;
    const QStringList files = run(worker, set, "Parts", {10, 10, 10, 10});
    ASSERT_EQ(files.size(), 2);
    // Both sources are called a.png, so the second result needs another name or it would overwrite
    // the first.
    EXPECT_NE(files.at(0), files.at(1));
    EXPECT_EQ(QFileInfo(files.at(0)).fileName(), QStringLiteral("p_a.png"));
    EXPECT_TRUE(QFileInfo(files.at(0)).dir().dirName().startsWith(QStringLiteral("Parts_processed")));
    const cv::Mat out = cv::imread(files.at(0).toStdString());
    // 100 - 10 - 10 = 80 in both directions.
    EXPECT_EQ(out.cols, 80);
    EXPECT_EQ(out.rows, 80);
    const QList<oxel_gui::RoiMap> rois = oxel_gui::ImagesetXmlOP().readRoisXml(files.at(0) + ".xml");
    // The ROI from 0 to 8 lies wholly within the 10 pixel margins, so one of the two is left.
    ASSERT_EQ(rois.size(), 1);
    // The box from 30 to 60 moves by the margin of 10 to 20 to 50. Canonical means starting at the
    // top left corner and running on through the top right one, whichever corner the stored ring
    // began with.
    EXPECT_EQ(rois.at(0).value("geo").toString(), QStringLiteral("POLYGON((20 20,50 20,50 50,20 50,20 20))"));
    EXPECT_EQ(rois.at(0).value("groupName").toString(), QStringLiteral("Screw"));
    // The second picture has no ROIs, and a result without ROIs gets no ROI file.
    EXPECT_FALSE(QFile::exists(files.at(1) + ".xml"));
}

TEST_F(CropRun, NamesWithSeparatorsStayInsideTheWorkingFolder)
{
    const ImagesetRecord set = makeImageset(session, "x");
    addPicture(set, "a.png", 20, 20);
    // The name is set in the database directly, so it reaches the worker with its separators in
    // place.
    execSql("UPDATE images SET name = '../../evil.png'");
    CropWorker worker;
    const QStringList files = run(worker, set, "../../up", {});
    const QString root = QDir::current().canonicalPath();
    for (const QString& f : files) {
        EXPECT_TRUE(QFileInfo(f).canonicalFilePath().startsWith(root + "/")) << f.toStdString();
        // The file's folder must sit directly in the working folder: exactly one level down,
        // neither above it nor deeper.
        EXPECT_EQ(QFileInfo(QFileInfo(f).canonicalPath()).path(), root) << f.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(root).filePath("../../evil.png")));
    EXPECT_FALSE(QFile::exists(QDir(root).filePath("../evil.png")));
}

TEST_F(CropRun, NothingWrittenIsAFailure)
{
    const ImagesetRecord set = makeImageset(session, "Parts");
    addPicture(set, "a.png", 20, 20);
    dialogCropDataset dialog(nullptr);
    dialog.setImagesetKey(set.key);
    dialog.setImagesetName("Parts");
    QSignalSpy notices(&dialog, QOverload<QString, bool, int, QString>::of(&dialogCropDataset::signalDisplayNotification));
    QSignalSpy created(&dialog, &dialogCropDataset::signalCreateCroppedImages);
    // The picture is 20 pixels high, so a top margin of 30 leaves no rows and the run has nothing
    // to write.
    dialog.field(0)->setText("30");  // top margin beyond the image
    dialog.processButton()->click();
    QElapsedTimer t;
    t.start();
    // The notice needs the event loop, so events are pumped until it comes or the scaled 5 s are
    // over. The assertion on the count below then tells a timeout from a success.
    while (notices.isEmpty() && t.elapsed() < 5000 * kSanitizerTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Process failed. Check the input parameters."));
    EXPECT_EQ(created.count(), 0);
    // A run without results must not leave an empty folder behind.
    EXPECT_TRUE(QDir::current().entryList({"Parts_processed*"}, QDir::Dirs).isEmpty());
}

// Names beyond 255 bytes: the folder and files get shortened names, still
// unique, each file with its ROI file beside it.
TEST_F(CropRun, LongNamesAreShortenedToFitTheFileSystem)
{
    const std::string wide = QString(150, QChar(0x00E9)).toStdString(); // 300 bytes
    const ImagesetRecord set = makeImageset(session, wide);
    const std::string longName = std::string(300, 'n') + ".png";
    const int group = addGroup(set.id, "Screw");
    const int state = addState(group, "OK");
    // Two pictures share a 300 character name and would meet once it is shortened; the third keeps
    // its short name as a contrast. Each has a ROI, so each result must have a ROI file.
    for (const char* folder : {"src", "other", "third"}) {
        const int image = addPicture(set, "a.png", 20, 20, folder);
        if (std::string(folder) != "third")
            execSql("UPDATE images SET name = ? WHERE id = ?", {longName, image});
        addRect(image, group, state, "POLYGON((2 2,8 2,8 8,2 8,2 2))");
    }
    CropWorker worker;
    const QStringList files = run(worker, set, wide, {});
    ASSERT_EQ(files.size(), 3);
    // A set drops duplicates, so size 3 means that all paths differ.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 3);
    for (const QString& f : files) {
        EXPECT_TRUE(QFile::exists(f + ".xml")) << f.toStdString();
        // The limit is checked with .xml appended, because the ROI file has the longer name of the
        // pair.
        EXPECT_LE((QFileInfo(f).fileName() + ".xml").toUtf8().size(), 255);
        const QString folder = QFileInfo(f).dir().dirName();
        EXPECT_LE(folder.toUtf8().size(), 255);
        // 100 of these two-byte letters are 200 bytes: shortening has to keep a good part of the
        // name and must not split a letter.
        EXPECT_TRUE(folder.startsWith(QString(100, QChar(0x00E9)))) << folder.toStdString();
    }
}

// A results folder that cannot be made is told, with where and why.
TEST_F(CropRun, AFolderThatCannotBeMadeIsTold)
{
    const ImagesetRecord set = makeImageset(session, "Parts");
    addPicture(set, "a.png", 20, 20);
    dialogCropDataset dialog(nullptr);
    dialog.setImagesetKey(set.key);
    dialog.setImagesetName("Parts");
    QSignalSpy notices(&dialog, QOverload<QString, bool, int, QString>::of(&dialogCropDataset::signalDisplayNotification));
    // No folder can be made in /proc, not even by root.
    clickInFolderUntilNotice(dialog.processButton(), "/proc", notices);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.at(0).at(0).toString().startsWith("Process failed: no folder for the results could be made in \"/proc\""))
        << notices.at(0).at(0).toString().toStdString();
}

TEST_F(CropRun, DialogChecksItsFieldsAndSendsTheUsageType)
{
    const ImagesetRecord set = makeImageset(session, "Parts");
    addPicture(set, "a.png", 20, 20);
    dialogCropDataset dialog(nullptr);
    EXPECT_TRUE(dialog.processButton()->isEnabled());
    // Nothing has been changed yet, so there is nothing to reset.
    EXPECT_FALSE(dialog.defaultsButton()->isEnabled());
    dialog.field(4)->setText("");
    EXPECT_FALSE(dialog.processButton()->isEnabled());
    // Resetting fills the emptied field again, which also makes processing possible again.
    dialog.defaultsButton()->click();
    EXPECT_TRUE(dialog.processButton()->isEnabled());
    dialog.setImagesetKey(set.key);
    dialog.setImagesetName("Parts");
    dialog.setDatasetUsageType(3);
    QSignalSpy created(&dialog, &dialogCropDataset::signalCreateCroppedImages);
    dialog.processButton()->click();
    QElapsedTimer t;
    t.start();
    while (created.isEmpty() && t.elapsed() < 5000 * kSanitizerTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created.at(0).at(3).toInt(), 0);
    EXPECT_TRUE(created.at(0).at(2).toBool());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the accepted flag can be read right after
    // it.
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(escape.isAccepted());
}
