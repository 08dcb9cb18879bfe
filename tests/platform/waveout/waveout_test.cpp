// The waveOut stand-in over the headless sink: the platform's answers for the calls the
// sound ring makes (and for the misuses it must refuse), the looping ring as it is
// played and recorded, and the byte position across passes and past 2^32.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/headless/headless_audio.h"
#include "platform/waveout/audio_sink.h"
#include "platform/waveout/waveout.h"
#include "platform/win32/win32.h"

namespace {

WAVEFORMATEX Stereo16(DWORD rate)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 4;
    f.nBlockAlign = 4;
    f.wBitsPerSample = 16;
    return f;
}

WAVEHDR LoopHeader(std::vector<int16_t>& ring)
{
    WAVEHDR h = {};
    h.lpData = (LPSTR)ring.data();
    h.dwBufferLength = (DWORD)(ring.size() * 2);
    h.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    h.dwLoops = 0xFFFFFFFFu;
    return h;
}

DWORD PositionBytes(HWAVEOUT w)
{
    MMTIME t = {};
    t.wType = TIME_BYTES;
    EXPECT_EQ(waveOutGetPosition(w, &t, sizeof(MMTIME)), MMSYSERR_NOERROR);
    EXPECT_EQ(t.wType, TIME_BYTES);
    return t.u.cb;
}

class WaveOut : public ::testing::Test {
protected:
    HWAVEOUT device = nullptr;
    void SetUp() override { InstallHeadlessAudio(); }
    void TearDown() override
    {
        if (device != nullptr) {
            waveOutReset(device);
            waveOutClose(device);
        }
    }
    void Open()
    {
        WAVEFORMATEX f = Stereo16(44100);
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    }
};

