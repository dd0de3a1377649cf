#include "tests/app/ProgramFlow.h"

#include "shell/wxTitleBar.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxNotification.h"
#include "widgets/wxSFTPCredentialsDialog.h"
#include "widgets/wxVirtualWizard.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace {

constexpr int kTitleBar = 76;

// Where a dialog of the window should be: below the title bar, inside the
// window, and centred on what lies below the title bar.
void expectPlaced(const QWidget* window, const QRect& dialog, const char* what)
{
    SCOPED_TRACE(what);
    const QRect room = window->geometry().adjusted(0, kTitleBar, 0, 0);
    EXPECT_GE(dialog.top(), room.top()) << "over the title bar, at y " << dialog.top() - window->y();
    EXPECT_TRUE(room.contains(dialog)) << "outside the window";
    EXPECT_LE(std::abs(dialog.center().x() - room.center().x()), 1) << "off the middle";
    if (dialog.height() < room.height() - 16) {
        EXPECT_LE(std::abs(dialog.center().y() - room.center().y()), 1) << "off the middle";
    }
}

QRect globalRect(const QWidget* w)
{
    return w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// The quit question, the SFTP credentials form and the training wizard at
// 1366 x 768 and 1920 x 1080: each opens below the title bar and centred on
// the window; the question stays centred, and the window dimmed behind it,
// while the window changes its size; a notice lies on no part of the form.
TEST_F(ProgramFlow, DialogsStayOnTheirWindowBelowTheTitleBar)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    clickSideBar(QStringLiteral("Training"));
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window()->resize(size);
        spin(50);

        // The question, then the window smaller and larger under it.
        step("click the title bar's close", [this]() -> QWidget* { return window()->titleBarWidget()->closeButton(); },
             [](QWidget* w) { click(w); });
        step("the quit question", [this]() -> QWidget* { return buttonWithText(QStringLiteral("Cancel")); },
             [this, size](QWidget* cancel) {
                 QWidget* box = oxel_train_gui::wxDialogQuestionBox::instance();
                 expectPlaced(window(), globalRect(box), "the question");
                 for (const QSize other : {QSize(1100, 700), size}) {
                     window()->resize(other);
                     spin(50);
                     expectPlaced(window(), globalRect(box), "the question after a resize");
                     QWidget* overlay = window()->findChild<QWidget*>(QStringLiteral("lockOverlay"));
                     ASSERT_NE(overlay, nullptr);
                     EXPECT_TRUE(overlay->isVisible()) << "the window is no longer dimmed";
                     EXPECT_EQ(overlay->size(), window()->size()) << "the dimming does not cover the window";
                 }
                 click(cancel);
             });
        ASSERT_TRUE(runSteps());
        EXPECT_FALSE(window()->isLocked());

        // The SFTP form, and a notice while it is open.
        QPointer<QWidget> form;
        stepClick(QStringLiteral("SFTP Credentials"));
        step("the SFTP form", [this]() -> QWidget* {
                 const auto forms = visible<oxel_gui::wxSFTPCredentialsDialog>();
                 return forms.empty() ? nullptr : forms.front();
             },
             [this, &form](QWidget* w) {
                 form = w;
                 expectPlaced(window(), w->frameGeometry(), "the SFTP form");
                 EXPECT_GE(w->height(), w->layout()->totalMinimumSize().height()) << "the form is squeezed";
                 auto* path = w->findChild<QLineEdit*>(QStringLiteral("targetPathField"));
                 ASSERT_NE(path, nullptr);
                 typeInto(path, QStringLiteral("x"));
             });
        stepClick(QStringLiteral("Save"));
        oxel_gui::wxNotification* notice = window()->notificationWidget();
        step("the notice of the saved credentials", [notice]() -> QWidget* { return notice->isVisible() ? notice : nullptr; },
             [this, notice, &form](QWidget*) {
                 ASSERT_FALSE(form.isNull());
                 EXPECT_FALSE(notice->geometry().intersects(form->frameGeometry()))
                     << "the notice at " << notice->x() << "," << notice->y() << " lies on the form";
                 EXPECT_TRUE(window()->geometry().contains(notice->geometry()));
                 notice->hide();
                 click(form->findChild<QWidget*>(QStringLiteral("closeButton")));
             });
        ASSERT_TRUE(runSteps());
        ASSERT_TRUE(waitUntil([&] { return form.isNull() || !form->isVisible(); }));

        // The training wizard.
        stepClick(QStringLiteral("Start New Training"));
        step("the training wizard", [] { return qobject_cast<oxel_gui::wxVirtualWizard*>(activeModal()); },
             [this](QWidget* wizard) {
                 expectPlaced(window(), wizard->frameGeometry(), "the training wizard");
                 wizard->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
             });
        ASSERT_TRUE(runSteps());
        ASSERT_TRUE(waitUntil([] { return activeModal() == nullptr; }));
    }
}
