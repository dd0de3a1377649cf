#pragma once
#include <cstddef>

// Last-chance handling of fatal signals (segmentation fault, arithmetic
// faults, illegal instruction, bus error, stack overflow): one line
// "Exception! Reason: ..." goes to the exceptions log, written with
// async-signal-safe calls only, and the process ends with a non-zero code.
// Installed once by main before anything else runs.
void installFaultHandlers();

enum class FaultDecision { Handle, ContinueSearch };

// The reason text of a fatal signal: "EXCEPTION_..." for the known faults, or
// "Error Code <n>" with the matching platform-neutral code number.
// Handle ends the process; ContinueSearch lets the default action run.
FaultDecision faultReason(int signo, int siCode, bool stackOverflow, char* out, std::size_t size);

// Exit code of a handled fault.
inline constexpr int kFaultExitBase = 128;
