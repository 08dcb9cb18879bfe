#include "runtime/frame_clock.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_window.h"

struct FrameClock : testing::Test {
    void SetUp() override { InstallHeadlessWindow(); }
};

TEST_F(FrameClock, SingleTicks)
{
    struct Case {
        const char* name;
        uint64_t frequency;
        uint64_t counts;
        float seconds;
    };
    static const Case CASES[] = {
        {"no time", 10000000, 0, 0.0f},
        {"one second", 10000000, 10000000, 1.0f},
        // 152.59 counts per step at 10 MHz: 152 is not yet a step, 153 is one.
        {"just under a step", 10000000, 152, 0.0f},
        {"one step", 10000000, 153, 1.0f / 65536},
        {"half a second at 1 GHz", 1000000000, 500000000, 0.5f},
        {"1/60 s at 10 MHz is 1092 steps", 10000000, 166667, 1092.0f / 65536},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        HeadlessSetCounterFrequency(c.frequency);
        HeadlessSetCounter(123456789);
        ClockStart();
        EXPECT_EQ(FrameSeconds(), FrameSeconds()); // readable before the first tick
        HeadlessAdvanceCounter(c.counts);
        ClockTick();
        EXPECT_EQ(FrameSeconds(), c.seconds);
        ClockTick(); // nothing more has passed, apart from a carried remainder < 1 step
        EXPECT_EQ(FrameSeconds(), 0.0f);
    }
}

// The sum of the frame times stays within one 1/65536 s step of the elapsed time, over
// any number of ticks: the remainder of each measurement is carried, and the carried
// remainder keeps the fraction of a count that a step spans.
TEST_F(FrameClock, FrameTimesAddUpToElapsedTime)
{
    static const uint64_t FREQUENCIES[] = {10000000, 1000000000, 3579545, 1193182};
    for (uint64_t frequency : FREQUENCIES) {
        SCOPED_TRACE(frequency);
        HeadlessSetCounterFrequency(frequency);
        HeadlessSetCounter(0xFFFFFFF0ull); // across the 32-bit boundary
        ClockStart();
        uint64_t elapsed = 0;
        double sum = 0.0;
        uint32_t lcg = 12345;
        for (int tick = 0; tick < 20000; tick++) {
            // 60 Hz frames, and irregular ones of 0..1/30 s.
            lcg = lcg * 1664525u + 1013904223u;
            uint64_t counts = (tick & 1) ? frequency / 60 : (uint64_t)(lcg >> 8) * frequency / 30 / 0x1000000;
            HeadlessAdvanceCounter(counts);
            elapsed += counts;
            ClockTick();
            sum += FrameSeconds();
        }
        double exact = (double)elapsed / (double)frequency;
        EXPECT_LE(sum, exact);
        EXPECT_GT(sum, exact - 1.0 / 65536);
    }
}

TEST_F(FrameClock, CounterBehindTheBaseGivesNoTime)
{
    HeadlessSetCounter(1000000);
    ClockStart();
    HeadlessSetCounter(999999);
    ClockTick();
    EXPECT_EQ(FrameSeconds(), 0.0f);
}
