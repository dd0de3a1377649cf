#pragma once
#include <QWidget>

// Shows the splash screen with the version, builds the main window (1280 x 800,
// style sheet, property type = "main_window"), shows it maximised and answers
// it; the caller deletes it after the event loop.
QWidget* createMainWindow();
