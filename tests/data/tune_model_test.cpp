// The six tunes as a listener hears them, through a tick model of the player: no held
// pitch more than 15 cents off the semitone grid for longer than 0.3 s (outside slides
// and vibrato, which move the pitch), and no note still audible more than 1 s into a
// stretch where its channel has no notes. And from renders and stems, with the parts the
// composer names: the mix rules, no noise loop shorter than 250 ms, no played pitch from
// C-5 up with more than -30 dB of energy off its harmonics, no clipping, a loudness range
// of at least 4 LU, at least 6 hat rhythms, and at least one stop or drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/song_control.h"
#include "audio/song_table.h"
#include "audio/tune_stream.h"
#include "music/xm_loader.h"
#include "tools/composer/tune_parts.h"
#include "tools/tunestat/tune_faults.h"
#include "tools/tunestat/tune_lines.h"
#include "tools/tunestat/tune_mix.h"
#include "tools/tunestat/tune_render.h"
#include "tools/tunestat/tune_samples.h"
#include "tools/tunestat/tune_trace.h"

namespace {

constexpr FaultLimits LIMITS = {15.0f, 0.3, 1.0, 1.0f / 64}; // 1/64: about -36 dB

class TuneModelTest : public testing::TestWithParam<int> {};

TEST_P(TuneModelTest, PlaysInTuneAndFallsSilentWhenItsChannelRests)
{
    SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    g_tuneIndex = GetParam();
    Module* song = LoadSong(nullptr);
    ASSERT_NE(nullptr, song);
    TuneTrace trace = TraceSong(song, 44100, 600.0);
    // One pass of a tune is 60 to 180 s.
    ASSERT_FALSE(trace.tickStart.empty());
    double seconds = trace.tickStart.back() + trace.tickLength.back();
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 180.0);
    for (const std::string& fault : FindFaults(song, trace, LIMITS)) {
        ADD_FAILURE() << fault;
    }
    FreeSong(song);
}

TEST_P(TuneModelTest, KeepsTheMixAndSoundRules)
{
    int tune = GetParam();
    std::vector<uint8_t> image(SongTable.data[tune], SongTable.data[tune] + SongTable.size[tune]);
    TuneLayout layout = TuneParts(tune);
    MixFigures mix;
    const char* reason = "";
    ASSERT_TRUE(MeasureMix(image, layout, &mix, &reason)) << reason;
    for (const std::string& rule : CheckMix(mix)) {
        ADD_FAILURE() << rule;
    }
    EXPECT_EQ(0, mix.clipped) << "clipped values";
    EXPECT_GE(mix.range, 4.0) << "loudness range (LU)";

    Module* song = LoadSongImage(image, &reason);
    ASSERT_NE(nullptr, song) << reason;
    TuneTrace trace = TraceSong(song, 44100, 600.0);
    LineFigures lines = MeasureLines(song, trace, layout);
    EXPECT_GE(lines.hatRhythms, 6) << "distinct hat rhythms";
    EXPECT_GE(lines.stops + lines.drops, 1) << "stops and drops";
    for (const NoiseLoop& loop : MeasureNoiseLoops(song, trace, layout)) {
        EXPECT_FALSE(loop.period > 0 && loop.period < 0.25)
            << "instrument " << loop.instrument << " repeats every " << loop.period * 1000 << " ms";
    }
    for (const PitchPurity& note : MeasurePitchPurity(song, trace, layout)) {
        EXPECT_LE(note.offHarmonic, -30.0) << "instrument " << note.instrument << " note " << note.note;
    }
    FreeSong(song);
}

INSTANTIATE_TEST_SUITE_P(SixTunes, TuneModelTest, testing::Range(0, TUNE_COUNT));

// The model itself: a tone portamento written on one row stops between semitones, and a
// sustained note left without a key-off rings into the rests of the next pattern.
TEST(TuneModel, FindsAShortSlideAndARingingNote)
{
    // Built by hand in a TuneTrace: channel 0 held 40 cents sharp for 0.5 s, channel 1
    // sounding 2 s into an order whose pattern starts with rests.
    Module module{};
    Pattern patterns[2] = {};
    PatternCell cells[2][4 * 2] = {};
    cells[0][0].note = 49; // both channels play in pattern 0
    cells[0][1].note = 49;
    cells[1][3 * 2].note = 49; // pattern 1: channel 0 at row 0, channel 1 only at row 3
    cells[1][0].note = 49;
    patterns[0] = {4, cells[0]};
    patterns[1] = {4, cells[1]};
    module.patterns = patterns;
    module.patternCount = 2;
    module.channelCount = 2;
    module.songLength = 2;
    module.orderTable[1] = 1;
    TuneTrace trace;
    trace.channels = 2;
    for (int t = 0; t < 40; ++t) {
        trace.tickStart.push_back(t * 0.1);
        trace.tickLength.push_back(0.1);
        trace.order.push_back(t < 10 ? 0 : 1);
        trace.row.push_back(t < 10 ? t * 4 / 10 : (t - 10) * 4 / 30 > 2 ? 2 : (t - 10) * 4 / 30);
        float pitch = t < 5 ? 48.0f : 48.4f;
        trace.ticks.push_back({pitch, 0.5f, (uint8_t)(t == 0)});
        trace.ticks.push_back({48.0f, 0.5f, (uint8_t)(t == 0)});
    }
    std::vector<std::string> faults = FindFaults(&module, trace, LIMITS);
    ASSERT_EQ(2u, faults.size());
    EXPECT_NE(std::string::npos, faults[0].find("channel 0, 40")) << faults[0];
    EXPECT_NE(std::string::npos, faults[1].find("rings")) << faults[1];
    EXPECT_NE(std::string::npos, faults[1].find("channel 1")) << faults[1];
}

} // namespace
