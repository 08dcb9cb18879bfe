#include "runtime/heap.h"

#include <cstdlib>
#include <cstring>

// Zero filler around every block; the mixer's one read before a sample's first frame
// (ping-pong reflected at loop start 0) lands in the front margin and reads 0.
constexpr uint32_t MARGIN = 16;

void* MemAlloc(uint32_t size)
{
    // Sizes near 4 GiB must not wrap into a tiny block: the sum is formed at 64 bits.
    // The C allocator is this platform's process heap (what HeapAlloc stands on), called
    // directly so that the heap needs no platform library.
    uint8_t* block = (uint8_t*)calloc(1, (size_t)size + 2 * MARGIN);
    if (!block)
        return nullptr;
    return block + MARGIN;
}

void* MemAllocZeroed(uint32_t count, uint32_t size)
{
    uint64_t bytes = (uint64_t)count * size;
    // A product past 32 bits would wrap into a smaller block than the caller asked for.
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    void* block = MemAlloc((uint32_t)bytes);
    if (block)
        memset(block, 0, (size_t)bytes);
    return block;
}

void MemFree(void* block)
{
    if (!block)
        return;
    free((uint8_t*)block - MARGIN);
}
