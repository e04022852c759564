// SQLite's memory for --index and --query: an allocator of its own, so that
// the writer's many small allocations do not queue for the heap's one lock
// with the runner's workers (the runner keeps every thread on one heap).
#pragma once

#include <cstddef>

// Gives SQLite the allocator. Call before any other use of SQLite in the
// process; a later call, or one after SQLite started, leaves SQLite's own
// allocator (and returns false).
bool UseArchiveMemory();

// The allocator's calls, for its tests; thread-safe. Blocks are 8-byte
// aligned; a size of 0 or less is refused (null).
void* ArchiveMemoryAllocate(int bytes);
void ArchiveMemoryFree(void* block);        // null is a no-op
void* ArchiveMemoryResize(void* block, int bytes);  // null on failure, block kept
int ArchiveMemorySize(void* block);         // the bytes usable; 0 for null
int ArchiveMemoryRoundup(int bytes);        // what a request of bytes gets
