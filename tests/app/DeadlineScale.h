#pragma once

// A build under AddressSanitizer or ThreadSanitizer runs several times
// slower: the program tests' deadlines and time bounds grow with it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kFlowDeadlineScale = 3;
#else
inline constexpr int kFlowDeadlineScale = 1;
#endif
