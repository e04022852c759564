// A test-only seam: the program is linked with --wrap for malloc, calloc and
// realloc and replaces the non-throwing operator new, so that the n-th allocation
// after Arm() fails. Every allocation made while armed is recorded with its size.
#pragma once

#include <cstddef>
#include <vector>

namespace failing {

enum class Kind { Malloc,
                  Calloc,
                  Realloc,
                  New };

struct Call {
    Kind kind;
    size_t size;
};

// Starts counting; the failAt-th call fails (0: none fails).
void Arm(long failAt);
// Stops counting and returns the calls seen since Arm().
std::vector<Call> Disarm();

}  // namespace failing
