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
#include <immintrin.h>
#endif

typedef float f32x4 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));

inline f32x4 LoadF32x4(const float* p)
{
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
inline i32x4 RoundToIntPortable(f32x4 v)
{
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
inline i32x4 RoundToInt(f32x4 v)
{
#if defined(__SSE2__)
    return (i32x4)_mm_cvtps_epi32((__m128)v);
#else
    return RoundToIntPortable(v);
#endif
}

inline f32x4 ToFloat(i32x4 v) { return __builtin_convertvector(v, f32x4); }

// W lanes of the same kinds, for loops written once for every vector width (4: SSE2,
// NEON, wasm SIMD; 8: AVX2, or two registers elsewhere). Helpers take and return vectors
// only inside always-inlined code: a 32-byte vector crossing a real call in code built
// without AVX would change the calling convention.
template <int W>
struct Lanes {
    typedef float F __attribute__((vector_size(4 * W)));
    typedef int32_t I __attribute__((vector_size(4 * W)));
    typedef uint32_t U __attribute__((vector_size(4 * W)));
    typedef uint16_t U16 __attribute__((vector_size(2 * W)));
};

typedef uint32_t u32x4 __attribute__((vector_size(16)));

// What the entry of a loop of W lanes is compiled for on x86-64 (the loop flattened into
// it): SSE4.1 for four lanes, which has the 32-bit multiply, minimum and narrowing that
// SSE2 lacks, and AVX2 for eight. The caller checks the processor. Elsewhere the build's
// own vectors (NEON, wasm SIMD) have them all.
#if defined(__x86_64__)
#define LANES4_TARGET __attribute__((target("sse4.1"), flatten))
#define LANES8_TARGET __attribute__((target("avx2"), flatten))
#else
#define LANES4_TARGET __attribute__((flatten))
#define LANES8_TARGET __attribute__((flatten))
#endif

// Unaligned loads and stores; the loaded types are 16 bytes or less.
template <typename V>
[[gnu::always_inline]] inline V LoadLanes(const void* p)
{
    static_assert(sizeof(V) <= 16, "returned in one register everywhere");
    V v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void StoreLanes(void* p, const V& v)
{
    std::memcpy(p, &v, sizeof(v));
}

// clamp(RoundToInt(v), 0, high) lane by lane, high at most 2^22: NaN and values from 2^31
// up give 0 (the x86 conversion's INT32_MIN, clamped), values below 0 give 0. The value
// is clamped as a float first, where adding and removing 2^23 rounds it exactly.
template <int W>
[[gnu::always_inline]] inline void RoundClampedPortable(typename Lanes<W>::I* out, const typename Lanes<W>::F& v,
                                                        int32_t high)
{
    typedef typename Lanes<W>::F F;
    typedef typename Lanes<W>::I I;
    F c = v > 0.0f ? v : F{} + 0.0f; // NaN gives 0
    c = c < 2147483648.0f ? c : F{} + 0.0f;
    c = c < (float)high ? c : F{} + (float)high;
    *out = __builtin_convertvector((c + 8388608.0f) - 8388608.0f, I);
}

// The same; on x86 the conversion instruction and two integer clamps, three operations
// where the float form takes five.
template <int W>
[[gnu::always_inline]] inline void RoundClamped(typename Lanes<W>::I* out, const typename Lanes<W>::F& v, int32_t high)
{
    RoundClampedPortable<W>(out, v, high);
}

#if defined(__SSE2__) && !defined(ORVANEL_RASTER_PORTABLE)
template <>
[[gnu::always_inline]] inline void RoundClamped<4>(Lanes<4>::I* out, const Lanes<4>::F& v, int32_t high)
{
    const Lanes<4>::I r = (Lanes<4>::I)_mm_cvtps_epi32((__m128)v);
    const Lanes<4>::I low = r > 0 ? r : Lanes<4>::I{};
    *out = low < high ? low : Lanes<4>::I{} + high;
}

template <>
__attribute__((target("avx2"))) inline void RoundClamped<8>(Lanes<8>::I* out, const Lanes<8>::F& v, int32_t high)
{
    const Lanes<8>::I r = (Lanes<8>::I)_mm256_cvtps_epi32((__m256)v);
    const Lanes<8>::I low = r > 0 ? r : Lanes<8>::I{};
    *out = low < high ? low : Lanes<8>::I{} + high;
}
#endif

// W rows of four dwords to four vectors of W lanes: out[c][k] = rows[k][c].
template <int W>
[[gnu::always_inline]] inline void Transpose4(const u32x4* rows, typename Lanes<W>::U* out)
{
    static_assert(W == 4 || W == 8, "four or eight lanes");
    const u32x4* q = rows;
    if constexpr (W == 4) {
        const u32x4 a0 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
        const u32x4 a1 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
        const u32x4 a2 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
        const u32x4 a3 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
        out[0] = __builtin_shufflevector(a0, a1, 0, 1, 4, 5);
        out[1] = __builtin_shufflevector(a0, a1, 2, 3, 6, 7);
        out[2] = __builtin_shufflevector(a2, a3, 0, 1, 4, 5);
        out[3] = __builtin_shufflevector(a2, a3, 2, 3, 6, 7);
    } else {
        // Rows k and k + 4 side by side, then the four-lane transpose within each half
        // (the in-half shuffles AVX2 has).
        typedef typename Lanes<8>::U U;
        const U q04 = __builtin_shufflevector(q[0], q[4], 0, 1, 2, 3, 4, 5, 6, 7);
        const U q15 = __builtin_shufflevector(q[1], q[5], 0, 1, 2, 3, 4, 5, 6, 7);
        const U q26 = __builtin_shufflevector(q[2], q[6], 0, 1, 2, 3, 4, 5, 6, 7);
        const U q37 = __builtin_shufflevector(q[3], q[7], 0, 1, 2, 3, 4, 5, 6, 7);
        const U a0 = __builtin_shufflevector(q04, q15, 0, 8, 1, 9, 4, 12, 5, 13);
        const U a1 = __builtin_shufflevector(q26, q37, 0, 8, 1, 9, 4, 12, 5, 13);
        const U a2 = __builtin_shufflevector(q04, q15, 2, 10, 3, 11, 6, 14, 7, 15);
        const U a3 = __builtin_shufflevector(q26, q37, 2, 10, 3, 11, 6, 14, 7, 15);
        out[0] = __builtin_shufflevector(a0, a1, 0, 1, 8, 9, 4, 5, 12, 13);
        out[1] = __builtin_shufflevector(a0, a1, 2, 3, 10, 11, 6, 7, 14, 15);
        out[2] = __builtin_shufflevector(a2, a3, 0, 1, 8, 9, 4, 5, 12, 13);
        out[3] = __builtin_shufflevector(a2, a3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Whether any lane of a mask (lanes 0 or all ones) is set: the halves folded together.
template <int W>
[[gnu::always_inline]] inline bool AnyLane(const typename Lanes<W>::I& m)
{
    if constexpr (W == 8) {
        const i32x4 h = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
        return AnyLane<4>(h);
    } else {
        const i32x4 h = m | __builtin_shufflevector(m, m, 2, 3, 0, 1);
        return (h[0] | h[1]) != 0;
    }
}

// The low 16 bits of each lane (values known to fit), as W 16-bit lanes: the even halves
// picked by a shuffle, which every target does well (a truncating conversion is split
// into single lanes on some).
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U16 NarrowU16(const typename Lanes<W>::I& v)
{
    const typename Lanes<2 * W>::U16 h = (typename Lanes<2 * W>::U16) v;
    if constexpr (W == 4) {
        return __builtin_shufflevector(h, h, 0, 2, 4, 6);
    } else {
        return __builtin_shufflevector(h, h, 0, 2, 4, 6, 8, 10, 12, 14);
    }
}
