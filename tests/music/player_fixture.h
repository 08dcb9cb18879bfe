#pragma once
// Player test helpers: a one-instrument song built with the XM writer and loaded through
// the real loader, started with AttachSong as PlaySong starts it (without a device), then stepped
// tick by tick while the tests look at g_channels and g_voices.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "tests/music/loader_fixture.h"

// A looped sample long enough that nothing ends while a test runs.
inline XmSample LoopedSample(uint8_t volume = 64, uint8_t panning = 128)
{
    XmSample s;
    s.values = SineWave(64, 16, 100);
    s.loopType = XM_LOOP_FORWARD;
    s.loopStart = 0;
    s.loopLength = 1024;
    s.volume = volume;
    s.panning = panning;
    return s;
}

// rows[r][c] is the cell of row r, channel c; every row has `channels` cells.
inline XmSong SongFromCells(int channels, const std::vector<std::vector<XmCell>>& rows, int speed = 6,
                            int patternRows = 0)
{
    XmSong song;
    song.channels = channels;
    song.speed = speed;
    song.bpm = 125;
    XmPattern p;
    p.rows = patternRows > 0 ? patternRows : int(rows.size());
    p.cells.assign(size_t(p.rows) * size_t(channels), XmCell{});
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++)
            p.cells[r * size_t(channels) + c] = rows[r][c];
    song.patterns.push_back(p);
    song.instruments.push_back(SingleSampleInstrument(LoopedSample()));
    return song;
}

// One channel, one cell per row.
inline XmSong OneChannelSong(const std::vector<XmCell>& cells, int speed = 6)
{
    std::vector<std::vector<XmCell>> rows;
    for (const XmCell& c : cells)
        rows.push_back({c});
    return SongFromCells(1, rows, speed);
}

class PlayerTest : public ::testing::Test {
protected:
    Module* song = nullptr;

    void SetUp() override
    {
        SetOutputRate(44100);
        ResetVoices();
        std::memset(g_channels, 0, sizeof(g_channels));
    }
    void TearDown() override
    {
        DetachSong();
        if (song)
            ReleaseSong(song);
    }
    void Start(const XmSong& s)
    {
        song = LoadXmSong(s);
        ASSERT_NE(song, nullptr);
        AttachSong(song);
    }
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; i++)
            PlayerTick(song);
    }
    // Channel state as the tables read it, so that regrouping Channel stays one edit here.
    Channel& Ch(int i = 0) { return g_channels[i]; }
    const EnvelopeState& VolEnv(int i = 0) { return g_channels[i].volEnv; }
    // Volume the channel hands on this tick: volume plus its tremolo/tremor offset.
    int Heard(int i = 0) { return g_channels[i].volume + g_channels[i].volumeDelta; }
};

// A PlayerTest run once per case of a table (TEST_P), so that a failure names its case.
template <typename Case>
class PlayerTableTest : public PlayerTest, public ::testing::WithParamInterface<Case> {};

// A test name from a case's description: letters and digits kept, anything else '_'.
inline std::string TestName(std::string text)
{
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases with a `name`.
struct NameOfCase {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return TestName(info.param.name);
    }
};
