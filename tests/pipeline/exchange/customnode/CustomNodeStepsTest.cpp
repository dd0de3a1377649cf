/*
 * Checks the steps that create a custom node: the name field with its rules, then the description
 * page that gathers a prompt and an image, sends them to the test server and shows the outcome. An
 * image can come from the session picker, the clipboard or a local file, and the tests follow each
 * one into the JSON body that the server recorded. Replies arrive through the event loop, so a
 * test sets the reply first, clicks Generate and then waits on a signal. Dialog answers are
 * installed as callbacks and removed again at the end of the test.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/pipeline/exchange/customnode/CustomNodeServerFixture.h"

#include "gallery/GalleryState.h"
#include "models/PredictionWizardStepTwo.h"
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"
#include "pipeline/exchange/customnode/CustomNodeLooks.h"
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"
#include "session_exchange/ImagesetImageList.h"
#include "storage/ImageRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QValidator>

using oxel_gui::CustomNodeWizardDescription;
using oxel_gui::CustomNodeWizardName;

TEST(CustomNodeName, FieldAndRuleTable)
{
    CustomNodeWizardName page;
    page.existingNodeNames = QStringList{"Filter", "Other"};
    QSignalSpy next(&page, &CustomNodeWizardName::setNextButtonEnabled);
    QSignalSpy notices(&page, &CustomNodeWizardName::signalDisplayNotification);
    page.show();

    // A name passes two gates. The validator refuses separators, control characters and lengths
    // over 50, so 50 letters pass and 51 do not. A text that passes it can still keep Next off:
    // "Filter" because it is taken, which also gives a notice, and "." or ".." without one.
    struct Case
    {
        QString typed;
        bool acceptedByField;
        bool next;
        bool taken;
    } cases[] = {
        {"MyNode", true, true, false},
        {"filter", true, true, false},  // another letter case is another name
        {"Filter", true, false, true},
        {QString(50, 'n'), true, true, false},
        {QString(51, 'n'), false, false, false},
        {"a\\b", false, false, false},  // no separator of either kind: names become paths and keys
        {"a/b", false, false, false},
        {"a:b", false, false, false},
        {"a*b", false, false, false},
        {"a%b", false, false, false},
        {"a&b", false, false, false},
        {"a\"b", false, false, false},
        {"a|b", false, false, false},
        {"a<b", false, false, false},
        {QString("a") + QChar(0x07), false, false, false},
        {".", true, false, false},
        {"..", true, false, false},
        {"a.b", true, true, false},
    };
    for (const Case& c : cases) {
        // validate() takes the text and the position by non-const reference, so it gets copies and
        // the table row stays as it is.
        int at = 0;
        QString text = c.typed;
        EXPECT_EQ(page.nameField()->validator()->validate(text, at) == QValidator::Acceptable, c.acceptedByField)
            << c.typed.toStdString();
        notices.clear();
        // A name the validator refuses is not put in the field; "ok" takes its place and the row
        // ends there, as its other columns have no meaning.
        page.nameField()->setText(c.acceptedByField ? c.typed : QString("ok"));
        if (!c.acceptedByField)
            continue;
        // The next spy is not cleared between rows, so the last flag must change with the text:
        // true for "filter", then false for "Filter".
        EXPECT_EQ(lastFlag(next), c.next) << c.typed.toStdString();
        EXPECT_EQ(notices.size(), c.taken ? 1 : 0) << c.typed.toStdString();
        if (c.taken) {
            EXPECT_EQ(notices.at(0).at(0).toString(), QString("Node name already exists!"));
            EXPECT_EQ(notices.at(0).at(2).toInt(), 2000);
        }
    }
    // An empty field turns Next off as a taken name does, but without a notice.
    notices.clear();
    page.nameField()->clear();
    EXPECT_FALSE(lastFlag(next));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(page.getNodeName(), QString());
}

using CustomNodeDescription = CustomNodeServerTest;

namespace {

// The same fixed picture fills the clipboard and serves as the expected result. PNG is lossless,
// so the two can be compared pixel by pixel after the round trip.
QImage pasteImage()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

// sendEvent delivers the key press before it returns, so callers can check the result at once. It
// does not take ownership, which is why the event may live on the stack.
void sendPaste(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST_F(CustomNodeDescription, BodyCarriesTheSessionPickWithItsFile)
{
    const SessionRecord s = makeSession();
    const ImagesetRecord set = makeImageset(s);
    QList<int> ids;
    QList<QByteArray> bytes;
    // The width differs for each image (4, 5 and 6), and the ids are collected in the same order,
    // so ids[1] and bytes[1] both belong to img1.png.
    for (int i = 0; i < 3; ++i) {
        bytes << pictureBytes(4 + i, 4);
        const std::string path = writeFile(dir.file(QString("img%1.png").arg(i)), bytes.last());
        ImageRecord row(0, newKey(), QString("img%1.png").arg(i).toStdString(), "", path, "", set.id, 0, 4 + i, 4, 3);
        ids << insertImage(&row);
    }
    server.setReply("/raroder/generate_custom_node", R"({"result":"succeed","content":{"code":"def run():\n    pass"}})");

    CustomNodeWizardDescription page;
    page.nodeName = "Node1";
    page.show();
    // "From Session...": the picker's imageset page chooses, its image page
    // lists that imageset, one image is checked, then "Done".
    activeImageset = copyImagesetRecord(set);
    // The callback runs while attachFromSession() is still active, so the locals it captures by
    // reference are alive. It plays the user's part in the picker.
    page.setPickerRunnerForTests([&](oxel_gui::wxVirtualWizard* picker) {
        picker->restart();
        picker->show();
        // A click on a disabled button does nothing, so the page's signal is emitted by hand to
        // enable Next first.
        emit page.imagesetPage()->setNextButtonEnabled(true);
        footerButton(picker, "nextButton")->click();
        // The list loads in the background, so selecting must wait for the right imageset and for
        // the end of loading. A failed ASSERT in here leaves only the lambda; the test itself goes
        // on.
        ASSERT_TRUE(waitFor([&] { return page.imageList()->loadedImagesetId() == set.id && !page.imageList()->isLoading(); }));
        // img2.png is checked first and img1.png second, and the second check replaces the first.
        // The request must therefore carry img1.png alone.
        page.imageList()->onImageSelected(ids[2], true);
        page.imageList()->onImageSelected(ids[1], true);  // the list holds one check
        emit page.imageList()->anyImageSelected(true);
        footerButton(picker, "nextButton")->click();
    });
    page.attachFromSession();
    // activeImageset outlives this test's locals, so it is reset as soon as the pick is done. The
    // request below has to work from the pick alone.
    activeImageset.reset();
    EXPECT_EQ(page.attachButton()->text(), QString::fromUtf8("📎  Attach Image (1)"));
    EXPECT_FALSE(page.clearButton()->isHidden());

    QSignalSpy next(&page, &CustomNodeWizardDescription::setNextButtonEnabled);
    QSignalSpy disable(&page, &CustomNodeWizardDescription::signalDisableWizard);
    page.promptEdit()->setPlainText("  Keep the boxes above 0.5  ");
    page.generateButton()->click();
    // No events have been processed since the click, so this text must be set by the click itself,
    // before a reply can arrive.
    EXPECT_EQ(page.statusLine()->text(), QString::fromUtf8("⏳  Generating… this can take up to a minute."));
    ASSERT_TRUE(waitFor([&] { return lastFlag(next); }));

    const QList<testserver::RecordedRequest> sent = requestsTo("/raroder/generate_custom_node");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QByteArray("POST"));
    EXPECT_FALSE(sent[0].body.contains('\n'));  // compact
    const QJsonObject body = bodyOf(sent[0]);
    EXPECT_EQ(body.keys(), (QStringList{"images", "node_name", "prompt"}));
    EXPECT_EQ(body.value("node_name").toString(), QString("Node1"));
    EXPECT_EQ(body.value("prompt").toString(), QString("  Keep the boxes above 0.5  "));
    const QJsonArray images = body.value("images").toArray();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].toObject().keys(), (QStringList{"data", "name"}));
    EXPECT_EQ(images[0].toObject().value("name").toString(), QString("img1.png"));
    // The data is the Base64 form of the file's own bytes, so the picture is not encoded anew on
    // its way.
    EXPECT_EQ(images[0].toObject().value("data").toString().toLatin1(), bytes[1].toBase64());

    EXPECT_TRUE(page.codeGenerated);
    // The raw literal of the reply holds a backslash and an "n"; JSON parsing turns them into the
    // real line break expected here.
    EXPECT_EQ(page.generatedCode, QString("def run():\n    pass"));
    EXPECT_EQ(page.statusLine()->text(), QString::fromUtf8("✓  Generation successful — code generated."));
    // After a success Generate stays off until the prompt is edited, which the end of this test
    // checks.
    EXPECT_FALSE(page.generateButton()->isEnabled());
    // The wizard is locked when the request starts and released when it ends: the first signal
    // carries true and the last one false.
    ASSERT_GE(disable.size(), 2);
    EXPECT_TRUE(disable.first().at(0).toBool());
    EXPECT_FALSE(disable.last().at(0).toBool());

    // Other images keep the generated state; an edit of the prompt leaves it.
    page.clearAttachedImages();
    EXPECT_TRUE(page.codeGenerated);
    page.promptEdit()->insertPlainText("!");
    EXPECT_FALSE(page.codeGenerated);
    EXPECT_FALSE(lastFlag(next));
    EXPECT_TRUE(page.generateButton()->isEnabled());
    EXPECT_TRUE(page.statusLine()->isHidden());
}

TEST_F(CustomNodeDescription, PastedImageAndLocalFileAreOneSourceAtATime)
{
    const QByteArray fileBytes = pictureBytes(5, 5);
    const QString local = QString::fromStdString(writeFile(dir.file("pick/local.jpg"), fileBytes));
    // Answers the file dialog without opening it, and checks the caption and filter the page asks
    // for.
    oxel_gui::setFileDialogAnswerForTests([&](const oxel_gui::FileDialogRequest& r) {
        EXPECT_EQ(r.caption, QString("Select Image"));
        EXPECT_EQ(r.filter, QString("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
        return QStringList{local};
    });
    server.setReply("/raroder/generate_custom_node", R"({"result":"succeed","content":{"code":"x = 1"}})");

    CustomNodeWizardDescription page;
    QLineEdit elsewhere;
    elsewhere.show();
    QApplication::clipboard()->setImage(pasteImage());

    // While the page is not shown, a paste is not the page's.
    sendPaste(&elsewhere);
    EXPECT_FALSE(page.hasPastedImage());

    page.show();
    // With the page shown, a pasted image becomes the attachment even though the key goes to the
    // text field, and the prompt stays empty.
    sendPaste(page.promptEdit());
    EXPECT_TRUE(page.hasPastedImage());
    EXPECT_EQ(page.attachButton()->text(), QString::fromUtf8("📎  Attach Image (1)"));
    EXPECT_TRUE(page.promptEdit()->toPlainText().isEmpty());

    page.promptEdit()->setPlainText("describe");
    QSignalSpy next(&page, &CustomNodeWizardDescription::setNextButtonEnabled);
    page.generateButton()->click();
    ASSERT_TRUE(waitFor([&] { return lastFlag(next); }));
    QJsonArray images = bodyOf(server.lastRequest()).value("images").toArray();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].toObject().value("name").toString(), QString("clipboard_image.png"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(images[0].toObject().value("data").toString().toLatin1()), "PNG"));
    // Comparing two QImages also compares their formats, and the decoder may choose another one,
    // so the result is converted first.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), pasteImage());

    // A local file replaces the pasted image; the count stays 1.
    page.attachFromLocalFolder();
    EXPECT_FALSE(page.hasPastedImage());
    EXPECT_EQ(page.localFiles(), QStringList{local});
    EXPECT_EQ(page.attachButton()->text(), QString::fromUtf8("📎  Attach Image (1)"));
    // The first success left Generate disabled, so the prompt has to change before a second run is
    // possible.
    page.promptEdit()->setPlainText("describe again");
    page.generateButton()->click();
    // The edit above made the page emit false, so the true left in the spy from the first run
    // cannot end this wait early.
    ASSERT_TRUE(waitFor([&] { return lastFlag(next); }));
    images = bodyOf(server.lastRequest()).value("images").toArray();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].toObject().value("name").toString(), QString("local.jpg"));
    EXPECT_EQ(images[0].toObject().value("data").toString().toLatin1(), fileBytes.toBase64());

    // Pasting text leaves the images alone and pastes as usual.
    QApplication::clipboard()->setText("plain words");
    page.promptEdit()->clear();
    page.promptEdit()->setFocus();
    sendPaste(page.promptEdit());
    EXPECT_EQ(page.promptEdit()->toPlainText(), QString("plain words"));
    EXPECT_EQ(page.localFiles(), QStringList{local});

    // With no image left the button drops its count instead of showing "(0)", and the clear button
    // disappears.
    page.clearButton()->click();
    EXPECT_EQ(page.attachedImageCount(), 0);
    EXPECT_EQ(page.attachButton()->text(), QString::fromUtf8("📎  Attach Image"));
    EXPECT_TRUE(page.clearButton()->isHidden());
    // The callback holds a reference to a local of this test, so it must be removed before that
    // local goes out of scope.
    oxel_gui::setFileDialogAnswerForTests({});
}

TEST_F(CustomNodeDescription, BlankPromptSendsNothing)
{
    CustomNodeWizardDescription page;
    page.show();
    QSignalSpy notices(&page, &CustomNodeWizardDescription::signalDisplayNotification);
    QSignalSpy next(&page, &CustomNodeWizardDescription::setNextButtonEnabled);
    // Spaces, tabs and line breaks alone count as empty, although spaces around real text are sent
    // unchanged in the test above.
    page.promptEdit()->setPlainText("  \n\t \n");
    page.generateButton()->click();
    // There is no signal to wait for when nothing is sent, so the event loop runs for a fixed time
    // in which a stray request could still reach the server.
    spin(300);
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].at(0).toString(), QString("Description cannot be empty!"));
    EXPECT_EQ(notices[0].at(2).toInt(), 2000);
    EXPECT_FALSE(lastFlag(next));
}

TEST_F(CustomNodeDescription, HundredMegabyteImageIsRefusedAtOnce)
{
    const QString big = dir.file("big.png");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize() sets the length to 104857600 bytes without writing a picture, so the file is
        // far above the limit and quick to make. It is closed at the end of the block, before the
        // page looks at it.
        ASSERT_TRUE(f.resize(100LL * 1024 * 1024));
    }
    oxel_gui::setFileDialogAnswerForTests([&](const oxel_gui::FileDialogRequest&) { return QStringList{big}; });
    CustomNodeWizardDescription page;
    page.show();
    QSignalSpy notices(&page, &CustomNodeWizardDescription::signalDisplayNotification);
    QElapsedTimer clock;
    clock.start();
    page.attachFromLocalFolder();
    // The short limit, widened for slower sanitizer builds, leaves little room for reading or
    // decoding the file before it is refused.
    EXPECT_LT(clock.elapsed(), 200 * kSanitizerTimeScale);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].at(0).toString(), QString("The image is larger than 18 MB. Please choose a smaller image."));
    EXPECT_TRUE(page.localFiles().isEmpty());
    EXPECT_EQ(page.attachedImageCount(), 0);

    // A file that grew after it was chosen is refused when the request goes.
    const QString grows = dir.file("grows.png");
    {
        QFile f(grows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This small picture is below the limit, so it is accepted when chosen; only its later
        // growth may cause the refusal.
        f.write(pictureBytes(3, 3));
    }
    oxel_gui::setFileDialogAnswerForTests([&](const oxel_gui::FileDialogRequest&) { return QStringList{grows}; });
    page.attachFromLocalFolder();
    ASSERT_EQ(page.localFiles(), QStringList{grows});
    {
        QFile f(grows);
        // ReadWrite keeps the existing bytes, where WriteOnly would truncate the file on opening.
        // The picture thus stays at the start and only the size changes.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(100LL * 1024 * 1024));
    }
    // Drops the notice about the first file, so the count of one below belongs to the refusal at
    // Generate.
    notices.clear();
    page.promptEdit()->setPlainText("x");
    page.generateButton()->click();
    spin(300);
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].at(0).toString(), QString("The image is larger than 18 MB. Please choose a smaller image."));
    // The refusal must leave Generate usable, so that another image can be tried with the same
    // prompt.
    EXPECT_TRUE(page.generateButton()->isEnabled());
    oxel_gui::setFileDialogAnswerForTests({});
}

TEST_F(CustomNodeDescription, FailuresShowTheServerTextPlainWithTheKeyRewrite)
{
    // A text that contains the key message is cut down to it: "Server says GEMINI_" in front and
    // ". Ask the admin" behind both vanish. Other texts pass unchanged, so tags and "&amp;" appear
    // literally.
    struct Case
    {
        QByteArray error;
        QString shown;
    } cases[] = {
        {"Server says GEMINI_API_KEY is not configured. Ask the admin", QString::fromUtf8("✕  API_KEY is not configured.")},
        {"API_KEY is not configured.", QString::fromUtf8("✕  API_KEY is not configured.")},
        {"<b>bad</b> &amp; worse", QString::fromUtf8("✕  <b>bad</b> &amp; worse")},
    };
    CustomNodeWizardDescription page;
    page.show();
    QSignalSpy next(&page, &CustomNodeWizardDescription::setNextButtonEnabled);
    QSignalSpy hide(&page, &CustomNodeWizardDescription::signalHideNotification);
    for (const Case& c : cases) {
        server.setReply("/raroder/generate_custom_node",
                        QJsonDocument(QJsonObject{{"result", "failed"}, {"error", QString::fromUtf8(c.error)}}).toJson());
        hide.clear();
        page.promptEdit()->setPlainText("p");
        page.generateButton()->click();
        // Next does not turn on after a failure, so the hide signal marks the end of the request
        // instead. It is cleared before each row, so an earlier row cannot satisfy the wait.
        ASSERT_TRUE(waitFor([&] { return !hide.isEmpty(); }));
        EXPECT_EQ(page.statusLine()->text(), c.shown);
        EXPECT_EQ(page.statusLine()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(page.statusLine()->styleSheet().contains("#E2574C"));
        EXPECT_TRUE(page.generateButton()->isEnabled());
        EXPECT_FALSE(lastFlag(next));
    }
}

TEST(CustomNodeStatusLine, ThreeLooks)
{
    // The success and failure backgrounds are the border colour at 0.12 opacity: #43BD43 is
    // 67,189,67 and #E2574C is 226,87,76. The search compares plain text, so even a space added
    // after a comma in the style would fail the test.
    struct Case
    {
        oxel_gui::StatusLook look;
        const char* background;
        const char* border;
        const char* text;
    } cases[] = {
        {oxel_gui::StatusLook::Neutral, "rgba(255,255,255,0.06)", "1px solid #3A3D42", "color: #C8CCD1"},
        {oxel_gui::StatusLook::Success, "rgba(67,189,67,0.12)", "1px solid #43BD43", "color: #43BD43"},
        {oxel_gui::StatusLook::Failure, "rgba(226,87,76,0.12)", "1px solid #E2574C", "color: #E2574C"},
    };
    for (const Case& c : cases) {
        const QString style = oxel_gui::statusLookStyle(c.look);
        EXPECT_TRUE(style.contains(c.background)) << style.toStdString();
        EXPECT_TRUE(style.contains(c.border)) << style.toStdString();
        EXPECT_TRUE(style.contains(c.text)) << style.toStdString();
        // Radius and padding are the same for the three looks, so a change of state alters the
        // colours but not the shape of the line.
        EXPECT_TRUE(style.contains("border-radius: 5px")) << style.toStdString();
        EXPECT_TRUE(style.contains("padding: 8px 12px 8px 12px")) << style.toStdString();
    }
}
