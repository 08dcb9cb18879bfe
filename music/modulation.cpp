#include "music/modulation.h"

#include "runtime/numeric.h"

namespace {

int32_t ComputeSineAmplitude(int32_t phase)
{
    double angle = 2.0 * (double)(float)phase * 3.141592 / 64.0;
    double value = Sin(angle) * 256.0;
    return (int32_t)RoundToInt(value < 0 ? -value : value);
}

int32_t ComputeAutoVibratoSine(int32_t q)
{
    return (int32_t)RoundToInt(Sin((double)(float)q * (double)6.283184f / 256.0) * 64.0);
}

// The extended-precision sines cost more than the rest of a tick. Their inputs are small
// integers (a vibrato position is an int8, an auto-vibrato position 0..255), so every
// value is computed once, by the same code, at start-up; inputs outside the tables (not
// reached in play) are still computed directly.
struct SineTables {
    int32_t vibrato[256];     // SineAmplitude(phase) at index phase + 128
    int32_t autoVibrato[256]; // AutoVibratoValue(0, q) at index q
};

const SineTables SINE_TABLES = [] {
    SineTables t{};
    for (int32_t i = 0; i < 256; i++) {
        t.vibrato[i] = ComputeSineAmplitude(i - 128);
        t.autoVibrato[i] = ComputeAutoVibratoSine(i);
    }
    return t;
}();

// Advances a vibrato or tremolo phase, wrapping 32 round to -32.
int8_t NextPhase(int32_t phase, uint8_t speed)
{
    int32_t pos = phase + (int8_t)speed;
    if (pos > 31) {
        pos -= 64;
    }
    return (int8_t)pos;
}

} // namespace

int32_t SineAmplitude(int32_t phase)
{
    if (phase >= -128 && phase < 128) {
        return SINE_TABLES.vibrato[phase + 128];
    }
    return ComputeSineAmplitude(phase);
}

int32_t AutoVibratoValue(uint8_t type, int32_t q)
{
    switch (type) {
    case 1: // square
        return q < 128 ? 64 : -64;
    case 2: // ramp down
        return (128 - ((q + 128) % 256)) >> 1;
    case 3: // ramp up
        return (128 - ((384 - q) % 256)) >> 1;
    default: // 0, and the undefined types above 3, are a sine
        return q >= 0 && q < 256 ? SINE_TABLES.autoVibrato[q] : ComputeAutoVibratoSine(q);
    }
}

void ApplyVibrato(Channel* channel)
{
    int32_t p = channel->vibratoPos;
    int32_t a;
    switch (channel->waveforms & 3) {
    case WAVEFORM_SINE:
        a = SineAmplitude(p);
        break;
    case WAVEFORM_RAMP: {
        int32_t b = (p * 8) & 255;
        a = p >= 0 ? b : 255 - b;
        break;
    }
    default: // square, and 3
        a = 255;
        break;
    }
    int32_t d = ((channel->vibratoDepth * a) >> 5) & ~3;
    channel->periodDelta = p >= 0 ? -d : d;
    channel->flags |= FLAG_FREQUENCY;
}

void AdvanceVibrato(Channel* channel) { channel->vibratoPos = NextPhase(channel->vibratoPos, channel->vibratoSpeed); }

void ApplyTremolo(Channel* channel)
{
    int32_t p = channel->tremoloPos;
    int32_t a;
    switch ((channel->waveforms >> 4) & 3) {
    case WAVEFORM_RAMP: {
        int32_t b = ((p & 31) * 8) & 255;
        a = p >= 0 ? b : 255 - b;
        break;
    }
    case WAVEFORM_SQUARE:
        a = 255;
        break;
    default: // 0 and 3 are both sines for tremolo
        a = SineAmplitude(p);
        break;
    }
    int32_t d = (channel->tremoloDepth * a) >> 6;
    if (p >= 0) {
        if (channel->volume + d > 64) {
            d = 64 - channel->volume;
        }
        channel->volumeDelta = d;
    } else {
        if (channel->volume - d < 0) {
            d = channel->volume;
        }
        channel->volumeDelta = -d;
    }
    channel->tremoloPos = NextPhase(p, channel->tremoloSpeed);
    channel->flags |= FLAG_VOLUME;
}

void ApplyTremor(Channel* channel)
{
    if (channel->tremorCount >= channel->tremorOn) {
        channel->volumeDelta = -channel->volume;
    }
    channel->tremorCount += 1;
    if (channel->tremorCount >= channel->tremorOn + channel->tremorOff) {
        channel->tremorCount = 0;
    }
    channel->flags |= FLAG_VOLUME;
}

void ApplyAutoVibrato(Channel* channel, const Instrument* instrument)
{
    int32_t v = AutoVibratoValue(instrument->vibratoType, channel->autoVibPos);
    int32_t d = instrument->vibratoDepth * v;
    if (instrument->vibratoSweep != 0) {
        d = (channel->autoVibSweep * d) / instrument->vibratoSweep;
    }
    channel->periodDelta += d >> 6;
    if (channel->autoVibSweep < instrument->vibratoSweep) {
        channel->autoVibSweep += 1;
    }
    channel->autoVibPos += instrument->vibratoRate;
    if (channel->autoVibPos > 255) {
        channel->autoVibPos -= 256;
    }
    channel->flags |= FLAG_FREQUENCY;
}
