// Gain ramps, summing and the conversion to 16-bit PCM.
#include <gtest/gtest.h>

#include "tests/music/mixer_helpers.h"

namespace {

class MixerGain : public ::testing::Test {
protected:
    // The mixer is reset before each test so that voices from earlier tests add nothing.
    void SetUp() override { ResetMixer(); }
    // A looped constant sample that never ends.
    TestSample loud{Constant(64, 1000), 0, 64, LOOP_FORWARD};
    // Interleaved stereo, left then right: 256 frames in 512 floats.
    std::vector<float> mix = std::vector<float>(2 * 256, 0.0f);
};

// At 44100 Hz a ramp lasts 128 frames and moves by exactly 1/128 of full gain per frame.
TEST_F(MixerGain, NoteStartRampsInOver128FramesAcrossCalls)
{
    Voice* v = StartedVoice(0, &loud.sample, 255, 255);
    MixVoices(mix.data(), 100);
    EXPECT_EQ(v->rampFramesLeft, 28);
    // 255 * 256 = 65280 full gain; after 100 of 128 frames the ramp has reached 65280 * 100 / 128
    // = 51000.
    EXPECT_EQ(v->rampGainLeft, 51000); // 100/128 of 255 * 256
    // Offset 200 is frame 100, so the second call continues the output directly after the first.
    MixVoices(mix.data() + 200, 28);
    EXPECT_EQ(v->rampFramesLeft, 0);
    EXPECT_EQ(v->rampGainLeft, 65280);
    EXPECT_EQ(v->rampGainRight, 65280);
    EXPECT_EQ(v->rampIncLeft, 0.0f);
    // Offset 256 is frame 128, the first frame after the ramp; values there are 1000 * frame /
    // 128, e.g. frame 1 gives 7.8125.
    MixVoices(mix.data() + 256, 2);
    const struct {
        int frame;
        float value;
    } expected[] = {
        {0, 0.0f},      {1, 7.8125f},     {64, 500.0f}, {99, 773.4375f}, // first call
        {100, 781.25f}, {127, 992.1875f},                                // continued ramp
        {128, 1000.0f}, {129, 1000.0f},                                  // full gain
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.frame);
        EXPECT_FLOAT_EQ(mix[2 * e.frame], e.value);
        EXPECT_FLOAT_EQ(mix[2 * e.frame + 1], e.value);
    }
}

TEST_F(MixerGain, GainChangeStartsANewRampFromTheReachedGain)
{
    Voice* v = StartedVoice(0, &loud.sample, 255, 0);
    MixVoices(mix.data(), 64); // halfway: 32640
    EXPECT_EQ(v->rampGainLeft, 32640);
    // Lowering the target gain starts a new 128-frame ramp from the 32640 already reached, not
    // from full gain.
    v->gainLeft = 0; // fade out from 127/255 (32640 / 256 = 127) to 0
    MixVoices(mix.data() + 128, 128);
    EXPECT_EQ(v->rampFramesLeft, 0);
    EXPECT_EQ(v->rampGainLeft, 0);
    EXPECT_FLOAT_EQ(mix[128], 500.0f); // starts at 0.5
    // At frame 64 of the fade the gain is 0.5 minus 64 steps of (127/255)/128.
    EXPECT_NEAR(mix[128 + 2 * 64], 1000.0f * (0.5f - 64 * 127.0f / 255 / 128), 0.01f);
    EXPECT_NEAR(mix[128 + 2 * 127], 1000.0f * (0.5f - 127 * 127.0f / 255 / 128), 0.01f);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(mix[128 + 2 * k + 1], 0.0f) << k;
}

