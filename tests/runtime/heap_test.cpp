#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Heap, ZeroBytesGiveValidDistinctBlocks)
{
    void* a = MemAlloc(0);
    void* b = MemAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    MemFree(a);
    MemFree(b);
    MemFree(nullptr); // ignored
}

TEST(Heap, BlocksAndTheirMarginsAreZero)
{
    // Dirty the heap first so that a reused block would show old bytes.
    for (int round = 0; round < 2; round++) {
        for (uint32_t size : {1u, 15u, 16u, 1000u, 65536u}) {
            SCOPED_TRACE(size);
            uint8_t* block = (uint8_t*)(round ? MemAllocZeroed(size, 1) : MemAlloc(size));
            ASSERT_NE(block, nullptr);
            for (int32_t i = -16; i < (int32_t)size + 16; i++)
                ASSERT_EQ(block[i], 0) << "offset " << i;
            memset(block, 0xA5, size);
            MemFree(block);
        }
    }
}

TEST(Heap, ZeroedCountTimesSizeThatOverflowsIsRefused)
{
    // 0x10000 x 0x10001 wraps to 0x10000 in 32 bits: a block far smaller than asked.
    EXPECT_EQ(MemAllocZeroed(0x10000, 0x10001), nullptr);
    void* block = MemAllocZeroed(100, 3);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(((uint8_t*)block)[i], 0);
    MemFree(block);
}
