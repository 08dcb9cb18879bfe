#include "music/periods.h"

#include <cmath>

#include "runtime/numeric.h"

int32_t ClampPeriod(int64_t period)
{
    if (period > PERIOD_LIMIT) {
        return PERIOD_LIMIT;
    }
    if (period < -PERIOD_LIMIT) {
        return -PERIOD_LIMIT;
    }
    return (int32_t)period;
}

long double Power(long double base, long double exponent)
{
    if (base == 0.0L) {
        return 0.0L;
    }
    long double e = exponent * std::log2(base);
    // 2^e as 2^fraction scaled by 2^integer; the integer part is bounded so that huge
    // exponents saturate to 0 or infinity instead of overflowing the scale.
    if (e > 20000.0L) {
        e = 20000.0L;
    } else if (e < -20000.0L) {
        e = -20000.0L;
    }
    long double whole = std::trunc(e);
    long double fraction = e - whole;
    return std::ldexp(std::exp2(fraction), (int)whole);
}

int32_t AmigaPeriod(int32_t note, int32_t finetune)
{
    auto p = [](int32_t e) {
        return (int32_t)RoundToInt(13.375L * Power(2.0L, (long double)((double)(float)e / 12.0)));
    };
    int32_t a = p(132 - note);
    if (finetune < 0 && note != 0) {
        int32_t b = p(133 - note);
        return a + ((a - b) * -finetune) / -128;
    }
    int32_t b = p(131 - note);
    return a + ((a - b) * finetune) / -128;
}

int32_t NotePeriod(const Module* module, int32_t realNote, int32_t finetune)
{
    if (module->flags & LINEAR_FREQUENCY_TABLE) {
        return 7680 - 64 * realNote - finetune / 2;
    }
    return AmigaPeriod(realNote, finetune);
}

namespace {

int64_t ComputeLinearFrequency(int32_t period, int32_t periodDelta, int32_t rate)
{
    long double exponent = (4608.0L - (long double)(float)period + (long double)(float)periodDelta) / 768.0L;
    long double f = 8363.0L * Power(2.0L, exponent);
    // The step must stay below 256 frames per frame; anything above is inaudible.
    long double limit = 255.0L * (long double)rate;
    return RoundToInt(f > limit ? limit : f);
}

// The extended-precision power is the dearest part of a tick, and vibratos, arpeggios
// and slides come back to the same few periods over and over. The result depends only
// on the two integers and the output rate, so a remembered one is exactly the one the
// formula would give. Touched only by the thread running the player.
struct FrequencyMemo {
    int32_t period;
    int32_t periodDelta;
    int32_t rate; // 0: empty (no output rate is 0 while a song plays)
    int64_t frequency;
};

constexpr uint32_t FREQUENCY_MEMO_SIZE = 256; // a power of two
FrequencyMemo s_frequencyMemo[FREQUENCY_MEMO_SIZE];

} // namespace

int64_t LinearFrequency(int32_t period, int32_t periodDelta, int32_t rate)
{
    uint32_t key = (uint32_t)period * 0x9E3779B1u ^ (uint32_t)periodDelta * 0x85EBCA77u;
    FrequencyMemo* m = &s_frequencyMemo[(key >> 16) & (FREQUENCY_MEMO_SIZE - 1)];
    if (m->rate != rate || m->rate == 0 || m->period != period || m->periodDelta != periodDelta) {
        m->period = period;
        m->periodDelta = periodDelta;
        m->rate = rate;
        m->frequency = ComputeLinearFrequency(period, periodDelta, rate);
    }
    return m->frequency;
}
