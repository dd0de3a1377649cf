/*
 * Checks the tutorials screen, which builds its cards from a JSON file whose path is given to the
 * constructor. Most tests write such a file into a work folder, construct a TutorialScreen on it
 * and look at the cards. Opening a tutorial swaps the cards for a module page, where a module
 * list, a picture viewer, a caption and a page counter have to stay in step. The file must be
 * written before the screen is constructed. The last test loads the file built with the program
 * instead.
 */
#include "shell/TutorialScreen.h"
#include "shell/wxTutorialFolder.h"
#include "shell/wxTutorialImageViewer.h"

#include "tests/support/TestDir.h"
#include "tests/widgets/DialogTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxInformationDialog.h"
#include "widgets/wxListWidget.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

using oxel_gui::wxTutorialFolder;
using oxel_gui::wxUseCaseFolder;
using oxel_train_gui::TutorialScreen;

namespace {

QJsonObject page(const QString& image, const QString& text)
{
    return QJsonObject{{"image", image}, {"text", text}};
}

// Numbers the pages from 1, so ("A", 3, "a") refers to images/a1.png up to images/a3.png with the
// texts "a page 1" to "a page 3". The fixture draws pictures for a1 to a3 and b1 to b2, which
// limits the prefixes and page counts that find a picture.
QJsonObject scenario(const QString& name, int pages, const QString& prefix)
{
    QJsonArray content;
    for (int i = 1; i <= pages; ++i)
        content.append(page(QString("images/%1%2.png").arg(prefix).arg(i), QString("%1 page %2").arg(prefix).arg(i)));
    return QJsonObject{{"name", name}, {"content", content}};
}

// The tutorials share one thumbnail and differ in name and scenarios. Without scenarios there is a
// card but no module behind it.
QJsonObject tutorial(const QString& name, QJsonArray scenarios = {})
{
    return QJsonObject{{"name", name}, {"thumbnail", "images/thumb.png"}, {"detail", "d"}, {"scenarios", scenarios}};
}

// Lays out a tutorials folder with small real pictures, so that the viewer has something to load.
// The JSON file is left to each test.
class TutorialsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a half-made
        // folder.
        ASSERT_TRUE(QDir(work.path()).mkpath("tut/images"));
        for (const char* name : {"a1", "a2", "a3", "b1", "b2", "thumb"}) {
            QImage image(30, 20, QImage::Format_RGB32);
            // The colour comes from the name, cut to its 24 colour bits, which tells the pictures
            // apart.
            image.fill(QColor(qHash(QString(name)) & 0xffffff));
            ASSERT_TRUE(image.save(work.file(QString("tut/images/%1.png").arg(name))));
        }
    }

    // Replaces the file and returns its path, ready for the constructor. The bytes go in as they
    // are, so broken JSON can be written too. The file is closed when the function ends, before a
    // screen reads it.
    QString write(const QByteArray& bytes)
    {
        const QString path = work.file("tut/tutorials.json");
        QFile f(path);
        // EXPECT is needed here, as the ASSERT macros only work in functions that return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QString write(const QJsonObject& root) { return write(QJsonDocument(root).toJson()); }

    ScopedWorkDir work;
};

} // namespace

// Cards fill rows of five: the seventh has index 6 and lands in row 1, column 1.
TEST_F(TutorialsFile, SevenTutorialsFillTwoRows)
{
    QJsonArray tutorials;
    for (int i = 1; i <= 7; ++i)
        tutorials.append(tutorial(QString("Tutorial %1").arg(i)));
    QJsonArray useCases;
    for (int i = 1; i <= 6; ++i)
        useCases.append(QJsonObject{{"name", QString("Case %1").arg(i)}, {"datasetLink", "https://x"}});
    TutorialScreen screen(nullptr, write(QJsonObject{{"tutorials", tutorials}, {"Usecases", useCases}}));
    ASSERT_EQ(screen.tutorials().size(), 7u);
    QGridLayout* grid = screen.tutorialGrid();
    for (int i = 0; i < 7; ++i) {
        // Each card carries the tutorial's name as its object name, which is how the tests find
        // it.
        auto* card = screen.tutorialContainer()->findChild<wxTutorialFolder*>(QString("Tutorial %1").arg(i + 1));
        ASSERT_NE(card, nullptr);
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(card), &row, &column, &rs, &cs);
        EXPECT_EQ(row, i / 5);
        EXPECT_EQ(column, i % 5);
    }
    // Two rows make 700, and the scroll area is limited to 350, half of that.
    EXPECT_EQ(screen.tutorialContainer()->height(), 700);
    EXPECT_EQ(screen.tutorialArea()->maximumHeight(), 350);
    EXPECT_EQ(screen.useCaseContainer()->height(), 600);
    EXPECT_TRUE(screen.errorText().isEmpty());
}

