#pragma once
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QPushButton;
class QRegularExpressionValidator;
class QObject;
class QWidget;

namespace oxel_gui {

class wxIconButton;

// Names of defects and generated datasets: 1 to maxLength characters, none of
// * ? < > | " / : % &. Partial (empty) input is allowed while typing.
QRegularExpressionValidator* newGenAINameValidator(int maxLength, QObject* parent);

// Inter at a Qt 5 weight and point size, antialiased.
QFont genAIFont(int pointSize, int weight);

// The chevron of an "Advanced Settings" header: right-chevron icon, off.
wxIconButton* newAdvancedChevron(QWidget* parent);
// The text button beside the chevron; a click flips the chevron.
QPushButton* newAdvancedButton(QWidget* parent, wxIconButton* chevron);
// Down chevron and panel shown when expanded, right chevron and hidden otherwise.
void setAdvancedPanelVisible(wxIconButton* chevron, QWidget* panel, bool expanded);

// The small info icon of an option, with its tool tip lines.
wxIconButton* newInfoButton(QWidget* parent, const QStringList& toolTipLines);

// Key handling of the GenAI pages: Return and Enter go on to the wizard frame
// (which presses Next when it may), every other key stops at the page.
void handleGenAIPageKey(QKeyEvent* event, const char* pageName);

// The C locale without group separators: what the number fields accept and
// how they are read, whatever the user's locale.
QLocale genAINumberLocale();
// Field texts as numbers, in the C locale whatever the user's locale;
// 0 when the text does not read.
int readIntField(const QString& text);
double readDoubleField(const QString& text, bool* ok = nullptr);

} // namespace oxel_gui
