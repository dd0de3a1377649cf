#pragma once
#include <QMessageBox>
#include <QString>

#include <memory>

class QWidget;

// The start-up sequence: single instance, write probe, settings, local.db,
// main window, event loop. Answers the event loop's result, 0 when start-up
// stops at one of its two warnings, non-zero when local.db cannot be used or
// after an escaping exception.
int runApplication(int argc, char** argv);

// The program's one end, after the event loop and before runApplication
// returns: the main window goes (each screen stops and joins its workers),
// then what was left for deletion and the windows of nobody's, then every
// process-wide worker (backgroundwork::endBackgroundWork), last the store is
// closed. Answers the result; a thread that cannot be joined ends the process
// with it at once.
int endProgram(std::unique_ptr<QWidget> window, int result);

// Sets QT_FONT_DPI to "120" when it is unset or empty.
void ensureFontDpi();

// Sets QT_XCB_GL_INTEGRATION to "none" unless it is set: the program draws
// nothing with OpenGL. A value the user set is kept.
void ensureNoGlIntegration();

// Creates, closes and removes "sample.txt" in the working folder.
bool probeWorkingFolderWritable();

// Warning box of start-up, titled "Warning!".
void showStartupWarning(const QString& text);

// Modal box of start-up with its own title; under OXEL_TEST_DISMISS_DIALOGS it
// prints "Warning box: <title> | <text>" and closes by itself.
void showStartupMessage(QMessageBox::Icon icon, const QString& title, const QString& text);

inline constexpr const char* kSingleInstanceKey = "quantiva_raroder_app";
inline constexpr const char* kWriteProbeFile = "sample.txt";
// The lock of the store in the working folder, held while the program runs.
inline constexpr const char* kStoreLockFile = "local.db.lock";
