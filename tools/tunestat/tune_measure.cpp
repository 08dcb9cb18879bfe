/*
 * Holds three independent measures. MeasurePatterns walks the rows as the trace played them and
 * counts repeated 16-row bars, distinct patterns, effect and volume usage, and the entropy of each
 * channel's gaps between onsets. MeasureSound makes one pass over 16-bit stereo PCM for gated
 * K-weighted loudness, peak, left/right correlation and low-band share. WriteSongPicture draws a
 * piano roll of the trace's pitched channels above a spectrogram of the PCM and writes both as one
 * PNG.
 */
#include "tools/tunestat/tune_measure.h"

#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <vector>

#include "tools/pngfile/png_file.h"
#include "tools/tunestat/tune_dsp.h"

namespace {

constexpr double PI = TUNE_PI;
// The bar length here is fixed at 16 rows, whatever the song's layout.
constexpr int32_t BAR_ROWS = 16;
constexpr double COLUMNS_PER_SECOND = 10.0;

// Null for an order outside the song, a pattern index past the count or a row past the pattern's
// end; otherwise the first of the row's channelCount cells.
const PatternCell* RowCells(const Module* module, int32_t order, int32_t row)
{
    if (order < 0 || order >= module->songLength) {
        return nullptr;
    }
    int32_t index = module->orderTable[order];
    if (index >= module->patternCount || row >= module->patterns[index].rows) {
        return nullptr;
    }
    return module->patterns[index].cells + (size_t)row * module->channelCount;
}

// Black, blue, red, yellow, white as the value rises from 0 to 1.
void Heat(double v, uint8_t* rgb)
{
    static const double STOPS[5][3] = {{0, 0, 0}, {20, 30, 140}, {200, 40, 40}, {250, 210, 40}, {255, 255, 255}};
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    // The value picks one of four segments: v = 0.6 gives x = 2.4, segment 2 at 0.4, red to
    // yellow, RGB 220, 108, 40; v = 1 lands at the end of segment 3, white.
    double x = v * 4;
    int i = x >= 4 ? 3 : (int)x;
    double f = x - i;
    for (int k = 0; k < 3; ++k) {
        rgb[k] = (uint8_t)(STOPS[i][k] + (STOPS[i + 1][k] - STOPS[i][k]) * f);
    }
}

} // namespace

