/*
 * Renders a song offline into 16-bit stereo PCM, one block at a time. LoadSongFile loads the song.
 * OnePassFrames runs the player alone to measure one pass. BeginRender allocates the mix buffer
 * and PCM ring and attaches the song. RenderNextBlock mixes each block, applies the gain and adds
 * to the clip figures. EndRender frees everything. RenderXmFile chains these calls behind a WAV
 * header and a ByteWriter callback. The buffers, gain and clip report are file-static, so only one
 * render can run at a time, in the order BeginRender, RenderNextBlock, EndRender.
 */
#include "tools/xmrender/render.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "music/file_stream.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/xm_loader.h"

namespace {

// The raw allocation. The mixer receives a 16-byte aligned pointer into it.
void* s_mixAllocation = nullptr;
int16_t* s_pcmRing = nullptr;
int16_t* s_blockPcm = nullptr; // a little-endian copy on big-endian hosts only
float s_gain = 1.0f;
const float* s_lastBlock = nullptr;
ClipReport s_clip = {};

// Low byte first, the little-endian order WAV requires.
void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

// Appends everything and never reports failure.
bool WriteToVector(const void* bytes, size_t count, void* context)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), b, b + count);
    return true;
}

} // namespace

Module* LoadSongFile(const char* path, const char** reason)
{
    // Opening the file first gives a system reason such as a missing file before the loader is
    // tried.
    FILE* probe = std::fopen(path, "rb");
    if (!probe) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    std::fclose(probe);
    Module* module = LoadSongFrom(&FILE_STREAM, path);
    if (!module) {
        *reason = LastLoadError()[0] ? LastLoadError() : "not a loadable XM file";
    }
    return module;
}

int64_t OnePassFrames(Module* module, int32_t rate, int64_t maxFrames)
{
    SetOutputRate(rate);
    // Started as for playing, then stepped tick by tick without the clock.
    AttachSong(module);
    DetachSong();
    // Indexed by order position. A pass ends when a jump (nextOrder set) leads to a position
    // already played. Plain advancing onto a played position does not end it here.
    bool played[256] = {};
    int64_t frames = 0;
    while (frames < maxFrames) {
        if (module->tick == 0) {
            // Checked at tick 0 only: the position the player is about to enter.
            int32_t next = module->nextOrder >= 0 ? module->nextOrder : module->order;
            if (next >= 0 && next < 256) {
                if (played[next] && module->nextOrder >= 0) {
                    break;
                }
                played[next] = true;
            }
        }
        PlayerTick(module);
        // A samplesPerTick below 1 is counted as 1, so the loop always advances.
        frames += module->samplesPerTick >= 1 ? module->samplesPerTick : 1;
    }
    ResetVoices();
    // The last tick can overshoot, so the result is clamped to maxFrames.
    return frames < maxFrames ? frames : maxFrames;
}

bool BeginRender(Module* module, int32_t rate)
{
    SetOutputRate(rate);
    // A float stereo frame takes 8 bytes. The 256 spare bytes absorb the up to 15 bytes lost to
    // alignment.
    s_mixAllocation = std::calloc((size_t)g_ringFrames * 8 + 256, 1);
    s_pcmRing = static_cast<int16_t*>(std::calloc((size_t)g_ringFrames, 4));
    s_blockPcm = static_cast<int16_t*>(std::calloc((size_t)g_blockFrames, 4));
    if (!s_mixAllocation || !s_pcmRing || !s_blockPcm) {
        EndRender();
        return false;
    }
    // Rounds up to a multiple of 16, e.g. an address ending in 0x1008 becomes 0x1010.
    SetMixBuffer(reinterpret_cast<float*>(((uintptr_t)s_mixAllocation + 15) & ~(uintptr_t)15));
    SetPcmRing(s_pcmRing);
    RewindRing();
    s_clip = ClipReport{};
    AttachSong(module);
    return true;
}

