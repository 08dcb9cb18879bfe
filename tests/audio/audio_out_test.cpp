// The sound ring and its output thread, on the headless sink's virtual clock: opening
// and sizing, the first fill, the refill as the device moves on, what reaches the
// device against an offline render, and the tune-switch road with a failing device.
// Every test that starts the output thread lives in a Threaded* suite.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio_out.h"
#include "audio/song_control.h"
#include "audio/song_table.h"
#include "audio/tune_stream.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "platform/headless/headless_audio.h"
#include "tests/music/player_fixture.h"

namespace {

// Ticks of the counting song. Written by whichever thread fills blocks; read by the
// test after HeadlessAudioAdvance, which returns only once that thread has gone quiet.
struct TickLog {
    int ticks;
    int ticksBeforeDeviceStart;
};
TickLog s_log;

void CountTick(Module*)
{
    s_log.ticks++;
    if (!HeadlessAudioRingPlaying())
        s_log.ticksBeforeDeviceStart++;
}

// A song with no channels whose ticks are only counted: 125 BPM, so 882 frames a tick.
Module CountingSong()
{
    Module m = {};
    m.defaultBpm = 125;
    m.defaultSpeed = 6;
    m.initialGlobalVolume = 64;
    m.tickFunction = CountTick;
    return m;
}

void InstallTuneStream()
{
    SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
}

Module* LoadTune(int index)
{
    InstallTuneStream();
    SelectTune(index);
    return LoadSong(nullptr);
}

size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool AllSilent(const int16_t* pcm, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (pcm[i] != 0)
            return false;
    return true;
}

class AudioOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHeadlessAudio();
        InstallTuneStream();
        s_log = {};
    }
    void TearDown() override
    {
        CloseAudio();
        SetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

class AudioOut : public AudioOutTest {};
class ThreadedAudioOut : public AudioOutTest {};

TEST_F(AudioOut, OpenSizesTheRingForTheRate)
{
    struct Case {
        int32_t rate, blockFrames, ringFrames;
    };
    // (r * 20 / 1000 + 3) rounded down to a multiple of 4; 100 blocks in the ring.
    const Case cases[] = {{44100, 884, 88400}, {48000, 960, 96000}, {22050, 444, 44400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(OpenAudio(c.rate));
        EXPECT_NE(g_waveOut, nullptr);
        EXPECT_EQ(g_sampleRate, c.rate);
        EXPECT_EQ(g_blockFrames, c.blockFrames);
        EXPECT_EQ(g_ringFrames, c.ringFrames);
        EXPECT_EQ(HeadlessAudioRate(), (uint32_t)c.rate);
        EXPECT_TRUE(HeadlessAudioIsOpen());
    }
    CloseAudio();
    EXPECT_EQ(g_waveOut, nullptr);
    EXPECT_FALSE(HeadlessAudioIsOpen());
    CloseAudio(); // twice, and never opened, are both harmless
}

TEST_F(AudioOut, OpenFailsWithoutStreamOperationsOrDevice)
{
    SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, nullptr, MemStreamTell);
    EXPECT_FALSE(OpenAudio(44100));
    EXPECT_FALSE(HeadlessAudioIsOpen());

    InstallTuneStream();
    HeadlessAudioSetFailOpen(true);
    EXPECT_FALSE(OpenAudio(44100));
    EXPECT_EQ(g_waveOut, nullptr);

    HeadlessAudioSetFailOpen(false);
    EXPECT_TRUE(OpenAudio(44100));
}

TEST_F(AudioOut, OpenResetsTheVoicesEvenWhenTheDeviceFails)
{
    // A failed reopen during a tune switch follows the free of the old song: no voice
    // may keep pointing into its samples.
    Sample stale = {};
    for (int k = 0; k < VOICE_COUNT; k += 37) {
        g_voices[k].sample = &stale;
        g_voices[k].index = -1;
        g_voices[k].step = 9;
    }
    HeadlessAudioSetFailOpen(true);
    ASSERT_FALSE(OpenAudio(44100));
    for (int k = 0; k < VOICE_COUNT; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g_voices[k].sample, nullptr);
        EXPECT_EQ(g_voices[k].index, k);
        EXPECT_EQ(g_voices[k].step, 1);
    }
    EXPECT_EQ(g_blockFrames, 884); // sized anyway, for the PlaySong that may follow
}

TEST_F(AudioOut, StopAndPlayRefuseNullAndStopWithoutThreadReturnsAtOnce)
{
    Module song = CountingSong();
    EXPECT_FALSE(PlaySong(nullptr));
    EXPECT_FALSE(StopSong(nullptr));
    // With no thread handle StopSong must not wait, whatever the exit flag says.
    g_threadExited = 0;
    SetPlayingSong(&song);
    EXPECT_TRUE(StopSong(&song));
    EXPECT_EQ(g_playingSong, nullptr);
    EXPECT_EQ(g_stopRequested.load(), 1);
    g_threadExited = 1;
}

