// A ramp cut into spans of every awkward length: each frame must get the gain of its
// place in the ramp, whichever part of the mixer (eight, four or one frame at a time)
// mixes it, and the position must advance as if the ramp were one run.
#include <gtest/gtest.h>

#include "tests/music/mixer_helpers.h"

namespace {

TEST(MixerRampSpans, EveryFrameGetsItsOwnGainAcrossUnevenSpans)
{
    ResetMixer();
    // Values 10 * i, so the interpolated value at position x is exactly 10 * x.
    TestSample line(Ramp(400, 10), 0, 400, LOOP_NONE); // unlooped: the end is the limit
    // Left ramps 0 -> 255 (1/128 per frame), right 0 -> 51 (0.2/128 per frame); the stored
    // gains between spans (510 k and 102 k, x256) are whole numbers, so no rounding
    // enters the expectations.
    Voice* v = StartedVoice(0, &line.sample, 255, 51);
    v->stepFrac = 0x80000000u;                                      // step 1.5
    const int32_t spans[] = {1, 2, 3, 5, 7, 9, 13, 17, 31, 40, 11}; // 128 frames, then 11 more
    std::vector<float> mix(2 * 139, 0.0f);
    int32_t done = 0;
    for (int32_t n : spans) {
        MixVoices(mix.data() + 2 * done, n);
        done += n;
        if (done <= 128) {
            SCOPED_TRACE(done);
            EXPECT_EQ(v->rampFramesLeft, 128 - done);
            EXPECT_EQ(v->rampGainLeft, 510 * done);
            EXPECT_EQ(v->rampGainRight, 102 * done);
        }
    }
    EXPECT_EQ(v->position, 208); // 139 * 1.5 = 208.5
    EXPECT_EQ(v->positionFrac, 0x80000000u);
    for (int32_t k = 0; k < done; ++k) {
        SCOPED_TRACE(k);
        double value = 15.0 * k;
        double left = value * (k < 128 ? k / 128.0 : 1.0);
        double right = value * 0.2 * (k < 128 ? k / 128.0 : 1.0);
        EXPECT_NEAR(mix[2 * k], left, 1e-5 * value + 1e-4);
        EXPECT_NEAR(mix[2 * k + 1], right, 1e-5 * value + 1e-4);
    }
}

} // namespace
