#pragma once
#include <QWidget>

#include "shell/MainWindow.h"

// The screens of the program, one line each; every screen built so far is
// here, the others show a stand-in with their title.
oxel_train_gui::MainWindowParts programScreens();

// Shows the splash screen with the version, builds the main window (1280 x 800,
// style sheet, property type = "main_window") with programScreens(), shows it
// maximised and answers it; the caller deletes it after the event loop.
QWidget* createMainWindow();