PatternFigures MeasurePatterns(const Module* module, const TuneTrace& trace)
{
    PatternFigures f{};
    int32_t n = module->channelCount;
    // The rows as played: the position at the first tick of each row.
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (size_t t = 0; t < trace.order.size(); ++t) {
        if (t == 0 || trace.order[t] != trace.order[t - 1] || trace.row[t] != trace.row[t - 1]) {
            rows.push_back({trace.order[t], trace.row[t]});
        }
    }
    std::set<int32_t> patterns;
    std::set<int32_t> effects, volumes;
    std::vector<std::vector<uint8_t>> bars, noteBars;
    std::vector<uint8_t> bar, noteBar;
    int32_t repeated = 0, repeatedNotes = 0, barCount = 0;
    size_t cells = 0, effectCells = 0;
    std::vector<int32_t> lastOnset(n, -1);
    std::vector<std::map<int32_t, int32_t>> gaps(n);
    for (size_t i = 0; i < rows.size(); ++i) {
        const PatternCell* row = RowCells(module, rows[i].first, rows[i].second);
        if (!row) {
            continue;
        }
        patterns.insert(module->orderTable[rows[i].first]);
        // A bar starts at each row that is a multiple of 16; a bar cut short by a pattern end is
        // discarded at the next start without being compared.
        if (rows[i].second % BAR_ROWS == 0) {
            bar.clear();
            noteBar.clear();
        }
        for (int32_t ch = 0; ch < n; ++ch) {
            const PatternCell& c = row[ch];
            const uint8_t* b = &c.note;
            // bar keeps every byte of each cell, so any difference makes a new bar; noteBar keeps
            // note, instrument, effect and param, leaving the volume column out.
            bar.insert(bar.end(), b, b + sizeof(PatternCell));
            noteBar.insert(noteBar.end(), {c.note, c.instrument, c.effect, c.param});
            ++cells;
            bool effect = c.effect != 0 || c.param != 0;
            if (effect) {
                // Effects count as kinds by number, with 0x0E and 0x21 also split by the param's
                // high nibble: 0x0E with 0xC3 gives 0xEC, while 0x0A gives 0xA0 for any param.
                effects.insert(c.effect == 0x0E || c.effect == 0x21 ? c.effect * 16 + (c.param >> 4) : c.effect * 16);
            }
            if (c.volume >= 0x60) {
                // Volume column values from 0x60 are kinds of their own, keyed by high nibble
                // above 0x1000: 0x75 gives 0x1007.
                effects.insert(0x1000 + (c.volume >> 4));
            }
            effectCells += effect || c.volume >= 0x60;
            // Volume column values 0x10..0x50 give volumes 0..64; an effect 0x0C param is clamped
            // to 64.
            if (c.volume >= 0x10 && c.volume <= 0x50) {
                volumes.insert(c.volume - 0x10);
            }
            if (c.effect == 0x0C) {
                volumes.insert(c.param > 64 ? 64 : c.param);
            }
            if (c.note >= 1 && c.note <= 96) {
                if (lastOnset[ch] >= 0) {
                    // Gaps are counted in played rows, including rows skipped for lacking a
                    // pattern cell.
                    gaps[ch][(int32_t)i - lastOnset[ch]]++;
                }
                lastOnset[ch] = (int32_t)i;
            }
        }
        // The bar closes at its 16th row and is checked against every bar kept so far; only new
        // bars are stored.
        if (rows[i].second % BAR_ROWS == BAR_ROWS - 1) {
            ++barCount;
            bool seen = false;
            for (const auto& b : bars) {
                seen = seen || b == bar;
            }
            repeated += seen;
            if (!seen) {
                bars.push_back(bar);
            }
            bool seenNotes = false;
            for (const auto& b : noteBars) {
                seenNotes = seenNotes || b == noteBar;
            }
            repeatedNotes += seenNotes;
            if (!seenNotes) {
                noteBars.push_back(noteBar);
            }
        }
    }
    f.repeatedBars = barCount ? (double)repeated / barCount : 0;
    f.repeatedNotes = barCount ? (double)repeatedNotes / barCount : 0;
    f.patterns = (int32_t)patterns.size();
    f.effectCells = cells ? (double)effectCells / cells : 0;
    f.effectKinds = (int32_t)effects.size();
    f.volumeValues = (int32_t)volumes.size();
    for (int32_t ch = 0; ch < n; ++ch) {
        int32_t total = 0;
        for (auto& g : gaps[ch]) {
            total += g.second;
        }
        double h = 0;
        // Shannon entropy of the gap histogram in bits: gaps of 4 and 8 rows, equally often, give
        // 1 bit; a channel with fewer than two onsets gives 0.
        for (auto& g : gaps[ch]) {
            double p = (double)g.second / total;
            h -= p * std::log2(p);
        }
        f.onsetEntropy.push_back(h);
    }
    return f;
}

