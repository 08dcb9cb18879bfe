/*
 * Builds XM instruments by rendering a wave with the synth functions, quantising it to 8 or 16
 * bits and wrapping it with MakeInstrument. Each sample's relative note matches the rate it was
 * rendered at. Drums use a fixed relative note; pitched voices go through RelativeForPeriod.
 * Looped voices either loop the whole sample or pass LoopTail the length of their repeating part.
 * The band-limited builders render one sample per note range and point the instrument's 96-entry
 * sample map at it.
 */
#include "tools/composer/instruments.h"

#include "tools/composer/score.h"
#include "tools/composer/synth.h"

namespace {

// Drums play at note C-4; +12 gives them 16726 Hz of bandwidth-carrying rate.
constexpr int DRUM_RELATIVE = 12;

// `gain` goes to To8Bit or To16Bit; noise and chip drums lower it to 0.9 or 0.8.
XmSample Quantised(const char* name, const std::vector<double>& wave, bool sixteenBit, int relative, double gain = 0.98)
{
    return MakeSample(name, sixteenBit ? To16Bit(wave, gain) : To8Bit(wave, gain), sixteenBit, relative);
}

} // namespace

// Adds one octave (12) for each doubling of the period above 32: 32 → 0, 64 → 12, 128 → 24.
// Periods between powers of two round up, e.g. 48 → 12.
int RelativeForPeriod(int period)
{
    int r = 0;
    for (int p = 32; p < period; p *= 2) {
        r += 12;
    }
    return r;
}

XmInstrument KickDrum(double seconds, double startHz, double endHz, double click)
{
    return MakeInstrument(
        Quantised("kick", Kick(Rate(DRUM_RELATIVE), seconds, startHz, endHz, click), false, DRUM_RELATIVE));
}

XmInstrument SnareDrum(double seconds, double toneHz, double noiseMix, uint32_t seed)
{
    return MakeInstrument(
        Quantised("snare", Snare(Rate(DRUM_RELATIVE), seconds, toneHz, noiseMix, seed), false, DRUM_RELATIVE));
}

XmInstrument ClosedHat(double seconds, double decay, uint32_t seed)
{
    // Hats render at Rate(DRUM_RELATIVE + 5) and carry that same relative note, so note C-4 plays
    // them at the rate they were made for.
    return MakeInstrument(
        Quantised("hat", Hat(Rate(DRUM_RELATIVE + 5), seconds, decay, seed), false, DRUM_RELATIVE + 5));
}

XmInstrument NoiseInstrument(const char* name, int length, double highHz, double lowHz, uint32_t seed,
                             std::vector<XmEnvelopePoint> volume, int sustain, uint16_t fadeout)
{
    XmSample s =
        Quantised(name, NoiseLoop(Rate(DRUM_RELATIVE + 5), length, highHz, lowHz, seed), false, DRUM_RELATIVE + 5, 0.9);
    // The noise loops whole; the volume envelope, sustain point and fadeout give it its shape.
    LoopAll(&s);
    return MakeInstrument(s, std::move(volume), sustain, fadeout);
}

XmInstrument TomDrum(double seconds, double hz, uint32_t seed)
{
    return MakeInstrument(Quantised("tom", Tom(Rate(DRUM_RELATIVE), seconds, hz, seed), false, DRUM_RELATIVE));
}

XmInstrument FilteredVoice(const char* name, bool pulse, double duty, int period, int length, double cutoffStart,
                           double cutoffEnd, double sweep, double resonance, bool sixteenBit)
{
    int rel = RelativeForPeriod(period);
    XmSample s =
        Quantised(name, FilteredSynth(pulse, duty, period, length, Rate(rel), cutoffStart, cutoffEnd, sweep, resonance),
                  sixteenBit, rel);
    // LoopTail gets one period: the sustained part repeats a single cycle.
    LoopTail(&s, (uint32_t)period);
    return MakeInstrument(s);
}

