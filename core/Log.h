#pragma once
#include <string>

// Console and log-file lines shared by every part of the program.
// Safe to call from any thread; lines of two threads may interleave.

inline constexpr const char* kVerboseLogFile = "verbose_log.txt";
inline constexpr const char* kExceptionsLogFile = "quantivaapp_exceptions_log.txt";
inline constexpr long long kLogFileCap = 20971520; // 20 MiB

// "%Y-%m-%d %H:%M:%S" in local time, "ERROR_TIME" or "FORMAT_ERROR" on failure.
std::string currentTimestamp();

// "<timestamp> <message>" cut at 1023 characters; level 0 green, 1 yellow,
// 2 cyan, 3 red (colours only when standard output is a terminal).
void consoleLog(const std::string& message, int level);

// "%s | %s | %s\n" with timestamp, message and level word; a file over the cap
// is deleted before the line is appended. The exceptions log is owner-only.
void appendLogFile(const std::string& message, int level, const std::string& path);

// Appends to verbose_log.txt only when verbose mode is on.
void verboseLog(const std::string& message, int level);
