#pragma once
// Periods and frequencies. A period is in the song's table units: on the linear table
// 7680 - 64 x note - finetune / 2 (64 per semitone), on the Amiga table the hardware
// period (1712 for C-4). Frequencies are in Hz of the sample, as int64. Pure functions
// apart from the frequency cache, which only the thread running the player touches.
#include <cstdint>

#include "music/song.h"

// Periods are kept far from int32 overflow; unbounded slides never get near this in
// any real song, but a damaged one must not wrap a period round to the other sign.
constexpr int32_t PERIOD_LIMIT = 1 << 28;
// The lowest period effect 1 slides to.
constexpr int32_t PORTA_UP_MIN_PERIOD = 56;

// Clamps a slid period to +-PERIOD_LIMIT.
int32_t ClampPeriod(int64_t period);
// base ^ exponent at extended precision as 2^(exponent x log2 base); base 0 gives 0.
long double Power(long double base, long double exponent);
// Period of a 0-based note on the Amiga table; finetune -128..127.
int32_t AmigaPeriod(int32_t note, int32_t finetune);
// Period of a 0-based note on the song's table (linear or Amiga).
int32_t NotePeriod(const Module* module, int32_t realNote, int32_t finetune);
// Frequency of period + periodDelta on the linear table, at most 255 x rate (rate in Hz,
// above 0). Remembered per (period, delta, rate): equal to the formula every time.
int64_t LinearFrequency(int32_t period, int32_t periodDelta, int32_t rate);
