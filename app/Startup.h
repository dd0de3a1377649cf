#pragma once
#include <QString>

// The start-up sequence: single instance, write probe, settings, local.db,
// main window, event loop. Answers the event loop's result, 0 when start-up
// stops at one of its two warnings, non-zero after an escaping exception.
int runApplication(int argc, char** argv);

// Sets QT_FONT_DPI to "120" when it is unset or empty.
void ensureFontDpi();

// Creates, closes and removes "sample.txt" in the working folder.
bool probeWorkingFolderWritable();

// Warning box shown when start-up stops.
void showStartupWarning(const QString& text);

inline constexpr const char* kSingleInstanceKey = "quantiva_raroder_app";
inline constexpr const char* kWriteProbeFile = "sample.txt";