SoundFigures MeasureSound(const int16_t* pcm, size_t frames, int32_t rate)
{
    SoundFigures f{};
    f.seconds = (double)frames / rate;
    Biquad shelf[2], highPass[2];
    KWeighting(rate, &shelf[0], &highPass[0]);
    KWeighting(rate, &shelf[1], &highPass[1]);
    // Mean squares of 100 ms quarters; a 400 ms block is four of them.
    size_t quarter = (size_t)rate / 10;
    // The low band: a Butterworth low-pass at 60 Hz on the mid signal.
    double w = 2 * PI * 60.0 / rate, alpha = std::sin(w) / (2 * 0.7071067811865476), c = std::cos(w);
    // The standard biquad low-pass with Q 1/sqrt(2) (Butterworth), every coefficient divided by 1
    // + alpha.
    Biquad low = {(1 - c) / 2 / (1 + alpha), (1 - c) / (1 + alpha), (1 - c) / 2 / (1 + alpha), -2 * c / (1 + alpha),
                  (1 - alpha) / (1 + alpha)};
    double lowSum = 0, midSum = 0;
    std::vector<double> quarters;
    double sum = 0, sl = 0, sr = 0, sll = 0, srr = 0, slr = 0;
    int peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        int l = pcm[2 * i], r = pcm[2 * i + 1];
        // The peak is kept in raw sample units over both channels.
        peak = std::max(peak, std::max(std::abs(l), std::abs(r)));
        double x = l / 32768.0, y = r / 32768.0;
        sl += x;
        sr += y;
        sll += x * x;
        srr += y * y;
        // Running sums for the Pearson correlation of left and right.
        slr += x * y;
        double m = (x + y) / 2, lm = low.Run(m);
        lowSum += lm * lm;
        midSum += m * m;
        double kl = highPass[0].Run(shelf[0].Run(x)), kr = highPass[1].Run(shelf[1].Run(y));
        sum += kl * kl + kr * kr;
        // A trailing partial quarter is dropped.
        if ((i + 1) % quarter == 0) {
            quarters.push_back(sum / quarter);
            sum = 0;
        }
    }
    std::vector<double> blocks;
    for (size_t q = 3; q < quarters.size(); ++q) {
        blocks.push_back((quarters[q] + quarters[q - 1] + quarters[q - 2] + quarters[q - 3]) / 4);
    }
    auto lufs = [](double z) { return -0.691 + 10 * std::log10(z > 0 ? z : 1e-30); };
    double absSum = 0;
    int absCount = 0;
    for (double z : blocks) {
        if (lufs(z) > -70) {
            absSum += z;
            ++absCount;
        }
    }
    // The relative gate is 10 LU under the absolutely gated mean; with no block above -70 LUFS it
    // stays at -70.
    double gate = absCount ? lufs(absSum / absCount) - 10 : -70;
    double relSum = 0;
    int relCount = 0;
    for (double z : blocks) {
        if (lufs(z) > -70 && lufs(z) > gate) {
            relSum += z;
            ++relCount;
        }
    }
    f.loudness = relCount ? lufs(relSum / relCount) : -70;
    // A peak of 16384 gives -6.02 dBFS; digital silence gives -120.
    f.peak = peak ? 20 * std::log10(peak / 32768.0) : -120;
    double nf = frames ? (double)frames : 1;
    double cov = slr / nf - sl / nf * sr / nf;
    double vl = sll / nf - sl / nf * sl / nf, vr = srr / nf - sr / nf * sr / nf;
    // A silent or constant channel has no variance and gives 1.
    f.correlation = vl > 0 && vr > 0 ? cov / std::sqrt(vl * vr) : 1;
    // The share of the mid energy under 60 Hz in dB: a quarter of the energy there gives -6.02.
    f.lowShare = midSum > 0 && lowSum > 0 ? 10 * std::log10(lowSum / midSum) : -120;
    return f;
}

