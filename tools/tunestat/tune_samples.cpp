#include "tools/tunestat/tune_samples.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <complex>
#include <map>
#include <set>

#include "tools/tunestat/tune_dsp.h"
#include "tools/tunestat/tune_render.h"

namespace {

constexpr int32_t RATE = 44100;

bool Contains(const std::vector<int>& list, int value)
{
    for (int v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// (instrument, note) of every note the parts with roles `wanted` play, as the trace
// played the song's rows.
std::set<std::pair<int32_t, int32_t>> PlayedNotes(const Module* module, const TuneTrace& trace,
                                                  const TuneLayout& layout, bool (*wanted)(PartRole))
{
    int32_t n = module->channelCount;
    std::set<std::pair<int32_t, int32_t>> notes;
    std::vector<int32_t> instrument(n, 0);
    for (size_t t = 0; t < trace.order.size(); ++t) {
        if (t > 0 && trace.order[t] == trace.order[t - 1] && trace.row[t] == trace.row[t - 1]) {
            continue;
        }
        int32_t order = trace.order[t], row = trace.row[t];
        if (order < 0 || order >= module->songLength || module->orderTable[order] >= module->patternCount) {
            continue;
        }
        const Pattern& pattern = module->patterns[module->orderTable[order]];
        if (row >= pattern.rows) {
            continue;
        }
        for (int32_t ch = 0; ch < n; ++ch) {
            const PatternCell& c = pattern.cells[(size_t)row * n + ch];
            instrument[ch] = c.instrument ? c.instrument : instrument[ch];
            if (c.note < 1 || c.note > 96 || instrument[ch] < 1 || instrument[ch] > module->instrumentCount) {
                continue;
            }
            for (const TunePart& part : layout.parts) {
                if (wanted(part.role) && Contains(part.channels, ch) &&
                    (part.instruments.empty() || Contains(part.instruments, instrument[ch]))) {
                    notes.insert({instrument[ch], c.note});
                }
            }
        }
    }
    return notes;
}

bool IsNoisePart(PartRole role)
{
    return role == PartRole::Hat || role == PartRole::Snare || role == PartRole::Noise || role == PartRole::Percussion;
}

bool IsMelodicPart(PartRole role)
{
    return role == PartRole::Lead || role == PartRole::Bass || role == PartRole::Chords || role == PartRole::Pad ||
           role == PartRole::Other;
}

// Frames a second the sample is stepped through for `note` (1..96), as XM's linear
// table gives it (the Amiga table differs by a fraction of a cent).
double PlaybackRate(const Sample& s, int32_t note)
{
    double semis = note - 1 + s.relativeNote + s.finetune / 128.0 - 48;
    return 8363.0 * std::pow(2.0, semis / 12.0);
}

// The sample as the mixer walks it, `frames` long, from `from`.
std::vector<double> Unrolled(const Sample& s, uint32_t from, size_t frames)
{
    std::vector<double> out(frames, 0.0);
    int64_t at = from, direction = 1;
    uint32_t loopEnd = s.loopStart + s.loopLength;
    for (size_t i = 0; i < frames; ++i) {
        if (s.loopType == LOOP_NONE && at >= (int64_t)s.length) {
            break;
        }
        out[i] = s.data[at];
        at += direction;
        if (s.loopType == LOOP_FORWARD && at >= loopEnd) {
            at = s.loopStart;
        } else if (s.loopType == LOOP_PINGPONG && (at >= loopEnd || at < (int64_t)s.loopStart)) {
            direction = -direction;
            at += 2 * direction;
        }
    }
    return out;
}

// Normalised autocorrelation at every lag below `maxLag`, over a window twice as long.
std::vector<double> Autocorrelation(const std::vector<double>& x, size_t maxLag)
{
    size_t w = x.size(), size = 1;
    while (size < 2 * w) {
        size <<= 1;
    }
    std::vector<std::complex<double>> buf(size);
    for (size_t i = 0; i < w; ++i) {
        buf[i] = x[i];
    }
    Fft(&buf);
    for (auto& v : buf) {
        v = std::norm(v);
    }
    // The inverse by the forward transform of the conjugate.
    for (auto& v : buf) {
        v = std::conj(v);
    }
    Fft(&buf);
    std::vector<double> prefix(w + 1, 0.0);
    for (size_t i = 0; i < w; ++i) {
        prefix[i + 1] = prefix[i] + x[i] * x[i];
    }
    std::vector<double> r(maxLag, 0.0);
    for (size_t lag = 1; lag < maxLag && lag < w; ++lag) {
        double head = prefix[w - lag], tail = prefix[w] - prefix[lag];
        if (head * tail > 1e-4 * prefix[w] * prefix[w]) {
            r[lag] = buf[lag].real() / size / std::sqrt(head * tail);
        }
    }
    return r;
}

// Whether one period of a repeating sound is noise rather than a tone's cycle: a
// cycle keeps 90 % of its energy in a few harmonics (a saw in 6, a square in 4, a pulse
// of duty 1/8 in about 8), a period of noise spreads it over most of its spectrum.
bool NoiseLike(const double* period, size_t length)
{
    size_t size = 1;
    while (size < length) {
        size <<= 1;
    }
    std::vector<std::complex<double>> buf(size);
    for (size_t i = 0; i < length; ++i) {
        buf[i] = period[i];
    }
    Fft(&buf);
    std::vector<double> power;
    double total = 0;
    for (size_t k = 1; k < size / 2; ++k) {
        power.push_back(std::norm(buf[k]));
        total += power.back();
    }
    std::sort(power.begin(), power.end(), std::greater<double>());
    double held = 0;
    size_t bins = 0;
    while (bins < power.size() && held < 0.9 * total) {
        held += power[bins++];
    }
    return bins >= 48;
}

double Period(const Sample& s, int32_t note)
{
    if (!s.data || s.length < 16) {
        return 0;
    }
    double rate = PlaybackRate(s, note);
    size_t maxLag = (size_t)rate; // one second played
    if (maxLag > (1u << 17)) {
        maxLag = 1u << 17;
    }
    uint32_t from = s.loopType == LOOP_NONE ? 0 : s.loopStart;
    std::vector<double> x = Unrolled(s, from, 2 * maxLag);
    std::vector<double> r = Autocorrelation(x, maxLag);
    size_t firstLag = (size_t)std::ceil(rate * 0.001);
    for (size_t lag = firstLag; lag < maxLag; ++lag) {
        if (r[lag] >= 0.8) {
            return NoiseLike(x.data(), lag) ? lag / rate : -1;
        }
    }
    return 0;
}

} // namespace

std::vector<NoiseLoop> MeasureNoiseLoops(const Module* module, const TuneTrace& trace, const TuneLayout& layout)
{
    std::map<std::pair<int32_t, const Sample*>, int32_t> highest;
    for (auto [instrument, note] : PlayedNotes(module, trace, layout, IsNoisePart)) {
        const Instrument& ins = module->instruments[instrument - 1];
        int32_t slot = ins.sampleMap[note - 1];
        if (slot >= ins.sampleCount) {
            continue;
        }
        int32_t& top = highest[{instrument, ins.samples[slot]}];
        top = note > top ? note : top;
    }
    std::vector<NoiseLoop> loops;
    for (auto& [key, note] : highest) {
        double period = Period(*key.second, note);
        if (period >= 0) {
            loops.push_back({key.first, note, period});
        }
    }
    return loops;
}

std::vector<PitchPurity> MeasurePitchPurity(Module* module, const TuneTrace& trace, const TuneLayout& layout)
{
    constexpr size_t N = 8192;
    std::vector<PitchPurity> out;
    for (auto [instrument, note] : PlayedNotes(module, trace, layout, IsMelodicPart)) {
        const Instrument& ins = module->instruments[instrument - 1];
        int32_t slot = ins.sampleMap[note - 1];
        if (slot >= ins.sampleCount || !ins.samples[slot]->data) {
            continue;
        }
        const Sample& s = *ins.samples[slot];
        // The composer tunes every sample to sound as written (the relative note makes up
        // for the length of its cycle), so the written note is the sounding pitch.
        float pitch = (float)(note - 1 + s.finetune / 128.0);
        if (pitch < ALIAS_LOWEST_PITCH) {
            continue;
        }
        SongRender render;
        if (!RenderLoneNote(module, instrument, note, RATE, 0.1 + (double)N / RATE, &render)) {
            continue;
        }
        std::vector<double> power(N / 2);
        std::vector<std::complex<double>> buf(N);
        size_t start = (size_t)(0.1 * RATE);
        double energy = 0;
        for (size_t i = 0; i < N; ++i) {
            double m = 0.5 * (render.stereo[2 * (start + i)] + render.stereo[2 * (start + i) + 1]);
            energy += m * m;
            buf[i] = m * (0.5 - 0.5 * std::cos(2 * TUNE_PI * i / N));
        }
        if (10 * std::log10(energy / N + 1e-30) < -60) {
            continue;
        }
        Fft(&buf);
        double total = 0;
        for (size_t k = 1; k < N / 2; ++k) {
            power[k] = std::norm(buf[k]);
            total += power[k];
        }
        // The fundamental from the written pitch, refined within a quarter tone to the
        // frequency whose harmonics hold the most energy (chorus and detune move it).
        double nominal = 440.0 * std::pow(2.0, (pitch - 57) / 12.0), best = 0;
        for (int step = -40; step <= 40; ++step) {
            double f0 = nominal * std::pow(2.0, step * 1.25 / 1200.0);
            double held = 0;
            for (double h = f0; h < RATE / 2.0; h += f0) {
                double centre = h * N / RATE, half = 0.03 * f0 * N / RATE + 3;
                for (size_t k = (size_t)std::max(1.0, centre - half); k <= (size_t)(centre + half) && k < N / 2; ++k) {
                    held += power[k];
                }
            }
            best = std::max(best, held);
        }
        double off = total > best ? (total - best) / total : 1e-12;
        out.push_back({instrument, note, pitch, 10 * std::log10(std::max(off, 1e-12))});
    }
    return out;
}
