/*
 * Runs the exporters against real folders and checks the outcome as a caller sees it: return
 * value, signals and files on disk. The parameterised tests repeat for each format in the table of
 * writers; each builds an imageset, gets an exporter for its format and passes both to a shared
 * helper that records the signals. They cover targets that cannot be written, the question before
 * replacing files, and coordinates that are not finite or lie far off the image. A separate YOLOv3
 * test covers images whose label files would clash with the image lists.
 */
#include "FormatTable.h"
#include "YoloFixture.h"
#include "storage/RoiRows.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>

#include <csignal>
#include <sys/resource.h>

using namespace ImportExport;
using formattable::makeExporter;

namespace {

// Writes beyond a few bytes fail as on a full disk (EFBIG in place of
// ENOSPC), for this process and as long as the object lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Crossing the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error instead, which an exporter can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // so the destructor could not undo that.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so no write meets the small limit while the
        // signal has its old action.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class ExportChecksTest : public YoloTest, public ::testing::WithParamInterface<Format>
{
protected:
    // Two images with a polygon and a rectangle in component Part.
    Set makeFixture()
    {
        const Set set = makeImageset();
        const int a = addPicture(set, "a.png", 40, 30);
        const int b = addPicture(set, "b.png", 40, 30);
        addShape(set, a, "Part", "Dent", {{2, 2}, {20, 3}, {10, 25}});
        addShape(set, b, "Part", "Scratch", rect(5, 5, 15, 20), "rect");
        return set;
    }
    // A ROI with the WKT as written, bypassing every check of the import.
    void addWkt(const Set& set, int imageId, const std::string& wkt)
    {
        // The ASSERT_TRUE below returns from this helper only; the calling test carries on with
        // its failure recorded.
        ImportCatalog catalog(set.id);
        const int c = catalog.componentId("Part");
        const int s = catalog.stateId(c, "Bad");
        std::unique_ptr<RoiRecord> roi(
            addRoiWithGeometry("Roi", imageId, c, true, false, false, "poly", wkt, s));
        ASSERT_TRUE(roi);
    }
    struct Result
    {
        bool ok = false;
        int finished = 0;
        int failed = 0;
        QStringList errors;
    };
    // The spies are attached before the export starts because a QSignalSpy records only what is
    // emitted after its construction. Of each error signal the first argument is kept, as text.
    Result runExport(DatasetExporter& exporter, const Set& set, const QString& target)
    {
        QSignalSpy finished(&exporter, &DatasetExporter::SignalExportFinished);
        QSignalSpy failed(&exporter, &DatasetExporter::SignalFailedExport);
        QSignalSpy errors(&exporter, &DatasetExporter::signalErrorOccured);
        Result r;
        r.ok = exporter.exportDataset(set.key, {"Part"}, target.toStdString(), true);
        r.finished = finished.count();
        r.failed = failed.count();
        for (const auto& e : errors)
            r.errors << e.at(0).toString();
        return r;
    }
};

TEST_P(ExportChecksTest, AMissingReadOnlyOrFullTargetEndsWithTheFailureSignal)
{
    const Set set = makeFixture();
    // The size limit in the "full" case holds for the whole process, so the queue has to be idle
    // first, or files written from it could fail as well.
    thumbnailQueue.waitUntilIdle(20000);
    struct Case
    {
        const char* name;
        QString target;
        rlim_t limit;
    } cases[] = {
        {"missing", data("not/there"), RLIM_INFINITY},
        {"read-only", QStringLiteral("/proc"), RLIM_INFINITY}, // not writable even for root
        {"full", data("full"), 8},
    };
    // Only this target is created; "not/there" stays absent, parent folder included.
    QDir().mkpath(data("full"));
    for (const Case& c : cases) {
        auto exporter = makeExporter(GetParam());
        // Declared outside the inner block so that the limit is lifted before the checks, whose
        // own output may go to a file.
        Result r;
        {
            FileSizeLimit limit(c.limit);
            r = runExport(*exporter, set, c.target);
        }
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.finished, 0) << c.name;
        EXPECT_EQ(r.failed, 1) << c.name;
        // An assertion rather than an expectation, since the next lines index the first error.
        ASSERT_EQ(r.errors.size(), 1) << c.name;
        EXPECT_TRUE(r.errors[0].startsWith("Export failed")) << r.errors[0].toStdString();
        EXPECT_TRUE(r.errors[0].contains(c.target)) << r.errors[0].toStdString();
        // A failed export is not a cancelled one; a declined replacement, in the next test, sets
        // this flag.
        EXPECT_FALSE(exporter->isCanceled());
    }
}

