#pragma once
#include <QString>

#include <string>

class QTableView;

class QVBoxLayout;
class QWidget;

namespace oxel_train_gui {

// The frame the list screens (tasks, users) share: a white 18 pt title on
// the left, one action button on the right, 60 px of space, and below it
// the layout the screen fills with its table. Answers that layout.
QVBoxLayout* buildListScreenFrame(QWidget* screen, const QString& title, QWidget* actionButton);

// Places a list screen beside the side bar and under the title bar.
void placeListScreen(QWidget* screen);

// The look and behaviour both list tables share: 72 px rows without a row
// header, whole-row single selection, alternating colours, no grid.
void setUpListTable(QTableView* table);

// An ISO date (with or without milliseconds) as the lists show it; empty
// when it does not parse.
QString listDateText(const std::string& isoDate);

} // namespace oxel_train_gui
