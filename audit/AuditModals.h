#pragma once
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <functional>

class QDialog;
class QMenu;
class QWidget;

namespace oxel_gui {
class wxDialogInput;
class wxVirtualWizard;
}

namespace audit {

// Every modal step of the audit screen and its pages runs through these
// hooks: wizards, dialogs, the shared question box, the name prompt, pop-up
// menus and file choosers. Empty hooks run the real thing; tests install
// their own answers. GUI thread only.
struct ModalHooks
{
    std::function<void(oxel_gui::wxVirtualWizard* wizard)> wizard;
    // Any other dialog run with exec(): its result.
    std::function<int(QDialog* dialog)> dialog;
    // The shared question box: 1 confirms.
    std::function<int(const QString& title, const QString& message, const QString& confirm)> question;
    // The name prompt: its result; text receives the trimmed text.
    std::function<int(const QString& title, const QString& message, QString* text)> input;
    // A pop-up menu: the index of the chosen entry, -1 for none.
    std::function<int(QMenu* menu, QPoint globalPosition)> menu;
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)> openFile;
    std::function<QString(const QString& caption, const QString& folder)> existingFolder;
};

ModalHooks& modalHooks();

void runWizard(oxel_gui::wxVirtualWizard* wizard);
int runDialog(QDialog* dialog);
// The shared question box with the confirm text, "Cancel" and the sign-delete
// picture, centred in parent.
int askQuestion(QWidget* parent, const QString& title, const QString& message, const QString& confirm);
// Runs the prompt (which the caller built); answers its result and the text.
int askText(oxel_gui::wxDialogInput* prompt, const QString& title, const QString& message, QString* text);
int runMenu(QMenu* menu, QPoint globalPosition);
QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder);

} // namespace audit