TEST_P(ExportChecksTest, ExistingOutputsAreReplacedOnlyAfterOneQuestion)
{
    const Set set = makeFixture();
    const QString out = data("out");
    QDir().mkpath(out);
    // A file the exporter does not own: it must not trigger the question, be listed in it or be
    // changed.
    writeText(out + "/unrelated.dat", "mine");
    {
        auto first = makeExporter(GetParam());
        int asked = 0;
        // Counts the call and agrees: the incremented counter is above zero from the first call
        // on.
        first->setReplaceQuestion([&](const QString&, const QStringList&) { return ++asked > 0; });
        ASSERT_TRUE(runExport(*first, set, out).ok);
        EXPECT_EQ(asked, 0); // nothing of its own was there
    }
    // Taken after the first export, so it holds that export's files as well as the unrelated one.
    const auto before = formattable::snapshot(out);

    // No question, or a declined one: cancelled, and not one file changed.
    for (bool withQuestion : {false, true}) {
        auto again = makeExporter(GetParam());
        int asked = 0;
        QStringList existing;
        if (withQuestion)
            again->setReplaceQuestion([&](const QString& message, const QStringList& names) {
                ++asked;
                existing = names;
                EXPECT_TRUE(message.contains("Replace them?"));
                return false;
            });
        const Result r = runExport(*again, set, out);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(again->isCanceled());
        EXPECT_EQ(r.finished, 0);
        // Cancelling also ends with the failure signal, once, so a listener waiting for either end
        // signal gets one.
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(asked, withQuestion ? 1 : 0);
        if (withQuestion) {
            EXPECT_FALSE(existing.isEmpty());
            EXPECT_FALSE(existing.contains("unrelated.dat"));
        }
        EXPECT_EQ(formattable::snapshot(out), before);
    }

    auto replace = makeExporter(GetParam());
    int asked = 0;
    replace->setReplaceQuestion([&](const QString&, const QStringList&) { return ++asked > 0; });
    const Result r = runExport(*replace, set, out);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.finished, 1);
    // One question covers the whole export, however many files are replaced.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readText(out + "/unrelated.dat"), "mine");
}

