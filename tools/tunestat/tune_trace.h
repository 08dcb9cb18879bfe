#pragma once
// A tick-by-tick model of what each channel of a song sounds like, taken from the real
// player: PlayerTick is run alone (no mixing) over one pass of the song, and after every
// tick each channel's pitch (in semitones, slides included, vibrato and arpeggio left
// out), its audible level and its note onsets are recorded. The player's channel fields
// are read in tune_trace.cpp only. Uses the process-wide song clock, voices and
// channels; reload the song before playing it again.
#include <cstdint>
#include <vector>

#include "music/song.h"

struct ChannelTick {
    float pitch;   // semitones above note 0 of the song's table (0 = C-0); -1 when no sample
    float level;   // 0..1: volume x envelope x fadeout x global volume; 0 once a one-shot ran out
    uint8_t onset; // 1 when a note started (or restarted) on this tick
};

struct TuneTrace {
    int32_t channels = 0;
    std::vector<double> tickStart;  // seconds from the song's start
    std::vector<double> tickLength; // seconds
    std::vector<int32_t> order;     // order position and row being played at each tick
    std::vector<int32_t> row;
    std::vector<ChannelTick> ticks; // tick-major: ticks[t * channels + c]
};

// One pass (until the position first returns to an order already played, or
// `maxSeconds`) of a freshly loaded song at `rate` frames per second.
TuneTrace TraceSong(Module* module, int32_t rate, double maxSeconds);
