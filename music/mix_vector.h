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