TEST_P(ExportChecksTest, NoUnusableNumberReachesTheFiles)
{
    const Set set = makeImageset();
    const int a = addPicture(set, "a.png", 40, 30);
    // Four shapes, added in the order the JSON checks rely on: NaN, infinity, finite but huge, and
    // beyond the 32-bit integer range (3e+09 against 2147483647). The first two must vanish; the
    // last two must be limited to the 40 x 30 image.
    addWkt(set, a, "POLYGON((nan 1,10 1,10 10,nan 1))");
    addWkt(set, a, "POLYGON((0 0,inf 0,inf 10,0 0))");
    addWkt(set, a, "POLYGON((-1e+300 -1e+300,1e+300 -1e+300,1e+300 1e+300,-1e+300 1e+300,-1e+300 -1e+300))");
    addWkt(set, a, "POLYGON((-3e+09 5,3e+09 5,3e+09 7,-3e+09 5))");
    const QString out = data("out");
    QDir().mkpath(out);
    auto exporter = makeExporter(GetParam());
    ASSERT_TRUE(runExport(*exporter, set, out).ok);

    // The text formats hold no such number; the JSON ones are read below.
    QDirIterator it(out, {"*.txt", "*.yaml", "*.labels", "*.names", "*.data"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        // Lower case lets "NaN", "INF" and "E+" match too. Names written to these files must not
        // contain the fragments either: a picture called info.png would fail on "inf".
        const QByteArray text = readText(it.next()).toLower();
        ++files;
        for (const char* bad : {"nan", "inf", "e+", "2147483648", "-2147483647"})
            EXPECT_FALSE(text.contains(bad)) << it.filePath().toStdString() << " holds " << bad;
    }
    // Keeps the loop from passing on nothing: the four YOLO formats must yield at least one
    // matching file, LabelMe and COCO none.
    EXPECT_EQ(files > 0, GetParam() != LabelMe && GetParam() != COCO);

    // The JSON formats: every coordinate a number on the image.
    const auto onImage = [](const QJsonValue& v, double limit) {
        // The upper bound is inclusive, so x may be 40 on an image 40 wide.
        return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= limit;
    };
    if (GetParam() == LabelMe) {
        const QJsonArray shapes = QJsonDocument::fromJson(readText(out + "/a.json")).object()
                                      .value("shapes").toArray();
        ASSERT_EQ(shapes.size(), 2); // the NaN and the infinite shape are left out
        for (const QJsonValue& s : shapes)
            for (const QJsonValue& p : s.toObject().value("points").toArray()) {
                EXPECT_TRUE(onImage(p.toArray().at(0), 40));
                EXPECT_TRUE(onImage(p.toArray().at(1), 30));
            }
        EXPECT_EQ(shapes.at(0).toObject().value("points").toArray().at(2),
                  (QJsonArray{40, 30})); // the huge one is the whole image
    }
    if (GetParam() == COCO) {
        const QJsonArray annotations = QJsonDocument::fromJson(readText(out + "/annotations.json"))
                                           .object().value("annotations").toArray();
        ASSERT_EQ(annotations.size(), 2);
        // Width and height count both end pixels: x from 0 to 40 gives 41, y from 0 to 30 gives
        // 31.
        EXPECT_EQ(annotations.at(0).toObject().value("bbox").toArray(), (QJsonArray{0, 0, 41, 31}));
        // Each corner is limited on its own, giving (0,5), (40,5), (40,7), hence the height 7 - 5
        // + 1 = 3. Cutting the triangle at the image edge would end near y = 6.
        EXPECT_EQ(annotations.at(1).toObject().value("bbox").toArray(), (QJsonArray{0, 5, 41, 3}));
        for (const QJsonValue& a : annotations) {
            EXPECT_TRUE(a.toObject().value("area").isDouble());
            const QJsonArray seg = a.toObject().value("segmentation").toArray().at(0).toArray();
            // The list is flat, x and y in turn: even positions are checked against the width, odd
            // ones against the height.
            for (int i = 0; i < seg.size(); ++i)
                EXPECT_TRUE(onImage(seg.at(i), i % 2 ? 30 : 40));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, ExportChecksTest, ::testing::ValuesIn(formattable::kWriters),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             // GoogleTest needs a unique suffix of letters, digits or underscores
                             // for each parameter.
                             return formattable::nameOf(info.param);
                         });

using YoloV3NamesTest = YoloTest;

// An image's label file takes the image's base name, so train.png and valid.png would claim
// train.txt and valid.txt, which are the image lists. Both images are therefore expected under the
// suffix _2, while obj.png keeps its name.
TEST_F(YoloV3NamesTest, ImagesNamedLikeTheImageListsKeepTheirOwnLabelFiles)
{
    const Set set = makeImageset();
    const int train = addPicture(set, "train.png", 100, 100, 1);
    const int valid = addPicture(set, "valid.png", 100, 100, 3);
    addPicture(set, "obj.png", 100, 100, 1);
    addShape(set, train, "Part", "Dent", rect(0, 0, 50, 50));
    addShape(set, valid, "Part", "Dent", rect(50, 50, 100, 100));
    const QString out = data("v3");
    QDir().mkpath(out);
    YoloV3Exporter exporter;
    ASSERT_TRUE(exporter.exportDataset(set.key, {"Part"}, out.toStdString(), true));
    EXPECT_EQ(readText(out + "/train.txt"), "train_2.png\nobj.png");
    EXPECT_EQ(readText(out + "/valid.txt"), "valid_2.png\n");
    // Class index, then centre and size as fractions of the image: 0 to 50 of 100 has its centre
    // at 0.25 and the size 0.5. The other shape, 50 to 100, is centred at 0.75.
    EXPECT_EQ(readText(out + "/train_2.txt"), "0 0.250000 0.250000 0.500000 0.500000\n");
    EXPECT_EQ(readText(out + "/valid_2.txt"), "0 0.750000 0.750000 0.500000 0.500000\n");
    EXPECT_TRUE(QFileInfo::exists(out + "/train_2.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/valid_2.png"));
    EXPECT_TRUE(QFileInfo::exists(out + "/obj.txt")); // obj.names and obj.data do not collide

    // The lists point at the renamed files, and they import back.
    const auto run = runImport<YoloV3Importer>(out);
    ASSERT_TRUE(run.result);
    // Restricted to the newest imageset, because the two shapes of the source set are in the same
    // table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON i.id = r.image_id "
                    "WHERE i.imageset_id = ?", {lastImagesetId()}),
              2);
}

} // namespace
