#pragma once
#include <QString>

class QVBoxLayout;
class QWidget;

namespace oxel_train_gui {

// The frame the list screens (tasks, users) share: a white 18 pt title on
// the left, one action button on the right, 60 px of space, and below it
// the layout the screen fills with its table. Answers that layout.
QVBoxLayout* buildListScreenFrame(QWidget* screen, const QString& title, QWidget* actionButton);

// Places a list screen beside the side bar and under the title bar.
void placeListScreen(QWidget* screen);

} // namespace oxel_train_gui