// A faded voice (gains 0, ramp over) is advanced but adds nothing.
TEST_F(MixerGain, SilentVoiceStillAdvances)
{
    TestSample s(Constant(200, 1000), 0, 200, LOOP_NONE);
    // A step of 1 plus a fraction of 0x40000000 out of 2^32 advances 1.25 values per frame, so 100
    // frames reach position 125.
    Voice* v = SteadyVoice(33, &s.sample, 0, 0, 1, 0x40000000u, 0, 0); // step 1.25
    MixVoices(mix.data(), 100);
    EXPECT_EQ(v->position, 125);
    EXPECT_EQ(v->positionFrac, 0u);
    for (float x : mix)
        EXPECT_EQ(x, 0.0f);
    // 60 more frames advance 75 values, reaching the length 200 of the unlooped sample, so the
    // voice drops its sample.
    MixVoices(mix.data(), 60); // 125 + 75 = 200: the end
    EXPECT_EQ(v->sample, nullptr);
}

TEST_F(MixerGain, VoicesBeyond63AreNotMixed)
{
    // Voice 64 is past the mixed range 0..63, so its position stays at 0 and it adds nothing.
    SteadyVoice(64, &loud.sample, 0, 0, 1, 0, 255, 255);
    MixVoices(mix.data(), 8);
    EXPECT_EQ(g_voices[64].position, 0);
    EXPECT_EQ(mix[0], 0.0f);
}

TEST_F(MixerGain, VoicesSumUnclippedAndClipOnConversion)
{
    TestSample high(Constant(16, 30000), 0, 16, LOOP_FORWARD);
    TestSample low(Constant(16, -20000), 0, 16, LOOP_FORWARD);
    // Voices 0 and 40 play fully left and voices 1 and 63 fully right, so the channels sum to
    // 60000 and -40000.
    SteadyVoice(0, &high.sample, 0, 0, 1, 0, 255, 0);
    SteadyVoice(40, &high.sample, 0, 0, 1, 0, 255, 0);
    SteadyVoice(1, &low.sample, 0, 0, 1, 0, 0, 255);
    SteadyVoice(63, &low.sample, 0, 0, 1, 0, 0, 255);
    MixVoices(mix.data(), 5);
    int16_t pcm[10];
    // The float sums are kept unclipped; clamping happens only when converting to 16-bit.
    ConvertToPcm(pcm, mix.data(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(mix[2 * k], 60000.0f);
        EXPECT_FLOAT_EQ(mix[2 * k + 1], -40000.0f);
        EXPECT_EQ(pcm[2 * k], 32767);
        EXPECT_EQ(pcm[2 * k + 1], -32768);
    }
}

TEST(MixerConvert, RoundsTiesToEvenAndClamps)
{
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {2.5f, 2},           {3.5f, 4},           {-2.5f, -2},       {-3.5f, -4},   {0.5f, 0}, {-0.5f, 0}, // ties
        {2.49f, 2},          {2.51f, 3},          {-0.51f, -1},                                            // nearest
        {32767.4f, 32767},   {32767.5f, 32767},   {60000.0f, 32767}, {3e9f, 32767},                        // high
        {-32768.4f, -32768}, {-40000.0f, -32768}, {-3e9f, -32768},   {0.0f, 0},     {7.0f, 7},             // low
    };
    constexpr int N = sizeof(cases) / sizeof(cases[0]);
    // The conversion counts frames of two values, so the table must split into whole pairs.
    static_assert(N % 2 == 0);
    float in[N];
    for (int i = 0; i < N; ++i)
        in[i] = cases[i].in;
    // Whole table at once, and pair by pair (a different path for short runs).
    int16_t all[N];
    ConvertToPcm(all, in, N / 2);
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(cases[i].in);
        EXPECT_EQ(all[i], cases[i].out);
        int16_t pair[2];
        // i & ~1 is the start of the pair holding value i; one frame is converted and entry i & 1
        // is compared.
        ConvertToPcm(pair, in + (i & ~1), 1);
        EXPECT_EQ(pair[i & 1], cases[i].out);
    }
    int16_t untouched[2] = {5, 5};
    // Converting zero frames writes nothing, and the null destination with one frame must return
    // without writing.
    ConvertToPcm(untouched, in, 0);
    ConvertToPcm(nullptr, in, 1);
    EXPECT_EQ(untouched[0], 5);
}

} // namespace
