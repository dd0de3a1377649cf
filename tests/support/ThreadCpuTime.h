#pragma once
#include <ctime>

// Milliseconds of CPU time the calling thread has used: what the thread
// itself did, however busy the machine is (wall-clock gaps grow when other
// programs take the cores, this does not).
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The sanitizers make the program slower, allocations and memory accesses
// up to ten times: a bound on time written for the plain build is this many
// times wider under them (they are there to find memory faults and races;
// the plain build keeps the bound).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerTimeScale = 10;
#else
inline constexpr int kSanitizerTimeScale = 1;
#endif
