// Per-tick values of the slides and modulations the other tables leave out: tremolo and
// its carry into the volume, multi-retrigger volume codes, the shared slide memory of
// A, 5 and 6, panning slides, global volume, fine and extra fine portamento, vibrato
// phases and the waveform retain bit. Every expected value is worked by hand.
#include <vector>

#include "tests/music/player_fixture.h"

namespace {

enum Field { HEARD, PAN, GLOBAL_VOLUME, PERIOD, PERIOD_DELTA, VIBRATO_POS };

struct TickCase {
    const char* name;
    std::vector<XmCell> cells; // one row each
    int speed;
    Field field;
    std::vector<int> expected; // after every tick from the song start
};

int Read(Field field, const Module* song, const Channel& ch)
{
    switch (field) {
    case HEARD:
        return ch.volume + ch.volumeDelta;
    case PAN:
        return ch.pan;
    case GLOBAL_VOLUME:
        return song->globalVolume;
    case PERIOD:
        return ch.period;
    case PERIOD_DELTA:
        return ch.periodDelta;
    case VIBRATO_POS:
        return ch.vibratoPos;
    }
    return 0;
}

const TickCase TICK_CASES[] = {
    // Sine amplitudes 0, 98, 181, 237, 256 at phases 0, 4, 8, 12, 16; depth 8:
    // (8 a) >> 6 = 0, 12, 22, 29, 32 on ticks 1..5. The next row keeps the last offset.
    {"tremolo 48 from volume 32, carried into the next row",
     {Cell("C-4", 1, 0x10 + 32, 0x07, 0x48), Cell("---")},
     6,
     HEARD,
     {32, 32, 44, 54, 61, 64, /* carried */ 64, 64, 64, 64, 64, 64}},
    // volume * 2 / 3: 30 20 13 8 5 3; * 3 / 2: 4 6 9 13 19; doubled: 38, 76 -> 64;
    // halved: 32 16 8 4 2.
    {"retrigger volume codes 6, 14, 15, 7",
     {Cell("C-4", 1, 0x10 + 30), Cell("---", 0, 0, 0x1B, 0x61), Cell("---", 0, 0, 0x1B, 0xE1),
      Cell("---", 0, 0, 0x1B, 0xF1), Cell("---", 0, 0, 0x1B, 0x71)},
     6,
     HEARD,
     {30,          30, 30, 30, 30, 30, /* x2/3 */ 30, 20, 13, 8, 5, 3, /* x3/2 */ 3, 4, 6, 9, 13, 19,
      /* x2 */ 19, 38, 64, 64, 64, 64, /* half */ 64, 32, 16, 8, 4, 2}},
    {"A, 6 and 5 share one slide memory",
     {Cell("C-4", 1, 0x10 + 40, 0x0A, 0x02), Cell("---", 0, 0, 0x06, 0x00), Cell("---", 0, 0, 0x05, 0x10),
      Cell("---", 0, 0, 0x0A, 0x00)},
     6,
     HEARD,
     {40,
      38,
      36,
      34,
      32,
      30,
      /* 6: memory, down 2 */ 30,
      28,
      26,
      24,
      22,
      20,
      /* 5: up 1 */ 20,
      21,
      22,
      23,
      24,
      25,
      /* A: memory, up 1 */ 25,
      26,
      27,
      28,
      29,
      30}},
    {"8xx, P up to 255, P down, E8y",
     {Cell("C-4", 1, 0, 0x08, 0xF8), Cell("---", 0, 0, 0x19, 0x30), Cell("---", 0, 0, 0x19, 0x04),
      Cell("---", 0, 0, 0x0E, 0x87)},
     6,
     PAN,
     {248,
      248,
      248,
      248,
      248,
      248,
      /* up 3 */ 248,
      251,
      254,
      255,
      255,
      255,
      /* down 4 */ 255,
      251,
      247,
      243,
      239,
      235,
      /* 7 x 16 */ 112,
      112,
      112,
      112,
      112,
      112}},
    // Volume-column pan slides act on every tick, tick 0 included, and have no bound.
    {"volume-column Cx, Ex, Dx",
     {Cell("C-4", 1, 0xC8), Cell("---", 0, 0xE5), Cell("---", 0, 0xD3), Cell("---", 0, 0xEF)},
     3,
     PAN,
     {128, 128, 128, /* +5 */ 133, 138, 143, /* -3 */ 140, 137, 134, /* +15 */ 149, 164, 179}},
    {"G clamps to 64; H down, memory, up",
     {Cell("C-4", 1, 0, 0x10, 0x50), Cell("---", 0, 0, 0x11, 0x03), Cell("---", 0, 0, 0x11, 0x00),
      Cell("---", 0, 0, 0x11, 0x20)},
     6,
     GLOBAL_VOLUME,
     {64,
      64,
      64,
      64,
      64,
      64,
      /* down 3 */ 64,
      61,
      58,
      55,
      52,
      49,
      /* memory */ 49,
      46,
      43,
      40,
      37,
      34,
      /* up 2 */ 34,
      36,
      38,
      40,
      42,
      44}},
    // One tick per row: E1y/E2y move by 4 y, X1y/X2y by y, each with its own memory.
    {"E1, E2, X1, X2 and their memories",
     {Cell("C-4", 1), Cell("---", 0, 0, 0x0E, 0x12), Cell("---", 0, 0, 0x0E, 0x10), Cell("---", 0, 0, 0x0E, 0x23),
      Cell("---", 0, 0, 0x0E, 0x20), Cell("---", 0, 0, 0x21, 0x15), Cell("---", 0, 0, 0x21, 0x10),
      Cell("---", 0, 0, 0x21, 0x22), Cell("---", 0, 0, 0x21, 0x20)},
     1,
     PERIOD,
     {4608, 4600, 4592, 4604, 4616, 4611, 4606, 4608, 4610}},
    // Sine: phase 8 -> 181, 16 -> 256; depth 15: (15 a >> 5) & ~3 = 84, 120, negated
    // for phases >= 0. The phase moves on later ticks only: 0 8 16 24 -32 -24 -16 -8 0 8.
    {"vibrato 8F, then 400 from memory",
     {Cell("C-4", 1, 0, 0x04, 0x8F), Cell("---", 0, 0, 0x04, 0x00)},
     6,
     PERIOD_DELTA,
     {0, 0, -84, -120, -84, 0, /* memory */ 84, 84, 120, 84, 0, -84}},
    {"volume-column A8 then BF: the depth and vibrato on later ticks only",
     {Cell("C-4", 1, 0xA8), Cell("---", 0, 0xBF)},
     6,
     PERIOD_DELTA,
     {0, 0, 0, 0, 0, 0, 0, 0, -84, -120, -84, 0}},
    {"E44 keeps the vibrato phase over a new instrument number",
     {Cell("C-4", 1, 0, 0x04, 0x8F), Cell("---", 0, 0, 0x0E, 0x44), Cell("C-4", 1, 0, 0x04, 0x00)},
     6,
     VIBRATO_POS,
     {0, 8, 16, 24, -32, -24, -24, -24, -24, -24, -24, -24, /* kept */ -24, -16}},
    {"E40: a new instrument number resets the vibrato phase",
     {Cell("C-4", 1, 0, 0x04, 0x8F), Cell("---", 0, 0, 0x0E, 0x40), Cell("C-4", 1, 0, 0x04, 0x00)},
     6,
     VIBRATO_POS,
     {0, 8, 16, 24, -32, -24, -24, -24, -24, -24, -24, -24, /* reset */ 0, 8}},
};

class SlidesAndModulations : public PlayerTableTest<TickCase> {};

TEST_P(SlidesAndModulations, PerTick)
{
    const TickCase& c = GetParam();
    Start(OneChannelSong(c.cells, c.speed));
    std::vector<int> got;
    for (size_t t = 0; t < c.expected.size(); t++) {
        Tick();
        got.push_back(Read(c.field, song, Ch()));
    }
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SlidesAndModulations, ::testing::ValuesIn(TICK_CASES), NameOfCase());

} // namespace
