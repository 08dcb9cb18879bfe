#pragma once
// Figures for comparing a song with tracker songs people made: how much of it repeats,
// how varied its cells and rhythms are (from the patterns as played), and how it sounds
// (BS.1770 integrated loudness with K-weighting and gating, peak, left/right
// correlation) from a 16-bit stereo rendering. Plain functions of their inputs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/song.h"
#include "tools/tunestat/tune_trace.h"

struct PatternFigures {
    double repeatedBars;              // share of played 16-row bars identical (all channels) to one played before
    double repeatedNotes;             // the same, comparing notes, instruments and effects but not volumes
    int32_t patterns;                 // distinct patterns played
    double effectCells;               // share of played cells with an effect or a volume-column effect
    int32_t effectKinds;              // distinct effects (E and X sub-commands counted apart)
    int32_t volumeValues;             // distinct volumes set (volume column or effect C)
    std::vector<double> onsetEntropy; // per channel: bits of the gaps between note starts (rows)
};

struct SoundFigures {
    double loudness;    // LUFS, integrated
    double peak;        // dBFS
    double correlation; // left/right, -1..1
    double lowShare;    // dB of the energy below 60 Hz against the whole (second-order low-pass)
    double seconds;
};

PatternFigures MeasurePatterns(const Module* module, const TuneTrace& trace);
// `pcm`: interleaved stereo frames.
SoundFigures MeasureSound(const int16_t* pcm, size_t frames, int32_t rate);
// A picture of the song: a piano roll of the trace (one colour per channel, brightness
// by level) above a log-frequency spectrogram of the rendering, 10 columns a second.
bool WriteSongPicture(const char* path, const TuneTrace& trace, const int16_t* pcm, size_t frames, int32_t rate);
