#pragma once
// Portable vectors for the mixer's run kernel: W lanes of float, int32 or uint32 on the
// compiler's vector extensions (GCC and Clang), so one kernel serves SSE2, AVX2 and NEON
// and plain scalar code alike. Lane arithmetic is IEEE single precision, one rounding
// per operation, exactly as the scalar statements it mirrors; the build keeps a*b+c from
// fusing (-ffp-contract=off), so every width gives the same bits.
#include <cstdint>
#include <cstring>

template <int W>
struct MixLanes {
    typedef float F __attribute__((vector_size(4 * W)));
    typedef int32_t I __attribute__((vector_size(4 * W)));
    typedef uint32_t U __attribute__((vector_size(4 * W)));
};

// No helper takes or returns a vector by value: a 32-byte vector crossing a call in code
// built without AVX would change the calling convention (compilers warn of it).
template <typename V>
[[gnu::always_inline]] inline void LoadUnaligned(V* v, const float* p)
{
    std::memcpy(v, p, sizeof *v);
}

template <typename V>
[[gnu::always_inline]] inline void StoreUnaligned(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Left and right values of frames f0 f1 f2 ... interleaved as l0 r0 l1 r1 ...: the first
// W values into lo, the next W into hi.
[[gnu::always_inline]] inline void Interleave(const MixLanes<4>::F& l, const MixLanes<4>::F& r, MixLanes<4>::F* lo,
                                              MixLanes<4>::F* hi)
{
    *lo = __builtin_shufflevector(l, r, 0, 4, 1, 5);
    *hi = __builtin_shufflevector(l, r, 2, 6, 3, 7);
}

[[gnu::always_inline]] inline void Interleave(const MixLanes<8>::F& l, const MixLanes<8>::F& r, MixLanes<8>::F* lo,
                                              MixLanes<8>::F* hi)
{
    *lo = __builtin_shufflevector(l, r, 0, 8, 1, 9, 2, 10, 3, 11);
    *hi = __builtin_shufflevector(l, r, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Four lanes of float with the ternaries below, x86's max/min instructions where SSE2
// has them (its compare-and-select otherwise takes four instructions a lane group), and
// a narrowing to 16 bits that SSE2 does with one saturating pack and NEON with its
// narrowing moves. Lanes are exactly as the ternaries give them, NaN included.
typedef int16_t MixPcm8 __attribute__((vector_size(16)));

// a > b ? a : b, lane by lane: b where a is NaN.
[[gnu::always_inline]] inline void MaxLanes(MixLanes<4>::F* r, const MixLanes<4>::F& a, const MixLanes<4>::F& b)
{
#if defined(__SSE2__)
    *r = __builtin_ia32_maxps(a, b);
#else
    *r = a > b ? a : b;
#endif
}

// a < b ? a : b, lane by lane: b where a is NaN.
[[gnu::always_inline]] inline void MinLanes(MixLanes<4>::F* r, const MixLanes<4>::F& a, const MixLanes<4>::F& b)
{
#if defined(__SSE2__)
    *r = __builtin_ia32_minps(a, b);
#else
    *r = a < b ? a : b;
#endif
}

// Eight int32 lanes already within -32768..32767, lo's four first, as int16.
[[gnu::always_inline]] inline void NarrowToPcm(MixPcm8* r, const MixLanes<4>::I& lo, const MixLanes<4>::I& hi)
{
#if defined(__SSE2__)
    *r = MixPcm8(__builtin_ia32_packssdw128(lo, hi));
#else
    typedef int16_t Half __attribute__((vector_size(8)));
    Half a = __builtin_convertvector(lo, Half);
    Half b = __builtin_convertvector(hi, Half);
    *r = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
}