bool WriteSongPicture(const char* path, const TuneTrace& trace, const int16_t* pcm, size_t frames, int32_t rate)
{
    // 72 semitones at 3 px give a 216 px roll, then a 4 px gap and the 240 px spectrogram.
    constexpr int32_t LOW_NOTE = 24, HIGH_NOTE = 96, NOTE_PX = 3, SPECTRUM_H = 240, FFT = 4096;
    double seconds = (double)frames / rate;
    // One column per 0.1 s, plus one so the last partial second fits.
    int32_t width = (int32_t)(seconds * COLUMNS_PER_SECOND) + 1;
    int32_t rollH = (HIGH_NOTE - LOW_NOTE) * NOTE_PX;
    int32_t height = rollH + 4 + SPECTRUM_H;
    std::vector<uint8_t> px((size_t)width * height * 3, 0);
    // Points outside the image are skipped, and each colour channel keeps its maximum, so
    // overlapping marks brighten instead of overwriting.
    auto put = [&](int32_t x, int32_t y, const uint8_t* rgb) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            for (int k = 0; k < 3; ++k) {
                uint8_t& p = px[((size_t)y * width + x) * 3 + k];
                p = std::max(p, rgb[k]);
            }
        }
    };
    // One grid line per octave, from LOW_NOTE upward.
    for (int32_t note = LOW_NOTE; note < HIGH_NOTE; note += 12) {
        static const uint8_t GRID[3] = {40, 40, 40};
        for (int32_t x = 0; x < width; ++x) {
            put(x, rollH - 1 - (note - LOW_NOTE) * NOTE_PX, GRID);
        }
    }
    static const uint8_t COLOURS[8][3] = {{255, 90, 90},   {90, 200, 255}, {255, 210, 80}, {120, 255, 120},
                                          {230, 120, 255}, {255, 150, 60}, {80, 255, 220}, {200, 200, 200}};
    int32_t n = trace.channels;
    for (size_t t = 0; t < trace.tickStart.size(); ++t) {
        int32_t x = (int32_t)(trace.tickStart[t] * COLUMNS_PER_SECOND);
        for (int32_t ch = 0; ch < n; ++ch) {
            const ChannelTick& c = trace.ticks[t * n + ch];
            if (c.pitch < 0 || c.level < 0.01f) {
                continue;
            }
            // Brightness runs from 0.3 to 1 with the square root of the level: level 0.25 gives
            // 0.65.
            float b = 0.3f + 0.7f * std::sqrt(c.level);
            uint8_t rgb[3];
            for (int k = 0; k < 3; ++k) {
                // Colours repeat every eight channels.
                rgb[k] = (uint8_t)(COLOURS[ch % 8][k] * b);
            }
            // The fractional pitch is rounded to a pixel row and drawn two pixels tall; pitches
            // outside the range fall off the image and put drops them.
            int32_t y = rollH - 1 - (int32_t)std::lround((c.pitch - LOW_NOTE) * NOTE_PX);
            put(x, y, rgb);
            put(x, y - 1, rgb);
        }
    }
    // Spectrogram, 30 Hz .. 16 kHz on a log axis, -90 .. -10 dB.
    std::vector<std::complex<double>> buf(FFT);
    for (int32_t x = 0; x < width; ++x) {
        // The 4096-frame window is centred on the column's time; frames before the start or past
        // the end count as 0.
        size_t centre = (size_t)(x / COLUMNS_PER_SECOND * rate);
        for (int32_t i = 0; i < FFT; ++i) {
            size_t at = centre + i;
            double v = at >= (size_t)FFT / 2 && at - FFT / 2 < frames
                           ? (pcm[2 * (at - FFT / 2)] + pcm[2 * (at - FFT / 2) + 1]) / 65536.0
                           : 0.0;
            buf[i] = v * (0.5 - 0.5 * std::cos(2 * PI * i / FFT));
        }
        Fft(&buf);
        for (int32_t y = 0; y < SPECTRUM_H; ++y) {
            // A log axis: y = 0 is 30 Hz, y = 239 is 16 kHz, and the middle row is about 693 Hz.
            double hz = 30 * std::pow(16000.0 / 30, (double)y / (SPECTRUM_H - 1));
            size_t bin = (size_t)(hz * FFT / rate);
            // Dividing by FFT/4 undoes the Hann window's gain of 0.5 and the half-size peak, so a
            // full-scale sine reads about 0 dB.
            double m = std::abs(buf[bin]) / (FFT / 4);
            double db = 20 * std::log10(m + 1e-12);
            uint8_t rgb[3];
            // -90 dB maps to black and -10 dB to white.
            Heat((db + 90) / 80, rgb);
            put(x, height - 1 - y, rgb);
        }
    }
    // Returns whatever WritePng reports.
    return WritePng(path, px.data(), width, height, 3);
}