TEST_F(WaveOut, OpenRefusesWhatItCannotPlay)
{
    struct Case {
        const char* name;
        WORD tag, channels, bits, align;
        MMRESULT expected;
    };
    const Case cases[] = {
        {"8-bit", WAVE_FORMAT_PCM, 2, 8, 2, WAVERR_BADFORMAT},
        {"mono", WAVE_FORMAT_PCM, 1, 16, 2, WAVERR_BADFORMAT},
        {"not PCM", 3, 2, 16, 4, WAVERR_BADFORMAT},
        {"16-bit stereo", WAVE_FORMAT_PCM, 2, 16, 4, MMSYSERR_NOERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX f = Stereo16(44100);
        f.wFormatTag = c.tag;
        f.nChannels = c.channels;
        f.wBitsPerSample = c.bits;
        f.nBlockAlign = c.align;
        f.nAvgBytesPerSec = 44100u * c.align;
        HWAVEOUT w = nullptr;
        EXPECT_EQ(waveOutOpen(&w, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), c.expected);
        if (c.expected == MMSYSERR_NOERROR) {
            EXPECT_TRUE(HeadlessAudioIsOpen());
            HWAVEOUT second = nullptr;
            EXPECT_EQ(waveOutOpen(&second, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
            EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
            EXPECT_EQ(waveOutClose(w), MMSYSERR_INVALHANDLE); // a closed handle is stale
        }
    }
    WAVEFORMATEX f = Stereo16(44100);
    HeadlessAudioSetFailOpen(true);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    HeadlessAudioSetFailOpen(false);
    SetAudioSink(nullptr);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    device = nullptr;
}

TEST_F(WaveOut, HeaderLifecycleFollowsThePlatform)
{
    Open();
    std::vector<int16_t> ring(8 * 2, 0);
    WAVEHDR h = LoopHeader(ring);
    EXPECT_EQ(waveOutWrite(device, &h, sizeof(h)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    EXPECT_EQ(h.dwFlags, WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_PREPARED);

    WAVEHDR once = h;
    once.dwFlags = WHDR_PREPARED; // a single pass is not offered
    EXPECT_EQ(waveOutWrite(device, &once, sizeof(once)), MMSYSERR_NOTSUPPORTED);

    ASSERT_EQ(waveOutWrite(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    EXPECT_TRUE(h.dwFlags & WHDR_INQUEUE);
    // While the ring loops: unprepare and close are refused and change nothing.
    DWORD flags = h.dwFlags;
    EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof(h)), WAVERR_STILLPLAYING);
    EXPECT_EQ(h.dwFlags, flags);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_TRUE(HeadlessAudioRingPlaying());

    HeadlessAudioAdvance(3);
    EXPECT_EQ(PositionBytes(device), 12u);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(PositionBytes(device), 0u);
    EXPECT_FALSE(HeadlessAudioRingPlaying());
    EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    EXPECT_EQ(h.dwFlags & WHDR_PREPARED, 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    device = nullptr;
}

TEST_F(WaveOut, HeadlessRecordsExactlyWhatWasAdvanced)
{
    Open();
    // Four frames, left = 10 * frame + 1, right = -(10 * frame + 2).
    std::vector<int16_t> ring = {1, -2, 11, -12, 21, -22, 31, -32};
    WAVEHDR h = LoopHeader(ring);
    HeadlessAudioAdvance(2); // opened, nothing written yet: silence
    ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    // Nobody refills this ring: say so, or each advance would wait for a writer.
    EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof(h)), WAVERR_STILLPLAYING);
    HeadlessAudioAdvance(1); // frame 0
    HeadlessAudioAdvance(6); // frames 1, 2, 3, 0, 1, 2: round the loop
    HeadlessAudioAdvance(3); // frames 3, 0, 1 (more than half the ring: taken in steps)
    waveOutReset(device);
    HeadlessAudioAdvance(1); // silence again
    const std::vector<int16_t> expected = {0,  0,  0,   0,  1,   -2, 11,  -12, 21, -22, 31,  -32, 1,
                                           -2, 11, -12, 21, -22, 31, -32, 1,   -2, 11,  -12, 0,   0};
    EXPECT_EQ(HeadlessAudioPlayed(), expected);
    EXPECT_EQ(HeadlessAudioPlayed().size(), (size_t)(2 + 1 + 6 + 3 + 1) * 2);
}

TEST_F(WaveOut, PositionCountsAcrossPassesAndWrapsAt32Bits)
{
    Open();
    std::vector<int16_t> ring(65536 * 2, 0); // 256 KiB
    WAVEHDR h = LoopHeader(ring);
    ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    waveOutUnprepareHeader(device, &h, sizeof(h));
    HeadlessAudioSetRecording(false);

    HeadlessAudioAdvance(65536 * 3 + 7); // three passes and 7 frames: cumulative, not per pass
    EXPECT_EQ(PositionBytes(device), (65536u * 3 + 7) * 4);
    MMTIME t = {};
    t.wType = TIME_SAMPLES;
    ASSERT_EQ(waveOutGetPosition(device, &t, sizeof(MMTIME)), MMSYSERR_NOERROR);
    EXPECT_EQ(t.wType, TIME_SAMPLES);
    EXPECT_EQ(t.u.sample, 65536u * 3 + 7);
    EXPECT_EQ(waveOutGetPosition(device, &t, 8), MMSYSERR_INVALPARAM);

    // 2^30 frames are 2^32 bytes: the DWORD count wraps as the platform's does.
    HeadlessAudioAdvance((1u << 30) - 65536 * 3);
    EXPECT_EQ(HeadlessAudioBytesPlayed(), (1ull << 32) + 28);
    EXPECT_EQ(PositionBytes(device), 28u);
    waveOutReset(device); // the header must outlive its time in the queue
}

// The position's reader sleeps on the virtual clock: an hour's Sleep ends as soon as the
// clock moves, and each advance returns once the reader has seen it and slept again; a
// sleep by another thread (a stop request's wait) wakes it too. On the real clock this
// test would hang until ctest's timeout.
TEST_F(WaveOut, ThePositionReaderSleepsOnTheVirtualClock)
{
    Open();
    std::vector<int16_t> ring(4096 * 2, 0);
    WAVEHDR h = LoopHeader(ring);
    ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &h, sizeof(h)), MMSYSERR_NOERROR);
    HeadlessAudioSetRecording(false);

    std::atomic<bool> stop{false};
    std::vector<DWORD> seen;
    std::thread reader([&] {
        while (!stop.load()) {
            MMTIME t = {};
            t.wType = TIME_BYTES;
            waveOutGetPosition(device, &t, sizeof(MMTIME));
            if (seen.empty() || seen.back() != t.u.cb)
                seen.push_back(t.u.cb);
            Sleep(3600 * 1000);
        }
    });
    for (int i = 0; i < 4; i++)
        HeadlessAudioAdvance(100);
    stop.store(true);
    Sleep(1);
    reader.join();
    // The first look may come before or after the first advance.
    if (!seen.empty() && seen.front() == 0)
        seen.erase(seen.begin());
    EXPECT_EQ(seen, (std::vector<DWORD>{400, 800, 1200, 1600}));
    waveOutReset(device);
}

} // namespace
