#pragma once
// The six embedded tunes, composed in code: ComposeTune gives the song description,
// BuildTune its XM image (format version 0x0104, header size 276), byte for byte what
// data/tuneN.xm holds. Both are pure functions of the index (0..5): no clock, no files,
// no library randomness. BuildTune returns an empty image if a score has a typo.
#include <cstdint>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

constexpr int COMPOSER_TUNE_COUNT = 6;

XmSong ComposeTune(int index);
std::vector<uint8_t> BuildTune(int index);
