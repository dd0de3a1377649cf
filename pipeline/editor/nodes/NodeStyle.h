#pragma once
#include <QFont>
#include <QString>

class QBoxLayout;
class QComboBox;
class QJsonObject;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {
class wxCheckBox;
}

// The look shared by every node widget: style sheets, fonts and the frame.
namespace nodestyle {

extern const char* const kFrame;          // "NODE_BACKGROUND"
extern const char* const kLabel;
extern const char* const kSpinBox;
extern const char* const kComboBox;
extern const char* const kPushButton;
extern const char* const kLineEdit;
extern const char* const kSlider;
extern const char* const kListView;
extern const char* const kGenerateOutput;
extern const char* const kToolTip;
extern const char* const kMissingColour;  // appended to a combo box showing a missing entry

// "Inter" at the size and weight, anti-aliased; registers the fonts first.
QFont font(int pointSize, int weight = 57);

// The outer widget (object name, transparent background sheet, margins
// 0, top, 0, 0, spacing 0) holding the "NODE_BACKGROUND" frame; answers the
// frame's layout. The outer widget is returned through outer.
QVBoxLayout* buildFrame(QWidget** outer, const QString& objectName, const QString& outerSheet, int topMargin = 5);

// A label in the family font and label sheet, appended to layout (when given).
QWidget* addLabel(QBoxLayout* layout, const QString& text, const QString& sheet = QString(kLabel));

// The "Generate Output" box (unchecked), or a box of the same look with another text.
oxel_gui::wxCheckBox* makeCheckBox(const QString& text, const QString& objectName = QStringLiteral("checkboxGenerateOutput"),
                                   int pointSize = 9);

// A label and below it an integer spin box (step 1) or a plain choice list,
// in the family font and sheets.
QSpinBox* addSpinBox(QBoxLayout* layout, const QString& label, int minimum, int maximum, int value,
                     const QString& labelSheet = QString(kLabel));
QComboBox* addChoice(QBoxLayout* layout, const QString& label, const QStringList& items);

// Sets a choice list from a stored index; an index outside the list selects
// the first item, so a valid index is saved back.
void setChoice(QComboBox* box, int index);

// The integer of key in object: 0 when missing, mistyped or fractional.
int intOf(const QJsonObject& object, const char* key);

} // namespace nodestyle
