/*
 * Computes the loudness figures on a float stereo render. KWeightedQuarters runs each channel
 * through its own pair of K-weighting biquads and keeps 100 ms mean squares; MomentaryBlocks,
 * LoudnessRange and BalanceWindows work only from these quarters, and IntegratedLoudness from the
 * blocks MomentaryBlocks makes. HitLevel and SpectralFlatness read the unfiltered render.
 */
#include "tools/tunestat/tune_loudness.h"

#include <algorithm>
#include <cmath>

#include "tools/tunestat/tune_dsp.h"

LoudnessTrack KWeightedQuarters(const SongRender& render)
{
    LoudnessTrack track;
    track.rate = render.rate;
    // Each Biquad keeps its own history, so left and right need separate filters.
    Biquad shelf[2], highPass[2];
    KWeighting(render.rate, &shelf[0], &highPass[0]);
    KWeighting(render.rate, &shelf[1], &highPass[1]);
    // At 48000 Hz a quarter is 4800 frames; a trailing part shorter than a quarter is dropped.
    size_t quarter = (size_t)render.rate / 10, frames = render.Frames();
    double sl = 0, sr = 0;
    for (size_t i = 0; i < frames; ++i) {
        double l = highPass[0].Run(shelf[0].Run(render.stereo[2 * i]));
        double r = highPass[1].Run(shelf[1].Run(render.stereo[2 * i + 1]));
        sl += l * l;
        sr += r * r;
        if ((i + 1) % quarter == 0) {
            track.left.push_back(sl / quarter);
            track.right.push_back(sr / quarter);
            sl = sr = 0;
        }
    }
    return track;
}

std::vector<double> MomentaryBlocks(const LoudnessTrack& track)
{
    std::vector<double> blocks;
    for (size_t q = 3; q < track.left.size(); ++q) {
        double sum = 0;
        for (size_t k = q - 3; k <= q; ++k) {
            sum += track.left[k] + track.right[k];
        }
        // The channels are summed and the four quarters averaged, as the header's block definition
        // needs.
        blocks.push_back(sum / 4);
    }
    return blocks;
}

double IntegratedLoudness(const std::vector<double>& blocks, const std::vector<bool>& use)
{
    // A non-empty `use` must hold a flag for every block; a used block must also pass the -70 LUFS
    // absolute gate.
    auto used = [&](size_t b) { return (use.empty() || use[b]) && Lufs(blocks[b]) > LOUDNESS_SILENT; };
    double sum = 0;
    int count = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (used(b)) {
            sum += blocks[b];
            ++count;
        }
    }
    if (count == 0) {
        return LOUDNESS_SILENT;
    }
    // The relative gate lies 10 LU under the loudness of the absolutely gated mean: a mean at -20
    // LUFS gives a gate of -30.
    double gate = Lufs(sum / count) - 10;
    sum = 0;
    count = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (used(b) && Lufs(blocks[b]) > gate) {
            sum += blocks[b];
            ++count;
        }
    }
    return count ? Lufs(sum / count) : LOUDNESS_SILENT;
}

double LoudnessRange(const LoudnessTrack& track)
{
    std::vector<double> shortTerm;
    // Thirty quarters make a 3 s short-term value, taken every 100 ms.
    for (size_t q = 29; q < track.left.size(); ++q) {
        double sum = 0;
        for (size_t k = q - 29; k <= q; ++k) {
            sum += track.left[k] + track.right[k];
        }
        if (Lufs(sum / 30) > LOUDNESS_SILENT) {
            shortTerm.push_back(sum / 30);
        }
    }
    if (shortTerm.empty()) {
        return 0;
    }
    double mean = 0;
    for (double z : shortTerm) {
        mean += z;
    }
    double gate = Lufs(mean / shortTerm.size()) - 20;
    std::vector<double> kept;
    for (double z : shortTerm) {
        if (Lufs(z) > gate) {
            kept.push_back(Lufs(z));
        }
    }
    std::sort(kept.begin(), kept.end());
    // Percentile by rounded index: with 11 values 0.95 maps to index 10 (9.5 rounds up) and 0.10
    // to index 1.
    auto at = [&](double p) { return kept[(size_t)std::lround(p * (kept.size() - 1))]; };
    return at(0.95) - at(0.10);
}

