#pragma once
// Listening faults found in a traced song (see tune_trace.h): a held pitch off the
// semitone grid, and a note still sounding well into a section whose channel starts
// with rests. Each fault is one line naming the tune position, channel and figures.
#include <string>
#include <vector>

#include "music/song.h"
#include "tools/tunestat/tune_trace.h"

struct FaultLimits {
    float cents;           // largest distance from the grid a held pitch may have
    double offGridSeconds; // how long a pitch may be held further off
    double ringSeconds;    // how far into a silent stretch a note may still sound
    float audible;         // level (0..1) from which a channel counts as sounding
};

// A pitch counts as held while its period has not moved for the tick; a silent
// stretch is the rows at the start of an order position before the channel's first
// note in that pattern.
std::vector<std::string> FindFaults(const Module* module, const TuneTrace& trace, const FaultLimits& limits);
