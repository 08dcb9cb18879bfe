// Notes on tick 0: periods and frequencies, the voice hand-off (volume scale, pan,
// partner voices), key-off, tone portamento, sample offset and damaged notes.
#include <cstdint>

#include "music/periods.h"
#include "tests/music/player_fixture.h"

namespace {

// The frequency a voice plays at, back from its 32.32 step.
int64_t VoiceFrequency(const Voice& v)
{
    return int64_t(v.step) * g_sampleRate +
           int64_t((uint64_t(v.stepFrac) * uint64_t(g_sampleRate) + (1ull << 31)) >> 32);
}

TEST_F(PlayerTest, PeriodsBecomeFrequencies)
{
    struct Case {
        const char* name;
        bool linear;
        int32_t period, periodDelta;
        int64_t hz;
    };
    const Case cases[] = {
        {"linear middle C", true, 4608, 0, 8363},
        {"linear one semitone up", true, 4544, 0, 8860},
        {"linear four octaves down", true, 7680, 0, 523},
        {"linear delta raises the pitch", true, 4608, 64, 8860},
        {"Amiga middle C", false, 1712, 0, 8362},
        {"Amiga delta lowers the pitch", false, 1700, 12, 8362},
        {"Amiga: below 100 Hz is raised to 100", false, 200000, 0, 100},
        {"Amiga: a negative period plays at 100 Hz", false, -1712, 0, 100},
    };
    Module module = {};
    module.globalVolume = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.flags = c.linear ? 1 : 0;
        Channel ch = {};
        ch.voice = &g_voices[0];
        ch.period = c.period;
        ch.periodDelta = c.periodDelta;
        ch.flags = FLAG_FREQUENCY;
        UpdateVoice(&ch, &g_emptySample, &module);
        EXPECT_EQ(VoiceFrequency(g_voices[0]), c.hz);
    }
    // period + delta = 0: the frequency is left as it was.
    g_voices[0].step = 7;
    g_voices[0].stepFrac = 0;
    Channel ch = {};
    ch.voice = &g_voices[0];
    ch.period = 100;
    ch.periodDelta = -100;
    ch.flags = FLAG_FREQUENCY;
    UpdateVoice(&ch, &g_emptySample, &module);
    EXPECT_EQ(g_voices[0].step, 7);
}

TEST_F(PlayerTest, AmigaPeriodTable)
{
    struct Case {
        int32_t note, finetune, period;
    };
    const Case cases[] = {
        {0, 0, 27392}, {48, 0, 1712}, {60, 0, 856}, {95, 0, 113}, {48, 127, 1617}, {48, -128, 1814}, {0, -128, 28929},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " finetune " << c.finetune);
        EXPECT_EQ(AmigaPeriod(c.note, c.finetune), c.period);
    }
}

// The period table: linear (true) or Amiga.
class MiddleC : public PlayerTableTest<bool> {};

TEST_P(MiddleC, OnTheTableAtFullVolume)
{
    const bool linear = GetParam();
    XmSong s = OneChannelSong({Cell("C-4", 1)});
    s.linear = linear;
    Start(s);
    Tick();
    EXPECT_EQ(Ch().period, linear ? 4608 : 1712);
    EXPECT_EQ(VoiceFrequency(*Ch().voice), linear ? 8363 : 8362);
    // 64 * 64 * 65536 * 64 * 255 * 2^-35 = 127.5, rounded to even: 128.
    EXPECT_EQ(Ch().voice->volume, 128);
}

INSTANTIATE_TEST_SUITE_P(Table, MiddleC, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "linear" : "Amiga"); });

struct PanCase {
    const char* name;
    uint8_t pan;
    int32_t left, right;
};

// Volume 128: left = (255 - p) * 128 / 255, right = 128 * p / 255.
const PanCase PAN_CASES[] = {
    {"pan_00_hard_left", 0x00, 128, 0},
    {"pan_FF_full_right", 0xFF, 0, 128},
    {"pan_80", 0x80, 63, 64},
    {"pan_40", 0x40, 95, 32},
};

class PanGains : public PlayerTableTest<PanCase> {};

TEST_P(PanGains, ZeroIsHardLeftAndFullRight)
{
    const PanCase& c = GetParam();
    Start(OneChannelSong({Cell("C-4", 1, 0, 0x08, c.pan)}));
    Tick();
    EXPECT_EQ(Ch().voice->pan, c.pan);
    EXPECT_EQ(Ch().voice->gainLeft, c.left);
    EXPECT_EQ(Ch().voice->gainRight, c.right);
}

INSTANTIATE_TEST_SUITE_P(Table, PanGains, ::testing::ValuesIn(PAN_CASES), NameOfCase());

TEST_F(PlayerTest, NewNoteMovesToThePartnerVoice)
{
    Start(OneChannelSong({Cell("C-4", 1), Cell("D-4", 1), Cell("E-4", 1)}, 1));
    Tick();
    EXPECT_EQ(Ch().voice, &g_voices[0]); // a silent voice is reused
    Tick();
    ASSERT_EQ(Ch().voice, &g_voices[32]);
    EXPECT_EQ(g_voices[32].index, 32);
    EXPECT_NE(g_voices[32].sample, nullptr);
    EXPECT_EQ(g_voices[32].rampGainLeft, 0);
    // The old note keeps its sample and position but is ramped out.
    EXPECT_NE(g_voices[0].sample, nullptr);
    EXPECT_EQ(g_voices[0].volume, 0);
    EXPECT_EQ(g_voices[0].gainLeft, 0);
    EXPECT_EQ(g_voices[0].gainRight, 0);
    Tick();
    EXPECT_EQ(Ch().voice, &g_voices[0]);
    EXPECT_EQ(g_voices[0].index, 0);
}

