#include "runtime/random.h"

#include <gtest/gtest.h>

// 0xD13C8AF5, 0xFFC27482, 0x82A6958B, 0x21AC240A, 0x09110BBA: the first MT19937 words
// for seed 4357 under the 69069 initialisation, masked to 15 bits.
static const int32_t FIRST_FIVE[5] = {2805, 29826, 5515, 9226, 3002};

TEST(Random, FirstUseSeedsWith4357)
{
    for (int32_t expected : FIRST_FIVE)
        EXPECT_EQ(RandomNext(), expected);
}

TEST(Random, ReseedRestartsTheSequence)
{
    for (int i = 0; i < 1000; i++)
        RandomNext(); // past one regeneration
    RandomSeed(4357);
    for (int32_t expected : FIRST_FIVE)
        EXPECT_EQ(RandomNext(), expected);
}

TEST(Random, StaysIn15BitsAndReachesBothEnds)
{
    bool sawZero = false, sawTop = false;
    for (int i = 0; i < 2000000; i++) {
        int32_t value = RandomNext();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        sawZero |= value == 0;
        sawTop |= value == 32767;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawTop);
}
