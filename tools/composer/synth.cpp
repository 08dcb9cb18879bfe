/*
 * Synthesises samples as double waves, normalised to a peak of 1, that To8Bit and To16Bit turn
 * into integer sample values. Sine and exponential come from local series (SinTurns, Exp), and
 * noise from a xorshift Rng seeded by the caller, so each wave is fixed by its arguments.
 * Filtering uses one Chamberlin state-variable low-pass whose state the caller carries from sample
 * to sample. Looped sounds run their loop twice through the filter and keep the second pass, which
 * starts from the state the loop ends in. Rate gives the playback rate of a relative note at C-4
 * from the XM base of 8363 Hz.
 */
#include "tools/composer/synth.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double LN2 = 0.69314718055994530942;

// Round half away from zero; floor is exact on every IEEE machine.
int32_t RoundClamp(double v, int32_t lo, int32_t hi)
{
    // Example: 2.5 gives 3 and -2.5 gives -3. The result is then clamped to [lo, hi].
    double r = v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
    if (r < lo) {
        return lo;
    }
    if (r > hi) {
        return hi;
    }
    return (int32_t)r;
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Soft saturation that keeps |x| <= 1 for |x| <= 3 (a rational tanh).
double Saturate(double x)
{
    // Example: x = 1 gives 28 / 36 ≈ 0.78 and x = 3 gives exactly 1. Inputs past ±3 are clamped
    // first, so the output never exceeds 1 in magnitude.
    x = Clamp(x, -3.0, 3.0);
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

// Chamberlin state-variable filter; stable while the cutoff stays below rate / 6.
struct Svf {
    // The filter state carried between samples; a new Svf starts at rest.
    double low = 0, band = 0;
};

// One filter step per sample. The cutoff is clamped to [20, rate / 6.5], which at 44100 Hz caps it
// near 6785 Hz. k = 2 sin(pi * cutoff / rate), since SinTurns takes turns. The low output is
// updated from the old band value, then high from the new low, then band. Callers pass 1 /
// resonance as damping, so a higher resonance means less damping.
double SvfLow(Svf* f, double in, double cutoff, double rate, double damping)
{
    cutoff = Clamp(cutoff, 20.0, rate / 6.5);
    double k = 2.0 * SinTurns(cutoff / (2.0 * rate));
    f->low += k * f->band;
    double high = in - f->low - damping * f->band;
    f->band += k * high;
    return f->low;
}

} // namespace

// Xorshift with shifts 13, 17 and 5. A state of 0 maps to 0 on every call, so a seed must be
// nonzero for the output to vary.
uint32_t NextRandom(Rng* rng)
{
    uint32_t x = rng->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng->state = x;
    return x;
}

// Maps 0..2^32 - 1 onto [-1, 1): 0 gives -1 and 2^31 gives 0.
double RandomUnit(Rng* rng) { return (double)NextRandom(rng) / 2147483648.0 - 1.0; }

// Takes the angle in turns. It is reduced to -0.5..0.5, then mirrored into -0.25..0.25, which
// keeps the same sine because sin(pi - x) = sin(x).
double SinTurns(double turns)
{
    double t = turns - std::floor(turns); // 0..1
    if (t >= 0.5) {
        t -= 1.0; // -0.5..0.5
    }
    // Fold to -0.25..0.25 where the series converges fast.
    if (t > 0.25) {
        t = 0.5 - t;
    } else if (t < -0.25) {
        t = -0.5 - t;
    }
    double x = t * 2.0 * PI;
    double x2 = x * x;
    double term = x, sum = x;
    // A Taylor series up to the x^13 term, with |x| at most pi / 2 after folding; SinTurns(0.25)
    // evaluates at x = pi / 2 and returns about 1.
    for (int n = 1; n <= 6; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double Exp(double x)
{
    // Splits x into k ln 2 + r with |r| ≤ ln 2 / 2. For x = -1: k = -1 and r ≈ -0.307, the series
    // gives ≈ 0.736, and one halving gives ≈ 0.368. The scaling loops cost |k| multiplications.
    double k = std::floor(x / LN2 + 0.5);
    double r = x - k * LN2;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term *= r / n;
        sum += term;
    }
    int ki = (int)k;
    for (; ki > 0; --ki) {
        sum *= 2.0;
    }
    for (; ki < 0; ++ki) {
        sum *= 0.5;
    }
    return sum;
}

double Pow2(double x) { return Exp(x * LN2); }

// Relative note 0 plays at 8363 Hz, and 12 at 16726 Hz. With a 32-sample period, 0 sounds at 8363
// / 32 ≈ 261.3 Hz.
double Rate(int relativeNote) { return 8363.0 * Pow2(relativeNote / 12.0); }

std::vector<int32_t> To8Bit(const std::vector<double>& wave, double gain)
{
    std::vector<int32_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) {
        // Scaled by 127 and then clamped, so a gain above 1 clips the peaks instead of wrapping.
        out[i] = RoundClamp(wave[i] * gain * 127.0, -128, 127);
    }
    return out;
}

std::vector<int32_t> To16Bit(const std::vector<double>& wave, double gain)
{
    std::vector<int32_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) {
        out[i] = RoundClamp(wave[i] * gain * 32767.0, -32768, 32767);
    }
    return out;
}

