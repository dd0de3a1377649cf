/*
 * Checks how a defect card turns a server record into shown texts, a picture and signals. The
 * tests for text cutting and dates call static functions directly, while the others build a
 * DefectFolder from a record and read its labels, picture or emitted signals. Picture tests first
 * fill the session store with imagesets and image files, because a card whose record has no
 * thumbnail looks up its source imageset there. Solid colours serve as markers: the colour of the
 * centre pixel tells which file the card has used.
 */
#include "genai/DefectFolder.h"
#include "server/JsonRead.h"
#include "storage/ImageRows.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxButtons.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using oxel_gui::DefectFolder;

namespace {

// Builds a record with a usable 40 x 20 thumbnail and a source key that the tests give to no
// imageset. Picture tests must therefore clear the thumbnail and set the key themselves before the
// local lookup can matter.
Http::DtoDefectGenAI record(const std::string& name, const std::string& description = "d")
{
    Http::DtoDefectGenAI r;
    r.defect_key = "dk";
    r.defect_name = name;
    r.defect_description = description;
    r.date = "2024-03-05T14:07:09";
    r.source_imageset_key = "no-such-imageset";
    r.thumbnail = QImage(40, 20, QImage::Format_RGB32);
    r.thumbnail.fill(Qt::gray);
    return r;
}

// Encodes a one-colour PNG in memory. PNG is lossless, so the exact colour can be compared after
// the file has been written and loaded again.
QByteArray solid(QColor color, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(DefectCardTexts, LongNamesAndDescriptionsAreCut)
{
    struct Case {
        int nameLength;
        int descriptionLength;
        int shownName;
        int shownDescription;
    };
    // The limits are 40 and 80 characters with the dots included. A name of 41 becomes 37 letters
    // plus three dots, which is 40 again, while a name of exactly 40 stays uncut.
    const Case cases[] = {{40, 80, 40, 80}, {41, 81, 40, 80}, {5, 0, 5, 0}};
    for (const Case& c : cases) {
        const QString name(c.nameLength, QLatin1Char('n'));
        const QString description(c.descriptionLength, QLatin1Char('d'));
        const QString n = DefectFolder::shownName(name);
        const QString d = DefectFolder::shownDescription(description);
        EXPECT_EQ(n.size(), c.shownName);
        EXPECT_EQ(d.size(), c.shownDescription);
        if (c.nameLength > 40) {
            EXPECT_EQ(n, QString(37, QLatin1Char('n')) + QStringLiteral("..."));
        }
        if (c.descriptionLength > 80) {
            EXPECT_EQ(d, QString(77, QLatin1Char('d')) + QStringLiteral("..."));
        }
    }
}

TEST(DefectCardTexts, DateInEnglishUnderAnyLocale)
{
    // The default locale is shared by the whole process, so it is kept here and set back after the
    // loop. The expectations inside the loop do not end the test, so the restore is reached even
    // when one fails.
    const QLocale saved;
    for (QLocale locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Turkish, QLocale::Turkey),
                           QLocale::c()}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(DefectFolder::shownDate("2024-03-05T14:07:09"), QStringLiteral("05.Mar.2024"));
        // The trailing Z must not shift the day: one second before midnight UTC is still shown as
        // 31 December, whatever the local time zone.
        EXPECT_EQ(DefectFolder::shownDate("2024-12-31T23:59:59Z"), QStringLiteral("31.Dec.2024"));
    }
    QLocale::setDefault(saved);
    EXPECT_TRUE(DefectFolder::shownDate("").isEmpty());
    EXPECT_TRUE(DefectFolder::shownDate("yesterday").isEmpty());
}

// Runs the session store's set-up first, then registers std::string with Qt's meta types so that
// signal arguments of that type can be carried in a QVariant.
class DefectCardTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        qRegisterMetaType<std::string>("std::string");
    }
};

