/*
 * Counts the processors in the process's affinity mask, with the machine's count as the fallback.
 */
#include "base/Cores.h"

#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

unsigned UsableCores()
{
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    // Each step clears the lowest set bit, so a mask of binary 1011 counts 3.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++count;
#elif defined(__EMSCRIPTEN__)
    // The browser's core is built without threads.
    unsigned count = 1;
#else
    cpu_set_t set;
    unsigned count = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // Still 0 when the affinity call failed; hardware_concurrency may return 0 too.
    if (count == 0)
        count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}