const int16_t* RenderNextBlock(uint32_t channels)
{
    int32_t block = g_nextBlock; // FillBlock wraps it after the last block of the ring
    FillBlock(channels);
    int16_t* pcm = g_pcmRing + (size_t)block * g_blockFrames * 2;
    float* sums = g_mixBuffer + (size_t)block * g_blockFrames * 2;
    int32_t values = g_blockFrames * 2;
    // With a gain the sums are scaled and converted again. At gain 1 the PCM FillBlock produced is
    // returned untouched.
    if (s_gain != 1.0f) {
        for (int32_t i = 0; i < values; i++) {
            sums[i] *= s_gain;
        }
        ConvertToPcm(pcm, sums, g_blockFrames);
    }
    // Measured after the gain, so the figures describe what the conversion saw.
    MeasureForPcm(sums, g_blockFrames, &s_clip.peak, &s_clip.clipped);
    s_lastBlock = sums;
    // On little-endian hosts the ring already holds WAV byte order, so no copy is made.
    if constexpr (std::endian::native == std::endian::little) {
        return pcm;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(s_blockPcm);
    for (int32_t i = 0; i < g_blockFrames * 2; i++) {
        PutU16(out + 2 * i, (uint16_t)pcm[i]);
    }
    return s_blockPcm;
}

const float* RenderedFloatBlock() { return s_lastBlock; }

ClipReport RenderClipReport() { return s_clip; }

// For example, a peak of 16384 gives 20 * log10(0.5), about -6.0 dBFS.
double PeakDbfs(float peak) { return peak > 0.0f ? 20.0 * std::log10((double)peak / 32768.0) : -INFINITY; }

// For example, -6 dB gives about 0.501 and +6 dB about 1.995.
float GainFromDb(double db) { return (float)std::pow(10.0, db / 20.0); }

void EndRender()
{
    s_lastBlock = nullptr;
    // Reset so that a later render without options plays at gain 1.
    s_gain = 1.0f;
    DetachSong();
    SetMixBuffer(nullptr);
    SetPcmRing(nullptr);
    std::free(s_mixAllocation);
    s_mixAllocation = nullptr;
    std::free(s_pcmRing);
    s_pcmRing = nullptr;
    std::free(s_blockPcm);
    s_blockPcm = nullptr;
    // Voices may still point into the song's samples.
    ResetVoices();
}

void WriteWavHeader(uint8_t header[WAV_HEADER_BYTES], int32_t rate, int64_t frames)
{
    // Four bytes per stereo 16-bit frame. The RIFF size (36 + data) must fit 32 bits, so the data
    // size is clamped to the largest multiple of 4 that allows it.
    uint64_t dataBytes = (uint64_t)frames * 4;
    if (dataBytes > 0xFFFFFFFFu - 36) {
        dataBytes = (0xFFFFFFFFu - 36) & ~3u;
    }
    std::memcpy(header, "RIFF", 4);
    PutU32(header + 4, (uint32_t)(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    PutU16(header + 20, 1); // PCM
    PutU16(header + 22, 2);
    PutU32(header + 24, (uint32_t)rate);
    // Byte rate is rate * 4 and block align is 4, for 2 channels of 2 bytes.
    PutU32(header + 28, (uint32_t)rate * 4);
    PutU16(header + 32, 4);
    PutU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, (uint32_t)dataBytes);
}

int64_t OnePassFramesOfFile(const char* path, int32_t rate, const char** reason)
{
    Module* module = LoadSongFile(path, reason);
    if (!module) {
        return -1;
    }
    int64_t frames = OnePassFrames(module, rate, (int64_t)RENDER_MAX_SECONDS * rate);
    ReleaseSong(module);
    return frames;
}

bool RenderXmFile(const char* path, int32_t rate, int64_t frames, ByteWriter writer, void* context, ProgressFn progress,
                  const char** reason, const RenderOptions* options)
{
    *reason = nullptr;
    int64_t maxFrames = (int64_t)RENDER_MAX_SECONDS * rate;
    Module* module = LoadSongFile(path, reason);
    if (!module) {
        return false;
    }
    if (frames <= 0) {
        // The dry run changes the song (finetunes set by E5, the global slide memory),
        // so the song is loaded afresh for the real pass.
        frames = OnePassFrames(module, rate, maxFrames);
        ReleaseSong(module);
        module = LoadSongFile(path, reason);
        if (!module) {
            return false;
        }
    }
    if (frames > maxFrames) {
        frames = maxFrames;
    }
    uint8_t header[WAV_HEADER_BYTES];
    WriteWavHeader(header, rate, frames);
    bool ok = BeginRender(module, rate);
    if (!ok) {
        *reason = "out of memory";
    }
    // Without options every channel is heard at gain 1.
    uint32_t channels = ALL_CHANNELS;
    if (options) {
        s_gain = options->gain;
        channels = options->channels;
    }
    // The header is written only if BeginRender succeeded, and always before any PCM.
    ok = ok && writer(header, sizeof header, context);
    int64_t done = 0;
    while (ok && done < frames) {
        const int16_t* pcm = RenderNextBlock(channels);
        // The last block is cut to what remains, e.g. 1000 frames with 256-frame blocks writes
        // 256, 256, 256 and 232.
        int64_t count = frames - done < g_blockFrames ? frames - done : g_blockFrames;
        ok = writer(pcm, (size_t)count * 4, context);
        done += count;
        if (progress) {
            progress(done, frames, context);
        }
    }
    // An earlier reason such as "out of memory" is kept.
    if (!ok && !*reason) {
        *reason = "write failed";
    }
    if (options && options->clip) {
        *options->clip = s_clip;
    }
    EndRender();
    ReleaseSong(module);
    return ok;
}

bool RenderXmFileToMemory(const char* path, int32_t rate, int64_t frames, std::vector<uint8_t>* wav,
                          const char** reason)
{
    wav->clear();
    *reason = nullptr;
    // WriteToVector never fails, so a false here comes from loading or memory.
    return RenderXmFile(path, rate, frames, WriteToVector, wav, nullptr, reason);
}