// Walks through two modules of three and two pages. Next and previous cross from one module into
// the other, but at the two outer ends they stay in the same module and wrap around.
TEST_F(TutorialsFile, ModulesFollowEachOtherWithNextAndPrevious)
{
    QJsonArray scenarios{scenario("A", 3, "a"), scenario("B", 2, "b")};
    TutorialScreen screen(nullptr, write(QJsonObject{{"tutorials", QJsonArray{tutorial("Guide", scenarios)}}}));
    screen.resize(1800, 1000);
    auto* viewer = screen.viewer();
    screen.onLoadTutorial("Guide");
    // The screen is never shown here, so isVisible would be false for every child. isVisibleTo
    // tells whether the child would show together with the screen.
    EXPECT_TRUE(screen.modulePage()->isVisibleTo(&screen));
    EXPECT_FALSE(screen.tutorialArea()->isVisibleTo(&screen));
    EXPECT_EQ(screen.moduleList()->count(), 2);
    EXPECT_EQ(screen.currentModuleName(), "A");
    // Captions and the counter number pages from 1, while currentIndex counts from 0.
    EXPECT_EQ(screen.captionLabel()->text(), "1. a page 1");
    EXPECT_EQ(screen.pageCounterLabel()->text(), "1/3");

    viewer->showNextImage();
    viewer->showNextImage();
    EXPECT_EQ(screen.captionLabel()->text(), "3. a page 3");
    viewer->showNextImage(); // past A's last page
    EXPECT_EQ(screen.currentModuleName(), "B");
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_EQ(screen.pageCounterLabel()->text(), "1/2");
    viewer->showPreviousImage(); // before B's first page
    EXPECT_EQ(screen.currentModuleName(), "A");
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_EQ(screen.captionLabel()->text(), "3. a page 3");
    EXPECT_EQ(screen.pageCounterLabel()->text(), "3/3");
    // From the first page of the first module, previous leads to the last page of A, index 2, and
    // not to B.
    viewer->goToPage(0);
    viewer->showPreviousImage(); // the first module wraps onto itself
    EXPECT_EQ(screen.currentModuleName(), "A");
    EXPECT_EQ(viewer->currentIndex(), 2);
    viewer->goToPage(1);
    // Picking a module has to start at its first page. B then goes from index 0 to 1 and wraps to
    // 0; had index 1 been kept from A, the two steps would end at 1.
    screen.moduleList()->setCurrentRow(1);
    viewer->showNextImage();
    viewer->showNextImage(); // the last module wraps onto itself
    EXPECT_EQ(screen.currentModuleName(), "B");
    EXPECT_EQ(viewer->currentIndex(), 0);

    // Going back to the cards also forgets the open tutorial, so its name is empty again.
    QTest::mouseClick(screen.tutorialsButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.modulePage()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.tutorialArea()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.currentTutorialName().isEmpty());
}

// Tutorials with the same name are opened as one, with the modules of both in the list. A name
// with "Full Cycle of OxelVision" gets its own button text and no module pane, whatever follows
// the phrase, but only in this exact case.
TEST_F(TutorialsFile, SameNamesShareModulesAndFullCycleHidesThem)
{
    QJsonArray tutorials{tutorial("Twin", QJsonArray{scenario("A", 1, "a")}),
                         tutorial("Twin", QJsonArray{scenario("B", 1, "b")}),
                         tutorial("Full Cycle of OxelVision in ten minutes", QJsonArray{scenario("A", 1, "a")}),
                         tutorial("full cycle of oxelvision", QJsonArray{scenario("A", 1, "a")})};
    TutorialScreen screen(nullptr, write(QJsonObject{{"tutorials", tutorials}}));
    screen.onLoadTutorial("Twin");
    EXPECT_EQ(screen.moduleList()->count(), 2);
    EXPECT_TRUE(screen.modulesPane()->isVisibleTo(&screen));

    auto* full = screen.findChild<wxTutorialFolder*>("Full Cycle of OxelVision in ten minutes");
    auto* lower = screen.findChild<wxTutorialFolder*>("full cycle of oxelvision");
    ASSERT_TRUE(full && lower);
    EXPECT_EQ(full->startButton()->text(), "See How It Works");
    EXPECT_EQ(lower->startButton()->text(), "Start Tutorial");
    QTest::mouseClick(full->startButton(), Qt::LeftButton);
    EXPECT_EQ(screen.currentTutorialName(), "Full Cycle of OxelVision in ten minutes");
    EXPECT_FALSE(screen.modulesPane()->isVisibleTo(&screen));
    // The pane must come back after a tutorial that hid it; its state is set at each opening.
    screen.onLoadTutorial("full cycle of oxelvision");
    EXPECT_TRUE(screen.modulesPane()->isVisibleTo(&screen));
}