std::vector<double> BalanceWindows(const LoudnessTrack& track, double seconds)
{
    // The window is counted in quarters: 3 s is 30. With 105 quarters the last window, starting at
    // 90, holds 15 quarters and is kept; with 95 it holds 5 and is dropped.
    size_t window = (size_t)std::lround(seconds * 10);
    std::vector<double> balance;
    for (size_t start = 0; start + window / 2 <= track.left.size(); start += window) {
        size_t end = std::min(start + window, track.left.size());
        double l = 0, r = 0;
        for (size_t q = start; q < end; ++q) {
            l += track.left[q];
            r += track.right[q];
        }
        size_t n = end - start;
        // A window with either side at zero also gives 0; otherwise left at twice the right's
        // energy gives +3.01 dB.
        bool silent = Lufs((l + r) / n) <= LOUDNESS_SILENT || l <= 0 || r <= 0;
        balance.push_back(silent ? 0 : 10 * std::log10(l / r));
    }
    return balance;
}

double HitLevel(const SongRender& render)
{
    // 10 ms windows; the mean square runs over both channels' interleaved samples, and a trailing
    // partial window is dropped.
    size_t window = (size_t)render.rate / 100, frames = render.Frames();
    std::vector<double> levels;
    for (size_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (size_t i = start * 2; i < (start + window) * 2; ++i) {
            sum += (double)render.stereo[i] * render.stereo[i];
        }
        levels.push_back(sum / (2.0 * window));
    }
    if (levels.empty()) {
        return -120;
    }
    // The floor of the 99th percentile position, e.g. 990 for 1001 windows; nth_element only puts
    // that one value in place.
    size_t k = (size_t)(0.99 * (levels.size() - 1));
    std::nth_element(levels.begin(), levels.begin() + k, levels.end());
    // 10 log10 of a mean square is the RMS in dBFS; a silent percentile gives -120.
    return levels[k] > 0 ? 10 * std::log10(levels[k]) : -120;
}

double SpectralFlatness(const SongRender& render, double lowHz, double highHz)
{
    constexpr size_t N = 4096;
    size_t frames = render.Frames();
    // Bins cover the band inclusive: 100..8000 Hz at 48000 Hz gives bins 9 through 682.
    size_t lo = (size_t)std::ceil(lowHz * N / render.rate), hi = (size_t)(highHz * N / render.rate);
    std::vector<std::complex<double>> buf(N);
    double total = 0;
    int windows = 0;
    for (size_t start = 0; start + N <= frames; start += N) {
        double energy = 0;
        for (size_t i = 0; i < N; ++i) {
            // Mid signal under a Hann window; the energy test below uses the unwindowed samples.
            double m = 0.5 * (render.stereo[2 * (start + i)] + render.stereo[2 * (start + i) + 1]);
            energy += m * m;
            buf[i] = m * (0.5 - 0.5 * std::cos(2 * TUNE_PI * i / N));
        }
        if (10 * std::log10(energy / N + 1e-30) < -60) {
            continue;
        }
        Fft(&buf);
        double logSum = 0, sum = 0;
        for (size_t k = lo; k <= hi; ++k) {
            // The small offset keeps the logarithm finite for empty bins.
            double p = std::norm(buf[k]) + 1e-24;
            logSum += std::log(p);
            sum += p;
        }
        size_t n = hi - lo + 1;
        // Geometric over arithmetic mean of the band's power for this window, averaged over the
        // windows kept.
        total += std::exp(logSum / n) / (sum / n);
        ++windows;
    }
    return windows ? total / windows : 0;
}
