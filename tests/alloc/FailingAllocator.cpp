/*
 * Makes one chosen allocation return null and records the requests made between Arm and Disarm.
 * The wrapped C functions and the non-throwing operator new ask Fails first, then go on to the
 * real allocator. Arm resets the shared counters, so each run numbers its calls from 1.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* block, size_t size);

namespace failing {
namespace {

bool armed = false;
long calls = 0;
long failAtCall = 0;
// Fixed storage: recording must not allocate through the functions it watches.
Call seen[4096];
size_t seenCount = 0;

bool Fails(Kind kind, size_t size)
{
    if (!armed)
        return false;
    ++calls;
    // Past 4096 calls the recording stops, but the counting goes on.
    if (seenCount < sizeof seen / sizeof seen[0])
        seen[seenCount++] = Call{kind, size};
    // Equality fails a single call: with failAt 3, calls 1, 2 and 4 succeed. Counting starts at 1,
    // so 0 never matches.
    return calls == failAtCall;
}

}  // namespace

void Arm(long failAt)
{
    calls = 0;
    seenCount = 0;
    failAtCall = failAt;
    armed = true;
}

std::vector<Call> Disarm()
{
    armed = false;
    return std::vector<Call>(seen, seen + seenCount);
}

}  // namespace failing

extern "C" void* __wrap_malloc(size_t size)
{
    return failing::Fails(failing::Kind::Malloc, size) ? nullptr : __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    return failing::Fails(failing::Kind::Calloc, count * size) ? nullptr : __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* block, size_t size)
{
    return failing::Fails(failing::Kind::Realloc, size) ? nullptr : __real_realloc(block, size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return failing::Fails(failing::Kind::New, size) ? nullptr : __real_malloc(size == 0 ? 1 : size);
}

void* operator new(size_t size)
{
    // Bypasses Fails, so allocations through throwing new are neither counted nor failed.
    void* block = __real_malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept
{
    // Both operator new forms take their blocks from __real_malloc, so free matches them.
    free(block);
}

void operator delete(void* block, size_t) noexcept
{
    free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    free(block);
}