// Returns 0 for an empty or silent wave.
double PeakOf(const std::vector<double>& wave)
{
    double peak = 0;
    for (double v : wave) {
        peak = std::fabs(v) > peak ? std::fabs(v) : peak;
    }
    return peak;
}

// Scales the largest magnitude to `peak`. Silent or empty waves are left untouched, so there is no
// division by zero.
void Normalise(std::vector<double>* wave, double peak)
{
    double p = PeakOf(*wave);
    if (p <= 0) {
        return;
    }
    for (double& v : *wave) {
        v *= peak / p;
    }
}

std::vector<double> AdditiveCycle(int length, const std::vector<double>& amps)
{
    std::vector<double> out(length, 0.0);
    for (int i = 0; i < length; ++i) {
        for (size_t h = 0; h < amps.size(); ++h) {
            // amps[h] is the level of harmonic h + 1, all in sine phase, and each one completes a
            // whole number of turns in `length` samples so the cycle loops without a step.
            out[i] += amps[h] * SinTurns((double)(h + 1) * i / length);
        }
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> ChorusLoop(int period, int cycles, const std::vector<double>& amps, uint32_t seed)
{
    Rng rng{seed};
    int length = period * cycles;
    std::vector<double> out(length, 0.0);
    // Harmonics stop where (h + 1) * 2 reaches the period, which keeps them below the Nyquist
    // limit of the stored cycle: a 64-sample period allows up to harmonic 31.
    for (size_t h = 0; h < amps.size() && (int)(h + 1) * 2 < period; ++h) {
        for (int d = -1; d <= 1; ++d) {
            // Harmonic h + 1 makes (h + 1) * cycles turns across the loop, and its side partials
            // at ±1 turn beat once per loop. Every partial is whole, so the loop joins cleanly.
            // Phases are drawn in a fixed order, so the same seed gives the same loop.
            double k = (double)((int)(h + 1) * cycles + d);
            double a = amps[h] * (d == 0 ? 1.0 : 0.6);
            double phase = (RandomUnit(&rng) + 1.0) * 0.5;
            for (int i = 0; i < length; ++i) {
                out[i] += a * SinTurns(k * i / length + phase);
            }
        }
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> FilteredSynth(bool pulse, double duty, int period, int length, double rate, double cutoffStart,
                                  double cutoffEnd, double sweep, double resonance)
{
    // At most 24 harmonics, or fewer for short periods: a 32-sample period gets 15.
    int harmonics = period / 2 - 1;
    harmonics = harmonics > 24 ? 24 : harmonics;
    std::vector<double> cycle(period, 0.0);
    for (int i = 0; i < period; ++i) {
        double t = (double)i / period;
        for (int h = 1; h <= harmonics; ++h) {
            if (pulse) {
                // The pulse coefficient is 2 / (h pi) · sin(pi h duty), in cosine phase (+0.25
                // turn). The saw uses 1 / h in sine phase.
                double c = 2.0 / (h * PI) * SinTurns(h * duty * 0.5);
                cycle[i] += c * SinTurns(h * t + 0.25);
            } else {
                cycle[i] += SinTurns(h * t) / h;
            }
        }
    }
    Normalise(&cycle, 1.0);
    std::vector<double> out(length);
    Svf f;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        // The cutoff falls exponentially from cutoffStart toward cutoffEnd, with a time constant
        // of `sweep` seconds. At t = sweep it stands at end + 0.37 · (start - end).
        double cutoff = cutoffEnd + (cutoffStart - cutoffEnd) * Exp(-t / sweep);
        out[i] = SvfLow(&f, cycle[i % period], cutoff, rate, 1.0 / resonance);
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> MovingSynth(bool pulse, double duty, int period, int cycles, int length, double rate,
                                double cutoffStart, double cutoffEnd, double sweep, double resonance)
{
    int loop = period * cycles;
    // The part of `length` beyond the loop is the filtered attack. When length does not exceed the
    // loop, the output is exactly one loop long.
    int attack = length > loop ? length - loop : 0;
    int harmonics = period / 2 - 1;
    harmonics = harmonics > 24 ? 24 : harmonics;
    std::vector<double> osc(loop, 0.0);
    for (int h = 1; h <= harmonics; ++h) {
        double amp = pulse ? 2.0 / (h * PI) * SinTurns(h * duty * 0.5) : 1.0 / h;
        for (int d = -1; d <= 1; ++d) {
            // Weak side partials a quarter turn apart: the loop's beat (f0 / cycles, fast
            // on high notes) moves the phase more than the level, a shimmer, not a flutter.
            double k = (double)(h * cycles + d);
            // Side partials sit at 0.2 of their harmonic's level, and only the upper one is
            // shifted a further quarter turn.
            double a = amp * (d == 0 ? 1.0 : 0.2);
            double phase = (pulse ? 0.25 : 0.0) + (d > 0 ? 0.25 : 0.0);
            for (int i = 0; i < loop; ++i) {
                osc[i] += a * SinTurns(k * i / loop + phase);
            }
        }
    }
    Normalise(&osc, 1.0);
    std::vector<double> out(attack + loop);
    Svf f;
    for (int i = 0; i < attack; ++i) {
        double cutoff = cutoffEnd + (cutoffStart - cutoffEnd) * Exp(-(i / rate) / sweep);
        out[i] = SvfLow(&f, osc[i % loop], cutoff, rate, 1.0 / resonance);
    }
    // The loop: twice through at the held cutoff, keeping the second pass, which starts
    // from the state the first one ends in.
    double held = cutoffEnd + (cutoffStart - cutoffEnd) * Exp(-(attack / rate) / sweep);
    // The cutoff is held at its value at the end of the attack, so the filter does not jump where
    // the loop begins.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < loop; ++i) {
            // The oscillator index continues from `attack`, so the wave keeps its phase across the
            // join between attack and loop.
            out[attack + i] = SvfLow(&f, osc[(attack + i) % loop], held, rate, 1.0 / resonance);
        }
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> FmTone(int period, int length, double rate, double ratio, double indexStart, double indexEnd,
                           double decay)
{
    std::vector<double> out(length);
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double index = indexEnd + (indexStart - indexEnd) * Exp(-t / decay);
        // The phase within the period drives the carrier. The modulator runs at `ratio` times that
        // phase, and its index is given in radians and divided by 2 pi to work in turns.
        double pc = (double)(i % period) / period;
        double pm = ratio * pc;
        out[i] = SinTurns(pc + index * SinTurns(pm) / (2.0 * PI));
    }
    return out;
}

std::vector<double> Kick(double rate, double seconds, double startHz, double endHz, double click)
{
    int length = (int)(rate * seconds);
    std::vector<double> out(length);
    double phase = 0;
    Rng rng{0x1234567u};
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        // The pitch falls from startHz to endHz with a 35 ms time constant. Accumulating the phase
        // lets the pitch change without phase jumps. The fixed seed gives every kick the same
        // click noise.
        double hz = endHz + (startHz - endHz) * Exp(-t / 0.035);
        phase += hz / rate;
        double amp = Exp(-t / (seconds * 0.35));
        double noise = RandomUnit(&rng) * click * Exp(-t / 0.004);
        out[i] = Saturate(1.6 * amp * SinTurns(phase) + noise);
    }
    // Fade the last 5% so the one-shot ends at zero.
    for (int i = length - length / 20; i < length; ++i) {
        // The fade runs over the last length / 20 samples; for lengths under 20 that count is 0
        // and the loop does not run.
        out[i] *= (double)(length - i) / (length / 20);
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> Snare(double rate, double seconds, double toneHz, double noiseMix, uint32_t seed)
{
    int length = (int)(rate * seconds);
    std::vector<double> out(length);
    Rng rng{seed};
    Svf f;
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        // The tone starts 40% sharp and settles within about 10 ms. The second partial at 1.77
        // times the pitch decays with it over 30 ms.
        phase += toneHz * (1.0 + 0.4 * Exp(-t / 0.01)) / rate;
        double tone = (SinTurns(phase) + 0.5 * SinTurns(phase * 1.77)) * Exp(-t / 0.03);
        double n = RandomUnit(&rng);
        double low = SvfLow(&f, n, 2500.0, rate, 1.2);
        // Subtracting 0.6 of the noise low-passed at 2500 Hz leaves the noise tilted toward the
        // highs. noiseMix blends it with the tone.
        double noise = (n - 0.6 * low) * Exp(-t / (seconds * 0.3));
        out[i] = Saturate(1.3 * ((1.0 - noiseMix) * tone + noiseMix * noise));
    }
    for (int i = length - length / 10; i < length; ++i) {
        out[i] *= (double)(length - i) / (length / 10);
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> Hat(double rate, double seconds, double decay, uint32_t seed)
{
    int length = (int)(rate * seconds);
    std::vector<double> out(length);
    Rng rng{seed};
    double p1 = 0, p2 = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double n = RandomUnit(&rng);
        double d1 = n - p1; // two first differences: a steep tilt towards the highs
        double d2 = d1 - p2;
        p1 = n;
        p2 = d1;
        out[i] = d2 * Exp(-t / decay);
    }
    for (int i = length - length / 8; i < length; ++i) {
        // Fades the last eighth of the hit down toward zero.
        out[i] *= (double)(length - i) / (length / 8);
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> NoiseLoop(double rate, int length, double highHz, double lowHz, uint32_t seed)
{
    Rng rng{seed};
    std::vector<double> noise(length);
    for (double& v : noise) {
        v = RandomUnit(&rng);
    }
    // Two passes over the same noise: the second starts from the filter state the loop
    // ends in, so the loop joins without a step.
    std::vector<double> out(length);
    // The output of lp at lowHz is the low-pass corner, and subtracting hp's low-pass at highHz
    // removes everything below highHz, leaving the band between the two.
    Svf lp, hp;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < length; ++i) {
            double l = SvfLow(&lp, noise[i], lowHz, rate, 1.3);
            double h = l - SvfLow(&hp, l, highHz, rate, 1.4);
            out[i] = h;
        }
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> Tom(double rate, double seconds, double hz, uint32_t seed)
{
    int length = (int)(rate * seconds);
    std::vector<double> out(length);
    Rng rng{seed};
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        // The pitch starts 35% high and settles with a 60 ms time constant. An octave at 0.25 and
        // a 10 ms noise tick shape the attack.
        phase += hz * (1.0 + 0.35 * Exp(-t / 0.06)) / rate;
        double body = SinTurns(phase) + 0.25 * SinTurns(phase * 2.0);
        double amp = Exp(-t / (seconds * 0.3));
        out[i] = amp * body + 0.2 * RandomUnit(&rng) * Exp(-t / 0.01);
    }
    for (int i = length - length / 10; i < length; ++i) {
        out[i] *= (double)(length - i) / (length / 10);
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> NoiseBurst(double rate, double seconds, double highHz, double lowHz, double attack, double decay,
                               uint32_t seed)
{
    int length = (int)(rate * seconds);
    std::vector<double> out(length);
    Rng rng{seed};
    Svf lp, hp;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double l = SvfLow(&lp, RandomUnit(&rng), lowHz, rate, 1.3);
        double h = l - SvfLow(&hp, l, highHz, rate, 1.4);
        // A linear rise over `attack` seconds when attack is positive, times the exponential
        // decay.
        double rise = attack > 0 && t < attack ? t / attack : 1.0;
        out[i] = h * rise * Exp(-t / decay);
    }
    // At least one sample is faded, so the tail divisor is never 0.
    int tail = length / 10 > 0 ? length / 10 : 1;
    for (int i = length - tail; i < length; ++i) {
        out[i] *= (double)(length - i) / tail;
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> ChipNoise(double rate, double seconds, int hold, double decay, uint32_t seed)
{
    int length = (int)(rate * seconds);
    std::vector<double> out(length);
    Rng rng{seed};
    double level = 0;
    for (int i = 0; i < length; ++i) {
        // A random ±1 level is held for `hold` samples, a hold of 0 or less counting as 1, and bit
        // 8 of the generator picks the sign. A longer hold gives lower-pitched noise: hold 4 at
        // 44100 Hz allows 11025 changes a second.
        if (i % (hold > 0 ? hold : 1) == 0) {
            level = (NextRandom(&rng) & 0x100u) ? 1.0 : -1.0;
        }
        out[i] = level * Exp(-(i / rate) / decay);
    }
    int tail = length / 10 > 0 ? length / 10 : 1;
    for (int i = length - tail; i < length; ++i) {
        out[i] *= (double)(length - i) / tail;
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> FmMoving(int period, int cycles, int length, double rate, double ratio, double indexStart,
                             double indexEnd, double decay, double breath, uint32_t seed)
{
    int loop = period * cycles;
    int attack = length > loop ? length - loop : 0;
    // The loop's own noise: one pass of filtered noise as long as the loop, so the
    // breath in the held part repeats only once a loop.
    std::vector<double> air = NoiseLoop(rate, loop, rate / period * 2.0, rate / period * 6.0, seed);
    // rate / period is the fundamental at the storage rate, so the breath noise fills the band
    // from 2 to 6 times the fundamental.
    std::vector<double> out(attack + loop);
    double held = indexEnd + (indexStart - indexEnd) * Exp(-(attack / rate) / decay);
    for (int i = 0; i < attack + loop; ++i) {
        double t = i / rate;
        double index = i < attack ? indexEnd + (indexStart - indexEnd) * Exp(-t / decay) : held;
        double pc = (double)(i % period) / period;
        // The modulator gains one extra turn per loop, so the timbre drifts slowly and repeats
        // exactly with each loop.
        double pm = ratio * pc + (double)(i % loop) / loop;
        double tone = SinTurns(pc + index * SinTurns(pm) / (2.0 * PI));
        // The breath stays at 35% during the hold, plus 65% that fades over an 80 ms time constant
        // from the start.
        double b = breath * (0.35 + 0.65 * Exp(-t / 0.08));
        out[i] = tone + b * air[i % loop];
    }
    Normalise(&out, 1.0);
    return out;
}
