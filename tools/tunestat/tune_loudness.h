#pragma once
// Loudness figures of a float stereo render (tune_render.h): BS.1770 K-weighted mean
// squares per 100 ms, from which come the gated integrated loudness (LUFS), the
// loudness range (EBU Tech 3342: 3 s short-term values, absolute gate -70 LUFS,
// relative gate -20 LU, 10th to 95th percentile, in LU), the left/right balance of
// fixed windows (dB, positive when the left is louder), and two plain-level figures:
// the 99th percentile of 10 ms RMS (dBFS, how hard a part hits) and the spectral
// flatness of a band (0 = pure tones, 1 = white noise).
#include <cstdint>
#include <vector>

#include "tools/tunestat/tune_render.h"

constexpr double LOUDNESS_SILENT = -70.0;

struct LoudnessTrack {
    int32_t rate = 0;
    std::vector<double> left, right; // K-weighted mean square of each 100 ms quarter
};

LoudnessTrack KWeightedQuarters(const SongRender& render);
// Mean square (left + right) of the 400 ms block ending with each quarter from the
// fourth on: the momentary loudness, 10 a second. Block b ends at quarter b + 3.
std::vector<double> MomentaryBlocks(const LoudnessTrack& track);
// Gated integrated loudness of the blocks whose `use` flag is set (all when empty).
double IntegratedLoudness(const std::vector<double>& blocks, const std::vector<bool>& use = {});
double LoudnessRange(const LoudnessTrack& track);
// Balance of each whole `seconds` window (a last part of at least half a window
// included); windows quieter than -70 LUFS give 0.
std::vector<double> BalanceWindows(const LoudnessTrack& track, double seconds);
double HitLevel(const SongRender& render);
// Mean over 4096-frame windows louder than -60 dBFS of the band's flatness (geometric
// over arithmetic mean of the power spectrum of the mid signal).
double SpectralFlatness(const SongRender& render, double lowHz, double highHz);
