// Song position: breaks, jumps, pattern loop and delay, speed, and the guards that keep
// every read inside a pattern whatever the order table and restart position say.
#include <vector>

#include "tests/music/player_fixture.h"

namespace {

constexpr uint8_t FX_B = 0x0B, FX_D = 0x0D, FX_E = 0x0E, FX_F = 0x0F, FX_A = 0x0A;

// `orderCount` empty patterns of `rows` rows, played in order; the cells of row 0 of
// pattern 0 are given.
XmSong JumpSong(const std::vector<XmCell>& row0, int orderCount = 7, int rows = 16)
{
    XmSong song;
    song.channels = 4;
    song.speed = 1;
    for (int p = 0; p < orderCount; p++) {
        XmPattern pattern;
        pattern.rows = rows;
        pattern.cells.assign(size_t(rows) * 4, XmCell{});
        song.patterns.push_back(pattern);
    }
    for (size_t c = 0; c < row0.size(); c++)
        song.patterns[0].cells[c] = row0[c];
    song.instruments.push_back(SingleSampleInstrument(LoopedSample()));
    return song;
}

XmCell Fx(uint8_t effect, uint8_t param) { return Cell("---", 0, 0, effect, param); }

struct JumpCase {
    const char* name;
    std::vector<XmCell> row0;
    int order, row;
};

const XmCell NO_CELL;

const JumpCase JUMP_CASES[] = {
    {"B05 then D10: B's order, D's row", {NO_CELL, Fx(FX_B, 0x05), NO_CELL, Fx(FX_D, 0x10)}, 5, 10},
    {"D10 then B05: B replaces both", {NO_CELL, Fx(FX_D, 0x10), NO_CELL, Fx(FX_B, 0x05)}, 5, 0},
    {"D70 is beyond 63: row 0 of the next order", {Fx(FX_D, 0x70)}, 1, 0},
    {"D15 into a 16-row pattern", {Fx(FX_D, 0x15)}, 1, 15},
    {"D20 beyond the next pattern's end starts it at row 0", {Fx(FX_D, 0x20)}, 1, 0},
    {"B at or beyond the song length jumps to order 0", {Fx(FX_B, 0x07)}, 0, 0},
    {"B03", {Fx(FX_B, 0x03)}, 3, 0},
    {"no effect: next row", {}, 0, 1},
};

class BreaksAndJumps : public PlayerTableTest<JumpCase> {};

TEST_P(BreaksAndJumps, ChooseTheNextPosition)
{
    const JumpCase& c = GetParam();
    Start(JumpSong(c.row0));
    Tick(2);
    EXPECT_EQ(song->order, c.order);
    EXPECT_EQ(song->row, c.row);
}

INSTANTIATE_TEST_SUITE_P(Table, BreaksAndJumps, ::testing::ValuesIn(JUMP_CASES), NameOfCase());

TEST_F(PlayerTest, LastRowContinuesAtRestartPositionAndBadRestartAtStart)
{
    XmSong s = JumpSong({}, 3, 2);
    s.restart = 1;
    Start(s);
    std::vector<int> orders;
    for (int i = 0; i < 8; i++) {
        Tick();
        orders.push_back(song->order);
    }
    EXPECT_EQ(orders, (std::vector<int>{0, 0, 1, 1, 2, 2, 1, 1}));

    // A restart position beyond the song (only a damaged file has one) restarts at 0.
    AttachSong(song);
    song->restartPosition = 40;
    orders.clear();
    for (int i = 0; i < 8; i++) {
        Tick();
        orders.push_back(song->order);
    }
    EXPECT_EQ(orders, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0}));
}

TEST_F(PlayerTest, OrderEntryBeyondPatternsPlaysEmptyRowsWithoutReadingCells)
{
    Start(JumpSong({}, 2, 4));
    song->orderTable[1] = 200; // not a pattern of this song
    song->songLength = 2;
    Tick(4);
    EXPECT_EQ(song->order, 0);
    Tick();
    EXPECT_EQ(song->order, 1);
    Tick(63);
    EXPECT_EQ(song->order, 1);
    EXPECT_EQ(song->row, 63);
    Tick();
    EXPECT_EQ(song->order, 0);
    EXPECT_EQ(song->row, 0);
}

TEST_F(PlayerTest, PatternDelayLengthensTheRow)
{
    // EE2 at speed 6: the row lasts 6 * 3 = 18 ticks.
    Start(OneChannelSong({Fx(FX_E, 0xE2), XmCell{}, XmCell{}}, 6));
    int ticks = 0;
    do {
        Tick();
        ticks++;
    } while (song->tick != 0);
    EXPECT_EQ(ticks, 18);
    Tick();
    EXPECT_EQ(song->row, 1);
}

TEST_F(PlayerTest, SpeedZeroStartsARowEveryTick)
{
    Start(OneChannelSong({Fx(FX_F, 0x00), XmCell{}, XmCell{}, XmCell{}}, 6));
    for (int r = 0; r < 4; r++) {
        Tick();
        EXPECT_EQ(song->row, r);
        EXPECT_EQ(song->tick, 0);
    }
}

TEST_F(PlayerTest, PatternLoopPlaysRowsThreeTimesWithTheirLaterTicks)
{
    // E60 at row 4, E62 at row 7; channel 1 slides down by 4 on the one later tick of
    // row 7 (speed 2), so three passes take 32 down to 20.
    std::vector<std::vector<XmCell>> rows(10, std::vector<XmCell>(2));
    rows[0][1] = Cell("C-4", 1, 0x10 + 32);
    rows[4][0] = Fx(FX_E, 0x60);
    rows[7][0] = Fx(FX_E, 0x62);
    rows[7][1] = Fx(FX_A, 0x04);
    Start(SongFromCells(2, rows, 2));
    std::vector<int> played;
    while (played.size() < 17) {
        Tick();
        if (song->tick == 1)
            played.push_back(song->row);
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Ch(1).volume, 20);
}

} // namespace
