/*
 * Runs one-line prompts and maps their keys to accept or reject; both functions store the trimmed
 * field text.
 */
#include "widgets/InputDialogSupport.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

namespace oxel_gui {

int execLineInput(QDialog* dialog, QLineEdit* field, const QString& initialText, QString& text)
{
    field->setText(initialText);
    field->setFocus();
    text = initialText;
    const int result = dialog->exec();
    text = field->text().trimmed();
    return result;
}

bool handleLineInputKey(QDialog* dialog, QLineEdit* field, QKeyEvent* event, QString& text)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        dialog->reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Stored before accept(), so that slots run by the dialog's closing already see the final
        // text.
        text = field->text().trimmed();
        dialog->accept();
        return true;
    default:
        return false;
    }
}

} // namespace oxel_gui
