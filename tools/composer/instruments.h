#pragma once
// The instrument kit the tunes draw from: each builder synthesises its sample (see
// synth.h) and shapes it into an XM instrument. Pitched instruments keep one period of
// `period` samples (32, 64, 128 or 256) so that note C-4 sounds at about 261.6 Hz
// through the relative note 12 * log2(period / 32).
#include <cstdint>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

int RelativeForPeriod(int period);

XmInstrument KickDrum(double seconds, double startHz, double endHz, double click);
XmInstrument SnareDrum(double seconds, double toneHz, double noiseMix, uint32_t seed);
XmInstrument ClosedHat(double seconds, double decay, uint32_t seed);
// Looped band noise with a volume envelope: open hats, cymbals, wind.
XmInstrument NoiseInstrument(const char* name, int length, double highHz, double lowHz, uint32_t seed,
                             std::vector<XmEnvelopePoint> volume, int sustain, uint16_t fadeout);
XmInstrument TomDrum(double seconds, double hz, uint32_t seed);
// Saw or pulse through a falling low-pass, looped on its last period.
XmInstrument FilteredVoice(const char* name, bool pulse, double duty, int period, int length, double cutoffStart,
                           double cutoffEnd, double sweep, double resonance, bool sixteenBit);
// The same with a slowly beating multi-cycle loop (see MovingSynth).
XmInstrument MovingVoice(const char* name, bool pulse, double duty, int period, int cycles, int length,
                         double cutoffStart, double cutoffEnd, double sweep, double resonance, bool sixteenBit);
XmInstrument FmVoice(const char* name, int period, int length, double ratio, double indexStart, double indexEnd,
                     double decay, bool sixteenBit);
// Additive pad with a slow built-in chorus (a loop of `cycles` periods).
XmInstrument ChorusPad(const char* name, int period, int cycles, const std::vector<double>& harmonics, uint32_t seed,
                       bool sixteenBit);
// One looped additive cycle (organ, flute body, sub bass, chip waves).
XmInstrument CycleVoice(const char* name, int period, const std::vector<double>& harmonics, bool sixteenBit,
                        double gain = 1.0);

// One-shot washes (see NoiseBurst), stored at the hat's rate and played at C-4.
XmInstrument WashBurst(const char* name, double seconds, double highHz, double lowHz, double attack, double decay,
                       uint32_t seed);
// Chip noise drums (see ChipNoise), played at C-4.
XmInstrument ChipDrum(const char* name, double seconds, int hold, double decay, uint32_t seed);
// A moving FM voice (see FmMoving), looped over its last `cycles` periods.
XmInstrument FmMovingVoice(const char* name, int period, int cycles, int length, double ratio, double indexStart,
                           double indexEnd, double decay, double breath, uint32_t seed, bool sixteenBit);
// Band-limited pulse waves split over the keyboard: sample k serves the notes from
// firstNotes[k] (1..96) up, each with only the harmonics that stay below `ceilingHz`
// at the highest note it serves, so no played pitch folds back. A loop of `cycles`
// periods of `period` samples in which the width swings from `duty` to 0.5 and back.
XmInstrument BandLimitedPulse(const char* name, double duty, int period, int cycles, const std::vector<int>& firstNotes,
                              double ceilingHz, bool sixteenBit, double gain);
// A band-limited saw split over the keyboard like BandLimitedPulse, every harmonic
// with two weak side partials one loop apart (a detune shimmer that stays one pitch
// when the loop holds 40 cycles or more).
XmInstrument BandLimitedSaw(const char* name, int period, int cycles, const std::vector<int>& firstNotes,
                            double ceilingHz, bool sixteenBit, double gain);
