#pragma once
// The mix of a tune measured from stems (each part's channels rendered alone, as the
// composer's parts name them) and the whole render, and the rules a mix must keep:
// the lead at least 3 LU over every other part in every 10 s window where it plays, the
// snare's hits within 3 dB of the kick's, no part more than 20 LU under the lead, and
// the left/right balance within 1.5 dB in every 10 s window. Main thread only (renders
// through the process-wide player).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/composer/tune_parts.h"

constexpr int32_t MIX_RATE = 44100;
constexpr double MIX_WINDOW_SECONDS = 10.0;

struct PartLevel {
    std::string name;
    PartRole role;
    double loudness;   // LUFS, gated over the part's own blocks
    double hitLevel;   // dBFS, 99th percentile of 10 ms RMS
    double leadMargin; // LU the lead stands over this part where the lead plays, worst window
    double marginAt;   // seconds: start of that window (-1: the lead never plays beside it)
};

struct MixFigures {
    double seconds = 0;
    double loudness = -70.0; // LUFS
    double range = 0;        // LRA, LU
    double peakDbfs = -120;  // of the float mix before the 16-bit conversion
    int64_t clipped = 0;
    double flatness = 0;          // 1-8 kHz
    std::vector<double> balance;  // dB, left over right, per 10 s window
    std::vector<PartLevel> parts; // in the layout's order
};

struct MixRules {
    double leadOver = 3.0;    // LU
    double snareToKick = 3.0; // dB either way
    double underLead = 20.0;  // LU
    double balance = 1.5;     // dB either way
};

// False with a reason when the image does not render or the layout names no lead.
bool MeasureMix(const std::vector<uint8_t>& image, const TuneLayout& layout, MixFigures* out, const char** reason);
// One line per broken rule, naming the rule, the parts and the figures; empty when the
// mix keeps them all.
std::vector<std::string> CheckMix(const MixFigures& figures, const MixRules& rules = MixRules{});
