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
