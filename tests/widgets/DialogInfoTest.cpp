/*
 * Checks a notice dialog with an icon, a title and a rich text label, and the escaping that keeps
 * foreign text from being read as markup. The application's own notices go in through setText()
 * and may use tags, while texts from a server go through setServerText(), which escapes them
 * first. Layout tests show the dialog and wait briefly, because sizes are only settled after the
 * pending events have run.
 */
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"
#include "widgets/wxInformationDialog.h"
#include "DialogTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace oxel_gui;

TEST(DialogInfo, NewDialogShowsWarningTitleAndInfo)
{
    dialogInfo dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(432, 520));
    // Equal limits mean that the user can't resize the dialog. It grows only when a long text
    // needs it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.titleLabel->text(), "Title");
    EXPECT_EQ(dialog.textLabel->text(), "Info");
    EXPECT_EQ(dialog.textLabel->textFormat(), Qt::RichText);
    EXPECT_FALSE(dialog.textLabel->openExternalLinks());

    auto* icon = child<wxImage>(&dialog, "icon");
    ASSERT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    // Built with the same size, aspect and smoothing that the dialog must use, since the images
    // are compared pixel by pixel.
    const QImage expected = IconRegistry::instance()
                                ->warningCirclePixmap()
                                ->scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .toImage();
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), expected);

    QPixmap other(10, 10);
    other.fill(Qt::blue);
    // A different icon goes in first. Without that change the final comparison would pass even if
    // setWarningIcon() did nothing.
    dialog.setIcon(other);
    EXPECT_NE(icon->pixmap(Qt::ReturnByValue).toImage(), expected);
    dialog.setWarningIcon();
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), expected);
}

TEST(DialogInfo, OkAndCloseGiveZero)
{
    // Both ways out give the same code, so a caller can't tell them apart.
    for (const char* button : {"okButton", "closeButton"}) {
        SCOPED_TRACE(button);
        dialogInfo dialog(nullptr);
        later([&] { clickChild(&dialog, button); });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogInfo, OwnNoticeIsRichTextWrappedInsideTheMargins)
{
    dialogInfo dialog(nullptr);
    dialog.titleLabel->setText("Missing End Node");
    // The blank before the closing tag and the one after it collapse into one when the text is
    // rendered, as the expected string shows.
    dialog.setText("Contact <b>help@example.com </b> for access<br>to the Learning Center.");
    dialog.show();
    QTest::qWait(10);
    EXPECT_TRUE(dialog.textLabel->wordWrap());
    // The dialog is 432 wide, so this keeps 80 pixels free for the two side margins together.
    EXPECT_LE(dialog.textLabel->width(), 352);
    EXPECT_TRUE(dialog.textLabel->alignment() & Qt::AlignHCenter);
    QTextDocument doc;
    doc.setHtml(dialog.textLabel->text());
    EXPECT_EQ(doc.toPlainText().toStdString(),
              "Contact help@example.com for access\nto the Learning Center.");
    // Plain text shows a line break and a new paragraph alike as a newline, so only the block
    // count can tell them apart.
    EXPECT_EQ(doc.blockCount(), 1) << "the break is a line break, not a new paragraph";
}

TEST(DialogInfo, ALongTextIsShownWholeAboveTheButton)
{
    struct Case
    {
        const char* name;
        QString text;
        // Whether the text must push the dialog beyond its normal height of 520.
        bool grows;
    };
    const Case cases[] = {
        {"short", "Connect a model first.", false},
        {"pipeline source notice",
         "Pipeline editor uses image sets from the Raroder Server backend. <br> <br> If you want to use your "
         "local image sets, synchronize them first in the gallery screen.",
         true},
        {"server text of many lines", QString("A line of a long server message.<br>").repeated(5), true},
    };
    // One dialog serves all the cases, so the height has to be fitted anew for each text and not
    // just once at the start.
    dialogInfo dialog(nullptr);
    dialog.titleLabel->setText("Source Image Sets");
    for (const Case& c : cases) {
        dialog.setText(c.text);
        dialog.show();
        QTest::qWait(10);
        QLabel* text = dialog.textLabel;
        EXPECT_EQ(dialog.width(), 432) << c.name;
        EXPECT_EQ(dialog.height() > 520, c.grows) << c.name;
        // heightForWidth() is the height the wrapped text needs at the width it really got. A
        // lower label would cut off the last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << c.name << ": the text is cut";
        auto* ok = child<QPushButton>(&dialog, "okButton");
        EXPECT_GE(ok->y(), text->geometry().bottom()) << c.name << ": the button covers the text";
        // A rectangle's bottom is its last pixel row, top + height - 1, so the dialog's last row
        // is height - 1 as well.
        EXPECT_LE(ok->geometry().bottom(), dialog.height() - 1) << c.name;
        // Extra height must not push the title out at the top.
        EXPECT_GE(dialog.titleLabel->y(), 0) << c.name;
        dialog.hide();
    }
}

// Server texts are shown as typed, never read as markup.
TEST(DialogInfo, ServerTextsAreEscaped)
{
    struct Case {
        QString in;
        QString escaped;
    };
    // Special characters are escaped once each, and a line end becomes a break tag. A carriage
    // return with its line feed counts as one line end, so "crlf\r\nend" gets one break and not
    // two.
    const std::vector<Case> cases = {
        {"plain message", "plain message"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        {"\"quoted\"", "&quot;quoted&quot;"},
        {"<a href=\"file:///etc/passwd\">click</a>",
         "&lt;a href=&quot;file:///etc/passwd&quot;&gt;click&lt;/a&gt;"},
        {"line one\nline two", "line one<br>line two"},
        {"crlf\r\nend", "crlf<br>end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeServerText(c.in), c.escaped) << c.in.toStdString();

    dialogInfo dialog(nullptr);
    const QString server = "<img src=\"/etc/x.png\"><a href=\"javascript:x\">Error</a> & more";
    dialog.setServerText(server);
    QTextDocument doc;
    // Rendering the label's text must give back the input. If a tag were still read as markup, it
    // would vanish from the plain text and the comparison would fail.
    doc.setHtml(dialog.textLabel->text());
    EXPECT_EQ(doc.toPlainText(), server) << "shown exactly as the server sent it";

    // The title never reads markup.
    EXPECT_EQ(dialog.titleLabel->textFormat(), Qt::PlainText);
}