TEST_F(ThreadedAudioOut, PlayMixesTheWholeRingBeforeTheDeviceStarts)
{
    ASSERT_TRUE(OpenAudio(44100));
    Module song = CountingSong();
    ASSERT_TRUE(PlaySong(&song));
    // 100 blocks = 88400 frames; ticks of 882 frames start at 0, 882, ..., 88200.
    EXPECT_EQ(s_log.ticksBeforeDeviceStart, 101);
    EXPECT_EQ(s_log.ticks, 101);
    EXPECT_EQ(song.samplesLeftInTick, 101 * 882 - 88400);
    EXPECT_EQ(g_nextBlock, 0);
    EXPECT_EQ(g_playingSong, &song);
    EXPECT_NE(g_audioThread, nullptr);
    EXPECT_TRUE(HeadlessAudioRingPlaying());
    EXPECT_EQ(g_waveHeader.dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_PREPARED | WHDR_INQUEUE),
              WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(g_waveHeader.dwBufferLength, 353600u);
    EXPECT_EQ(g_waveHeader.dwLoops, 0xFFFFFFFFu);
    EXPECT_TRUE(StopSong(&song));
    EXPECT_EQ(g_audioThread, nullptr);
    EXPECT_EQ(g_playingSong, nullptr);
}

// Not an XM file: it opens, LoadXm refuses it, and the half-built song goes through FreeSong.
const uint8_t NOT_XM[] = "Extended Nonsense: not a module at all";
void* OpenNotXm(const void*) { return NewMemoryStream(NOT_XM, (int32_t)sizeof NOT_XM); }

