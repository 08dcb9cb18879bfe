// Positions, loops, reflections and sample ends in MixVoices.
#include <gtest/gtest.h>

#include <memory>

#include "tests/music/mixer_helpers.h"

namespace {

constexpr uint32_t HALF = 0x80000000u;
constexpr uint32_t HAIR = 0xFFFFFFFFu; // 1 - 2^-32

struct LoopCase {
    const char* name;
    uint32_t length, loopStart, loopLength;
    uint8_t loopType;
    int32_t position;
    uint32_t frac;
    int32_t direction;
    int32_t step;
    uint32_t stepFrac;
    std::vector<int32_t> spans;
    // expected
    bool sounding;
    int32_t position2;
    uint32_t frac2;
    int32_t direction2;
};

const LoopCase LOOP_CASES[] = {
    // forward loop 100..149
    {"forward to loop start", 150, 100, 50, LOOP_FORWARD, 148, 0, 1, 1, 0, {2}, true, 100, 0, 1},
    {"forward once round", 150, 100, 50, LOOP_FORWARD, 148, 0, 1, 1, 0, {52}, true, 100, 0, 1},
    {"forward round in two calls", 150, 100, 50, LOOP_FORWARD, 148, 0, 1, 1, 0, {30, 22}, true, 100, 0, 1},
    {"forward four times round", 150, 100, 50, LOOP_FORWARD, 148, 0, 1, 1, 0, {152}, true, 100, 0, 1},
    {"forward keeps the fraction", 150, 100, 50, LOOP_FORWARD, 148, HALF, 1, 1, HALF, {2}, true, 101, HALF, 1},
    // ping-pong 0..9
    {"ping-pong turns at the end", 10, 0, 10, LOOP_PINGPONG, 9, 0, 1, 1, 0, {1}, true, 9, HAIR, 2},
    {"ping-pong moves back", 10, 0, 10, LOOP_PINGPONG, 5, 0, 2, 1, 0, {3}, true, 2, 0, 2},
    {"ping-pong turns at start 0", 10, 0, 10, LOOP_PINGPONG, 1, 0, 2, 1, 0, {1}, true, -1, HAIR, 1},
    {"ping-pong forward after start 0", 10, 0, 10, LOOP_PINGPONG, 1, 0, 2, 1, 0, {2}, true, 0, HAIR, 1},
    // ping-pong 4..9: landing on 4 reflects to 4 - 2^-32
    {"ping-pong turns at start 4", 10, 4, 6, LOOP_PINGPONG, 5, 0, 2, 1, 0, {1}, true, 3, HAIR, 1},
    // 16 -> 8-e (below 10) -> 12 (at the end) -> 12-e, moving back
    {"ping-pong step wider than loop", 12, 10, 2, LOOP_PINGPONG, 11, 0, 1, 5, 0, {1}, true, 11, HAIR, 2},
    // no loop, 10 values
    {"unlooped one short of the end", 10, 0, 10, LOOP_NONE, 5, 0, 1, 1, 0, {4}, true, 9, 0, 1},
    {"unlooped ends on the span end", 10, 0, 10, LOOP_NONE, 5, 0, 1, 1, 0, {5}, false, 0, 0, 1},
    {"unlooped ends inside the span", 10, 0, 10, LOOP_NONE, 5, 0, 1, 1, 0, {8}, false, 0, 0, 1},
    {"unlooped ends inside, step 2.5", 10, 0, 10, LOOP_NONE, 0, 0, 1, 2, HALF, {5}, false, 0, 0, 1},
    {"unlooped before the end, step 2.5", 10, 0, 10, LOOP_NONE, 0, 0, 1, 2, HALF, {3}, true, 7, HALF, 1},
};

class MixerLoops : public ::testing::TestWithParam<LoopCase> {
protected:
    void SetUp() override { ResetMixer(); }
};

TEST_P(MixerLoops, PositionAfterSpans)
{
    const LoopCase& c = GetParam();
    TestSample s(Ramp(c.length, 10), c.loopStart, c.loopLength, c.loopType);
    Voice* v = SteadyVoice(0, &s.sample, c.position, c.frac, c.step, c.stepFrac, 255, 255);
    v->direction = c.direction;
    std::vector<float> mix(2 * 256, 0.0f);
    for (int32_t n : c.spans)
        MixVoices(mix.data(), n);
    EXPECT_EQ(v->sample != nullptr, c.sounding);
    EXPECT_EQ(v->position, c.position2);
    EXPECT_EQ(v->positionFrac, c.frac2);
    if (c.sounding) {
        EXPECT_EQ(v->direction, c.direction2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MixerLoops, ::testing::ValuesIn(LOOP_CASES), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

class MixerRuns : public ::testing::Test {
protected:
    void SetUp() override { ResetMixer(); }
    std::vector<float> mix = std::vector<float>(2 * 64, 0.0f);
    float Left(int k) const { return mix[2 * k]; }
    float Right(int k) const { return mix[2 * k + 1]; }
};

// Values 100 * i make every interpolated value 100 * position, exact in float.
TEST_F(MixerRuns, InterpolatesForwardAndBackward)
{
    TestSample s(Ramp(200, 100), 0, 200, LOOP_PINGPONG);
    SteadyVoice(0, &s.sample, 0, 0, 0, 0xC0000000u, 255, 255); // step 0.75
    MixVoices(mix.data(), 37);                                 // four-frame groups and a tail
    for (int k = 0; k < 37; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(Left(k), 75.0f * k);
        EXPECT_FLOAT_EQ(Right(k), 75.0f * k);
    }
    std::fill(mix.begin(), mix.end(), 0.0f);
    Voice* v = SteadyVoice(0, &s.sample, 10, 0, 0, 0xC0000000u, 255, 0);
    v->direction = DIRECTION_BACKWARD;
    MixVoices(mix.data(), 13);
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(Left(k), 1000.0f - 75.0f * k);
        EXPECT_EQ(Right(k), 0.0f); // pan 255: first channel only
    }
}

TEST_F(MixerRuns, UnloopedEndSilencesTheRestOfTheSpan)
{
    TestSample s(Constant(10, 1000), 0, 10, LOOP_NONE);
    Voice* v = SteadyVoice(0, &s.sample, 5, 0, 1, 0, 255, 0);
    MixVoices(mix.data(), 8);
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(Left(k), 1000.0f) << k;
    for (int k = 5; k < 8; ++k)
        EXPECT_EQ(Left(k), 0.0f) << k;
    EXPECT_EQ(v->sample, nullptr);
}

TEST_F(MixerRuns, EmptySampleStopsAtOnce)
{
    Sample empty{}; // as the loader's empty sample: no data, length 0, loop type 0
    Voice* v = StartedVoice(0, &empty, 255, 255);
    MixVoices(mix.data(), 16);
    EXPECT_EQ(v->sample, nullptr);
    for (float x : mix)
        EXPECT_EQ(x, 0.0f);
}

TEST_F(MixerRuns, ForwardLoopReadsTheGuardAtTheLoopEnd)
{
    // 0, 100, ..., 900 looped 5..9: the guard at 10 repeats data[5] = 500.
    TestSample s(Ramp(10, 100), 5, 5, LOOP_FORWARD);
    SteadyVoice(0, &s.sample, 9, HALF, 1, 0, 255, 255);
    MixVoices(mix.data(), 2);
    EXPECT_FLOAT_EQ(Left(0), 700.0f); // halfway from 900 to 500
    EXPECT_FLOAT_EQ(Left(1), 550.0f); // 5.5 after the wrap
}

// A reflection that lands exactly on a loop start of 0 leaves the position at -2^-32;
// the next frame must take its value from data[0] alone. The data here starts its own
// heap block, so a read before it is caught by the address sanitizer.
TEST_F(MixerRuns, ReflectionAtStartZeroReadsNothingBeforeTheData)
{
    std::unique_ptr<int16_t[]> data(new int16_t[10 + SAMPLE_GUARD_VALUES]());
    for (int i = 0; i < 10; ++i)
        data[i] = 1000;
    data[10] = 1000;
    Sample s{};
    s.data = data.get();
    s.length = 10;
    s.loopLength = 10;
    s.loopType = LOOP_PINGPONG;
    s.bits = 16;
    for (int ramped = 0; ramped < 2; ++ramped) {
        SCOPED_TRACE(ramped ? "ramped" : "steady");
        std::fill(mix.begin(), mix.end(), 0.0f);
        Voice* v = ramped ? StartedVoice(0, &s, 255, 0) : SteadyVoice(0, &s, 0, 0, 1, 0, 255, 0);
        v->position = 1;
        v->direction = DIRECTION_BACKWARD;
        MixVoices(mix.data(), 2); // 1 -> 0 (reflected to -2^-32) -> 1 - 2^-32
        EXPECT_EQ(v->position, 0);
        EXPECT_EQ(v->positionFrac, HAIR);
        // t rounds to 1.0 in float: the frame is data[0] at the gain of its frame
        EXPECT_FLOAT_EQ(Left(1), ramped ? 1000.0f / 128.0f : 1000.0f);
    }
}

} // namespace
