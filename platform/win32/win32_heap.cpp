// The process heap over the C runtime's allocator.
#include "platform/win32/win32.h"

#include <cstdlib>

static int s_processHeap; // only its address is used, as the heap's handle

HANDLE GetProcessHeap() { return &s_processHeap; }

LPVOID HeapAlloc(HANDLE, DWORD flags, size_t bytes)
{
    // HeapAlloc of 0 bytes gives a valid, distinct block; malloc(0) may give null.
    if (bytes == 0)
        bytes = 1;
    return (flags & HEAP_ZERO_MEMORY) ? calloc(1, bytes) : malloc(bytes);
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block)
{
    free(block);
    return TRUE;
}
