#pragma once
// Four-lane vectors for the pixel loops, on the compiler's vector extensions (GCC and
// Clang): the same source becomes SSE2 on x86-64 and NEON on aarch64, and a lane always
// gets the IEEE single-precision result of its own scalar operation, so every
// architecture computes the same bits (the build turns floating-point contraction off).
// Min, Max and RoundToInt follow the x86 instructions exactly, NaN lanes included, so
// that these loops match the x86 fast paths bit for bit.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef float f32x4 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));

inline f32x4 LoadF32x4(const float* p) {
    f32x4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreF32x4(float* p, f32x4 v) { std::memcpy(p, &v, sizeof(v)); }

inline f32x4 SplatF32x4(float f) { return f32x4{f, f, f, f}; }

inline i32x4 SplatI32x4(int32_t i) { return i32x4{i, i, i, i}; }

// Lane 3 in every lane.
inline f32x4 SplatLane3(f32x4 v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3); }

// The second operand where either is NaN, as minps/maxps. On x86 they are those
// instructions: the compiler does not always see that the selects are.
#if defined(__SSE2__)
inline f32x4 Min(f32x4 a, f32x4 b) { return (f32x4)_mm_min_ps((__m128)a, (__m128)b); }
inline f32x4 Max(f32x4 a, f32x4 b) { return (f32x4)_mm_max_ps((__m128)a, (__m128)b); }
#else
inline f32x4 Min(f32x4 a, f32x4 b) { return a < b ? a : b; }
inline f32x4 Max(f32x4 a, f32x4 b) { return a > b ? a : b; }
#endif

// Round to nearest, ties to even; NaN and values outside the int32 range give INT32_MIN
// (as cvtps2dq). Adding and removing 2^23 rounds a magnitude below 2^23 in the default
// rounding mode (the sum's spacing is 1); larger values are integers already.
inline i32x4 RoundToIntPortable(f32x4 v) {
    const f32x4 two23 = SplatF32x4(8388608.0f);
    i32x4 bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const i32x4 sign = bits & SplatI32x4(INT32_MIN);
    bits &= SplatI32x4(0x7FFFFFFF);
    f32x4 mag;
    std::memcpy(&mag, &bits, sizeof(mag));
    const f32x4 roundedMag = (mag + two23) - two23;
    i32x4 roundedBits;
    std::memcpy(&roundedBits, &roundedMag, sizeof(roundedBits));
    roundedBits |= sign;
    f32x4 rounded;
    std::memcpy(&rounded, &roundedBits, sizeof(rounded));
    rounded = mag < two23 ? rounded : v;
    const i32x4 inRange = mag < SplatF32x4(2147483648.0f);
    const f32x4 safe = inRange ? rounded : SplatF32x4(0.0f);
    return inRange ? __builtin_convertvector(safe, i32x4) : SplatI32x4(INT32_MIN);
}

// The same rounding; on x86 the instruction itself. The one-pixel loops round every
// pixel, and the portable form is a dozen operations where x86 has one.
inline i32x4 RoundToInt(f32x4 v) {
#if defined(__SSE2__)
    return (i32x4)_mm_cvtps_epi32((__m128)v);
#else
    return RoundToIntPortable(v);
#endif
}

inline f32x4 ToFloat(i32x4 v) { return __builtin_convertvector(v, f32x4); }
