#include "models/ModelDialogs.h"

#include <QDialog>
#include <QFileDialog>

ModelDialogs& modelDialogs()
{
    static ModelDialogs dialogs{
        [](QWidget* parent, const QString& caption, const QString& start) {
            return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
        },
        [](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, start, filter);
        },
        [](QDialog* dialog) { return dialog->exec(); }};
    return dialogs;
}
