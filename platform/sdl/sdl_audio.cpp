#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "platform/waveout/audio_sink.h"
#include "platform/waveout/waveout.h"

namespace {

// The ring and cursor are touched by the callback and, under SDL's device lock, by
// play/reset; `played` is published with release after each copy, so a reader that
// sees a count knows those bytes have been taken from the ring.
struct SdlAudio {
    SDL_AudioDeviceID device;
    bool subsystemUp;
    const uint8_t* ring;
    uint32_t ringBytes;
    uint32_t cursor;
};

SdlAudio s_audio = {};
std::atomic<uint64_t> s_played{0};

void SDLCALL FeedDevice(void* userdata, Uint8* stream, int length)
{
    (void)userdata;
    if (s_audio.ring == nullptr) {
        std::memset(stream, 0, (size_t)length);
        return;
    }
    uint32_t left = (uint32_t)length;
    while (left > 0) {
        uint32_t run = s_audio.ringBytes - s_audio.cursor;
        if (run > left)
            run = left;
        std::memcpy(stream, s_audio.ring + s_audio.cursor, run);
        stream += run;
        left -= run;
        s_audio.cursor += run;
        if (s_audio.cursor == s_audio.ringBytes)
            s_audio.cursor = 0;
    }
    s_played.fetch_add((uint64_t)length, std::memory_order_release);
}

uint32_t SinkOpen(uint32_t rate)
{
    if (!s_audio.subsystemUp) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return MMSYSERR_NODRIVER;
        s_audio.subsystemUp = true;
    }
    SDL_AudioSpec want = {};
    want.freq = (int)rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = FeedDevice;
    SDL_AudioSpec have = {};
    // allowed_changes 0: SDL converts to whatever the hardware takes, so the ring's
    // rate and layout are always the ones asked for.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        return MMSYSERR_NODRIVER;
    s_audio.device = device;
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.cursor = 0;
    s_played.store(0, std::memory_order_release);
    return MMSYSERR_NOERROR;
}

void SinkPlay(const int16_t* ring, uint32_t bytes)
{
    SDL_LockAudioDevice(s_audio.device);
    s_audio.ring = reinterpret_cast<const uint8_t*>(ring);
    s_audio.ringBytes = bytes;
    s_audio.cursor = 0;
    s_played.store(0, std::memory_order_release);
    SDL_UnlockAudioDevice(s_audio.device);
    SDL_PauseAudioDevice(s_audio.device, 0);
}

uint64_t SinkPlayed() { return s_played.load(std::memory_order_acquire); }

void SinkReleased() {}

void SinkReset()
{
    SDL_LockAudioDevice(s_audio.device);
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.cursor = 0;
    s_played.store(0, std::memory_order_release);
    SDL_UnlockAudioDevice(s_audio.device);
}

void SinkClose()
{
    SDL_LockAudioDevice(s_audio.device);
    s_audio.ring = nullptr;
    s_audio.ringBytes = 0;
    s_audio.cursor = 0;
    SDL_UnlockAudioDevice(s_audio.device);
    SDL_CloseAudioDevice(s_audio.device); // waits for a callback in progress
    s_audio.device = 0;
    s_played.store(0, std::memory_order_release);
}

AudioSink s_sink = {SinkOpen, SinkPlay, SinkPlayed, SinkReleased, SinkReset, SinkClose};

} // namespace

void InstallSdlAudio() { SetAudioSink(&s_sink); }
