#include "runtime/frame_clock.h"

#include <cstdint>

#include "platform/win32/win32.h"

// The base is kept to 1/65536 of a count (whole counts plus a 16-bit fraction): a step
// of 1/65536 s is rarely a whole number of counts (152.59 at 10 MHz), and a base that
// advanced by whole counts only would count the dropped fraction twice, up to one
// count per frame, so the frame times would drift ahead of the elapsed time.
static uint32_t s_frequency;    // counts per second, low 32 bits of the counter's
static uint64_t s_baseCount;    // whole counts handed out
static uint32_t s_baseFraction; // and the 1/65536-count fraction beyond them
static float s_frameSeconds;

void ClockStart()
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    s_frequency = (uint32_t)value.QuadPart;
    QueryPerformanceCounter(&value);
    s_baseCount = (uint64_t)value.QuadPart;
    s_baseFraction = 0;
}

void ClockTick()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    uint64_t elapsed = (uint64_t)value.QuadPart - s_baseCount;
    // A counter behind the base (a virtual counter set back, a tick before ClockStart)
    // or no frequency at all: no time has passed.
    if (s_frequency == 0 || (int64_t)elapsed < 0) {
        s_frameSeconds = 0.0f;
        return;
    }
    // Elapsed time in 1/65536 counts; only its low 48 bits of whole counts take part
    // (about 325 days at 10 MHz, 78 hours at 1 GHz between two ticks).
    uint64_t scaled = (elapsed << 16) - s_baseFraction;
    uint64_t steps = scaled / s_frequency;
    uint64_t advance = s_baseFraction + steps * s_frequency;
    s_baseCount += advance >> 16;
    s_baseFraction = (uint32_t)(advance & 0xFFFF);
    s_frameSeconds = (float)steps / 65536.0f;
}

float FrameSeconds() { return s_frameSeconds; }
