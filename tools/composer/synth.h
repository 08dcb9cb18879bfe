#pragma once
// Deterministic sample synthesis for the tunes: every value comes from +, -, *, / on
// doubles and the approximations below (no libm, no library random numbers), so the
// same source gives the same bytes on every machine. Rates are in samples per second
// of the sample as stored; `Rate(rel)` is the rate at which an XM sample with relative
// note `rel` plays its note C-4.
#include <cstdint>
#include <vector>

struct Rng {
    uint32_t state;
};

uint32_t NextRandom(Rng* rng); // xorshift32
double RandomUnit(Rng* rng);   // -1..1
double SinTurns(double turns); // sin(2 pi turns), |error| < 1e-6
double Exp(double x);          // e^x for |x| < 50
double Pow2(double x);         // 2^x
double Rate(int relativeNote); // 8363 * 2^(rel / 12)

// Quantised copies: `gain` scales -1..1 to the sample's full range, rounded, clamped.
std::vector<int32_t> To8Bit(const std::vector<double>& wave, double gain);
std::vector<int32_t> To16Bit(const std::vector<double>& wave, double gain);
// Largest magnitude, for normalising before quantising.
double PeakOf(const std::vector<double>& wave);
void Normalise(std::vector<double>* wave, double peak);

// One cycle of `length` samples: harmonic h (1-based) with amplitude amps[h - 1].
std::vector<double> AdditiveCycle(int length, const std::vector<double>& amps);
// A loop of `cycles` periods where every harmonic is split in three partials a period
// of the loop apart: a slow chorus that repeats seamlessly.
std::vector<double> ChorusLoop(int period, int cycles, const std::vector<double>& amps, uint32_t seed);

// Band-limited-ish saw (additive, `harmonics` terms) or pulse of duty `duty`, then a
// resonant low-pass whose cutoff falls from `cutoffStart` to `cutoffEnd` Hz over `sweep`
// seconds; `length` samples at `rate`; the frequency is rate / period.
std::vector<double> FilteredSynth(bool pulse, double duty, int period, int length, double rate, double cutoffStart,
                                  double cutoffEnd, double sweep, double resonance);
// The same voice with movement: the oscillator is a loop of `cycles` periods in which
// every harmonic has two weak side partials a loop apart (a detune shimmer), the
// low-pass sweeps over the first `length` - period * cycles samples and then holds its
// last cutoff over the loop, which is the sample's tail and joins seamlessly.
std::vector<double> MovingSynth(bool pulse, double duty, int period, int cycles, int length, double rate,
                                double cutoffStart, double cutoffEnd, double sweep, double resonance);
// Two-operator FM: carrier at rate / period, modulator at `ratio` times it, index
// falling from `indexStart` to `indexEnd` with time constant `decay` seconds.
std::vector<double> FmTone(int period, int length, double rate, double ratio, double indexStart, double indexEnd,
                           double decay);

// Drums, one-shot, peak 1.
std::vector<double> Kick(double rate, double seconds, double startHz, double endHz, double click);
std::vector<double> Snare(double rate, double seconds, double toneHz, double noiseMix, uint32_t seed);
std::vector<double> Hat(double rate, double seconds, double decay, uint32_t seed);
// Looping noise (high-passed at `highHz` and low-passed at `lowHz`), `length` samples.
std::vector<double> NoiseLoop(double rate, int length, double highHz, double lowHz, uint32_t seed);
// A decaying tom or timpani: sine with a small downward glide plus a little noise.
std::vector<double> Tom(double rate, double seconds, double hz, uint32_t seed);

// One-shot band noise for the washes (shaker, open hat, crash, brushes): rises over
// `attack` seconds, decays with time constant `decay`, fades to zero over the last
// tenth of `seconds`. Unlooped, so it never repeats. Peak 1.
std::vector<double> NoiseBurst(double rate, double seconds, double highHz, double lowHz, double attack, double decay,
                               uint32_t seed);
// Chip noise: a random level held for `hold` samples at a time (a shift-register
// noise channel), decaying with time constant `decay`; one-shot, peak 1.
std::vector<double> ChipNoise(double rate, double seconds, int hold, double decay, uint32_t seed);
// An FM voice that moves: carrier at rate / period, modulator at `ratio` times it plus
// one cycle per loop (so the timbre turns over once a loop and joins seamlessly), the
// index falling from `indexStart` to `indexEnd` with time constant `decay`, and a
// breath of band noise (level `breath`) that fades from the attack into the loop. The
// last `period` * `cycles` samples are the loop.
std::vector<double> FmMoving(int period, int cycles, int length, double rate, double ratio, double indexStart,
                             double indexEnd, double decay, double breath, uint32_t seed);
