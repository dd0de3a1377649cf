#pragma once
#include <QString>

class QDialog;
class QKeyEvent;
class QLineEdit;

namespace oxel_gui {

// Shared by the one-line prompts: runs the dialog modally with the field
// preset and focused, and answers the exec result; `text` ends as the field's
// text trimmed, whatever the result.
int execLineInput(QDialog* dialog, QLineEdit* field, const QString& initialText, QString& text);

// Escape rejects, Return and Enter take the trimmed text and accept. Answers
// false for any other key, which the caller hands to its base class.
bool handleLineInputKey(QDialog* dialog, QLineEdit* field, QKeyEvent* event, QString& text);

} // namespace oxel_gui
