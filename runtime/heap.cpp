#include "runtime/heap.h"

#include <cstring>

#include "platform/win32/win32.h"

// Zero filler around every block; the mixer's one read before a sample's first frame
// (ping-pong reflected at loop start 0) lands in the front margin and reads 0.
constexpr uint32_t MARGIN = 16;

void* MemAlloc(uint32_t size) {
    // Sizes near 4 GiB must not wrap into a tiny block: the sum is formed at 64 bits.
    uint8_t* block = (uint8_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (size_t)size + 2 * MARGIN);
    if (!block) return nullptr;
    return block + MARGIN;
}

void* MemAllocZeroed(uint32_t count, uint32_t size) {
    uint64_t bytes = (uint64_t)count * size;
    // A product past 32 bits would wrap into a smaller block than the caller asked for.
    if (bytes > 0xFFFFFFFFull) return nullptr;
    void* block = MemAlloc((uint32_t)bytes);
    if (block) memset(block, 0, (size_t)bytes);
    return block;
}

void MemFree(void* block) {
    if (!block) return;
    HeapFree(GetProcessHeap(), 0, (uint8_t*)block - MARGIN);
}
