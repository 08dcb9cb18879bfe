// The composer's breathing and band-limited sounds: pulse and saw waves split over the
// keyboard keep every harmonic under the ceiling at the top note of their range, the
// washes and chip drums are one-shots that end at silence, and the moving FM voice's
// loop joins without a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/composer/instruments.h"
#include "tools/composer/synth.h"

namespace {

// Amplitude of the k-th DFT bin of `v` (a whole number of cycles of the loop).
double Bin(const std::vector<int32_t>& v, int k)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        double a = 2 * 3.14159265358979323846 * k * (double)i / (double)v.size();
        re += v[i] * std::cos(a);
        im -= v[i] * std::sin(a);
    }
    return std::sqrt(re * re + im * im) / (double)v.size();
}

TEST(ComposerSounds, SplitWavesStopAtTheHarmonicUnderTheCeiling)
{
    // Splits at C-5, C-6 and C-7 (notes 61, 73, 85), ceiling 15 kHz, 128-sample cycles
    // (at most 32 harmonics). Tops: B-4 493.9 Hz, B-5 987.8, B-6 1975.5, B-7 3951.1.
    const struct {
        int firstNote, lastNote, harmonics; // 15000 / top, rounded down, at most 32
    } splits[] = {{1, 60, 30}, {61, 72, 15}, {73, 84, 7}, {85, 96, 3}};
    XmInstrument saw = BandLimitedSaw("saw", 128, 1, {1, 61, 73, 85}, 15000.0, true, 0.9);
    XmInstrument pulse = BandLimitedPulse("pulse", 0.25, 128, 1, {1, 61, 73, 85}, 15000.0, true, 0.9);
    for (const XmInstrument* ins : {&saw, &pulse}) {
        ASSERT_EQ(4u, ins->samples.size());
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(ins->name + " split " + std::to_string(k));
            EXPECT_EQ(k, ins->sampleMap[splits[k].firstNote - 1]);
            EXPECT_EQ(k, ins->sampleMap[splits[k].lastNote - 1]);
            const std::vector<int32_t>& v = ins->samples[k].values;
            ASSERT_EQ(128u, v.size());
            EXPECT_EQ(24, ins->samples[k].relativeNote); // 128 samples a cycle: two octaves
            double fundamental = Bin(v, 1);
            // The top harmonic is there (none of 30, 15, 7, 3 is a multiple of 4, which a
            // pulse of width 1/4 lacks) and nothing above it.
            int top = splits[k].harmonics;
            EXPECT_GT(Bin(v, top), fundamental / (top * 4.0));
            for (int h = splits[k].harmonics + 1; h < 64; ++h) {
                EXPECT_LT(Bin(v, h), fundamental * 1e-3) << "harmonic " << h;
            }
        }
    }
}

TEST(ComposerSounds, WashesAndChipDrumsAreOneShotsThatEndInSilence)
{
    const struct {
        const char* name;
        XmInstrument ins;
        double seconds;
    } cases[] = {
        {"wash", WashBurst("wash", 0.9, 2000, 3400, 0.05, 0.3, 7u), 0.9},
        {"chip snare", ChipDrum("chip snare", 0.28, 2, 0.07, 9u), 0.28},
        {"chip open hat", ChipDrum("chip open hat", 0.85, 1, 0.22, 11u), 0.85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1u, c.ins.samples.size());
        const XmSample& s = c.ins.samples[0];
        EXPECT_EQ(XM_LOOP_NONE, s.loopType);
        EXPECT_NEAR(c.seconds, s.values.size() / Rate(s.relativeNote), 0.001);
        EXPECT_EQ(0, s.values.back());
        int32_t peak = 0;
        for (int32_t v : s.values) {
            peak = std::max(peak, v < 0 ? -v : v);
        }
        EXPECT_GE(peak, 90); // 8-bit, normalised to full scale less a little headroom
    }
}

TEST(ComposerSounds, MovingFmLoopJoinsWithoutAStep)
{
    const int period = 64, cycles = 48, length = 2600 + period * cycles;
    std::vector<double> v = FmMoving(period, cycles, length, Rate(12), 4.0, 3.0, 0.5, 0.08, 0.04, 0xBE11u);
    ASSERT_EQ((size_t)length, v.size());
    size_t loopStart = v.size() - (size_t)(period * cycles);
    double largest = 0;
    for (size_t i = loopStart + 1; i < v.size(); ++i) {
        largest = std::max(largest, std::fabs(v[i] - v[i - 1]));
    }
    EXPECT_LE(std::fabs(v[loopStart] - v.back()), largest);
    EXPECT_GT(largest, 0.0);
}

} // namespace
