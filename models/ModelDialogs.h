#pragma once
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The modal choices of the model flows. They default to the Qt file dialogs
// and to QDialog::exec; tests put their own answers in place.
struct ModelDialogs
{
    // (parent, caption, start folder) -> folder, empty when cancelled
    std::function<QString(QWidget*, const QString&, const QString&)> chooseFolder;
    // (parent, caption, start folder, filter) -> file, empty when cancelled
    std::function<QString(QWidget*, const QString&, const QString&, const QString&)> chooseFile;
    // runs a confirmation dialog, answers its result (1 confirmed)
    std::function<int(QDialog*)> runDialog;
};
ModelDialogs& modelDialogs();
