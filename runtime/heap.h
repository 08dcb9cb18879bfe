#pragma once
// Zero-filled heap blocks from the process heap (the C allocator). Each block carries 16 zeroed bytes of
// margin before and after what the caller gets. Main thread only (the audio thread
// never allocates).
#include <cstdint>

void* MemAlloc(uint32_t size); // null when the heap refuses
void* MemAllocZeroed(uint32_t count, uint32_t size);
void MemFree(void* block); // null is ignored
