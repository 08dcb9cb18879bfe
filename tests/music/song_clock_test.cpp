// Block and ring sizes, the tempo rule and the tick carrying of FillBlock.
#include <gtest/gtest.h>

#include <vector>

#include "tests/music/mixer_helpers.h"

namespace {

TEST(SongClock, BlockAndRingSizesFollowTheRate)
{
    const struct {
        int32_t rate, block, ring, ramp;
    } cases[] = {
        {44100, 884, 88400, 128}, // 882 + 3 -> 884
        {48000, 960, 96000, 139}, // 960 + 3 -> 960; 139.3 ramp frames
        {22050, 444, 44400, 64},  // 441 + 3 -> 444
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SetOutputRate(c.rate);
        EXPECT_EQ(g_sampleRate, c.rate);
        EXPECT_EQ(g_blockFrames, c.block);
        EXPECT_EQ(g_ringFrames, c.ring);
        EXPECT_EQ(g_ringFrames / g_blockFrames, 100);
        EXPECT_EQ(g_bufferMs, 1000);
        EXPECT_EQ(g_rampFrames, c.ramp);
        EXPECT_FLOAT_EQ(g_rampFramesInv, 1.0f / c.ramp);
    }
}

TEST(SongClock, ResetVoicesKeepsIndexAndUnitStep)
{
    g_voices[7].volume = 64;
    g_voices[200].positionFrac = 5;
    ResetVoices();
    for (int k = 0; k < VOICE_COUNT; ++k) {
        EXPECT_EQ(g_voices[k].index, k);
        EXPECT_EQ(g_voices[k].step, 1);
    }
    EXPECT_EQ(g_voices[7].volume, 0);
    EXPECT_EQ(g_voices[200].positionFrac, 0u);
}

TEST(SongClock, TempoGivesFramesPerTick)
{
    SetOutputRate(44100);
    const struct {
        int32_t bpm, frames;
    } cases[] = {
        {125, 882}, {32, 3445}, {33, 3341}, {255, 432}, // about 2.5 * 44100 / bpm
        {0, 882},                                       // a damaged tempo plays as 125
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        Module m{};
        m.samplesLeftInTick = 17;
        SetTempo(&m, c.bpm);
        EXPECT_EQ(m.samplesPerTick, c.frames);
        EXPECT_EQ(m.samplesLeftInTick, 17); // a new tempo waits for the next tick
    }
}

// The tick stand-in notes how many frames had been mixed when it was called: voice 0
// plays values 0, 1, 2, ... one per frame, so its position is that count.
std::vector<int32_t> g_tickFrames;
int32_t g_tempoAfterFirstTick = 0;

void RecordTick(Module* m)
{
    g_tickFrames.push_back(g_voices[0].position);
    if (g_tempoAfterFirstTick != 0 && g_tickFrames.size() == 1)
        m->samplesPerTick = g_tempoAfterFirstTick;
}

class FillBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMixer();
        g_tickFrames.clear();
        g_tempoAfterFirstTick = 0;
        mixStorage.assign(size_t(g_ringFrames) * 2, 0.0f);
        pcm.assign(size_t(g_ringFrames) * 2, 0);
        SetMixBuffer(mixStorage.data());
        SetPcmRing(pcm.data());
        RewindRing();
        song.tickFunction = RecordTick;
        SetTempo(&song, 125);
        SetPlayingSong(&song);
        SteadyVoice(0, &counter.sample, 0, 0, 1, 0, 255, 0);
    }
    void TearDown() override
    {
        SetMixBuffer(nullptr);
        SetPcmRing(nullptr);
        SetPlayingSong(nullptr);
    }
    TestSample counter{Ramp(30000, 1), 0, 30000, LOOP_FORWARD};
    std::vector<float> mixStorage;
    std::vector<int16_t> pcm;
    Module song{};
};

TEST_F(FillBlockTest, TicksCarryAcrossBlocks)
{
    FillBlock();
    EXPECT_EQ(g_tickFrames, (std::vector<int32_t>{0, 882}));
    EXPECT_EQ(song.samplesLeftInTick, 880);
    EXPECT_EQ(g_nextBlock, 1);
    FillBlock(); // 880 frames of the second tick, then a tick at 1764
    EXPECT_EQ(g_tickFrames, (std::vector<int32_t>{0, 882, 1764}));
    EXPECT_EQ(song.samplesLeftInTick, 882 - (1768 - 1764));
    // The blocks hold frames 0..1767 in order, in float and PCM.
    for (int32_t f : {0, 1, 881, 882, 883, 884, 1767}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(mixStorage[2 * f], float(f));
        EXPECT_EQ(pcm[2 * f], f);
        EXPECT_EQ(pcm[2 * f + 1], 0);
    }
}

TEST_F(FillBlockTest, TempoSetByATickCountsAtOnce)
{
    g_tempoAfterFirstTick = 300;
    FillBlock();
    EXPECT_EQ(g_tickFrames, (std::vector<int32_t>{0, 300, 600}));
    EXPECT_EQ(song.samplesLeftInTick, 300 - (884 - 600));
}

TEST_F(FillBlockTest, RingWrapsAfterHundredBlocks)
{
    for (int k = 0; k < 100; ++k)
        FillBlock();
    EXPECT_EQ(g_nextBlock, 0);
    // 88400 frames at 882 per tick: ticks at 0, 882, ..., 100 * 882 = 88200.
    EXPECT_EQ(g_tickFrames.size(), 101u);
    EXPECT_EQ(g_tickFrames.back() % 30000, 88200 % 30000);
    EXPECT_EQ(song.samplesLeftInTick, 882 - 200);
}

} // namespace
