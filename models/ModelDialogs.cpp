/*
 * Holds one set of dialog functions for the whole program, built on first use and returned by
 * reference, so a function replaced by one caller serves all later ones.
 */
#include "models/ModelDialogs.h"
#include "widgets/FileDialogs.h"

#include <QDialog>

ModelDialogs& modelDialogs()
{
    static ModelDialogs dialogs{
        [](QWidget* parent, const QString& caption, const QString& start) {
            return oxel_gui::chooseDirectory(parent, caption, start);
        },
        [](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
            return oxel_gui::chooseOpenFile(parent, caption, start, filter);
        },
        [](QDialog* dialog) { return dialog->exec(); }};
    return dialogs;
}