TEST_F(TutorialsFile, CardBodyDoesNotOpenTheTutorial)
{
    TutorialScreen screen(nullptr, write(QJsonObject{{"tutorials", QJsonArray{tutorial("Guide")}}}));
    auto* card = screen.findChild<wxTutorialFolder*>("Guide");
    ASSERT_NE(card, nullptr);
    QSignalSpy load(card, &wxTutorialFolder::signalLoadTutorial);
    // A point near the corner, on the card but away from its button.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(load.count(), 0);
    QTest::mouseClick(card->startButton(), Qt::LeftButton);
    ASSERT_EQ(load.count(), 1);
    EXPECT_EQ(load.at(0).at(0).toString(), "Guide");
}

// A missing file and broken JSON each have a message, repeated at each showing. Valid JSON without
// usable tutorials is no error: the screen stays empty and silent, even when "tutorials" is not an
// array.
TEST_F(TutorialsFile, MissingAndMalformedFilesAreReportedAtEveryShowing)
{
    struct Case { bool create; QByteArray bytes; QString message; } cases[] = {
        {false, {}, "No tutorials available!"},
        {true, "{ \"tutorials\": [", "Error parsing tutorials.json file! Wrong Format."},
        {true, R"({"other": 1})", ""},
        {true, R"({"tutorials": "no array", "Usecases": [{"name": 5}]})", ""},
    };
    for (const Case& c : cases) {
        // Removes the file of the case before, since a case that creates none needs it to be
        // absent.
        QFile::remove(work.file("tut/tutorials.json"));
        const QString path = c.create ? write(c.bytes) : work.file("tut/tutorials.json");
        TutorialScreen screen(nullptr, path);
        QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&TutorialScreen::signalDisplayNotification));
        // Showing, hiding and showing again makes two showings, hence the two notices expected
        // below.
        screen.show();
        screen.hide();
        screen.show();
        EXPECT_EQ(screen.tutorials().size(), 0u);
        EXPECT_EQ(screen.errorText(), c.message);
        if (c.message.isEmpty()) {
            EXPECT_EQ(notes.count(), 0);
            continue;
        }
        ASSERT_EQ(notes.count(), 2);
        EXPECT_EQ(notes.at(0).at(0).toString(), c.message);
        EXPECT_EQ(notes.at(0).at(2).toInt(), 3000);
    }
    // A use case without a string name still makes a card, with an empty name.
    TutorialScreen screen(nullptr, write(QByteArray(R"({"Usecases": [{"name": 5}]})")));
    ASSERT_EQ(screen.useCases().size(), 1u);
    EXPECT_TRUE(screen.useCases()[0].name.isEmpty());
}

TEST_F(TutorialsFile, CaptionLinksOpenOnlyForTheWeb)
{
    QList<QUrl> opened;
    // The opener takes the place of the real one and collects the links, so no browser starts.
    TutorialScreen::setLinkOpenerForTests([&](const QUrl& url) { opened << url; });
    TutorialScreen screen(nullptr, write(QJsonObject{}));
    // Only http and https get through, and the scheme may be in capitals. The other five, among
    // them a path without a scheme, are dropped without being opened.
    for (const char* link : {"https://example.com/a", "HTTP://example.com/b", "file:///etc/passwd",
                             "javascript:alert(1)", "smb://host/share", "ftp://example.com", "relative/page.html"})
        emit screen.captionLabel()->linkActivated(link);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).toString(), "https://example.com/a");
    EXPECT_EQ(opened.at(1).host(), "example.com");
    // If the label opened links itself, it would not emit linkActivated and the screen could not
    // filter them.
    EXPECT_FALSE(screen.captionLabel()->openExternalLinks());
    // The opener is static and refers to the local list, hence the exchange for one that does
    // nothing.
    TutorialScreen::setLinkOpenerForTests([](const QUrl&) {});
}

