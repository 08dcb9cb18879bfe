#include "platform/headless/headless_audio.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/waveout/audio_sink.h"
#include "platform/win32/win32_backend.h"
#include "platform/waveout/waveout.h"

namespace {

// Everything below is guarded by s_lock. The writer's loop reads the position, refills
// the blocks it finds finished, sleeps and reads again. Its sleeps run on the virtual
// clock: they last until the position moves (or another thread sleeps, which may be
// the main thread waiting for it to stop), so once the writer is asleep having seen
// the current position, the refill for it is done and nothing waits on the real clock.
struct HeadlessAudio {
    bool failOpen;
    bool open;
    bool recording;
    uint32_t rate;
    const int16_t* ring;
    uint32_t ringBytes;
    bool writerActive;
    uint64_t played;
    bool writerAsleep;  // the thread that last read the position is in Sleep
    uint64_t writerSaw; // the position it read last
    uint64_t wakeCount; // sleeps by other threads, each waking the writer
};

std::mutex s_lock;
std::condition_variable s_polled;
std::condition_variable s_wake;
// Set on the thread that reads the position: its sleeps follow the virtual clock.
thread_local bool t_positionReader = false;
HeadlessAudio s_audio = {};
std::vector<int16_t> s_record;

// A writer that never polls (its thread failed to start) must not hang the caller.
constexpr auto CATCH_UP_LIMIT = std::chrono::seconds(10);

uint32_t SinkOpen(uint32_t rate)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_audio.failOpen)
        return MMSYSERR_NODRIVER;
    s_audio.open = true;
    s_audio.rate = rate;
    return MMSYSERR_NOERROR;
}

void SinkPlay(const int16_t* ring, uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.ring = ring;
    s_audio.ringBytes = bytes;
    s_audio.played = 0;
    s_audio.writerActive = true;
    s_audio.writerAsleep = false;
    s_audio.writerSaw = UINT64_MAX;
}

uint64_t SinkPlayed()
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.writerSaw = s_audio.played;
    t_positionReader = true;
    return s_audio.played;
}

// The writer sleeps until the position moves or another thread sleeps; `milliseconds`
// of real time bound the wait only for a caller that never advances the clock. Any
// other thread wakes the writer and then sleeps in real time (a stop request is
// noticed by the writer's next look at its flag).
void VirtualSleep(DWORD milliseconds)
{
    const auto limit = std::chrono::milliseconds(milliseconds);
    if (!t_positionReader) {
        {
            std::lock_guard<std::mutex> guard(s_lock);
            s_audio.wakeCount++;
        }
        s_wake.notify_all();
        std::this_thread::sleep_for(limit);
        return;
    }
    std::unique_lock<std::mutex> guard(s_lock);
    const uint64_t saw = s_audio.writerSaw;
    const uint64_t wakes = s_audio.wakeCount;
    s_audio.writerAsleep = true;
    s_polled.notify_all();
    s_wake.wait_for(guard, limit, [&] { return s_audio.played != saw || s_audio.wakeCount != wakes; });
    s_audio.writerAsleep = false;
}

void SinkReleased()
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.writerActive = false;
}

void SinkReset()
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.played = 0;
    s_audio.writerActive = false;
}

void SinkClose()
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.open = false;
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.played = 0;
    s_audio.writerActive = false;
}

AudioSink s_sink = {SinkOpen, SinkPlay, SinkPlayed, SinkReleased, SinkReset, SinkClose};

// Plays `frames` frames that fit in what the writer keeps ahead; returns with the lock
// held by `guard` after the writer caught up.
void AdvanceStep(std::unique_lock<std::mutex>& guard, uint32_t frames)
{
    if (s_audio.ring != nullptr) {
        uint32_t ringFrames = s_audio.ringBytes / 4;
        uint32_t cursor = (uint32_t)((s_audio.played / 4) % ringFrames);
        if (s_audio.recording) {
            uint32_t left = frames;
            while (left > 0) {
                uint32_t run = ringFrames - cursor < left ? ringFrames - cursor : left;
                const int16_t* from = s_audio.ring + (size_t)cursor * 2;
                s_record.insert(s_record.end(), from, from + (size_t)run * 2);
                cursor = (cursor + run) % ringFrames;
                left -= run;
            }
        }
        // Counted after the copy, as a real device reports what it has taken.
        s_audio.played += (uint64_t)frames * 4;
        if (s_audio.writerActive) {
            s_wake.notify_all();
            s_polled.wait_for(guard, CATCH_UP_LIMIT, [&] {
                return (s_audio.writerAsleep && s_audio.writerSaw == s_audio.played) || !s_audio.writerActive ||
                       s_audio.ring == nullptr;
            });
        }
    } else if (s_audio.recording) {
        s_record.insert(s_record.end(), (size_t)frames * 2, 0);
    }
}

} // namespace

void InstallHeadlessAudio()
{
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_audio = HeadlessAudio{};
        s_audio.recording = true;
        s_record.clear();
    }
    SetAudioSink(&s_sink);
    SetSleepHandler(VirtualSleep);
}

void HeadlessAudioAdvance(uint32_t frames)
{
    std::unique_lock<std::mutex> guard(s_lock);
    while (frames > 0) {
        // Half a ring at most per step: after the writer has caught up, everything but
        // the block being played holds fresh sound, so half a ring is always ready.
        uint32_t step = frames;
        if (s_audio.ring != nullptr) {
            uint32_t half = s_audio.ringBytes / 8;
            if (half > 0 && step > half)
                step = half;
        }
        AdvanceStep(guard, step);
        frames -= step;
    }
}

const std::vector<int16_t>& HeadlessAudioPlayed() { return s_record; }

void HeadlessAudioClearPlayed()
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_record.clear();
}

void HeadlessAudioSetRecording(bool record)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.recording = record;
}

void HeadlessAudioSetFailOpen(bool fail)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.failOpen = fail;
}

bool HeadlessAudioIsOpen()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.open;
}

uint32_t HeadlessAudioRate()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.rate;
}

bool HeadlessAudioRingPlaying()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.ring != nullptr;
}

uint64_t HeadlessAudioBytesPlayed()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.played;
}
