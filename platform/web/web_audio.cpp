#include "platform/web/web_audio.h"

#include <emscripten.h>

#include <cstring>

#include "platform/waveout/audio_sink.h"
#include "platform/waveout/waveout.h"

namespace {

// The largest pull: a ScriptProcessorNode asks for 4096 frames at a time.
constexpr uint32_t MAX_PULL_FRAMES = 8192;

struct WebAudio {
    const uint8_t* ring;
    uint32_t ringBytes;
    uint32_t cursor;
    uint64_t played;
    void (*refill)();
    int16_t pulled[MAX_PULL_FRAMES * 2];
};

WebAudio s_audio;

uint32_t SinkOpen(uint32_t rate)
{
    // The page plays the ring at 44100 Hz, resampled by the browser where needed.
    if (rate != 44100)
        return MMSYSERR_NODRIVER;
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.cursor = 0;
    s_audio.played = 0;
    return MMSYSERR_NOERROR;
}

void SinkPlay(const int16_t* ring, uint32_t bytes)
{
    s_audio.ring = reinterpret_cast<const uint8_t*>(ring);
    s_audio.ringBytes = bytes;
    s_audio.cursor = 0;
    s_audio.played = 0;
}

uint64_t SinkPlayed() { return s_audio.played; }

void SinkReleased() {}

void SinkReset()
{
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.cursor = 0;
    s_audio.played = 0;
}

void SinkClose() { SinkReset(); }

AudioSink s_sink = {SinkOpen, SinkPlay, SinkPlayed, SinkReleased, SinkReset, SinkClose};

} // namespace

void InstallWebAudio()
{
    s_audio.ring = nullptr;
    s_audio.refill = nullptr;
    SetAudioSink(&s_sink);
}

void WebAudioSetRefill(void (*refill)()) { s_audio.refill = refill; }

extern "C" {

// `frames` interleaved int16 stereo frames for the page (silence while no ring plays),
// valid until the next pull; at most MAX_PULL_FRAMES are taken.
EMSCRIPTEN_KEEPALIVE const int16_t* WebAudioPull(uint32_t frames)
{
    if (frames > MAX_PULL_FRAMES)
        frames = MAX_PULL_FRAMES;
    uint8_t* out = reinterpret_cast<uint8_t*>(s_audio.pulled);
    uint32_t left = frames * 4;
    if (s_audio.ring == nullptr) {
        std::memset(out, 0, left);
        return s_audio.pulled;
    }
    while (left > 0) {
        uint32_t run = s_audio.ringBytes - s_audio.cursor;
        if (run > left)
            run = left;
        std::memcpy(out, s_audio.ring + s_audio.cursor, run);
        out += run;
        left -= run;
        s_audio.cursor += run;
        if (s_audio.cursor == s_audio.ringBytes)
            s_audio.cursor = 0;
    }
    s_audio.played += (uint64_t)frames * 4;
    if (s_audio.refill)
        s_audio.refill();
    return s_audio.pulled;
}

} // extern "C"