TEST_F(TutorialsFile, ImagePathsBelongToTheTutorialsFolder)
{
    // Started from somewhere else: relative paths still find the pictures.
    QDir(work.path()).mkpath("elsewhere");
    // With another current folder, a relative path can only be found by starting from the folder
    // of the JSON file.
    QDir::setCurrent(work.file("elsewhere"));
    QImage absolute(30, 20, QImage::Format_RGB32);
    // A plain colour lets one pixel tell whether the absolute path led to this picture.
    absolute.fill(Qt::yellow);
    ASSERT_TRUE(absolute.save(work.file("absolute.png")));
    QJsonArray content{page("images/a1.png", "one"), page(work.file("absolute.png"), "two"),
                       page(":/Icons/Assets/Icons/Shared/ChevronLeft.svg", "three")};
    QJsonArray scenarios{QJsonObject{{"name", "A"}, {"content", content}}};
    TutorialScreen screen(nullptr, write(QJsonObject{{"tutorials", QJsonArray{tutorial("Guide", scenarios)}}}));
    screen.onLoadTutorial("Guide");
    auto* label = screen.viewer()->pictureLabel();
    ASSERT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
    screen.viewer()->showNextImage();
    EXPECT_EQ(label->pixmap(Qt::ReturnByValue).toImage().pixelColor(1, 1), QColor(Qt::yellow));
}

// The button leads to a dialog that names a contact, not to the dataset link. The screen is locked
// while the dialog is open and released when it closes.
TEST_F(TutorialsFile, UseCaseButtonShowsDataAccessAndUnlocks)
{
    // Has to be set before the screen is constructed. It is removed straight afterwards, so the
    // dialog must show the value taken until then. The angle brackets check that the contact is
    // escaped and not read as markup.
    qputenv("OXEL_LEARNING_CENTER_CONTACT", "a<b>@example.com");
    QJsonArray useCases{QJsonObject{{"name", "Scratches"}, {"datasetLink", "https://example.com/d"}}};
    QList<QUrl> opened;
    TutorialScreen::setLinkOpenerForTests([&](const QUrl& url) { opened << url; });
    TutorialScreen screen(nullptr, write(QJsonObject{{"Usecases", useCases}}));
    qunsetenv("OXEL_LEARNING_CENTER_CONTACT");
    auto* card = screen.findChild<wxUseCaseFolder*>("Scratches");
    ASSERT_NE(card, nullptr);
    // A doubled ampersand shows as a single one; a lone one would mark a shortcut key.
    EXPECT_EQ(card->linkButton()->text(), "Dataset && Instructions");
    QSignalSpy locks(&screen, &TutorialScreen::signalRequestLockScreen);
    QString shownText;
    // Waits for the dialog before the click, because the click does not return until the dialog is
    // closed.
    whenShown(screen.dataAccessDialog(), [&] {
        shownText = screen.dataAccessDialog()->textLabel->text();
        screen.dataAccessDialog()->close();
    });
    QTest::mouseClick(card->linkButton(), Qt::LeftButton);
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    EXPECT_EQ(shownText, "Contact <b>a&lt;b&gt;@example.com </b> for access to OxelVision Learning Center.");
    EXPECT_TRUE(opened.isEmpty());
    TutorialScreen::setLinkOpenerForTests([](const QUrl&) {});
}

// Checks the real file and the pictures it names, so a renamed or forgotten picture fails here.
TEST(TutorialsShipped, TheProjectsOwnFileIsFoundAndComplete)
{
    const QString file = QStringLiteral(OXEL_BINARY_DIR "/tutorials/tutorials.json");
    ASSERT_TRUE(QFile::exists(file)) << "copied beside the program by the build";
    TutorialScreen screen(nullptr, file);
    EXPECT_TRUE(screen.errorText().isEmpty());
    ASSERT_EQ(screen.tutorials().size(), 2u);
    ASSERT_EQ(screen.useCases().size(), 1u);
    // Picture paths are resolved from the folder of the JSON file, not from the current one.
    const QDir folder = QFileInfo(file).dir();
    // An image is null when its file is missing and also when it cannot be decoded, so both count
    // as not loaded.
    auto loads = [&](const QString& path) { return !QImage(folder.filePath(path)).isNull(); };
    for (const auto& t : screen.tutorials()) {
        EXPECT_TRUE(loads(t.thumbnail)) << t.thumbnail.toStdString();
        // Without this check a tutorial with no scenarios would pass, as the loops below would
        // have nothing to test.
        ASSERT_FALSE(t.scenarios.empty());
        for (const auto& s : t.scenarios)
            for (const auto& p : s.pages)
                EXPECT_TRUE(loads(p.image)) << p.image.toStdString();
    }
    EXPECT_TRUE(loads(screen.useCases()[0].thumbnail));
    EXPECT_TRUE(TutorialScreen::isOpenableLink(QUrl(screen.useCases()[0].datasetLink)));
}
