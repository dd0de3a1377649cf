#include "shell/ScreenInterface.h"

namespace oxel_train_gui {

ShellScreen::ShellScreen(QWidget* parent) : scrScreenQt(parent) {}

void ShellScreen::slotOnApplicationQuit() {}

void ShellScreen::slotOnLogOut() {}

} // namespace oxel_train_gui