XmInstrument MovingVoice(const char* name, bool pulse, double duty, int period, int cycles, int length,
                         double cutoffStart, double cutoffEnd, double sweep, double resonance, bool sixteenBit)
{
    int rel = RelativeForPeriod(period);
    XmSample s = Quantised(
        name, MovingSynth(pulse, duty, period, cycles, length, Rate(rel), cutoffStart, cutoffEnd, sweep, resonance),
        sixteenBit, rel);
    // The loop spans period * cycles, so the slow movement across cycles keeps repeating.
    LoopTail(&s, (uint32_t)(period * cycles));
    return MakeInstrument(s);
}

XmInstrument FmVoice(const char* name, int period, int length, double ratio, double indexStart, double indexEnd,
                     double decay, bool sixteenBit)
{
    int rel = RelativeForPeriod(period);
    XmSample s =
        Quantised(name, FmTone(period, length, Rate(rel), ratio, indexStart, indexEnd, decay), sixteenBit, rel);
    LoopTail(&s, (uint32_t)period);
    return MakeInstrument(s);
}

XmInstrument ChorusPad(const char* name, int period, int cycles, const std::vector<double>& harmonics, uint32_t seed,
                       bool sixteenBit)
{
    XmSample s = Quantised(name, ChorusLoop(period, cycles, harmonics, seed), sixteenBit, RelativeForPeriod(period));
    LoopAll(&s);
    return MakeInstrument(s);
}

XmInstrument CycleVoice(const char* name, int period, const std::vector<double>& harmonics, bool sixteenBit,
                        double gain)
{
    XmSample s = Quantised(name, AdditiveCycle(period, harmonics), sixteenBit, RelativeForPeriod(period), gain);
    LoopAll(&s);
    return MakeInstrument(s);
}

XmInstrument WashBurst(const char* name, double seconds, double highHz, double lowHz, double attack, double decay,
                       uint32_t seed)
{
    int rel = DRUM_RELATIVE + 5;
    return MakeInstrument(
        Quantised(name, NoiseBurst(Rate(rel), seconds, highHz, lowHz, attack, decay, seed), false, rel, 0.9));
}

XmInstrument ChipDrum(const char* name, double seconds, int hold, double decay, uint32_t seed)
{
    return MakeInstrument(
        Quantised(name, ChipNoise(Rate(DRUM_RELATIVE), seconds, hold, decay, seed), false, DRUM_RELATIVE, 0.8));
}

XmInstrument FmMovingVoice(const char* name, int period, int cycles, int length, double ratio, double indexStart,
                           double indexEnd, double decay, double breath, uint32_t seed, bool sixteenBit)
{
    int rel = RelativeForPeriod(period);
    XmSample s =
        Quantised(name, FmMoving(period, cycles, length, Rate(rel), ratio, indexStart, indexEnd, decay, breath, seed),
                  sixteenBit, rel);
    LoopTail(&s, (uint32_t)(period * cycles));
    return MakeInstrument(s);
}