TEST_F(ThreadedAudioOut, AFailedLoadStopsWhatWasPlaying)
{
    ASSERT_TRUE(OpenAudio(44100));
    Module song = CountingSong();
    ASSERT_TRUE(PlaySong(&song));
    SetStreamCallbacks(OpenNotXm, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    EXPECT_EQ(LoadSong(nullptr), nullptr);
    EXPECT_EQ(g_audioThread, nullptr);
    EXPECT_EQ(g_playingSong, nullptr);
}

TEST_F(ThreadedAudioOut, RefillsEachBlockOnceTheDeviceHasLeftIt)
{
    ASSERT_TRUE(OpenAudio(44100));
    Module song = CountingSong();
    ASSERT_TRUE(PlaySong(&song));
    struct Step {
        uint32_t advance;
        int32_t nextBlock;
        int ticks;
        const char* what;
    };
    const Step steps[] = {
        {1, 0, 101, "frame 1: still in block 0, nothing to fill"},
        {882, 0, 101, "frame 883: last frame of block 0"},
        {1, 1, 102, "frame 884: block 0 refilled (frames 88400..89283, tick at 89082)"},
        {884 * 4, 5, 106, "block 5: blocks 1..4 refilled, one tick each"},
        {884 * 95, 0, 201, "second pass, block 0: song frames 88400..176799 mixed, ticks 89082..176400"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        HeadlessAudioAdvance(s.advance);
        EXPECT_EQ(g_nextBlock, s.nextBlock);
        EXPECT_EQ(s_log.ticks, s.ticks);
    }
    EXPECT_EQ(s_log.ticksBeforeDeviceStart, 101);
    // After the stop nothing refills; the ring keeps sounding until the device closes.
    ASSERT_TRUE(StopSong(&song));
    HeadlessAudioAdvance(884 * 3);
    EXPECT_EQ(s_log.ticks, 201);
    EXPECT_TRUE(HeadlessAudioRingPlaying());
    CloseAudio();
    EXPECT_FALSE(HeadlessAudioRingPlaying());
    EXPECT_EQ(g_pcmRing, nullptr);
}

// Renders `frames` frames of a song with the song clock alone: no device, no thread.
std::vector<int16_t> RenderOffline(Module* song, size_t frames)
{
    std::vector<float> mix((size_t)g_ringFrames * 2 + 4);
    std::vector<int16_t> ring((size_t)g_ringFrames * 2);
    SetMixBuffer(mix.data());
    SetPcmRing(ring.data());
    RewindRing();
    AttachSong(song);
    std::vector<int16_t> out;
    while (out.size() < frames * 2) {
        int32_t block = g_nextBlock;
        FillBlock();
        const int16_t* from = ring.data() + (size_t)block * g_blockFrames * 2;
        out.insert(out.end(), from, from + (size_t)g_blockFrames * 2);
    }
    out.resize(frames * 2);
    DetachSong();
    SetMixBuffer(nullptr);
    SetPcmRing(nullptr);
    return out;
}

TEST_F(ThreadedAudioOut, WhatTheDevicePlayedIsTheOfflineRender)
{
    ASSERT_TRUE(OpenAudio(44100));
    Module* song = LoadTune(0);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(PlaySong(song));
    // Video-frame sized steps with odd ones among them, over three passes of the ring.
    const uint32_t pattern[] = {735, 1470, 1, 883, 2205, 4410};
    size_t total = 0;
    for (int i = 0; total < 3 * 88400 + 1000; i++) {
        uint32_t n = pattern[i % 6];
        HeadlessAudioAdvance(n);
        total += n;
    }
    ASSERT_TRUE(FreeSong(song));
    std::vector<int16_t> live = HeadlessAudioPlayed();
    ASSERT_EQ(live.size(), total * 2);
    CloseAudio();

    Module* again = LoadTune(0);
    ASSERT_NE(again, nullptr);
    SetOutputRate(44100);
    std::vector<int16_t> offline = RenderOffline(again, total);
    FreeSong(again);
    ASSERT_FALSE(AllSilent(offline.data(), offline.size()));
    size_t firstDiff = 0;
    while (firstDiff < live.size() && live[firstDiff] == offline[firstDiff])
        firstDiff++;
    EXPECT_EQ(firstDiff, live.size()) << "first difference at frame " << firstDiff / 2;
}

TEST_F(ThreadedAudioOut, FailedReopenDuringASwitchRunsOnSilently)
{
    ASSERT_TRUE(OpenAudio(44100));
    Module* song = LoadTune(0);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(PlaySong(song));
    HeadlessAudioAdvance(20000);

    // The switch road of the shell, with the device gone at the reopen.
    FreeSong(song);
    CloseAudio();
    HeadlessAudioSetFailOpen(true);
    EXPECT_FALSE(OpenAudio(44100));
    song = LoadTune(1);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(PlaySong(song));
    HeadlessAudioClearPlayed();
    HeadlessAudioAdvance(3 * 88400);
    EXPECT_EQ(HeadlessAudioPlayed().size(), (size_t)3 * 88400 * 2);
    EXPECT_TRUE(AllSilent(HeadlessAudioPlayed().data(), HeadlessAudioPlayed().size()));

    // The next switch finds the device back and sound with it.
    FreeSong(song);
    CloseAudio();
    HeadlessAudioSetFailOpen(false);
    ASSERT_TRUE(OpenAudio(44100));
    song = LoadTune(2);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(PlaySong(song));
    HeadlessAudioClearPlayed();
    HeadlessAudioAdvance(88400);
    EXPECT_FALSE(AllSilent(HeadlessAudioPlayed().data(), HeadlessAudioPlayed().size()));
    FreeSong(song);
}

TEST_F(ThreadedAudioOut, AThousandSwitchesLeakNothing)
{
    HeadlessAudioSetRecording(false);
    XmSong small = OneChannelSong({XmCell{49, 1, 0, 0, 0}, XmCell{}, XmCell{61, 1, 0, 0, 0}, XmCell{}});
    ASSERT_TRUE(OpenAudio(44100));
    Module* song = nullptr;
    size_t before = 0;
    for (int i = 0; i < 1000; i++) {
        if (i == 10)
            before = HeapInUse();
        FreeSong(song);
        switch (i % 4) {
        case 0: // the shell's switch
            CloseAudio();
            HeadlessAudioSetFailOpen(i % 40 == 20);
            OpenAudio(44100);
            break;
        case 1: // stop, then play again on the same device
            StopSong(song);
            break;
        default: // play over whatever plays
            break;
        }
        song = LoadXmSong(small);
        ASSERT_NE(song, nullptr);
        ASSERT_TRUE(PlaySong(song));
        if (i % 3 == 0)
            HeadlessAudioAdvance(884 + (uint32_t)i);
        if (i % 5 == 0) {
            ASSERT_TRUE(PlaySong(song)); // again, without a stop in between
        }
    }
    FreeSong(song);
    CloseAudio();
    HeadlessAudioSetFailOpen(false);
    EXPECT_EQ(g_pcmRing, nullptr);
    EXPECT_EQ(g_mixBuffer, nullptr);
    EXPECT_EQ(g_audioThread, nullptr);
    // One ring is 353600 bytes: a ring, mix buffer or song left behind per switch would
    // show as hundreds of megabytes.
    size_t after = HeapInUse();
    EXPECT_LT(after, before + 256 * 1024) << "before " << before << " after " << after;
}

} // namespace
