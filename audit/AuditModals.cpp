/*
 * Routes each modal step through one shared set of replaceable hooks. Every function looks up its
 * own hook at the time of the call: a set hook answers in place of the user, an empty one lets the
 * real wizard, dialog, menu or chooser run. Callers get the same kind of result either way.
 */
#include "audit/AuditModals.h"

#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxMenu.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/FileDialogs.h"

#include <QDialog>
#include <QMenu>

namespace audit {

ModalHooks& modalHooks()
{
    // One instance for the whole process, handed out by reference, so a hook stays in force until
    // it is replaced or emptied.
    static ModalHooks hooks;
    return hooks;
}

void runWizard(oxel_gui::wxVirtualWizard* wizard)
{
    if (modalHooks().wizard)
        modalHooks().wizard(wizard);
    else
        wizard->run();
}

int runDialog(QDialog* dialog)
{
    if (!modalHooks().dialog)
        return dialog->exec();
    // An answered dialog still finishes, so whatever it does on its end
    // (the lock release) happens as in a real run.
    bool ended = false;
    // Notes whether the hook itself closed the dialog, so done() below doesn't finish it a second
    // time.
    const QMetaObject::Connection c = QObject::connect(dialog, &QDialog::finished, [&ended](int) { ended = true; });
    const int result = modalHooks().dialog(dialog);
    // The lambda refers to a local variable, so the connection must go before this function
    // returns.
    QObject::disconnect(c);
    if (!ended)
        dialog->done(result);
    return result;
}

int askQuestion(QWidget* parent, const QString& title, const QString& message, const QString& confirm)
{
    if (modalHooks().question)
        return modalHooks().question(title, message, confirm);
    oxel_train_gui::wxDialogQuestionBox* box = oxel_train_gui::wxDialogQuestionBox::instance();
    // A parent 800 wide and a box 300 wide give x = 400 - 150 = 250.
    if (parent)
        box->move(parent->width() / 2 - box->width() / 2, parent->height() / 2 - box->height() / 2);
    return box->run(title, message, confirm, QStringLiteral("Cancel"),
                    IconRegistry::instance()->signDeletePixmap());
}

int askText(oxel_gui::wxDialogInput* prompt, const QString& title, const QString& message, QString* text)
{
    if (modalHooks().input)
        return modalHooks().input(title, message, text);
    const int result = prompt->run(title, message, QString(), false);
    // The text is copied whatever the result, so callers must check the result before using it.
    if (text)
        *text = prompt->text();
    return result;
}

int runMenu(QMenu* menu, QPoint globalPosition)
{
    if (modalHooks().menu)
        return modalHooks().menu(menu, globalPosition);
    if (auto* own = qobject_cast<oxel_gui::wxMenu*>(menu))
        return own->execAt(globalPosition);
    QAction* chosen = menu->exec(globalPosition);
    // The index counts all of the menu's own actions, separators included. A dismissed menu gives
    // -1.
    return chosen ? menu->actions().indexOf(chosen) : -1;
}

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    if (modalHooks().openFile)
        return modalHooks().openFile(caption, folder, filter);
    return oxel_gui::chooseOpenFile(parent, caption, folder, filter);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    if (modalHooks().existingFolder)
        return modalHooks().existingFolder(caption, folder);
    return oxel_gui::chooseDirectory(parent, caption, folder);
}

} // namespace audit