XmInstrument BandLimitedPulse(const char* name, double duty, int period, int cycles, const std::vector<int>& firstNotes,
                              double ceilingHz, bool sixteenBit, double gain)
{
    XmInstrument ins;
    int length = period * cycles;
    for (size_t k = 0; k < firstNotes.size(); ++k) {
        // Range k runs from firstNotes[k] to one below the next entry; the last range runs to note
        // 96.
        int lastNote = k + 1 < firstNotes.size() ? firstNotes[k + 1] - 1 : 96;
        // Note 49 (C-4) sounds at 261.6 Hz; the top of the range sets the harmonic count.
        double topHz = 261.63 * Pow2((lastNote - 49) / 12.0);
        // The top note sets the count. With a 10000 Hz ceiling, last note 96 gives about 3951 Hz
        // and 2 harmonics. Last note 60 gives about 494 Hz and 20 harmonics, capped to 16 when the
        // period is 64.
        int harmonics = (int)(ceilingHz / topHz);
        harmonics = harmonics < 1 ? 1 : (harmonics > period / 4 ? period / 4 : harmonics);
        std::vector<double> wave(length, 0.0);
        // The width starts at `duty`, reaches 0.5 halfway through the loop and returns, so the
        // loop joins without a step.
        for (int i = 0; i < length; ++i) {
            // The width swings from `duty` to a square and back once a loop (a single
            // cycle keeps its width: a swing inside one cycle would add harmonics).
            double d = cycles < 2 ? duty : duty + (0.5 - duty) * 0.5 * (1.0 - SinTurns((double)i / length + 0.25));
            double t = (double)i / period;
            for (int h = 1; h <= harmonics; ++h) {
                // SinTurns(h * d * 0.5) / h is the pulse's amplitude for harmonic h; the added
                // quarter turn sets each harmonic's phase.
                wave[i] += SinTurns(h * d * 0.5) / h * SinTurns(h * t + 0.25);
            }
        }
        // Normalised to a peak of 1, so `gain` alone sets the quantised level.
        Normalise(&wave, 1.0);
        XmSample s = Quantised(name, wave, sixteenBit, RelativeForPeriod(period), gain);
        LoopAll(&s);
        // The first sample becomes sample 0 through MakeInstrument. Later ones are appended, so
        // sample index k matches the map value k.
        if (k == 0) {
            ins = MakeInstrument(s);
        } else {
            ins.samples.push_back(s);
        }
        // Notes are 1..96 while sampleMap is 0-based; notes above 96 are skipped.
        for (int n = firstNotes[k]; n <= lastNote && n <= 96; ++n) {
            ins.sampleMap[n - 1] = (uint8_t)k;
        }
    }
    // An empty firstNotes returns a default-constructed XmInstrument.
    return ins;
}

XmInstrument BandLimitedSaw(const char* name, int period, int cycles, const std::vector<int>& firstNotes,
                            double ceilingHz, bool sixteenBit, double gain)
{
    XmInstrument ins;
    int length = period * cycles;
    for (size_t k = 0; k < firstNotes.size(); ++k) {
        int lastNote = k + 1 < firstNotes.size() ? firstNotes[k + 1] - 1 : 96;
        double topHz = 261.63 * Pow2((lastNote - 49) / 12.0);
        int harmonics = (int)(ceilingHz / topHz);
        harmonics = harmonics < 1 ? 1 : (harmonics > period / 4 ? period / 4 : harmonics);
        std::vector<double> wave(length, 0.0);
        for (int h = 1; h <= harmonics; ++h) {
            // With more than one cycle, each harmonic gains partials at h * cycles ± 1 per loop,
            // which drift against it once a loop. A single cycle keeps only the plain harmonic.
            for (int d = cycles > 1 ? -1 : 0; d <= (cycles > 1 ? 1 : 0); ++d) {
                // Turns per sample: (h * cycles + d) / (period * cycles), which for d = 0 is h /
                // period, exactly harmonic h.
                double turns = (double)(h * cycles + d) / length;
                // Saw amplitudes fall as 1/h, side partials at 0.18 of that; the upper one starts
                // a quarter turn later.
                double a = (d == 0 ? 1.0 : 0.18) / h;
                double phase = d > 0 ? 0.25 : 0.0;
                for (int i = 0; i < length; ++i) {
                    wave[i] += a * SinTurns(turns * i + phase);
                }
            }
        }
        Normalise(&wave, 1.0);
        XmSample s = Quantised(name, wave, sixteenBit, RelativeForPeriod(period), gain);
        LoopAll(&s);
        if (k == 0) {
            ins = MakeInstrument(s);
        } else {
            ins.samples.push_back(s);
        }
        for (int n = firstNotes[k]; n <= lastNote && n <= 96; ++n) {
            ins.sampleMap[n - 1] = (uint8_t)k;
        }
    }
    return ins;
}
