#include "platform/headless/headless_audio.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/waveout/audio_sink.h"
#include "platform/waveout/waveout.h"

namespace {

// Everything below is guarded by s_lock. pollCount counts position reads: the writer's
// loop reads the position, refills the blocks it finds finished, sleeps and reads
// again, so two reads after an advance mean the refill for it is done.
struct HeadlessAudio {
    bool failOpen;
    bool open;
    bool recording;
    uint32_t rate;
    const int16_t* ring;
    uint32_t ringBytes;
    bool writerActive;
    uint64_t played;
    uint64_t pollCount;
};

std::mutex s_lock;
std::condition_variable s_polled;
HeadlessAudio s_audio = {};
std::vector<int16_t> s_record;

// A writer that never polls (its thread failed to start) must not hang the caller.
constexpr auto CATCH_UP_LIMIT = std::chrono::seconds(10);

uint32_t SinkOpen(uint32_t rate) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_audio.failOpen)
        return MMSYSERR_NODRIVER;
    s_audio.open = true;
    s_audio.rate = rate;
    return MMSYSERR_NOERROR;
}

void SinkPlay(const int16_t* ring, uint32_t bytes) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.ring = ring;
    s_audio.ringBytes = bytes;
    s_audio.played = 0;
    s_audio.writerActive = true;
}

uint64_t SinkPlayed() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.pollCount++;
    s_polled.notify_all();
    return s_audio.played;
}

void SinkReleased() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.writerActive = false;
}

void SinkReset() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.played = 0;
    s_audio.writerActive = false;
}

void SinkClose() {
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
void AdvanceStep(std::unique_lock<std::mutex>& guard, uint32_t frames) {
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
            uint64_t target = s_audio.pollCount + 2;
            s_polled.wait_for(guard, CATCH_UP_LIMIT, [&] {
                return s_audio.pollCount >= target || !s_audio.writerActive || s_audio.ring == nullptr;
            });
        }
    } else if (s_audio.recording) {
        s_record.insert(s_record.end(), (size_t)frames * 2, 0);
    }
}

} // namespace

void InstallHeadlessAudio() {
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_audio = HeadlessAudio{};
        s_audio.recording = true;
        s_record.clear();
    }
    SetAudioSink(&s_sink);
}

void HeadlessAudioAdvance(uint32_t frames) {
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

void HeadlessAudioClearPlayed() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_record.clear();
}

void HeadlessAudioSetRecording(bool record) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.recording = record;
}

void HeadlessAudioSetFailOpen(bool fail) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_audio.failOpen = fail;
}

bool HeadlessAudioIsOpen() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.open;
}

uint32_t HeadlessAudioRate() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.rate;
}

bool HeadlessAudioRingPlaying() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.ring != nullptr;
}

uint64_t HeadlessAudioBytesPlayed() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_audio.played;
}
