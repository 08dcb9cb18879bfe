// The measures behind the tune rules, on fixtures whose answers follow from the
// definitions: BS.1770 loudness of a sine, the loudness range of two levels, balance,
// spectral flatness of a tone and of white noise; each mix rule broken once; a noise
// loop's period from its length and playback rate; where a lead's notes fall in the beat
// and how many hat bars differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/composer/tune_parts.h"
#include "tools/tunestat/tune_lines.h"
#include "tools/tunestat/tune_loudness.h"
#include "tools/tunestat/tune_mix.h"
#include "tools/tunestat/tune_samples.h"

namespace {

constexpr int32_t RATE = 48000;
constexpr double PI = 3.14159265358979323846;

// `seconds` of a 997 Hz sine with the given peak amplitudes on each side.
void AddSine(SongRender* r, double seconds, double left, double right)
{
    r->rate = RATE;
    size_t start = r->Frames();
    for (size_t i = 0; i < (size_t)(seconds * RATE); ++i) {
        double v = std::sin(2 * PI * 997.0 * (double)(start + i) / RATE);
        r->stereo.push_back((float)(left * v));
        r->stereo.push_back((float)(right * v));
    }
}

TEST(TuneMeasures, LoudnessRangeBalanceAndLevelsOfSines)
{
    // -20 dBFS on both channels reads -20 LUFS (0 dBFS in one channel reads -3.01).
    SongRender steady;
    AddSine(&steady, 20, 0.1, 0.1);
    LoudnessTrack track = KWeightedQuarters(steady);
    EXPECT_NEAR(-20.0, IntegratedLoudness(MomentaryBlocks(track)), 0.1);
    EXPECT_NEAR(0.0, LoudnessRange(track), 0.1);
    EXPECT_NEAR(20 * std::log10(0.1 / std::sqrt(2.0)), HitLevel(steady), 0.05);

    // Half a minute at -20, half at -30: the range is the 10 LU between them.
    SongRender steps;
    AddSine(&steps, 30, 0.1, 0.1);
    AddSine(&steps, 30, 0.1 / std::sqrt(10.0), 0.1 / std::sqrt(10.0));
    EXPECT_NEAR(10.0, LoudnessRange(KWeightedQuarters(steps)), 0.2);

    // Left at twice the right's amplitude: +6.02 dB in every 10 s window.
    SongRender leaning;
    AddSine(&leaning, 25, 0.2, 0.1);
    std::vector<double> balance = BalanceWindows(KWeightedQuarters(leaning), 10.0);
    ASSERT_EQ(3u, balance.size()); // 10, 10 and the last half window
    for (double b : balance) {
        EXPECT_NEAR(20 * std::log10(2.0), b, 0.05);
    }
}

TEST(TuneMeasures, FlatnessTellsATonefromWhiteNoise)
{
    SongRender tone;
    AddSine(&tone, 2, 0.5, 0.5);
    EXPECT_LT(SpectralFlatness(tone, 1000, 8000), 0.01);
    // The periodogram of white noise has exponentially distributed bins, whose
    // geometric mean is exp(-Euler's gamma) = 0.561 of the arithmetic one.
    SongRender noise;
    noise.rate = RATE;
    uint32_t seed = 12345;
    for (int i = 0; i < 2 * RATE; ++i) {
        seed = seed * 1664525u + 1013904223u;
        float v = ((float)(seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
        noise.stereo.push_back(v);
        noise.stereo.push_back(v);
    }
    EXPECT_NEAR(0.561, SpectralFlatness(noise, 1000, 8000), 0.03);
}

MixFigures GoodMix()
{
    MixFigures f;
    f.balance = {0.5, -1.0, 1.4};
    f.parts = {{"lead", PartRole::Lead, -18, -18, 0, -1},
               {"kick", PartRole::Kick, -24, -16, 6, 0},
               {"snare", PartRole::Snare, -26, -18, 8, 0},
               {"pad", PartRole::Pad, -37, -36, 15, 10}};
    return f;
}

TEST(TuneMeasures, EachMixRuleBreaksAlone)
{
    struct Case {
        const char* name;
        void (*spoil)(MixFigures*);
        const char* rule; // nullptr: keeps them all
    };
    static const Case CASES[] = {
        {"as mixed", [](MixFigures*) {}, nullptr},
        {"lead 2.5 LU over the pad somewhere", [](MixFigures* f) { f->parts[3].leadMargin = 2.5; }, "lead on top"},
        {"a part the lead never plays beside",
         [](MixFigures* f) { f->parts[3] = {"pad", PartRole::Pad, -30, -30, -5, -1}; }, nullptr},
        {"snare 3.5 dB under the kick", [](MixFigures* f) { f->parts[2].hitLevel = -19.5; }, "snare against kick"},
        {"snare 3.5 dB over the kick", [](MixFigures* f) { f->parts[2].hitLevel = -12.5; }, "snare against kick"},
        {"pad 20.5 LU under the lead", [](MixFigures* f) { f->parts[3].loudness = -38.5; }, "part too quiet"},
        {"one window 1.6 dB to the right", [](MixFigures* f) { f->balance[1] = -1.6; }, "balance"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        MixFigures f = GoodMix();
        c.spoil(&f);
        std::vector<std::string> broken = CheckMix(f);
        if (!c.rule) {
            EXPECT_TRUE(broken.empty()) << broken[0];
            continue;
        }
        ASSERT_EQ(1u, broken.size());
        EXPECT_EQ(0u, broken[0].rfind(c.rule, 0)) << broken[0];
    }
}

// A one-pattern song played once, one tick a row, with its cells set by the test.
struct Fixture {
    static constexpr int32_t ROWS = 32, CHANNELS = 2;
    Module module{};
    Pattern pattern{};
    PatternCell cells[ROWS * CHANNELS] = {};
    Instrument instruments[3] = {};
    Sample samples[3] = {};
    std::vector<int16_t> data[3];
    TuneTrace trace;

    Fixture()
    {
        pattern = {ROWS, cells};
        module.patterns = &pattern;
        module.patternCount = 1;
        module.channelCount = CHANNELS;
        module.songLength = 1;
        module.instruments = instruments;
        module.instrumentCount = 3;
        module.flags = 1;
        trace.channels = CHANNELS;
        for (int32_t r = 0; r < ROWS; ++r) {
            trace.tickStart.push_back(r * 0.125);
            trace.tickLength.push_back(0.125);
            trace.order.push_back(0);
            trace.row.push_back(r);
            for (int32_t c = 0; c < CHANNELS; ++c) {
                trace.ticks.push_back({-1.0f, 0.5f, 0});
            }
        }
    }
    void Play(int32_t row, int32_t channel, int32_t note, int32_t instrument)
    {
        cells[row * CHANNELS + channel] = {(uint8_t)note, (uint8_t)instrument, 0, 0, 0};
    }
    void SetSample(int32_t instrument, std::vector<int16_t> values, uint32_t loopLength)
    {
        int32_t i = instrument - 1;
        data[i] = values;
        data[i].resize(values.size() + 16, 0);
        samples[i] = {};
        samples[i].data = data[i].data();
        samples[i].length = (uint32_t)values.size();
        samples[i].loopStart = loopLength ? (uint32_t)values.size() - loopLength : 0;
        samples[i].loopLength = loopLength ? loopLength : 1;
        samples[i].loopType = loopLength ? LOOP_FORWARD : LOOP_NONE;
        samples[i].bits = 16;
        instruments[i].sampleCount = 1;
        instruments[i].samples[0] = &samples[i];
    }
};

std::vector<int16_t> Noise(size_t length, uint32_t seed)
{
    std::vector<int16_t> v(length);
    for (int16_t& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = (int16_t)((int32_t)(seed >> 16) - 32768);
    }
    return v;
}

TEST(TuneMeasures, NoiseLoopPeriodIsItsLengthAtThePlayedRate)
{
    Fixture f;
    f.SetSample(1, Noise(3000, 1), 2048); // looped noise: repeats every 2048 frames
    f.SetSample(2, Noise(20000, 2), 0);   // a long one-shot: never repeats
    std::vector<int16_t> tone(3000);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = (int16_t)(12000 * std::sin(2 * PI * (double)i / 64));
    }
    f.SetSample(3, tone, 64); // a pitch, not a noise loop
    f.Play(0, 0, 49, 1);      // C-4: 8363 frames a second
    f.Play(4, 0, 61, 1);      // C-5: twice as fast, the period counted
    f.Play(8, 0, 49, 2);
    f.Play(12, 0, 49, 3);
    f.Play(0, 1, 73, 1); // higher, but not on a noise part's channel
    TuneLayout layout{4, 4, {{"hats", PartRole::Hat, {0}, {}}, {"lead", PartRole::Lead, {1}, {}}}};
    std::vector<NoiseLoop> loops = MeasureNoiseLoops(&f.module, f.trace, layout);
    ASSERT_EQ(2u, loops.size());
    EXPECT_EQ(1, loops[0].instrument);
    EXPECT_EQ(61, loops[0].note);
    EXPECT_NEAR(2048 / 16726.0, loops[0].period, 1e-4);
    EXPECT_EQ(2, loops[1].instrument);
    EXPECT_EQ(0.0, loops[1].period);
}

TEST(TuneMeasures, LeadOffBeatsHatRhythmsAndDrops)
{
    Fixture f;
    // Bar 1: the lead on rows 0, 1, 3, 4, 6 (rows 1 and 3 are the second and fourth
    // 16ths of the first beat); bar 2: rows 16 and 26 (the third 16th of the third beat).
    for (int32_t row : {0, 1, 3, 4, 6, 16, 26}) {
        f.Play(row, 0, 61, 1);
    }
    // Hats: eighths in bar 1, the same eighths plus an open hat (instrument 3) in bar 2.
    for (int32_t row = 0; row < 32; row += 2) {
        f.Play(row, 1, 49, 2);
    }
    f.Play(30, 1, 49, 3);
    TuneLayout layout{4, 4, {{"lead", PartRole::Lead, {0}, {}}, {"hats", PartRole::Hat, {1}, {}}}};
    LineFigures lines = MeasureLines(&f.module, f.trace, layout);
    EXPECT_EQ(7, lines.leadNotes);
    EXPECT_NEAR(2.0 / 7, lines.leadOffBeat, 1e-9);
    EXPECT_EQ(2, lines.bars);
    EXPECT_EQ(2, lines.hatRhythms);
    EXPECT_EQ(0, lines.drops);
}

} // namespace
