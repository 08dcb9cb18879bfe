#pragma once
// The tune's samples as they are played: the period after which a noise-like sample
// repeats (a forward or ping-pong loop, or a short pattern inside the data), found by
// autocorrelation and timed at the highest note the song plays it on; and the energy
// off the harmonics of every pitch from C-5 up that a melodic instrument plays, from the
// note rendered alone through the mixer (aliasing of the resampling shows there).
#include <cstdint>
#include <vector>

#include "music/song.h"
#include "tools/composer/tune_parts.h"
#include "tools/tunestat/tune_trace.h"

constexpr int32_t ALIAS_LOWEST_PITCH = 60; // C-5, in semitones above C-0

struct NoiseLoop {
    int32_t instrument; // 1-based
    int32_t note;       // 1..96: the highest it is played on
    double period;      // seconds until the sound repeats; 0 when it never repeats within 1 s
};

struct PitchPurity {
    int32_t instrument; // 1-based
    int32_t note;       // 1..96
    float pitch;        // as written (finetune included), semitones above C-0
    double offHarmonic; // dB of the energy off the harmonics against the whole
};

// Samples on the channels of the hat, snare, noise and percussion parts (and their
// instruments, where a part names them). A sample whose repeating stretch holds a tone's
// cycle (its energy in a few harmonics) is a pitch, not a noise loop, and is left out.
std::vector<NoiseLoop> MeasureNoiseLoops(const Module* module, const TuneTrace& trace, const TuneLayout& layout);
// Notes played on the lead, bass, chords, pad and other parts whose sounding pitch is
// C-5 or higher and which still sound 0.1 s after their start.
std::vector<PitchPurity> MeasurePitchPurity(Module* module, const TuneTrace& trace, const TuneLayout& layout);
