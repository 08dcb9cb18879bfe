#include "tools/composer/breath_sounds.h"

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/synth.h"

namespace {

// Drums play at note C-4 with this relative note: 22.3 kHz, room for the cymbals' air.
constexpr int NOISE_RELATIVE = 17;

// A state-variable low-pass (Chamberlin), damped by `damping`; the cutoff is kept below
// a sixth of the rate, where the filter stays stable.
struct LowPass {
    double low = 0, band = 0;
};

double Step(LowPass* f, double in, double cutoff, double rate, double damping)
{
    double top = rate / 6.5;
    cutoff = cutoff < 20.0 ? 20.0 : (cutoff > top ? top : cutoff);
    double k = 2.0 * SinTurns(cutoff / (2.0 * rate));
    f->low += k * f->band;
    double high = in - f->low - damping * f->band;
    f->band += k * high;
    return f->low;
}

// Noise band-passed between `highHz` and `lowHz` (no low-pass when `lowHz` is 0); with `circular` the filters run twice
// over it and keep the second pass, which starts from the state the first one ends in,
// so the result loops without a step.
std::vector<double> BandNoise(int length, double rate, double highHz, double lowHz, bool circular, uint32_t seed)
{
    Rng rng{seed};
    std::vector<double> white(length);
    for (double& v : white) {
        v = RandomUnit(&rng);
    }
    std::vector<double> out(length);
    LowPass lp, hp;
    for (int pass = 0; pass < (circular ? 2 : 1); ++pass) {
        for (int i = 0; i < length; ++i) {
            double l = lowHz > 0 ? Step(&lp, white[i], lowHz, rate, 1.2) : white[i];
            out[i] = l - Step(&hp, l, highHz, rate, 1.3);
        }
    }
    Normalise(&out, 1.0);
    return out;
}

// In-place radix-2 FFT of a power-of-two length (`inverse` without the 1/n scale);
// twiddles from SinTurns so the result is the same on every machine.
void Transform(std::vector<double>* re, std::vector<double>* im, bool inverse)
{
    size_t n = re->size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            double t = (*re)[i];
            (*re)[i] = (*re)[j];
            (*re)[j] = t;
            t = (*im)[i];
            (*im)[i] = (*im)[j];
            (*im)[j] = t;
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        for (size_t k = 0; k < len / 2; ++k) {
            double turns = (inverse ? 1.0 : -1.0) * (double)k / len;
            double wr = SinTurns(turns + 0.25), wi = SinTurns(turns);
            for (size_t i = 0; i < n; i += len) {
                size_t a = i + k, b = i + k + len / 2;
                double xr = (*re)[b] * wr - (*im)[b] * wi, xi = (*re)[b] * wi + (*im)[b] * wr;
                (*re)[b] = (*re)[a] - xr;
                (*im)[b] = (*im)[a] - xi;
                (*re)[a] += xr;
                (*im)[a] += xi;
            }
        }
    }
}

// Removes everything above harmonic `maxHarmonic` (and its upper side partial) from a
// loop of `cycles` periods, where what saturation adds would alias on high notes, and
// everything below half the fundamental.
// Loops whose length is not a power of two are left as they are.
void KeepHarmonics(std::vector<double>* loop, int cycles, int maxHarmonic)
{
    size_t n = loop->size();
    if (n < 2 || (n & (n - 1)) != 0) {
        return;
    }
    std::vector<double> im(n, 0.0);
    Transform(loop, &im, false);
    size_t top = (size_t)maxHarmonic * (size_t)cycles + 1;
    for (size_t k = top + 1; k < n - top; ++k) {
        (*loop)[k] = 0;
        im[k] = 0;
    }
    // And below half the fundamental: the slow swell that saturating the beating
    // partials leaves, and any offset.
    for (size_t k = 0; k < (size_t)cycles / 2; ++k) {
        (*loop)[k] = 0;
        im[k] = 0;
        (*loop)[(n - k) % n] = 0;
        im[(n - k) % n] = 0;
    }
    Transform(loop, &im, true);
    for (double& v : *loop) {
        v /= (double)n;
    }
}

XmSample Quantised16(const char* name, const std::vector<double>& wave, int relative)
{
    return MakeSample(name, To16Bit(wave, 0.98), true, relative);
}

} // namespace

