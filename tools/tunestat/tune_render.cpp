/*
 * Renders an XM image held in memory to float stereo for measuring. The image is loaded through a
 * memory stream and played once without output to learn how many frames one pass takes. It is then
 * reloaded and mixed block by block under a channel mask. RenderLoneNote instead swaps a
 * single-note pattern into an already loaded module for one render, then puts the song's own
 * fields back.
 */
#include "tools/tunestat/tune_render.h"

#include <cmath>
#include <cstring>

#include "music/memory_stream.h"
#include "music/mixer.h"
#include "music/song_clock.h"
#include "music/xm_loader.h"
#include "tools/xmrender/render.h"

namespace {

// Renders `frames` of an attached-to-be song into `out`.
bool RenderFrames(Module* module, int32_t rate, uint32_t channelMask, int64_t frames, SongRender* out)
{
    // Clearing first lets a SongRender be reused; after a failed BeginRender it is left empty.
    out->stereo.clear();
    out->rate = rate;
    if (!BeginRender(module, rate)) {
        return false;
    }
    out->stereo.reserve((size_t)frames * 2);
    int64_t done = 0;
    while (done < frames) {
        RenderNextBlock(channelMask);
        const float* sums = RenderedFloatBlock();
        // The last block may hold more frames than are still wanted. Only the remainder is kept,
        // so the output is exactly `frames` long.
        int64_t count = frames - done < g_blockFrames ? frames - done : g_blockFrames;
        for (int64_t i = 0; i < count * 2; ++i) {
            // Dividing by 32768 puts 16-bit full scale at 1.0, while sums beyond it keep their
            // size.
            out->stereo.push_back(sums[i] / 32768.0f);
        }
        done += count;
    }
    ClipReport clip = RenderClipReport();
    out->clipped = clip.clipped;
    // A zero peak means silence and is reported as -120 dBFS rather than the log of zero.
    out->peakDbfs = clip.peak > 0 ? PeakDbfs(clip.peak) : -120.0;
    EndRender();
    return true;
}

} // namespace

Module* LoadSongImage(const std::vector<uint8_t>& image, const char** reason)
{
    // The memory image points at the vector's bytes, so the vector must stay alive while the
    // loader reads it.
    const MemoryImage memory = {image.data(), (uint32_t)image.size()};
    Module* module = LoadSongFrom(&MEMORY_IMAGE_STREAM, &memory);
    if (!module) {
        *reason = LastLoadError()[0] ? LastLoadError() : "not a loadable XM image";
    }
    return module;
}

bool RenderSongImage(const std::vector<uint8_t>& image, int32_t rate, uint32_t channelMask, SongRender* out,
                     const char** reason)
{
    Module* module = LoadSongImage(image, reason);
    if (!module) {
        return false;
    }
    // The dry run changes the song (finetunes set by E5, slide memories): load afresh.
    int64_t frames = OnePassFrames(module, rate, (int64_t)RENDER_MAX_SECONDS * rate);
    ReleaseSong(module);
    module = LoadSongImage(image, reason);
    if (!module) {
        return false;
    }
    bool ok = RenderFrames(module, rate, channelMask, frames, out);
    ReleaseSong(module);
    // Loading already succeeded twice, so a failure here is reported as running out of memory.
    if (!ok) {
        *reason = "out of memory";
    }
    return ok;
}

bool RenderLoneNote(Module* module, int32_t instrument, int32_t note, int32_t rate, double seconds, SongRender* out)
{
    constexpr int32_t ROWS = 256;
    Pattern* patterns = module->patterns;
    int32_t patternCount = module->patternCount, used = module->usedPatternCount;
    int16_t length = module->songLength, restart = module->restartPosition;
    uint8_t first = module->orderTable[0];
    // 256 empty rows on every channel, with the note only at row 0 of channel 0.
    std::vector<PatternCell> cells((size_t)ROWS * module->channelCount, PatternCell{});
    cells[0] = {(uint8_t)note, (uint8_t)instrument, 0x50, 0, 0};
    Pattern lone = {ROWS, cells.data()};
    // Until the fields are restored below, the module points at this function's locals. They are
    // put back whether or not the render succeeds.
    module->patterns = &lone;
    module->patternCount = 1;
    module->usedPatternCount = 1;
    module->songLength = 1;
    module->restartPosition = 0;
    module->orderTable[0] = 0;
    // Mask 1 mixes only channel 0.
    bool ok = RenderFrames(module, rate, 1u, (int64_t)(seconds * rate), out);
    module->patterns = patterns;
    module->patternCount = patternCount;
    module->usedPatternCount = used;
    module->songLength = length;
    module->restartPosition = restart;
    module->orderTable[0] = first;
    return ok;
}
