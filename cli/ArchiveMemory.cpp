#include "ArchiveMemory.h"

#include <sqlite3.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// A block is a header and its bytes. The header holds the block's class, or
// for a block larger than every class its size (always past the last class).
typedef uint64_t Header;
const size_t kHeader = sizeof(Header);

// The classes: 16 to 128 bytes by 16, then four a doubling (a quarter apart,
// so that a page of the page cache wastes little) up to kLargest.
const size_t kSmallClasses = 8;
const size_t kLargest = size_t(64) << 10;
const size_t kClasses = kSmallClasses + 4 * 9;  // 128 << 9 is kLargest
// Carved into blocks of the classes; never given back (SQLite's use peaks and
// stays, and a block freed is taken again by its class).
const size_t kChunk = size_t(1) << 20;

size_t ClassSize(size_t c)
{
    if (c < kSmallClasses)
        return (c + 1) * 16;
    size_t base = size_t(128) << ((c - kSmallClasses) / 4);
    return base + ((c - kSmallClasses) % 4 + 1) * (base / 4);
}

// The smallest class of at least bytes (1 to kLargest).
size_t ClassOf(size_t bytes)
{
    if (bytes <= 128)
        return (bytes + 15) / 16 - 1;
    size_t doubling = 0;
    size_t base = 128;
    while (bytes > 2 * base) {
        base *= 2;
        ++doubling;
    }
    size_t quarter = ((bytes - base) * 4 + base - 1) / base;  // 1 to 4
    return kSmallClasses + doubling * 4 + quarter - 1;
}

// Memory straight from the system, of a multiple of its pages.
const size_t kPage = 4096;

void* SystemMemory(size_t bytes)
{
#ifdef _WIN32
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
#endif
}

void FreeSystemMemory(void* memory, size_t bytes)
{
#ifdef _WIN32
    (void)bytes;
    VirtualFree(memory, 0, MEM_RELEASE);
#else
    munmap(memory, bytes);
#endif
}

struct Heap {
    std::mutex lock;
    void* free[kClasses] = {};  // each block's first bytes point to the next
    char* carve = nullptr;      // the current chunk's rest
    char* end = nullptr;
};
Heap heap;

char* Carve(size_t bytes)
{
    if (static_cast<size_t>(heap.end - heap.carve) < bytes) {
        // The rest of a chunk (less than one block of the class asked) is left.
        char* chunk = static_cast<char*>(SystemMemory(kChunk));
        if (chunk == nullptr)
            return nullptr;
        heap.carve = chunk;
        heap.end = chunk + kChunk;
    }
    char* block = heap.carve;
    heap.carve += bytes;
    return block;
}

Header& HeaderOf(void* block)
{
    return *reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader);
}

int Allocator_Init(void*)
{
    return SQLITE_OK;
}

void Allocator_Shutdown(void*) {}

void* Allocator_Malloc(int bytes)
{
    return ArchiveMemoryAllocate(bytes);
}

void Allocator_Free(void* block)
{
    ArchiveMemoryFree(block);
}

void* Allocator_Realloc(void* block, int bytes)
{
    return ArchiveMemoryResize(block, bytes);
}

int Allocator_Size(void* block)
{
    return ArchiveMemorySize(block);
}

int Allocator_Roundup(int bytes)
{
    return ArchiveMemoryRoundup(bytes);
}

}  // namespace

void* ArchiveMemoryAllocate(int bytes)
{
    if (bytes <= 0)
        return nullptr;
    size_t size = static_cast<size_t>(bytes);
    if (size > kLargest) {
        // Rare (the page cache's first pages, a long value): pages of their own.
        if (size > SIZE_MAX - kHeader - kPage)
            return nullptr;
        size_t mapped = (size + kHeader + kPage - 1) / kPage * kPage;
        char* block = static_cast<char*>(SystemMemory(mapped));
        if (block == nullptr)
            return nullptr;
        *reinterpret_cast<Header*>(block) = mapped - kHeader;
        return block + kHeader;
    }
    size_t c = ClassOf(size);
    std::lock_guard<std::mutex> held(heap.lock);
    void* block = heap.free[c];
    if (block != nullptr) {
        memcpy(&heap.free[c], block, sizeof(void*));
        return block;
    }
    char* carved = Carve(kHeader + ClassSize(c));
    if (carved == nullptr)
        return nullptr;
    *reinterpret_cast<Header*>(carved) = c;
    return carved + kHeader;
}

void ArchiveMemoryFree(void* block)
{
    if (block == nullptr)
        return;
    Header header = HeaderOf(block);
    if (header >= kClasses) {
        FreeSystemMemory(static_cast<char*>(block) - kHeader, static_cast<size_t>(header) + kHeader);
        return;
    }
    std::lock_guard<std::mutex> held(heap.lock);
    memcpy(block, &heap.free[header], sizeof(void*));
    heap.free[header] = block;
}

void* ArchiveMemoryResize(void* block, int bytes)
{
    if (block == nullptr)
        return ArchiveMemoryAllocate(bytes);
    int had = ArchiveMemorySize(block);
    if (bytes > 0 && bytes <= had && (HeaderOf(block) < kClasses || bytes > static_cast<int>(kLargest)))
        return block;  // it fits where it is (a large block left large)
    void* moved = ArchiveMemoryAllocate(bytes);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, static_cast<size_t>(had < bytes ? had : bytes));
    ArchiveMemoryFree(block);
    return moved;
}

int ArchiveMemorySize(void* block)
{
    if (block == nullptr)
        return 0;
    Header header = HeaderOf(block);
    if (header < kClasses)
        return static_cast<int>(ClassSize(static_cast<size_t>(header)));
    return header > static_cast<Header>(INT32_MAX) ? INT32_MAX : static_cast<int>(header);
}

int ArchiveMemoryRoundup(int bytes)
{
    if (bytes <= 0)
        return 16;
    size_t size = static_cast<size_t>(bytes);
    if (size <= kLargest)
        return static_cast<int>(ClassSize(ClassOf(size)));
    size_t rounded = (size + kHeader + kPage - 1) / kPage * kPage - kHeader;
    return rounded > static_cast<size_t>(INT32_MAX) ? bytes : static_cast<int>(rounded);
}

bool UseArchiveMemory()
{
    static const sqlite3_mem_methods methods = {Allocator_Malloc, Allocator_Free,    Allocator_Realloc,
                                                Allocator_Size,   Allocator_Roundup, Allocator_Init,
                                                Allocator_Shutdown, nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK)
        return false;
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}