// With a volume envelope (true) or without.
class KeyOff : public PlayerTableTest<bool> {};

TEST_P(KeyOff, FadesOutAndCutsOnlyWithoutEnvelope)
{
    const bool envelope = GetParam();
    XmSong s = OneChannelSong({Cell("C-4", 1), Cell("===", 0), XmCell{}}, 3);
    s.instruments[0].fadeout = 2048; // doubled by the loader: 4096 per tick
    if (envelope) {
        s.instruments[0].volumeEnvelope.points = {{0, 48}, {100, 48}};
        s.instruments[0].volumeEnvelope.type = XM_ENV_ON;
    }
    Start(s);
    Tick(3);
    EXPECT_EQ(Ch().fadeout, 65536);
    Tick(); // the key-off row, tick 0
    EXPECT_EQ(Ch().keyOff, 1);
    EXPECT_EQ(Ch().fadeout, 65536 - 4096);
    EXPECT_EQ(VolEnv().out, envelope ? 48 : 0);
    Tick(2);
    EXPECT_EQ(Ch().fadeout, 65536 - 3 * 4096);
    // 64 * 48 * 53248 * 64 * 255 * 2^-35 = 77.7 -> 78.
    EXPECT_EQ(Ch().voice->volume, envelope ? 78 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyOff, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "with_envelope" : "without_envelope");
});

TEST_F(PlayerTest, ToneportamentoWithNoteAndInstrumentSlidesWithoutRestart)
{
    Start(OneChannelSong({Cell("C-4", 1, 0, 0x0C, 0x20), Cell("D-4", 1, 0, 0x03, 0x10)}));
    Tick(6);
    EXPECT_EQ(Ch().volume, 32);
    Voice* voice = Ch().voice;
    Tick();
    EXPECT_FALSE(Ch().flags & FLAG_TRIGGER);
    EXPECT_EQ(Ch().voice, voice);
    EXPECT_EQ(Ch().portaTarget, 4480);
    EXPECT_EQ(Ch().period, 4608);
    EXPECT_EQ(Ch().volume, 64); // reset from the (old note's) sample
    Tick();
    EXPECT_EQ(Ch().period, 4544); // 0x10 * 4 per tick
    Tick();
    EXPECT_EQ(Ch().period, 4480);
    Tick();
    EXPECT_EQ(Ch().period, 4480); // never past the target
    EXPECT_EQ(Ch().voice, voice);
}

TEST_F(PlayerTest, VolumeColumnPortaWithNoteTakesThePitchAtOnce)
{
    Start(OneChannelSong({Cell("C-4", 1), Cell("D-4", 0, 0xF5)}));
    Tick(6);
    Voice* voice = Ch().voice;
    Tick();
    EXPECT_FALSE(Ch().flags & FLAG_TRIGGER);
    EXPECT_EQ(Ch().voice, voice);
    EXPECT_EQ(Ch().period, 4480);
    EXPECT_EQ(Ch().portaSpeed, 0x50);
}

TEST_F(PlayerTest, SampleOffsetMemoryStartsTheNextNoteThere)
{
    // 902 without a note stores 512 on the voice; the next note starts there.
    Start(OneChannelSong({Cell("C-4", 1), Cell("---", 0, 0, 0x09, 0x02), Cell("C-4", 0)}, 1));
    Tick(2);
    EXPECT_EQ(Ch().voice->startOffset, 512u);
    Tick();
    EXPECT_EQ(Ch().voice->position, 512);
    EXPECT_EQ(Ch().voice->startOffset, 0u);
}

TEST_F(PlayerTest, SampleOffsetBeyondTheEndRewindsWithoutRestart)
{
    // 905 (1280) beyond the 1024-sample loop end: no restart, the voice rewinds to 0.
    Start(OneChannelSong({Cell("C-4", 1), Cell("D-4", 0, 0, 0x09, 0x05)}, 1));
    Tick();
    Voice* voice = Ch().voice;
    voice->position = 700;
    voice->positionFrac = 123;
    Tick();
    EXPECT_EQ(Ch().voice, voice);
    EXPECT_EQ(voice->position, 0);
    EXPECT_EQ(voice->positionFrac, 0u);
}

TEST_F(PlayerTest, DamagedNotesAndInstrumentsAreSafe)
{
    Start(OneChannelSong({Cell("C-4", 1), Cell("D-4", 1), Cell("E-4", 9)}, 1));
    song->patterns[0].cells[1].note = 120; // only a damaged file has this
    Tick();
    Tick();
    EXPECT_FALSE(Ch().flags & FLAG_TRIGGER);
    EXPECT_EQ(Ch().note, 48);
    // An instrument beyond the song plays the empty sample; the channel keeps its sample.
    Sample* before = Ch().sample;
    Tick();
    EXPECT_EQ(Ch().sample, before);
    EXPECT_EQ(Ch().voice->sample, &g_emptySample);
}

} // namespace
