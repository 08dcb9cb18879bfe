// libFuzzer target: any bytes as an XM file. Loads them through the memory stream,
// and when they load, plays a few hundred ticks through the song clock, the player and
// the mixer exactly as the output thread would, without a device. Every finding (a
// sanitizer report, a crash, a hang) is a fault in the loader or in what trusts it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "music/memory_stream.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/voice.h"
#include "music/xm_loader.h"

namespace {

// A low rate keeps a tick short, so more ticks and more inputs fit in a run.
constexpr int32_t FUZZ_RATE = 11025;
constexpr int32_t FUZZ_TICKS = 300;
constexpr int32_t MAX_BLOCKS = 400;
constexpr size_t MAX_INPUT = 1 << 20;

int32_t g_ticks;

void CountingTick(Module* module)
{
    g_ticks++;
    PlayerTick(module);
}

// What PlaySong does before the device starts, minus the device and the thread.
void StartPlaying(Module* m)
{
    // Made once and handed over afresh for every input, as PlaySong hands over its own.
    static float* mix = nullptr;
    static int16_t* pcm = nullptr;
    if (!mix) {
        SetOutputRate(FUZZ_RATE);
        mix = static_cast<float*>(std::aligned_alloc(16, size_t(g_ringFrames) * 2 * sizeof(float)));
        pcm = static_cast<int16_t*>(std::malloc(size_t(g_ringFrames) * 2 * sizeof(int16_t)));
    }
    SetMixBuffer(mix);
    SetPcmRing(pcm);
    RewindRing();
    m->tickFunction = CountingTick;
    AttachSong(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MAX_INPUT)
        return 0;
    MemoryImage input = {data, uint32_t(size)};
    Module* m = LoadSongFrom(&MEMORY_IMAGE_STREAM, &input);
    if (!m)
        return 0;
    StartPlaying(m);
    g_ticks = 0;
    for (int32_t b = 0; b < MAX_BLOCKS && g_ticks < FUZZ_TICKS; b++)
        FillBlock();
    DetachSong();
    ReleaseSong(m);
    return 0;
}
