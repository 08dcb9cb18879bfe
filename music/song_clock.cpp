#include "music/song_clock.h"

#include <cstring>

#include "music/mixer.h"
#include "runtime/numeric.h"

int32_t g_sampleRate = 44100;
int32_t g_blockFrames = 884;
int32_t g_bufferMs = 1000;
int32_t g_ringFrames = 88400;
int32_t g_nextBlock = 0;
Module* g_playingSong = nullptr;
float* g_mixBuffer = nullptr;
int16_t* g_pcmRing = nullptr;

namespace {
constexpr int32_t BLOCK_MS = 20;
constexpr int32_t DEFAULT_BPM = 125; // XM's own default, used for a tempo of 0
}

void SetOutputRate(int32_t rate)
{
    g_sampleRate = rate;
    // About 20 ms, rounded to whole 4-frame groups; never below one group.
    int32_t block = (rate * BLOCK_MS / 1000 + 3) & ~3;
    g_blockFrames = block >= 4 ? block : 4;
    g_bufferMs = 1000;
    g_ringFrames = (g_bufferMs / BLOCK_MS) * g_blockFrames * 2; // 100 blocks at every rate
    // 128 frames at 44100 Hz.
    SetRampFrames(int32_t(int64_t(rate) * 128 / 44100));
}

void SetPlayingSong(Module* module) { g_playingSong = module; }

void SetMixBuffer(float* mix) { g_mixBuffer = mix; }

void SetPcmRing(int16_t* pcm) { g_pcmRing = pcm; }

void RewindRing() { g_nextBlock = 0; }

void SetTempo(Module* module, int32_t bpm)
{
    if (module == nullptr)
        return;
    // A tempo of 0 (a damaged header) would make the tick endless.
    if (bpm < 1)
        bpm = DEFAULT_BPM;
    module->bpm = bpm;
    // A tick lasts 2.5 / BPM seconds; t is the ticks per second, kept as float32.
    float ticksPerSecond = float(2.0 * bpm / 5.0);
    double frames = (1000.0 / double(ticksPerSecond)) * double(float(g_sampleRate)) / 1000.0;
    module->samplesPerTick = int32_t(RoundToInt(frames));
}

void FillBlock(uint32_t channels)
{
    if (g_mixBuffer == nullptr || g_pcmRing == nullptr)
        return;
    int32_t blocks = g_ringFrames / g_blockFrames;
    if (g_nextBlock < 0 || g_nextBlock >= blocks)
        g_nextBlock = 0;
    int32_t first = g_nextBlock * g_blockFrames;
    float* mix = g_mixBuffer + 2 * first;
    std::memset(mix, 0, sizeof(float) * 2 * size_t(g_blockFrames));

    Module* song = g_playingSong;
    if (song != nullptr) {
        int32_t left = song->samplesLeftInTick;
        int32_t done = 0;
        while (done < g_blockFrames) {
            if (left <= 0) {
                if (song->tickFunction != nullptr)
                    song->tickFunction(song);
                // Read after the tick, so that a tempo it sets counts at once.
                left = song->samplesPerTick >= 1 ? song->samplesPerTick : 1;
            }
            int32_t chunk = left < g_blockFrames - done ? left : g_blockFrames - done;
            MixVoices(mix + 2 * done, chunk, channels);
            done += chunk;
            left -= chunk;
        }
        song->samplesLeftInTick = left;
    }

    ConvertToPcm(g_pcmRing + 2 * first, mix, g_blockFrames);
    g_nextBlock = g_nextBlock + 1 < blocks ? g_nextBlock + 1 : 0;
}
