// Every run kernel available on this machine (one frame at a time, 4 and 8 frames per
// step) mixes the same voices into the same bytes, adding to a cleared buffer or writing
// over an uncleared one, and a short forward loop written out
// repeated (the loader's unrolled copy) mixes into the same bytes as the loop alone:
// busy voice sets over uneven spans, with gain changes between spans so that ramps start
// mid-loop, ping-pong reflections, samples ending, and steps from slow to very fast.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/music/mixer_helpers.h"

namespace {

// A short forward loop, optionally followed by the repeated copy the loader writes.
struct LoopedSample {
    std::vector<int16_t> storage;
    Sample sample{};
    LoopedSample(uint32_t loopStart, uint32_t loopLength, uint32_t copies, uint32_t seed)
    {
        uint32_t unrolled = loopLength * (copies > 0 ? copies : 1);
        uint32_t length = loopStart + loopLength;
        storage.assign(loopStart + unrolled + 1 + SAMPLE_GUARD_VALUES, 0);
        uint32_t x = seed;
        for (uint32_t i = 0; i < length; i++) {
            x = x * 1103515245u + 12345u;
            storage[i] = int16_t(x >> 16);
        }
        for (uint32_t i = length; i <= loopStart + unrolled; i++)
            storage[i] = storage[i - loopLength];
        sample.data = storage.data();
        sample.length = length;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        sample.loopType = LOOP_FORWARD;
        sample.bits = 16;
        sample.mixLoopLength = copies > 1 ? unrolled : 0;
    }
};

std::vector<int16_t> Noise(size_t n, uint32_t seed)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = int16_t(seed >> 16);
    }
    return v;
}

struct Result {
    std::vector<float> mix;
    std::vector<Voice> voices;
};

// Voice k of the set, deterministic from k: sample, step (slow to 40x), direction,
// gains, ramps, position.
void SetUpVoice(int k, Sample* samples[4])
{
    Sample* s = samples[k % 4];
    uint32_t x = 2654435761u * uint32_t(k + 1);
    int32_t step = k % 7 == 6 ? 40 : int32_t(x >> 30);
    Voice* v = SteadyVoice(k, s, int32_t((x >> 8) % (s->loopStart + s->loopLength)), x, step, x * 7u, int32_t(x % 256),
                           int32_t((x >> 16) % 256));
    if (k % 3 == 0) // a fresh note: ramps up from 0
        v->rampGainLeft = v->rampGainRight = 0;
    if (s->loopType == LOOP_PINGPONG && k % 2)
        v->direction = DIRECTION_BACKWARD;
    if (k % 5 == 4)
        v->sample = nullptr;
}

// Leftovers of an earlier block: any value not written shows up in a comparison.
constexpr float STALE = -1234.5f;

// Mixes spans of uneven length, changing some gains between spans as the player would;
// over a stale buffer with MixVoicesOver, or adding to a cleared one.
Result MixBusySet(Sample* samples[4], int frames, bool over = false)
{
    ResetMixer();
    for (int k = 0; k < MIXED_VOICES; k++)
        SetUpVoice(k, samples);
    Result r;
    r.mix.assign(size_t(frames) * 2, over ? STALE : 0.0f);
    const int spans[] = {1, 3, 7, 64, 130, 500, 2, 881, 33};
    int done = 0;
    for (int i = 0; done < frames; i++) {
        int n = spans[i % 9];
        if (n > frames - done)
            n = frames - done;
        (over ? MixVoicesOver : MixVoices)(r.mix.data() + 2 * done, n, ALL_CHANNELS);
        done += n;
        for (int k = i % 4; k < MIXED_VOICES; k += 4) { // a volume change on every fourth voice
            g_voices[k].gainLeft = (g_voices[k].gainLeft + 37) % 256;
            g_voices[k].gainRight = (g_voices[k].gainRight * 3) % 256;
        }
    }
    r.voices.assign(g_voices, g_voices + MIXED_VOICES);
    return r;
}

void ExpectSameBytes(const Result& a, const Result& b)
{
    ASSERT_EQ(a.mix.size(), b.mix.size());
    EXPECT_EQ(std::memcmp(a.mix.data(), b.mix.data(), a.mix.size() * sizeof(float)), 0);
    for (size_t i = 0; i < a.mix.size(); i++)
        if (std::memcmp(&a.mix[i], &b.mix[i], sizeof(float)) != 0) {
            ADD_FAILURE() << "first difference at value " << i << ": " << a.mix[i] << " vs " << b.mix[i];
            break;
        }
    for (size_t k = 0; k < a.voices.size(); k++) {
        SCOPED_TRACE(k);
        const Voice& v = a.voices[k];
        const Voice& w = b.voices[k];
        EXPECT_EQ(v.position, w.position);
        EXPECT_EQ(v.positionFrac, w.positionFrac);
        EXPECT_EQ(v.direction, w.direction);
        EXPECT_EQ(v.rampGainLeft, w.rampGainLeft);
        EXPECT_EQ(v.rampGainRight, w.rampGainRight);
        EXPECT_EQ(v.rampFramesLeft, w.rampFramesLeft);
        EXPECT_EQ(v.sample == nullptr, w.sample == nullptr);
    }
}