std::vector<double> DecayingNoise(double rate, double seconds, double attack, double decay, double highHz, double lowHz,
                                  double metal, uint32_t seed)
{
    int length = (int)(rate * seconds);
    std::vector<double> out = BandNoise(length, rate, highHz, lowHz, false, seed);
    // Inharmonic partials of a struck plate, the higher ones dying sooner.
    static const double RING_HZ[6] = {587.0, 1043.0, 1522.0, 2311.0, 3356.0, 4871.0};
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double ring = 0;
        for (int p = 0; p < 6; ++p) {
            ring += SinTurns(RING_HZ[p] * t + 0.13 * p) * Exp(-t * (1.0 + p) / (decay * 4.0));
        }
        double env = (attack > 0 && t < attack ? t / attack : 1.0) * Exp(-t / decay);
        out[i] = env * ((1.0 - metal) * out[i] + metal * ring / 3.0);
    }
    int fade = length / 8;
    for (int i = length - fade; i < length; ++i) {
        out[i] *= (double)(length - 1 - i) / fade; // the last value exactly zero
    }
    Normalise(&out, 1.0);
    return out;
}

std::vector<double> BreathLoop(int period, int cycles, const std::vector<double>& amps, int maxHarmonic, double breath,
                               double highHz, double lowHz, double rate, double drive, uint32_t seed)
{
    Rng rng{seed};
    int length = period * cycles;
    std::vector<double> tone(length, 0.0);
    for (int h = 1; h <= (int)amps.size() && h <= maxHarmonic && h * 2 < period; ++h) {
        for (int d = -1; d <= 1; ++d) {
            double k = (double)(h * cycles + d);
            double a = amps[h - 1] * (d == 0 ? 1.0 : 0.22);
            double phase = (RandomUnit(&rng) + 1.0) * 0.5;
            for (int i = 0; i < length; ++i) {
                tone[i] += a * SinTurns(k * i / length + phase);
            }
        }
    }
    Normalise(&tone, 1.0);
    if (breath > 0) {
        std::vector<double> noise = BandNoise(length, rate, highHz, lowHz, true, seed ^ 0x5EEDu);
        for (int i = 0; i < length; ++i) {
            double swell = 0.55 + 0.45 * SinTurns((double)(i % period) / period);
            tone[i] += breath * swell * noise[i];
        }
    }
    Normalise(&tone, 1.0);
    if (drive > 0) {
        // A rational tanh: the peaks rounded off, the body fuller for the same peak.
        for (double& v : tone) {
            double x = v * drive;
            x = x > 3.0 ? 3.0 : (x < -3.0 ? -3.0 : x);
            v = x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
        }
    }
    int top = (int)amps.size() < maxHarmonic ? (int)amps.size() : maxHarmonic;
    KeepHarmonics(&tone, cycles, top);
    Normalise(&tone, 1.0);
    return tone;
}

std::vector<double> SawAmps(int count)
{
    std::vector<double> amps(count);
    for (int h = 1; h <= count; ++h) {
        amps[h - 1] = 1.0 / h;
    }
    return amps;
}

std::vector<double> PulseAmps(int count, double duty)
{
    std::vector<double> amps(count);
    for (int h = 1; h <= count; ++h) {
        double c = SinTurns(h * duty * 0.5) / h;
        amps[h - 1] = c < 0 ? -c : c;
    }
    return amps;
}

XmInstrument NoiseShot(const char* name, double seconds, double attack, double decay, double highHz, double lowHz,
                       double metal, uint32_t seed)
{
    std::vector<double> wave = DecayingNoise(Rate(NOISE_RELATIVE), seconds, attack, decay, highHz, lowHz, metal, seed);
    return MakeInstrument(MakeSample(name, To8Bit(wave, 0.95), false, NOISE_RELATIVE));
}

XmInstrument BreathVoice(const char* name, int period, int cycles, const std::vector<double>& amps, double breath,
                         double highHz, double lowHz, double drive, int splitNote, uint32_t seed)
{
    int rel = RelativeForPeriod(period);
    double rate = Rate(rel);
    int full = (int)amps.size();
    XmSample low =
        Quantised16(name, BreathLoop(period, cycles, amps, full, breath, highHz, lowHz, rate, drive, seed), rel);
    LoopAll(&low);
    if (splitNote < 1 || splitNote > 96) {
        return MakeInstrument(low);
    }
    XmSample high =
        Quantised16(name, BreathLoop(period, cycles, amps, full / 2, breath, highHz, lowHz, rate, drive, seed), rel);
    LoopAll(&high);
    XmInstrument ins = MakeInstrument(low);
    ins.samples.push_back(high);
    for (int n = splitNote - 1; n < 96; ++n) {
        ins.sampleMap[n] = 1;
    }
    return ins;
}
