/*
 * Runs the program through an import of 24 pictures, a selection of every image in the gallery
 * table and a cancelled quit, and checks when the notification widget shows and what it covers.
 * The step calls line up user actions as a finder and an action, runSteps() carries them out, and
 * waitUntil() polls for results that arrive later. Each stage builds on the one before: the import
 * fills the table, and the table's page brings the paging bar. Overlap is judged by comparing
 * rectangles in screen coordinates.
 */
#include "tests/app/ProgramFlow.h"

#include "core/SharedConstants.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "shell/wxTitleBar.h"
#include "widgets/wxNotification.h"

#include <QHeaderView>
#include <QLabel>
#include <QTest>

namespace {

// The imageset's table on the gallery's items page, once it lists rows.
oxel_gui::wxGalleryTableView* imageTable(const std::vector<oxel_gui::wxGalleryTableView*>& shown)
{
    // A view may have no model yet or hold few rows while its page loads; both are passed over,
    // and the null result keeps the caller's wait polling.
    for (auto* v : shown)
        if (v->model() && v->model()->rowCount() >= 20)
            return v;
    return nullptr;
}

QString textOf(const QWidget* w)
{
    auto* button = qobject_cast<const QAbstractButton*>(w);
    return button ? button->text() : QString();
}

// Puts a child widget into screen coordinates. The result compares with notice->geometry() only
// while the notice is a top-level widget, since a child's geometry() is relative to its parent.
QRect globalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// An imported imageset opened from its tile; "Select all images" in the
// table header's menu. The percentage notice of the selection ends with it
// and does not come back later, and no notice of the page lies on its
// paging controls ("Rows per page", the count, the pager), at either screen
// size.
TEST_F(ProgramFlow, GalleryNoticesEndAndLeaveThePagingControlsFree)
{
    startLoggedInWithSession();
    // An ASSERT inside a helper returns from that helper alone, so a failed start has to be caught
    // here.
    ASSERT_FALSE(HasFatalFailure());
    // More images than a page holds, so that the paging bar shows.
    QStringList pictures;
    for (int i = 1; i <= 24; ++i) {
        // Pads the number to two digits, part_01.png up to part_24.png.
        pictures << work.file(QStringLiteral("pictures/part_%1.png").arg(i, 2, 10, QLatin1Char('0')));
        writePicture(pictures.last(), 40, 30);
    }
    answerFileDialogs(pictures);
    stepClick("Import Data");
    stepClick("Import Images");
    stepClick("Import");
    ASSERT_TRUE(runSteps());
    // The rows alone are not enough: a modal dialog still open would block the double click on the
    // tile.
    ASSERT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM images") == 24 && !activeModal(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return visible<oxel_gui::wxGalleryFolder>().size() == 1; }));
    oxel_gui::wxGalleryFolder* tile = visible<oxel_gui::wxGalleryFolder>().front();
    doubleClick(tile, tile->rect().center());
    oxel_gui::wxGalleryTableView* table = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (table = imageTable(visible<oxel_gui::wxGalleryTableView>())) != nullptr; }))
        << describeScreen().toStdString();
    oxel_gui::wxNotification* notice = window()->notificationWidget();
    ASSERT_NE(notice, nullptr);

    QHeaderView* header = table->horizontalHeader();
    // A header is a scroll area, so its viewport takes the mouse events.
    step("the header's check box", [header] { return header->viewport(); },
         [](QWidget* w) { click(w, kHeaderCheckBoxArea.center()); });
    stepMenuEntry("Select all images");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return table->model()->headerData(0, Qt::Horizontal, Qt::EditRole).toInt() == 1; }))
        << "not every image was selected";
    auto selectionNoticeShown = [&] {
        return notice->isVisible() && notice->leftLabel()->text() == QLatin1String("Selecting images");
    };
    // Two looks: the first once the notice had time to close, the second for a late update that
    // would show it again.
    spin(300);
    EXPECT_FALSE(selectionNoticeShown()) << "the selection is done, its notice still shows";
    spin(1000);
    EXPECT_FALSE(selectionNoticeShown()) << "the selection's notice came back";

    // The paging controls of the items page, whatever the notice's width.
    QWidget* pagingBar = nullptr;
    for (QLabel* label : window()->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(QLatin1String("Rows per page")))
            pagingBar = label->parentWidget();
    ASSERT_NE(pagingBar, nullptr) << describeScreen().toStdString();
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        window()->resize(size);
        spin(100);
        for (const char* text : {"Saved", "Images are selected",
                                 "The imageset is being prepared for the export, please wait until it is done"}) {
            // Called by name, so the argument types must match the slot's signature; a mismatch
            // shows only at run time. On the window's own thread the call is direct, which is why
            // the notice can be checked at once.
            QMetaObject::invokeMethod(window(), "slotDisplayNotification", Q_ARG(QString, QString::fromLatin1(text)),
                                      Q_ARG(bool, false), Q_ARG(int, 0), Q_ARG(QString, QString()));
            ASSERT_TRUE(notice->isVisible());
            for (QWidget* control : pagingBar->findChildren<QWidget*>()) {
                if (!control->isVisible() || control->width() == 0)
                    continue;
                EXPECT_FALSE(notice->geometry().intersects(globalRect(control)))
                    << size.width() << " x " << size.height() << ", \"" << text << "\" lies on "
                    << control->metaObject()->className() << " "
                    << (qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text().toStdString() : "");
            }
            EXPECT_TRUE(window()->geometry().contains(notice->geometry())) << text;
        }
    }

    // A notice that is up when the quit question opens leaves its buttons
    // free; Cancel keeps the program.
    window()->resize(1366, 768);
    spin(100);
    QMetaObject::invokeMethod(window(), "slotDisplayNotification",
                              Q_ARG(QString, QStringLiteral("Preparing the images of the imageset")),
                              Q_ARG(bool, true), Q_ARG(int, -1), Q_ARG(QString, QString()));
    ASSERT_TRUE(notice->isVisible());
    QStringList covered;
    step("the title bar's close button", [this] { return window()->titleBarWidget()->findChild<QWidget*>(QStringLiteral("closeButton")); },
         [](QWidget* w) { click(w); });
    step("the quit question's buttons",
         [this]() -> QWidget* {
             // Both buttons must exist before the action runs, since it measures the two.
             QWidget* quit = buttonWithText(QStringLiteral("Quit"));
             QWidget* cancel = buttonWithText(QStringLiteral("Cancel"));
             return quit && cancel ? cancel : nullptr;
         },
         [&](QWidget* cancel) {
             // Lets the layout settle before positions are read. Overlaps are collected here
             // because Cancel ends the dialog.
             spin(100);
             for (QWidget* b : {static_cast<QWidget*>(buttonWithText(QStringLiteral("Quit"))), cancel})
                 if (b && notice->isVisible() && notice->geometry().intersects(globalRect(b)))
                     covered << textOf(b);
             click(cancel);
         });
    ASSERT_TRUE(runSteps());
    EXPECT_TRUE(covered.isEmpty()) << "the notice lies on " << covered.join(", ").toStdString();
    EXPECT_TRUE(window()->isVisible());
}