class MixerKernels : public testing::Test {
protected:
    TestSample forward{Noise(3000, 1), 1000, 1500, LOOP_FORWARD};
    TestSample pingPong{Noise(200, 2), 0, 200, LOOP_PINGPONG};
    TestSample once{Noise(900, 3), 0, 900, LOOP_NONE};
    LoopedSample shortLoop{40, 24, 0, 4};
    Sample* samples[4] = {&forward.sample, &pingPong.sample, &once.sample, &shortLoop.sample};

    MixKernel chosen = CurrentMixKernel();
    void TearDown() override { SelectMixKernel(chosen); }
};

TEST_F(MixerKernels, EveryAvailableKernelGivesTheSameBytes)
{
    ASSERT_TRUE(SelectMixKernel(MIX_KERNEL_SCALAR));
    Result reference = MixBusySet(samples, 6000);
    int compared = 0;
    for (MixKernel kernel : {MIX_KERNEL_VECTOR4, MIX_KERNEL_VECTOR8}) {
        SCOPED_TRACE(int(kernel));
        if (!SelectMixKernel(kernel)) {
            EXPECT_FALSE(MixKernelAvailable(kernel));
            continue;
        }
        ExpectSameBytes(MixBusySet(samples, 6000), reference);
        compared++;
    }
    EXPECT_GE(compared, 1); // the 4-wide kernel exists everywhere
}

TEST_F(MixerKernels, WritingOverGivesTheBytesOfAddingToACleared)
{
    ASSERT_TRUE(SelectMixKernel(MIX_KERNEL_SCALAR));
    Result reference = MixBusySet(samples, 6000);
    for (MixKernel kernel : {MIX_KERNEL_SCALAR, MIX_KERNEL_VECTOR4, MIX_KERNEL_VECTOR8}) {
        if (!SelectMixKernel(kernel))
            continue;
        SCOPED_TRACE(int(kernel));
        ExpectSameBytes(MixBusySet(samples, 6000, true), reference);
    }
}

