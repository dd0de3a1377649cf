#pragma once
#include <string>

inline constexpr const char* kProgramVersion = "6.2.0";

// The process-wide version text, set at start-up; read by the splash screen
// and the about box.
extern std::string g_versionText;
