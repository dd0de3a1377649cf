#pragma once
#include <QFont>
#include <string>

namespace oxel_train_gui {

// Inter at the point size and weight, antialiasing preferred.
QFont annotationFont(int pointSize, int weight);

// Appends the line at the info level to the verbose log in verbose mode.
void annotationLog(const std::string& line);

} // namespace oxel_train_gui
