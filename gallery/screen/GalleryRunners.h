#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QPixmap;
class QWidget;

namespace oxel_gui {
class wxMenu;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

// The modal steps of the gallery screen: the shared question box, the text
// prompt, the pop-up menus, wizards and dialogs. The screen runs the real
// ones; tests put answers in their place.
struct GalleryRunners
{
    // 1 confirm, 0 cancel, -1 closed by the cross.
    std::function<int(const QString& title, const QString& message, const QString& confirm, const QString& cancel,
                      const QPixmap* icon)>
        question;
    // The modal result (greater than 0 when accepted); the trimmed text in *text.
    std::function<int(const QString& title, const QString& message, const QString& initialText, QString* text)>
        input;
    // The chosen entry's index, -1 for none.
    std::function<int(oxel_gui::wxMenu* menu, QPoint globalPosition)> menu;
    std::function<void(oxel_gui::wxVirtualWizard* wizard)> wizard;
    std::function<int(QDialog* dialog)> dialog;
    // The files chosen in an open-files dialog; none when cancelled.
    std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>
        openFiles;
    // The folder chosen in a directory dialog; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder)> openFolder;
};

} // namespace oxel_train_gui
