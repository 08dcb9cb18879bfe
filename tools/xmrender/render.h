#pragma once
// Offline rendering of an XM file through the same loader, player, mixer and song
// clock as live playback, without a device: 16-bit stereo PCM in a RIFF/WAVE file.
// One pass of a song ends where the position first returns to an order position
// already played. Single-threaded; uses the process-wide song clock and voices.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/song.h"

constexpr int32_t RENDER_MIN_RATE = 8000;
constexpr int32_t RENDER_MAX_RATE = 192000;
constexpr int32_t RENDER_MAX_SECONDS = 1800;
constexpr size_t WAV_HEADER_BYTES = 44;

// Loads the XM file at `path` through the file stream; null with a one-line reason.
Module* LoadSongFile(const char* path, const char** reason);
// Frames of one pass of a freshly loaded song at `rate`, at most `maxFrames`. Runs the
// player alone (no mixing) and so leaves the song played: reload it before rendering.
int64_t OnePassFrames(Module* module, int32_t rate, int64_t maxFrames);
// Output sizes for `rate`, voices reset, the song started and a ring to mix into.
bool BeginRender(Module* module, int32_t rate);
// Mixes the next block of the channels in the mask (bit c for channel c); its
// g_blockFrames stereo frames of PCM.
const int16_t* RenderNextBlock(uint32_t channels = 0xFFFFFFFFu);
// The block RenderNextBlock just made, as the float sums it was converted from (after
// the gain), 2 * g_blockFrames values.
const float* RenderedFloatBlock();

// Values the 16-bit conversion clipped, and the largest magnitude before it, summed
// over the blocks rendered since BeginRender.
struct ClipReport {
    int64_t clipped;
    float peak; // 32768 = full scale
};
ClipReport RenderClipReport();
// Peak in dB relative to full scale (32768); -inf for silence.
double PeakDbfs(float peak);

// What a render plays and how loud: a gain applied to the float sums before the
// conversion (1 = as mixed: then the PCM is exactly the presentation's) and the
// channels heard (bit c for channel c).
struct RenderOptions {
    float gain = 1.0f;
    uint32_t channels = 0xFFFFFFFFu;
    ClipReport* clip = nullptr; // receives the report of the whole render, when given
};
// Gain in dB as the linear factor RenderOptions takes.
float GainFromDb(double db);
// Releases the ring and leaves no song playing; the song itself stays loaded.
void EndRender();

void WriteWavHeader(uint8_t header[WAV_HEADER_BYTES], int32_t rate, int64_t frames);

typedef bool (*ByteWriter)(const void* bytes, size_t count, void* context);
typedef void (*ProgressFn)(int64_t framesDone, int64_t framesTotal, void* context);

// The whole job: `frames` of PCM (one pass when frames <= 0), header first, all through
// `writer`. False with a reason when the file does not load or the writer fails.
bool RenderXmFile(const char* path, int32_t rate, int64_t frames, ByteWriter writer, void* context, ProgressFn progress,
                  const char** reason, const RenderOptions* options = nullptr);
// Frames of one pass of the song in the file (what RenderXmFile renders for frames <= 0).
int64_t OnePassFramesOfFile(const char* path, int32_t rate, const char** reason);
// The same into a byte vector (the whole WAV file).
bool RenderXmFileToMemory(const char* path, int32_t rate, int64_t frames, std::vector<uint8_t>* wav,
                          const char** reason);
