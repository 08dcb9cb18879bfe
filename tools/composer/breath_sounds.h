#pragma once
// Sounds that move: one-shot noise that decays for a second or so instead of a short
// loop (cymbals, brushes, open hats, shakers), and pitched loops many cycles long whose
// harmonics drift against each other and carry a breath of noise, so a held note never
// freezes into one repeated cycle. Every loop joins seamlessly. Like synth.h, only
// +, -, *, / and synth.h's approximations: the same bytes on every machine.
#include <cstdint>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

// Band noise (high-passed at `highHz`, low-passed at `lowHz` unless it is 0) with a linear attack of
// `attack` seconds and an exponential decay of time constant `decay`, faded to zero at
// `seconds`. `metal` (0..1) mixes in six inharmonic partials for a cymbal's ring.
std::vector<double> DecayingNoise(double rate, double seconds, double attack, double decay, double highHz, double lowHz,
                                  double metal, uint32_t seed);

// A loop of `cycles` periods of `period` samples: harmonic h at amps[h - 1], each with
// two side partials a loop apart (a slow drift of phase and level), harmonics above
// `maxHarmonic` left out (band-limiting for the upper octaves), plus noise band-passed
// between `highHz` and `lowHz` at `rate`, at `breath` times the tone's level and
// swelling once a cycle (the puff of a flute or the rasp of brass); with `drive` > 0
// soft-saturated by that gain (a fuller, louder tone), 0 left clean. A power-of-two
// loop then keeps nothing above its highest harmonic (what saturation and the breath
// put up there would alias on high notes).
std::vector<double> BreathLoop(int period, int cycles, const std::vector<double>& amps, int maxHarmonic, double breath,
                               double highHz, double lowHz, double rate, double drive, uint32_t seed);

// A saw (pulse = false) or pulse of `duty` as amplitudes for BreathLoop: `count` harmonics.
std::vector<double> SawAmps(int count);
std::vector<double> PulseAmps(int count, double duty);

// An 8-bit one-shot drum or cymbal from DecayingNoise at the drums' rate (note C-4).
XmInstrument NoiseShot(const char* name, double seconds, double attack, double decay, double highHz, double lowHz,
                       double metal, uint32_t seed);

// A 16-bit instrument of two BreathLoop samples: the full one up to `splitNote` - 1
// (1 = C-0) and one with half the harmonics from `splitNote` up, so high notes do not
// alias (0: one sample for every note). Both loop whole; `period` is 32, 64 or 128 (C-4 at about 261.6 Hz).
XmInstrument BreathVoice(const char* name, int period, int cycles, const std::vector<double>& amps, double breath,
                         double highHz, double lowHz, double drive, int splitNote, uint32_t seed);
