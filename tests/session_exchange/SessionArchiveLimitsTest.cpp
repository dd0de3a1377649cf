/*
 * Checks how the session import and export behave at their size limits, using archives that are
 * small on disk but claim or unpack to far more. The helpers build the JSON or zip by hand,
 * writeCraftedZip or writeSharedBodyZip puts it on disk, and importFrom hands back an outcome
 * whose reason is compared with the expected text. A refused archive must leave the session list,
 * the images table and the working folder as they were. Two further tests cover what must still
 * pass: pictures that compress extremely well, and names at or beyond the 255-byte mark.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/session_exchange/ArchiveCrafting.h"
#include "tests/session_exchange/SessionExchangeFixture.h"

#include "session_exchange/SessionArchive.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

#include <functional>
#include <set>

namespace {

// An int, so products such as 100 * kMiB (104,857,600) stay well inside its range, and it can
// serve directly as a QByteArray length.
constexpr int kMiB = 1 << 20;

// exp_session.json of one imageset, cut around one value: what comes before
// it, and what after.
struct Around
{
    // Ends just inside an open JSON string, so the repeated block becomes the text of that string.
    // A block must therefore hold no quote or backslash, or the value would end early.
    QByteArray before;
    QByteArray after;
};

// The cut lies in the name of the only image. Key and oldId after it are well formed, which leaves
// the length of the name as the one thing to refuse.
Around imageName()
{
    return {"{\"session\": {\"name\": \"Big\", \"imagesets\": [{\"name\": \"front\", \"key\": \"\", \"images\": [{\"name\": \"",
            "\", \"key\": \"\", \"oldId\": 1}]}]}}"};
}

// The cut lies in the name of a state. The images list is empty and the annotation set has no
// ROIs, so the reader has nothing else to object to.
Around stateName()
{
    return {"{\"session\": {\"name\": \"Big\", \"imagesets\": [{\"name\": \"front\", \"images\": [], \"roigroups\": "
            "[{\"name\": \"g\", \"states\": [{\"name\": \"",
            "\", \"oldId\": 1}], \"rois\": []}]}]}}"};
}

// The second half starts with a closing "1 1", so n blocks of "1 1," make n + 1 points and a ring
// that ends where it began. 1000 blocks of 1000 points give 1,000,001 points in about 4,000,000
// bytes: below the 32,000,000-byte limit, so the point limit has to catch it. 126 blocks of
// 262,144 points are about 132,000,000 bytes and meet the byte limit instead.
Around wkt()
{
    return {"{\"session\": {\"name\": \"Big\", \"imagesets\": [{\"name\": \"front\", \"images\": [{\"name\": \"a.png\", "
            "\"oldId\": 1}], \"roigroups\": [{\"name\": \"g\", \"states\": [], \"rois\": [{\"imageId\": 1, "
            "\"geometries\": [{\"type\": \"poly\", \"wkt\": \"POLYGON((",
            "1 1))\"}]}]}]}]}}"};
}

// The archive of one such session, its value `repeat` times block, streamed
// into the zip.
void writeBigValueArchive(const QString& path, const Around& around, const QByteArray& block, int repeat)
{
    // Both are filled in by repeatedDeflate and then declared in the entry. They match the real
    // content, so the archive cannot be refused for a wrong size or checksum before the long value
    // is reached.
    qint64 size = 0;
    quint32 crc = 0;
    const QByteArray deflated = repeatedDeflate(around.before, block, repeat, around.after, &size, &crc);
    writeCraftedZip(path, {CraftedEntry::raw("exp_session.json", deflated, size, crc)}, true);
}

// One colour throughout, three bytes a pixel in the file: 2000 x 1500 gives 9,000,000 bytes of
// pixels that deflate can shrink almost as far as the format permits.
QByteArray plainBmp(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Takes any JSON value for the imagesets, so a case can pass members of the wrong type that
// imageJson would not produce.
QByteArray sessionOf(const QJsonValue& imagesets)
{
    return QJsonDocument(QJsonObject{{"session", QJsonObject{{"name", "Hostile"}, {"imagesets", imagesets}}}}).toJson();
}

// The image is given id 1 and the ROIs passed in use imageId 1, so the reference resolves and only
// the malformed member of the ROI is left to complain about.
QJsonObject setWithRoi(const QJsonObject& roi)
{
    QJsonObject set = imagesetJson("front", {imageJson("a.png", 1)});
    set["roigroups"] = QJsonArray{QJsonObject{{"name", "g"}, {"states", QJsonArray{}}, {"rois", QJsonArray{roi}}}};
    return set;
}

} // namespace

// Archives whose size sits in one value, that unpack far beyond what their
// bytes can hold, or whose members have the wrong type: refused before
// anything is stored, with a reason that says what is wrong.
TEST_F(SessionArchiveTest, ArchivesBeyondWhatASessionHoldsAreRefused)
{
    // Packed only in the ROI cases, where the image the ROI belongs to should be present as well
    // as listed.
    const QByteArray picture = pictureBytes(10, 8);
    QJsonObject numberName = imagesetJson("front", {imageJson("a.png")});
    // Replaces the whole images list. The entry keeps a valid oldId, so the numeric name is what
    // the reason has to mention.
    numberName["images"] = QJsonArray{QJsonObject{{"name", 7}, {"oldId", 1}}};
    QJsonObject arrayKey = imagesetJson("front", {imageJson("a.png")});
    arrayKey["images"] = QJsonArray{QJsonObject{{"name", "a.png"}, {"key", QJsonArray{1}}, {"oldId", 1}}};
    // The text would be plausible as the wkt of one geometry, but it stands where the list of
    // geometries belongs.
    const QJsonObject geometriesNotAList{{"imageId", 1}, {"geometries", "POINT(1 1)"}};
    const QJsonObject wktNotAText{{"imageId", 1}, {"geometries", QJsonArray{QJsonObject{{"wkt", 5}}}}};
    const QJsonObject roiNameNotAText{{"name", true}, {"imageId", 1}, {"geometries", QJsonArray()}};
    // The annotation-set cases need no image, since a set with an empty ROI list refers to none.
    QJsonObject groupNameNotAText = imagesetJson("front", {});
    groupNameNotAText["roigroups"] = QJsonArray{QJsonObject{{"name", 3}, {"states", QJsonArray{}}, {"rois", QJsonArray{}}}};
    QJsonObject stateNameNotAText = imagesetJson("front", {});
    stateNameNotAText["roigroups"] = QJsonArray{QJsonObject{
        {"name", "g"}, {"states", QJsonArray{QJsonObject{{"name", QJsonArray{"ok"}}, {"oldId", 1}}}}, {"rois", QJsonArray{}}}};
    // A colour or key of the wrong type is refused as a name is.
    const auto groupWith = [](const QJsonObject& group) {
        // Starts from a fresh imageset on each call, so the cases share no JSON and each carries
        // exactly one annotation set, which the reasons number as 1.
        QJsonObject set = imagesetJson("front", {});
        set["roigroups"] = QJsonArray{group};
        return set;
    };
    const QJsonObject groupColourNotAText = groupWith(
        QJsonObject{{"name", "g"}, {"parent_color", 255}, {"states", QJsonArray{}}, {"rois", QJsonArray{}}});
    const QJsonObject groupKeyAnObject = groupWith(
        QJsonObject{{"name", "g"}, {"key", QJsonObject{{"k", 1}}}, {"states", QJsonArray{}}, {"rois", QJsonArray{}}});
    const QJsonObject stateColourNotAText = groupWith(QJsonObject{
        {"name", "g"}, {"states", QJsonArray{QJsonObject{{"name", "ok"}, {"state_color", QJsonArray{1, 2}}}}},
        {"rois", QJsonArray{}}});
    const QJsonObject stateKeyAnObject = groupWith(QJsonObject{
        {"name", "g"}, {"states", QJsonArray{QJsonObject{{"name", "ok"}, {"key", QJsonObject{}}}}},
        {"rois", QJsonArray{}}});
    const QJsonObject roiKeyANumber{{"name", "r"}, {"key", 12}, {"imageId", 1}, {"geometries", QJsonArray()}};
    // The name is present with the value null, not left out. That differs from an empty name,
    // which is a text.
    const QByteArray sessionNameNotAText = QJsonDocument(QJsonObject{
        {"session", QJsonObject{{"name", QJsonValue()}, {"imagesets", QJsonArray{imagesetJson("front", {})}}}}}).toJson();
    // Ten entries on one body, and junk enough that the compressed sizes add
    // up to less than the file.
    const auto sharedBody = [](const QString& p, const QByteArray& padding) {
        QStringList names;
        QJsonArray images;
        for (int i = 0; i < 10; ++i) {
            names << QStringLiteral("front/a%1.png").arg(i);
            images.append(imageJson(QStringLiteral("a%1.png").arg(i), i + 1));
        }
        // One compressed body of 100 MiB of zeros, to which all ten names point. Size and checksum
        // are declared truthfully, so only the sharing itself can give the archive away.
        const QByteArray body = zeroBomb(100);
        writeSharedBodyZip(p, names, body, 100u << 20, crcOf(QByteArray(100 << 20, '\0')),
                           sessionJson({imagesetJson("front", images)}), padding);
    };

    struct Case
    {
        // Shown by SCOPED_TRACE, so a failed expectation in the loop names its case.
        const char* what;
        // A function rather than a finished file: all cases write to the same path, so each
        // archive is made only when its turn comes.
        std::function<void(const QString&)> write;
        // Looked for inside the reported reason, so it may be just a part of the sentence. It has
        // to be specific enough that a refusal on other grounds does not match.
        const char* reason;
    } cases[] = {
        {"a 255 MiB image name", [](const QString& p) { writeBigValueArchive(p, imageName(), QByteArray(kMiB, 'a'), 255); },
         "holds more than a session can: the \"name\" text longer than 4096 bytes"},
        {"a 255 MiB state name", [](const QString& p) { writeBigValueArchive(p, stateName(), QByteArray(kMiB, 'a'), 255); },
         "holds more than a session can: the \"name\" text longer than 4096 bytes"},
        {"a ring of 33 million points",
         [](const QString& p) { writeBigValueArchive(p, wkt(), QByteArray("1 1,").repeated(kMiB / 4), 126); },
         "holds more than a session can: the \"wkt\" text longer than 32000000 bytes"},
        {"a ring of a million points and one",
         [](const QString& p) { writeBigValueArchive(p, wkt(), QByteArray("1 1,").repeated(1000), 1000); },
         "holds more than a session can: geometry 1 of ROI 1 of annotation set 1 of imageset 1 has more than 1000000 points"},
        {"an imageset name of 256 bytes",
         [](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionJson({imagesetJson(QString(256, 'n'), {})})}}); },
         "holds more than a session can: imageset 1 has a name longer than 255 bytes"},
        {"an image name of 256 bytes",
         [](const QString& p) {
             // 252 letters and ".png" make 256 bytes, one more than the limit of 255. The
             // extension counts towards the length.
             writeCraftedZip(p, {{"exp_session.json",
                                  sessionJson({imagesetJson("front", {imageJson(QString(252, 'n') + ".png")})})}});
         },
         "holds more than a session can: image 1 of imageset 1 has a name longer than 255 bytes"},
        {"ten entries sharing one 20 MiB body",
         [](const QString& p) {
             // Without padding the file holds the body once while its entries declare it ten
             // times, so the sum of compressed sizes alone exceeds the file. The padded case
             // further down defeats that sum and needs the comparison of entries with each other.
             QStringList names;
             for (int i = 0; i < 10; ++i)
                 names << QStringLiteral("front/a%1.png").arg(i);
             QJsonArray images;
             for (int i = 0; i < 10; ++i)
                 images.append(imageJson(QStringLiteral("a%1.png").arg(i), i + 1));
             writeSharedBodyZip(p, names, zeroBomb(20), 20u << 20, crcOf(QByteArray(20 << 20, '\0')),
                                sessionJson({imagesetJson("front", images)}));
         },
         "its entries declare more compressed data than the file holds"},
        {"an entry declaring more than deflate packs",
         [](const QString& p) {
             // Deflate reaches roughly 1,032 to one at best. The packed form of 1 MiB of zeros is
             // about 1 KiB, which can never unpack to the declared 100 MiB, so the sizes alone are
             // enough to refuse it.
             writeCraftedZip(p, {{"exp_session.json", sessionJson({imagesetJson("front", {imageJson("a.png")})})},
                                 CraftedEntry::raw("front/a.png", zeroBomb(1), 100 * kMiB, 0)});
         },
         "the entry \"front/a.png\" declares more data than its"},
        {"an image name that is a number",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{numberName})}}); },
         "the name of image 1 of imageset 1 is not a text"},
        {"an image key that is a list",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{arrayKey})}}); },
         "the key of image 1 of imageset 1 is not a text"},
        {"geometries that are no list",
         [&](const QString& p) {
             writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{setWithRoi(geometriesNotAList)})},
                                 {"front/a.png", picture}});
         },
         "the geometries of ROI 1 of annotation set 1 of imageset 1 are not a list"},
        {"a geometry text that is a number",
         [&](const QString& p) {
             writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{setWithRoi(wktNotAText)})},
                                 {"front/a.png", picture}});
         },
         "the text of geometry 1 of ROI 1 of annotation set 1 of imageset 1 is not a text"},
        {"ten entries sharing one 100 MiB body, padded",
         [&](const QString& p) { sharedBody(p, QByteArray(11 * zeroBomb(100).size(), 'j')); },
         "the entries \"front/a0.png\" and \"front/a1.png\" share their data"},
        {"an annotation-set name that is a number",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{groupNameNotAText})}}); },
         "the name of annotation set 1 of imageset 1 is not a text"},
        {"a state name that is a list",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{stateNameNotAText})}}); },
         "the name of state 1 of annotation set 1 of imageset 1 is not a text"},
        {"a ROI name that is true",
         [&](const QString& p) {
             writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{setWithRoi(roiNameNotAText)})},
                                 {"front/a.png", picture}});
         },
         "the name of ROI 1 of annotation set 1 of imageset 1 is not a text"},
        {"an annotation-set colour that is a number",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{groupColourNotAText})}}); },
         "the colour of annotation set 1 of imageset 1 is not a text"},
        {"an annotation-set key that is an object",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{groupKeyAnObject})}}); },
         "the key of annotation set 1 of imageset 1 is not a text"},
        {"a state colour that is a list",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{stateColourNotAText})}}); },
         "the colour of state 1 of annotation set 1 of imageset 1 is not a text"},
        {"a state key that is an object",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{stateKeyAnObject})}}); },
         "the key of state 1 of annotation set 1 of imageset 1 is not a text"},
        {"a ROI key that is a number",
         [&](const QString& p) {
             writeCraftedZip(p, {{"exp_session.json", sessionOf(QJsonArray{setWithRoi(roiKeyANumber)})},
                                 {"front/a.png", picture}});
         },
         "the key of ROI 1 of annotation set 1 of imageset 1 is not a text"},
        {"a session name that is null",
         [&](const QString& p) { writeCraftedZip(p, {{"exp_session.json", sessionNameNotAText}}); },
         "the name of the session is not a text"},
    };
    // Taken once, before the first case. Whatever a refused import leaves in the working folder
    // shows up as a difference in that case and in the ones after it.
    const QStringList treeBefore = treeOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = outside("hostile.zip");
        // The path is used again for each case, so the previous archive goes first.
        QFile::remove(archive);
        c.write(archive);
        // Keeps the cases honest: with less than 2 MiB on disk, a check of the file size could not
        // be what refuses them. The padded archive comes closest, with a body of about 100 KiB and
        // eleven times as much junk.
        EXPECT_LT(QFileInfo(archive).size(), 2 * kMiB);
        const ImportOutcome outcome = importFrom(archive);
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(outcome.reason.contains(QLatin1String(c.reason))) << outcome.reason.toStdString();
        // The test creates no session of its own, so a single row here comes from an import that
        // was refused too late.
        EXPECT_EQ(sessions().size(), 0u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
        EXPECT_EQ(treeOf(dir.path()), treeBefore);
    }
}

// The other side of the rule: plain pictures pack near the best deflate
// can do, and an archive of them is taken.
TEST_F(SessionArchiveTest, HighlyCompressibleImagesStillImport)
{
    const SessionRecord session = makeSession("Plain");
    const ImagesetRecord set = makeImageset(session, "white");
    for (int i = 0; i < 3; ++i) {
        const QString source = outside(QStringLiteral("white%1.bmp").arg(i));
        // Files of 9,000,000 bytes and a header each, written outside the store and then added to
        // the imageset from there.
        writeFile(source, plainBmp(2000, 1500));
        // The returned record is owned by the caller, hence the unique_ptr. A null result means
        // the picture was not added, and the rest of the test would be pointless.
        std::unique_ptr<ImageRecord> image(
            addImageToImageset(QStringLiteral("white%1.bmp").arg(i).toStdString(), source.toStdString(), set.id, 1));
        ASSERT_TRUE(image);
    }
    const QString archive = outside("white.zip");
    ASSERT_TRUE(exportTo(session.id, archive));
    // Three pictures of 9,000,000 bytes each must pack at better than 500 to one, which puts the
    // archive below 54,000 bytes. Were they to pack worse, the import would no longer come near
    // the ratio check and the test would prove nothing.
    EXPECT_LT(QFileInfo(archive).size() * 500, 3LL * 9000000) << "the pictures should pack near 1,000 to one";
    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    // The notice lists what an import left out, so an empty one means no picture was dropped on
    // the way.
    EXPECT_TRUE(outcome.notice.isEmpty()) << outcome.notice.toStdString();
    // The original session is still in the store. The imported one is the last in the list.
    const auto sets = rowaccess::owned(selectImagesetsOfSession(sessions().back().id, "id"));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(rowaccess::owned(selectImagesOfImageset(sets.at(0)->id)).size(), 3u);
}

// Names as long as a file system allows, and longer ones: the archive
// shortens what becomes a folder or file name (UTF-8 aware, unique) and the
// archive itself may have a long name; export and import both work.
TEST_F(SessionArchiveTest, LongNamesTravelThere_AndBack)
{
    const std::string longName = QString(150, QChar(0xe4)).toStdString(); // 300 bytes
    const SessionRecord session = makeSession(longName);
    // Two imagesets with the same overlong name: shortening alone would give both the same folder,
    // so the export also has to tell them apart.
    const ImagesetRecord first = makeImageset(session, longName);
    const ImagesetRecord second = makeImageset(session, longName);
    addPicture(first, "a.png", 12, 9);
    addPicture(second, "b.png", 7, 5);
    // 251 letters and ".zip" make 255 bytes, the longest file name common file systems accept. A
    // temporary name built by adding to it would already be too long.
    const QString archive = outside(QString(251, 'z') + QStringLiteral(".zip"));
    ASSERT_TRUE(exportTo(session.id, archive));
    const ImportOutcome outcome = importFrom(archive);
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    ASSERT_EQ(sessions().size(), 2u);
    std::set<std::string> names;
    for (const auto& set : rowaccess::owned(selectImagesetsOfSession(sessions().back().id, "id"))) {
        EXPECT_LE(set->name.size(), 255u);
        // A cut in the middle of a two-byte character would turn into a replacement character on
        // the way through QString, and the text would no longer equal itself.
        EXPECT_EQ(QString::fromStdString(set->name).toStdString(), set->name) << "cut inside a character";
        // Searching backwards from position 0 tests for a prefix. 120 characters are 240 bytes, so
        // at most 15 of the 255 bytes may go to whatever makes the name unique.
        EXPECT_EQ(set->name.rfind(QString(120, QChar(0xe4)).toStdString(), 0), 0u) << set->name;
        EXPECT_EQ(rowaccess::owned(selectImagesOfImageset(set->id)).size(), 1u);
        names.insert(set->name);
    }
    EXPECT_EQ(names.size(), 2u);
    // The session name becomes no folder in the archive, so it arrives with all 300 bytes,
    // followed by whatever sets it apart from the original.
    EXPECT_EQ(sessions().back().name.rfind(longName, 0), 0u);

    // Where the limit is real the failure says so.
    ImportExport::OxelSessionExporter exporter;
    // Both spies are connected before the export starts, so no signal can be missed.
    QSignalSpy failed(&exporter, &ImportExport::OxelSessionExporter::exportFailed);
    QSignalSpy done(&exporter, &ImportExport::OxelSessionExporter::exportDone);
    // 252 letters and ".zip" make 256 bytes, one too many for the file system itself.
    exporter.exportSession(session.id, outside(QString(252, 'y') + QStringLiteral(".zip")));
    ASSERT_TRUE(done.wait(60000 * kSanitizerTimeScale));
    EXPECT_FALSE(done.first().at(0).toBool());
    ASSERT_EQ(failed.size(), 1);
    // The part after the colon is the system's own text for the error, so the comparison expects
    // its English wording.
    EXPECT_EQ(failed.first().at(0).toString(), QStringLiteral("The session archive can't be written: File name too long"));
}
