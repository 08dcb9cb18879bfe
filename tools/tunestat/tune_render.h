#pragma once
// Songs from an XM image in memory, rendered for measuring: one pass through the real
// loader, player and mixer, some channels alone (stems) or all, as float stereo frames
// (1.0 = full scale, before the 16-bit conversion, so a quiet stem keeps its detail).
// Main thread only: uses the process-wide stream callbacks (restored after loading),
// song clock, voices and mixer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/song.h"

struct SongRender {
    std::vector<float> stereo; // interleaved left, right
    int32_t rate = 0;
    int64_t clipped = 0;      // values the 16-bit conversion clipped
    double peakDbfs = -120.0; // of the float sums
    size_t Frames() const { return stereo.size() / 2; }
};

// Null with the loader's reason when the image does not load.
Module* LoadSongImage(const std::vector<uint8_t>& image, const char** reason);
// One pass of the song with only the channels of `channelMask` (bit c = 0-based channel
// c) mixed. False when the image does not load or memory runs out.
bool RenderSongImage(const std::vector<uint8_t>& image, int32_t rate, uint32_t channelMask, SongRender* out,
                     const char** reason);
// `note` (1..96) of instrument `instrument` (1-based) alone on the first channel, full
// volume, for `seconds`, in a copy of the loaded song's settings (tempo, global volume,
// mixing amplitude). The song's patterns are put back before returning.
bool RenderLoneNote(Module* module, int32_t instrument, int32_t note, int32_t rate, double seconds, SongRender* out);