// The first voice mixed writes the span; what it leaves unwritten (after it stops, while
// it is silent) must still come out cleared, and its -0.0f products (a negative value at
// gain 0) as the +0.0f that adding to a cleared buffer gives.
TEST_F(MixerKernels, FirstVoiceWritesEveryFrameOfTheSpan)
{
    TestSample negative{Constant(300, -5000), 0, 300, LOOP_NONE}; // ends after 300 frames
    TestSample empty{{}, 0, 0, LOOP_NONE};
    struct Case {
        const char* name;
        Sample* first; // voice 0; voice 5 plays `forward` in each case
        int32_t gainL, gainR;
        bool rampsFromZero;
        bool second;
    };
    const Case cases[] = {
        {"stops mid-span", &negative.sample, 90, 200, false, true},
        {"silent", &forward.sample, 0, 0, false, true},
        {"hard right, negative values", &negative.sample, 0, 255, false, false},
        {"ramps up from nothing", &negative.sample, 0, 255, true, false},
        {"empty sample", &empty.sample, 255, 255, false, true},
        {"no voice at all", nullptr, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (MixKernel kernel : {MIX_KERNEL_SCALAR, MIX_KERNEL_VECTOR4, MIX_KERNEL_VECTOR8}) {
            if (!SelectMixKernel(kernel))
                continue;
            SCOPED_TRACE(int(kernel));
            std::vector<float> mixes[2];
            for (int over = 0; over < 2; over++) {
                ResetMixer();
                if (c.first != nullptr) {
                    Voice* v = SteadyVoice(0, c.first, 0, 0x80000000u, 1, 0x10000000u, c.gainL, c.gainR);
                    if (c.rampsFromZero)
                        v->rampGainLeft = v->rampGainRight = 0;
                }
                if (c.second)
                    SteadyVoice(5, &forward.sample, 7, 0, 2, 0x12345678u, 100, 30);
                mixes[over].assign(2 * 500, over ? STALE : 0.0f);
                (over ? MixVoicesOver : MixVoices)(mixes[over].data(), 500, ALL_CHANNELS);
            }
            EXPECT_EQ(std::memcmp(mixes[0].data(), mixes[1].data(), mixes[0].size() * sizeof(float)), 0);
        }
    }
}

TEST_F(MixerKernels, UnrolledShortLoopGivesTheSameBytes)
{
    // Loops of 1, 3 and 24 samples, unrolled to 4096 and more, against the loop alone.
    for (uint32_t loopLength : {1u, 3u, 24u}) {
        SCOPED_TRACE(loopLength);
        LoopedSample plain(40, loopLength, 0, 9);
        LoopedSample unrolled(40, loopLength, (4096 + loopLength - 1) / loopLength, 9);
        for (MixKernel kernel : {MIX_KERNEL_SCALAR, MIX_KERNEL_VECTOR4, MIX_KERNEL_VECTOR8}) {
            if (!SelectMixKernel(kernel))
                continue;
            SCOPED_TRACE(int(kernel));
            samples[3] = &plain.sample;
            Result a = MixBusySet(samples, 9000);
            samples[3] = &unrolled.sample;
            Result b = MixBusySet(samples, 9000);
            ExpectSameBytes(a, b);
        }
    }
}

// The conversion to 16-bit: eight values at a time in a block, one at a time at its
// tail; both round ties to even and clamp the same way, NaN and infinities included.
TEST(ConvertToPcmPaths, BlockAndSingleValuesAgree)
{
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {0.5f, 0},           {1.5f, 2},           {2.5f, 2},           {-2.5f, -2},
        {-0.0f, 0},          {0.49999997f, 0},                                              // ties to even
        {12345.5f, 12346},   {32766.5f, 32766},   {32767.4f, 32767},   {32767.5f, 32767},   // near the top
        {-32767.5f, -32768}, {-32768.4f, -32768}, {-32768.5f, -32768}, {-32769.0f, -32768}, // near the bottom
        {1e9f, 32767},       {-1e9f, -32768},     {INFINITY, 32767},   {-INFINITY, -32768},
        {NAN, -32768},       {-NAN, -32768},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    for (int shift = 0; shift < 8; shift++) { // every case in every lane
        SCOPED_TRACE(shift);
        std::vector<float> in(64, 7.25f);
        for (int i = 0; i < n; i++)
            in[size_t(shift + i)] = cases[i].in;
        std::vector<int16_t> block(64), single(64);
        ConvertToPcm(block.data(), in.data(), 32);
        for (int f = 0; f < 32; f++)
            ConvertToPcm(single.data() + 2 * f, in.data() + 2 * f, 1);
        EXPECT_EQ(block, single);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(block[size_t(shift + i)], cases[i].out) << cases[i].in;
    }
}

// The clip report: a block measured at once and value by value (its four-lane part and
// its tail) gives the same peak and count; NaN counts for neither.
TEST(MeasureForPcmPaths, BlockAndSingleValuesAgree)
{
    struct Case {
        float in;
        bool clipped;
    };
    const Case cases[] = {
        {32767.4f, false}, {32767.5f, true}, {-32768.4f, false}, {-32768.5f, false}, {-32768.6f, true}, // edges
        {-0.0f, false},    {1e9f, true},     {-INFINITY, true},  {NAN, false},       {-NAN, false},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    for (int shift = 0; shift < 4; shift++) { // every case in every lane
        SCOPED_TRACE(shift);
        std::vector<float> in(2 * 13, -7.25f);
        int expected = 0;
        for (int i = 0; i < n; i++) {
            in[size_t(shift + i)] = cases[i].in;
            expected += cases[i].clipped;
        }
        float blockPeak = 3.0f, singlePeak = 3.0f;
        int64_t blockClipped = 5, singleClipped = 5;
        MeasureForPcm(in.data(), 13, &blockPeak, &blockClipped);
        for (int f = 0; f < 13; f++)
            MeasureForPcm(in.data() + 2 * f, 1, &singlePeak, &singleClipped);
        EXPECT_EQ(blockClipped, 5 + expected);
        EXPECT_EQ(singleClipped, blockClipped);
        EXPECT_EQ(blockPeak, INFINITY);
        EXPECT_EQ(singlePeak, INFINITY);
    }
    float peak = 0.0f;
    int64_t clipped = 0;
    const float quiet[8] = {1.0f, -300.25f, 2.0f, NAN, 299.0f, -0.0f, 3.0f, 4.0f};
    MeasureForPcm(quiet, 4, &peak, &clipped);
    EXPECT_EQ(peak, 300.25f);
    EXPECT_EQ(clipped, 0);
    peak = 40000.0f; // an earlier block clipped; this one does not
    MeasureForPcm(quiet, 4, &peak, &clipped);
    EXPECT_EQ(peak, 40000.0f);
    EXPECT_EQ(clipped, 0);
    const float silence[8] = {-0.0f, -0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
    peak = 0.0f;
    MeasureForPcm(silence, 4, &peak, &clipped);
    EXPECT_FALSE(std::signbit(peak)); // +0: nothing heard
}

} // namespace
