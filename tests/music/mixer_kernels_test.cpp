// Every run kernel available on this machine (one frame at a time, 4 and 8 frames per
// step) mixes the same voices into the same bytes, and a short forward loop written out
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
    Voice* v = SteadyVoice(k, s, int32_t((x >> 8) % (s->loopStart + s->loopLength)), x, step, x * 7u,
                           int32_t(x % 256), int32_t((x >> 16) % 256));
    if (k % 3 == 0) // a fresh note: ramps up from 0
        v->rampGainLeft = v->rampGainRight = 0;
    if (s->loopType == LOOP_PINGPONG && k % 2)
        v->direction = DIRECTION_BACKWARD;
    if (k % 5 == 4)
        v->sample = nullptr;
}

// Mixes spans of uneven length, changing some gains between spans as the player would.
Result MixBusySet(Sample* samples[4], int frames)
{
    ResetMixer();
    for (int k = 0; k < MIXED_VOICES; k++)
        SetUpVoice(k, samples);
    Result r;
    r.mix.assign(size_t(frames) * 2, 0.0f);
    const int spans[] = {1, 3, 7, 64, 130, 500, 2, 881, 33};
    int done = 0;
    for (int i = 0; done < frames; i++) {
        int n = spans[i % 9];
        if (n > frames - done)
            n = frames - done;
        MixVoices(r.mix.data() + 2 * done, n);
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
        {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-2.5f, -2}, {-0.0f, 0}, {0.49999997f, 0},        // ties to even
        {12345.5f, 12346}, {32766.5f, 32766}, {32767.4f, 32767}, {32767.5f, 32767},         // near the top
        {-32767.5f, -32768}, {-32768.4f, -32768}, {-32768.5f, -32768}, {-32769.0f, -32768}, // near the bottom
        {1e9f, 32767}, {-1e9f, -32768}, {INFINITY, 32767}, {-INFINITY, -32768}, {NAN, -32768}, {-NAN, -32768},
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

} // namespace
