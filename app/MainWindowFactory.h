#pragma once
#include <QWidget>

#include "shell/MainWindow.h"

// The screens of the program, one line each, with the parts each is built
// with (wizard steps and pages from other libraries, the imageset download);
// nothing is installed process-wide, so a test composes the same program.
oxel_train_gui::MainWindowParts programScreens();

// Shows the splash screen with the version, builds the main window (1280 x 800,
// style sheet, property type = "main_window") with programScreens(), shows it
// maximised and answers it; the caller deletes it after the event loop.
QWidget* createMainWindow();