TEST(DefectCardTexts, ServerTextsArePlainText)
{
    DefectFolder card(nullptr, record("<b>bold</b>", "a &amp; <i>b</i>"));
    EXPECT_EQ(card.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.descriptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(card.descriptionLabel()->text(), QStringLiteral("a &amp; <i>b</i>"));
    EXPECT_EQ(card.dateLabel()->text(), QStringLiteral("05.Mar.2024"));
    EXPECT_EQ(card.objectName(), QStringLiteral("<b>bold</b>"));
    // Qt tooltips detect rich text by themselves, so raw tags in the server's text would be
    // rendered as formatting there.
    EXPECT_FALSE(card.toolTip().contains(QStringLiteral("<b>")));
}

TEST(DefectCardMouse, RightReleaseAsksForTheMenuLeftClickDoesNothing)
{
    // QSignalSpy stores arguments as QVariant, so std::string has to be registered before the
    // spies are created. This test does not use the fixture that would do it.
    qRegisterMetaType<std::string>("std::string");
    Http::DtoDefectGenAI r = record("Dent");
    r.source_imageset_key = "src";
    DefectFolder card(nullptr, r);
    card.show();
    QSignalSpy menu(&card, &DefectFolder::signalShowEditMenu);
    QSignalSpy generate(&card, &DefectFolder::signalStartDataGeneration);
    QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(menu.size(), 0);
    EXPECT_EQ(generate.size(), 0);
    QTest::mouseClick(&card, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu.at(0).at(0).value<std::string>(), "dk");
    EXPECT_EQ(menu.at(0).at(1).value<std::string>(), "src");
    EXPECT_EQ(menu.at(0).at(2).value<std::string>(), "Dent");
    EXPECT_EQ(generate.size(), 0);

    // The click goes to the child button, not to the card. The menu count must therefore stay at 1
    // from the earlier right click.
    QTest::mouseClick(card.generateButton(), Qt::LeftButton);
    ASSERT_EQ(generate.size(), 1);
    EXPECT_EQ(generate.at(0).at(0).value<std::string>(), "dk");
    EXPECT_EQ(generate.at(0).at(1).value<std::string>(), "Dent");
    EXPECT_EQ(menu.size(), 1);
}

// Server picture first, then the source imageset's first image by id, then
// the placeholder.
TEST_F(DefectCardTest, PictureSources)
{
    const SessionRecord session = makeSession();
    const ImagesetRecord set = makeImageset(session, "source");
    const ImagesetRecord empty = makeImageset(session, "empty");
    const QColor colors[] = {Qt::red, Qt::blue};
    for (int i = 0; i < 2; ++i) {
        // The red file is inserted before the blue one and so gets the lower id. A red centre
        // later proves that the first image was taken.
        const std::string path = writeFile(dir.file(QStringLiteral("s%1.png").arg(i)), solid(colors[i], 900, 300));
        ImageRecord image(0, newKey(), "s", "h", path, "", set.id, 0, 900, 300, 3);
        ASSERT_GT(insertImage(&image), 0);
    }

    Http::DtoDefectGenAI fromServer = record("a");
    // The size 33 x 22 differs from both the 900 x 300 files and the helper's 40 x 20, so it can
    // come from this thumbnail alone, although the imageset has images too.
    fromServer.thumbnail = QImage(33, 22, QImage::Format_RGB32);
    fromServer.thumbnail.fill(Qt::green);
    fromServer.source_imageset_key = set.key;
    EXPECT_EQ(DefectFolder(nullptr, fromServer).picture().size(), QSize(33, 22));

    Http::DtoDefectGenAI local = record("b");
    local.thumbnail = QImage();
    local.source_imageset_key = set.key;
    const QImage first = DefectFolder(nullptr, local).picture().toImage();
    ASSERT_FALSE(first.isNull());
    EXPECT_LE(first.width(), 900);
    EXPECT_EQ(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::red));

    const QImage placeholder =
        QPixmap(QStringLiteral(":/Icons/Assets/Icons/GenAI/genAI_defect_table.svg")).toImage();
    ASSERT_FALSE(placeholder.isNull());
    // Two ways lead to the placeholder: a key that no imageset has, and an imageset that exists
    // but holds no images.
    for (const std::string& key : {std::string("unknown"), empty.key}) {
        Http::DtoDefectGenAI none = record("c");
        none.thumbnail = QImage();
        none.source_imageset_key = key;
        EXPECT_EQ(DefectFolder(nullptr, none).picture().toImage(), placeholder);
    }
}

// The first image's thumbnail stands in for it when it is large enough for
// the card's 288 x 111 picture; a small or missing one leaves the image.
TEST_F(DefectCardTest, PictureFromTheThumbnailWhenItCoversTheCard)
{
    struct Case {
        QSize image;
        QSize thumbnail; // empty: the thumbnail file is missing
        bool thumbnailShown;
    };
    // Fitted into 288 x 111, a 900 x 750 image needs about 133 x 111, which 240 x 200 covers. A
    // 900 x 300 image needs 288 x 96, more than 256 x 85 offers, so the image itself is used.
    const Case cases[] = {
        {{900, 750}, {240, 200}, true},
        {{900, 300}, {256, 85}, false},
        {{900, 750}, {}, false},
    };
    const SessionRecord session = makeSession();
    int n = 0;
    for (const Case& c : cases) {
        // A new imageset for each case keeps that case's image the first one in its set.
        const ImagesetRecord set = makeImageset(session, "source" + std::to_string(n));
        const std::string path =
            writeFile(dir.file(QStringLiteral("i%1.png").arg(n)), solid(Qt::red, c.image.width(), c.image.height()));
        const QString thumbnailPath = dir.file(QStringLiteral("th_i%1.png").arg(n));
        // The path is stored in the image row even when no file is written, so the third case
        // tests a thumbnail that is recorded but absent on disk.
        if (!c.thumbnail.isEmpty())
            writeFile(thumbnailPath, solid(Qt::blue, c.thumbnail.width(), c.thumbnail.height()));
        ImageRecord image(0, newKey(), "i", "h", path, thumbnailPath.toStdString(), set.id, 0, c.image.width(),
                          c.image.height(), 3);
        ASSERT_GT(insertImage(&image), 0);
        ++n;

        Http::DtoDefectGenAI defect = record("t");
        defect.thumbnail = QImage();
        defect.source_imageset_key = set.key;
        const QImage shown = DefectFolder(nullptr, defect).picture().toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2),
                  QColor(c.thumbnailShown ? Qt::blue : Qt::red))
            << c.image.width() << "x" << c.image.height();
        if (c.thumbnailShown) {
            // The thumbnail is handed over at its own size, without scaling to the card.
            EXPECT_EQ(shown.size(), c.thumbnail);
        }
    }
}
