#pragma once
#include <QLineEdit>

namespace oxel_gui {

// Name field of dialogs and wizard steps. The colours are style-sheet colour
// texts ("white", "#56585b", "rgb(86, 88, 91)"): the first colours the text,
// the second the placeholder.
class wxTextBox : public QLineEdit
{
    Q_OBJECT
public:
    wxTextBox(QWidget* parent, const QString& placeholder, const QString& textColor,
              const QString& placeholderColor);
};

// Reads a colour as style sheets write it: a name, "#rrggbb", "rgb(r, g, b)"
// or "rgba(r, g, b, a)". Answers an invalid colour for anything else.
QColor colorFromStyleText(const QString& text);

} // namespace oxel_gui
