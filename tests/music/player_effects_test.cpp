// Effects tick by tick at speed 6: volume slides, cut, tremor, retrigger, note delay,
// arpeggio and portamento bounds. Expected values are per tick, one row per line.
#include <string>
#include <vector>

#include "tests/music/player_fixture.h"

namespace {

struct VolumeCase {
    const char* name;
    std::vector<XmCell> cells; // one row each, speed 6
    std::vector<int> heard;    // volume + volumeDelta after every tick
    std::vector<int> triggers; // ticks (counted from the song start) that start the sample
};

const XmCell NO_CELL;

const VolumeCase VOLUME_CASES[] = {
    {"A04: down 4 on ticks 1..5, not on tick 0",
     {Cell("C-4", 1, 0x10 + 40, 0x0A, 0x04)},
     {40, 36, 32, 28, 24, 20},
     {0}},
    {"A00 after A04: memory",
     {Cell("C-4", 1, 0x10 + 40, 0x0A, 0x04), Cell("---", 0, 0, 0x0A, 0x00)},
     {40, 36, 32, 28, 24, 20, /* memory */ 20, 16, 12, 8, 4, 0},
     {0}},
    {"volume column 64 (slide down 4) acts on tick 0 too",
     {Cell("C-4", 1), Cell("---", 0, 0x64)},
     {64, 64, 64, 64, 64, 64, /* down 4 x 6 */ 60, 56, 52, 48, 44, 40},
     {0}},
    {"volume column 62: 12 over the row",
     {Cell("C-4", 1), Cell("---", 0, 0x62)},
     {64, 64, 64, 64, 64, 64, 62, 60, 58, 56, 54, 52},
     {0}},
    {"C50 stores 80; a slide up then clamps to 64",
     {Cell("C-4", 1, 0, 0x0C, 0x50), Cell("---", 0, 0, 0x0A, 0x10)},
     {80, 80, 80, 80, 80, 80, /* up 1 */ 80, 64, 64, 64, 64, 64},
     {0}},
    {"EC3 cuts on tick 3", {Cell("C-4", 1, 0, 0x0E, 0xC3)}, {64, 64, 64, 0, 0, 0}, {0}},
    {"EC0 never cuts", {Cell("C-4", 1, 0, 0x0E, 0xC0)}, {64, 64, 64, 64, 64, 64}, {0}},
    {"EC7 at speed 6 never cuts", {Cell("C-4", 1, 0, 0x0E, 0xC7)}, {64, 64, 64, 64, 64, 64}, {0}},
    {"E93 restarts on tick 3 only",
     {Cell("C-4", 1), Cell("---", 0, 0, 0x0E, 0x93)},
     {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
     {0, 9}},
    {"T21: 3 on, 2 off, counting on into the next row",
     {Cell("C-4", 1, 0, 0x1D, 0x21), Cell("---", 0, 0, 0x1D, 0x00)},
     {64, 64, 64, 0, 0, 64, /* continues */ 64, 64, 0, 0, 64, 64},
     {0}},
    {"T00 as the first tremor silences the row", {Cell("C-4", 1, 0, 0x1D, 0x00)}, {0, 0, 0, 0, 0, 0}, {0}},
    {"R83 retriggers every third later tick, brings 80 down to 64",
     {Cell("C-4", 1, 0, 0x0C, 0x50), Cell("---", 0, 0, 0x1B, 0x83)},
     {80, 80, 80, 80, 80, 80, 80, 80, 80, 64, 64, 64},
     {0, 9}},
    {"R with interval 0 never retriggers", {Cell("C-4", 1, 0, 0x1B, 0x10)}, {64, 64, 64, 64, 64, 64}, {0}},
    {"R13 interval 3 minus 1 per retrigger",
     {Cell("C-4", 1), Cell("---", 0, 0, 0x1B, 0x13)},
     {64, 64, 64, 64, 64, 64, 64, 64, 64, 63, 63, 63},
     {0, 9}},
    {"ED0 never plays its note", {NO_CELL, Cell("C-4", 1, 0, 0x0E, 0xD0)}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"volume column 84 / 93: fine down 4, then fine up 3, on tick 0 only",
     {Cell("C-4", 1, 0x10 + 40), Cell("---", 0, 0x84), Cell("---", 0, 0x93)},
     {40, 40, 40, 40, 40, 40, /* down 4 */ 36, 36, 36, 36, 36, 36, /* up 3 */ 39, 39, 39, 39, 39, 39},
     {0}},
    {"volume column 8F / 9F: fine slides clamp at 0 and 64",
     {Cell("C-4", 1, 0x10 + 10), Cell("---", 0, 0x8F), Cell("---", 0, 0x10 + 60), Cell("---", 0, 0x9F)},
     {10,
      10,
      10,
      10,
      10,
      10,
      /* down 15 */ 0,
      0,
      0,
      0,
      0,
      0,
      /* set 60 */ 60,
      60,
      60,
      60,
      60,
      60,
      /* up 15 */ 64,
      64,
      64,
      64,
      64,
      64},
     {0}},
    {"volume column 80 / 90: no memory (a choice), nothing moves",
     {Cell("C-4", 1, 0x10 + 40), Cell("---", 0, 0x84), Cell("---", 0, 0x80), Cell("---", 0, 0x90)},
     {40,          40, 40, 40, 40, 40, 36, 36, 36, 36, 36, 36, /* 80 */ 36, 36, 36, 36, 36, 36,
      /* 90 */ 36, 36, 36, 36, 36, 36},
     {0}},
    {"EA/EB fine slides on tick 0 only, shared memory",
     {Cell("C-4", 1, 0x10 + 40, 0x0E, 0xA4), Cell("---", 0, 0, 0x0E, 0xB0)},
     {44, 44, 44, 44, 44, 44, /* memory 4 down */ 40, 40, 40, 40, 40, 40},
     {0}},
};

class VolumeAndTrigger : public PlayerTableTest<VolumeCase> {};

TEST_P(VolumeAndTrigger, PerTick)
{
    const VolumeCase& c = GetParam();
    Start(OneChannelSong(c.cells, 6));
    std::vector<int> heard, triggers;
    for (size_t t = 0; t < c.heard.size(); t++) {
        Tick();
        heard.push_back(Heard());
        if (Ch().flags & FLAG_TRIGGER)
            triggers.push_back(int(t));
    }
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(triggers, c.triggers);
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeAndTrigger, ::testing::ValuesIn(VOLUME_CASES), NameOfCase());

TEST_F(PlayerTest, NoteDelayStartsTheNoteOnItsTick)
{
    // The old note (volume 32 from C20, C-4) plays on until tick 3 of row 1, where D-4
    // starts with its sample's volume; nothing but the frequency reaches the voice after.
    Start(OneChannelSong({Cell("C-4", 1, 0, 0x0C, 0x20), Cell("D-4", 1, 0, 0x0E, 0xD3)}));
    Tick(6);
    std::vector<int> volume, period, voiceVolume;
    std::vector<bool> trigger;
    for (int t = 0; t < 6; t++) {
        Tick();
        volume.push_back(Ch().volume);
        period.push_back(Ch().period);
        trigger.push_back((Ch().flags & FLAG_TRIGGER) != 0);
        voiceVolume.push_back(Ch().voice->volume);
        if (t != 3) {
            EXPECT_EQ(Ch().flags & (FLAG_VOLUME | FLAG_PAN | FLAG_TRIGGER), 0) << "tick " << t;
        }
    }
    EXPECT_EQ(volume, (std::vector<int>{32, 32, 32, 64, 64, 64}));
    EXPECT_EQ(period, (std::vector<int>{4608, 4608, 4608, 4480, 4480, 4480}));
    EXPECT_EQ(trigger, (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_EQ(voiceVolume, (std::vector<int>{64, 64, 64, 128, 128, 128}));
}

// A key-off with a note delay (=== EDy) releases the old note on tick y and restarts
// nothing, as the format's reference players do; before tick y the old note plays on.
// The instrument holds its envelope (0,64)-(12,16) at the sustain point 0 until the
// release, then falls 4 a tick. Voice volume at full scale is 128 (64 x 64 x 64 x 65536).
struct DelayedKeyOffCase {
    const char* name;
    std::vector<XmCell> cells;
    bool envelope;
    uint16_t fadeout;             // as in the file; the loader doubles it
    std::vector<int> voiceVolume; // after every tick
};

const DelayedKeyOffCase DELAYED_KEY_OFF_CASES[] = {
    {"no envelope: cut on tick 3",
     {Cell("C-4", 1), Cell("===", 0, 0, 0x0E, 0xD3)},
     false,
     0,
     {128, 128, 128, 128, 128, 128, /* row 1 */ 128, 128, 128, 0, 0, 0}},
    {"sustained envelope: released on tick 3, falls from tick 4",
     {Cell("C-4", 1), Cell("===", 0, 0, 0x0E, 0xD3)},
     true,
     0,
     {128, 128, 128, 128, 128, 128, /* env 64, 64, 64, 64, 60, 56 */ 128, 128, 128, 128, 120, 112}},
    {"fade-out counts from the release tick",
     {Cell("C-4", 1), Cell("===", 0, 0, 0x0E, 0xD3)},
     true,
     2048,
     {128, 128, 128, 128, 128, 128,
      /* fade 61440, 57344, 53248 from tick 3 */ 128, 128, 128, 120, 105, 91}},
    {"volume column waits for tick 3",
     {Cell("C-4", 1), Cell("===", 0, 0x10 + 32, 0x0E, 0xD3)},
     true,
     0,
     {128, 128, 128, 128, 128, 128, /* volume 32 */ 128, 128, 128, 64, 60, 56}},
    {"ED0 releases on tick 0",
     {Cell("C-4", 1), Cell("===", 0, 0, 0x0E, 0xD0)},
     false,
     0,
     {128, 128, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0}},
    {"ED7 at speed 6 never releases",
     {Cell("C-4", 1), Cell("===", 0, 0, 0x0E, 0xD7), NO_CELL},
     false,
     0,
     {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, /* row 2 */ 128}},
};

class DelayedKeyOff : public PlayerTableTest<DelayedKeyOffCase> {};

TEST_P(DelayedKeyOff, ReleasesOnItsTickWithoutRestart)
{
    const DelayedKeyOffCase& c = GetParam();
    XmSong s = OneChannelSong(c.cells, 6);
    XmInstrument& ins = s.instruments[0];
    if (c.envelope) {
        ins.volumeEnvelope.points = {{0, 64}, {12, 16}};
        ins.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN;
        ins.volumeEnvelope.sustain = 0;
    }
    ins.fadeout = c.fadeout;
    Start(s);
    std::vector<int> volume;
    for (size_t t = 0; t < c.voiceVolume.size(); t++) {
        Tick();
        volume.push_back(Ch().voice->volume);
        if (t > 0) {
            EXPECT_EQ(Ch().flags & FLAG_TRIGGER, 0) << "tick " << t;
        }
    }
    EXPECT_EQ(volume, c.voiceVolume);
    EXPECT_EQ(Ch().period, 4608) << "the old note's pitch";
}

INSTANTIATE_TEST_SUITE_P(Table, DelayedKeyOff, ::testing::ValuesIn(DELAYED_KEY_OFF_CASES), NameOfCase());

struct PeriodCase {
    const char* name;
    XmCell cell;
    bool useDelta; // compare periodDelta, else period
    std::vector<int> expected;
};

const PeriodCase PERIOD_CASES[] = {
    // base, +3, +7 semitones (64 per semitone on the linear table).
    {"arpeggio 037", Cell("C-4", 1, 0, 0x00, 0x37), true, {0, 192, 448, 0, 192, 448}},
    {"portamento up stops at 56", Cell("C-4", 1, 0, 0x01, 0xFF), false, {4608, 3588, 2568, 1548, 528, 56}},
    {"portamento down has no bound", Cell("C-4", 1, 0, 0x02, 0xFF), false, {4608, 5628, 6648, 7668, 8688, 9708}},
};

class ArpeggioAndPortamentoBounds : public PlayerTableTest<PeriodCase> {};

TEST_P(ArpeggioAndPortamentoBounds, PerTick)
{
    const PeriodCase& c = GetParam();
    Start(OneChannelSong({c.cell}, 6));
    std::vector<int> got;
    for (size_t t = 0; t < c.expected.size(); t++) {
        Tick();
        got.push_back(c.useDelta ? Ch().periodDelta : Ch().period);
    }
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ArpeggioAndPortamentoBounds, ::testing::ValuesIn(PERIOD_CASES), NameOfCase());

TEST_F(PlayerTest, ArpeggioOnTheAmigaTable)
{
    XmSong s = OneChannelSong({Cell("C-4", 1, 0, 0x00, 0x0C)});
    s.linear = false;
    Start(s);
    Tick(3);
    // One octave up on tick 2: 856 - 1712.
    EXPECT_EQ(Ch().periodDelta, -856);
}

} // namespace
