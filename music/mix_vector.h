#pragma once
// Portable vectors for the mixer's run kernel: W lanes of float, int32 or uint32 on the
// compiler's vector extensions (GCC and Clang), so one kernel serves SSE2, AVX2 and NEON
// and plain scalar code alike. Lane arithmetic is IEEE single precision, one rounding
// per operation, exactly as the scalar statements it mirrors; the build keeps a*b+c from
// fusing (-ffp-contract=off), so every width gives the same bits.
#include <cstdint>
#include <cstring>

// The helpers below are always inlined into their kernel, so no wide vector ever
// crosses a call and GCC's note on the 32-byte vector calling convention does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <int W>
struct MixLanes {
    typedef float F __attribute__((vector_size(4 * W)));
    typedef int32_t I __attribute__((vector_size(4 * W)));
    typedef uint32_t U __attribute__((vector_size(4 * W)));
};

template <typename V, typename T>
[[gnu::always_inline]] inline V Splat(T x)
{
    V v = {};
    return v + x;
}

template <typename V>
[[gnu::always_inline]] inline V LoadUnaligned(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void StoreUnaligned(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Frames f0 f1 f2 ... of left and right gains interleaved as l0 r0 l1 r1 ...: the first
// W values and the next W.
[[gnu::always_inline]] inline void Interleave(MixLanes<4>::F l, MixLanes<4>::F r, MixLanes<4>::F* lo, MixLanes<4>::F* hi)
{
    *lo = __builtin_shufflevector(l, r, 0, 4, 1, 5);
    *hi = __builtin_shufflevector(l, r, 2, 6, 3, 7);
}

[[gnu::always_inline]] inline void Interleave(MixLanes<8>::F l, MixLanes<8>::F r, MixLanes<8>::F* lo, MixLanes<8>::F* hi)
{
    *lo = __builtin_shufflevector(l, r, 0, 8, 1, 9, 2, 10, 3, 11);
    *hi = __builtin_shufflevector(l, r, 4, 12, 5, 13, 6, 14, 7, 15);
}
