// The composer's bars written by row, and its breathing sounds: a loop of drifting
// partials keeps nothing above its top harmonic or below its fundamental however hard
// it is driven (what would alias on high notes), and a decaying noise dies out to
// silence instead of looping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/composer/bar_text.h"
#include "tools/composer/breath_sounds.h"
#include "tools/composer/synth.h"

namespace {

TEST(ComposerBreath, BarsByRowPlaceTokensAtTheirRows)
{
    const struct {
        const char* name;
        const char* text;
        int rows;
        const char* expected;
    } cases[] = {
        {"one bar", "0:C-4 3:E-4v20", 4, "C-4 . . E-4v20 "},
        {"two bars", "2:G-4 | 0:===", 4, ". . G-4 . === . . . "},
        {"an empty first bar", " | 1:A-4", 2, ". . . A-4 "},
        {"row past the bar", "5:C-4", 4, "?"},
        {"no row", "C-4", 4, "?"},
        {"not a number", "x:C-4", 4, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, BarsByRow(c.text, c.rows));
    }
}

// Energy of DFT bins [from, to) of a real signal, by the definition.
double BinEnergy(const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0;
    size_t n = x.size();
    for (size_t k = from; k < to; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            double a = 2.0 * 3.14159265358979323846 * (double)(k * i % n) / (double)n;
            re += x[i] * std::cos(a);
            im -= x[i] * std::sin(a);
        }
        sum += re * re + im * im;
    }
    return sum;
}

TEST(ComposerBreath, ADrivenBreathLoopKeepsToItsHarmonics)
{
    // 16 periods of 32 samples, six harmonics: harmonic h sits at bin 16 h, its drift
    // one bin either side.
    const int cycles = 16;
    std::vector<double> loop = BreathLoop(32, cycles, SawAmps(6), 6, 0.1, 1000.0, 3000.0, Rate(0), 2.5, 0x1234u);
    ASSERT_EQ(512u, loop.size());
    EXPECT_NEAR(1.0, PeakOf(loop), 1e-9);
    double all = BinEnergy(loop, 0, 256);
    EXPECT_LT(BinEnergy(loop, 6 * cycles + 2, 256), all * 1e-9) << "above the sixth harmonic";
    EXPECT_LT(BinEnergy(loop, 0, cycles / 2), all * 1e-9) << "below half the fundamental";
    EXPECT_GT(BinEnergy(loop, 6 * cycles - 1, 6 * cycles + 2), all * 1e-4) << "the sixth harmonic itself";
}

TEST(ComposerBreath, DecayingNoiseDiesAwayToSilence)
{
    const double rate = 22050.0;
    std::vector<double> shot = DecayingNoise(rate, 1.0, 0.01, 0.2, 2000.0, 0.0, 0.3, 0x77u);
    ASSERT_EQ(22050u, shot.size());
    EXPECT_NEAR(1.0, PeakOf(shot), 1e-9);
    EXPECT_EQ(0.0, shot.front()) << "the attack starts from nothing";
    EXPECT_EQ(0.0, shot.back()) << "faded out, not cut";
    double first = 0, last = 0;
    size_t tenth = shot.size() / 10;
    for (size_t i = 0; i < tenth; ++i) {
        first += shot[i] * shot[i];
        last += shot[shot.size() - tenth + i] * shot[shot.size() - tenth + i];
    }
    EXPECT_LT(last, first * 1e-4) << "an exponential of 0.2 s over 0.8 s: below -40 dB";
}

} // namespace
