#pragma once
// The quad step every integer texture loop shares, written once: fetch a quad entry's
// four taps, weight them (exact integer sums of raw values, one float product for the
// vertical weight), scale and round to target steps; and R5G6B5 packing and saturating
// adds. The x86 helpers below do the same for four pixels at a time, lane by lane.
// Internal to platform/raster.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/raster/simd.h"
#include "platform/raster/span.h"

namespace quad_blend {

// R5G6B5 fields spread so that each has headroom for its carry: B 0-4, R 11-15, G 21-26.
inline constexpr uint32_t SPREAD_MASK = 0x07E0F81Fu;
inline uint32_t Spread565(uint32_t c) { return (c | (c << 16)) & SPREAD_MASK; }

// Per-field saturating add of two R5G6B5 values.
inline uint16_t AddSaturate565(uint32_t a, uint32_t b)
{
    const uint32_t sum = Spread565(a) + Spread565(b);
    const uint32_t carry = sum & 0x08010020u; // the bit above each field
    const uint32_t fill = carry - ((carry & 0x00010020u) >> 5) - ((carry & 0x08000000u) >> 6);
    const uint32_t r = (sum | fill) & SPREAD_MASK;
    return (uint16_t)(r | (r >> 16));
}

inline int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// Target steps B, G, R (lane 3 ignored) to an R5G6B5 value, each clamped to its field.
inline uint32_t Pack565(i32x4 steps)
{
    return (uint32_t)(Clamp(steps[0], 0, 31) + Clamp(steps[1], 0, 63) * 32 + Clamp(steps[2], 0, 31) * 2048);
}

template <int FMT>
inline f32x4 TargetStepsF32x4()
{
    return FMT == TARGET_RGB565 ? f32x4{31.0f, 63.0f, 31.0f, 0.0f} : f32x4{255.0f, 255.0f, 255.0f, 0.0f};
}

// The texture step of every span here: fetch the four taps of one quad entry, weight
// them (exact integer sums of raw values, one float product with the 1/256 vertical
// weights), scale by `mul` and round to target steps. fs and ft are the 1/256 weights of
// the right and lower taps (0 for point sampling, where the first tap has the whole
// weight). Black taps add nothing, and the caller may skip them first (BlackQuad).
inline i32x4 QuadSteps(const uint8_t* q, int32_t fs, int32_t ft, f32x4 mul)
{
    const int32_t gs = 256 - fs;
    const i32x4 top = {q[0] * gs + q[1] * fs, q[2] * gs + q[3] * fs, q[4] * gs + q[5] * fs, q[6] * gs + q[7] * fs};
    const i32x4 bottom = {q[8] * gs + q[9] * fs, q[10] * gs + q[11] * fs, q[12] * gs + q[13] * fs,
                          q[14] * gs + q[15] * fs};
    const f32x4 sum = ToFloat(top) * SplatF32x4((float)(256 - ft)) + ToFloat(bottom) * SplatF32x4((float)ft);
    return RoundToInt(sum * mul);
}

// Every B, G, R tap of the quad entry is zero.
inline bool BlackQuad(const uint8_t* q)
{
    return (q[0] | q[1] | q[2] | q[3] | q[4] | q[5] | q[8] | q[9] | q[10] | q[11] | q[12] | q[13]) == 0;
}

inline bool AllZero(i32x4 v) { return (v[0] | v[1] | v[2] | v[3]) == 0; }

// The quad entries at byte offsets offset[0..W) transposed: lane k of each output holds
// one dword of entry k (B/G top, R/A top, B/G bottom, R/A bottom).
template <int W>
[[gnu::always_inline]] inline void GatherQuads(const uint8_t* quads, const typename Lanes<W>::I& offset,
                                               typename Lanes<W>::U* bgTop, typename Lanes<W>::U* raTop,
                                               typename Lanes<W>::U* bgBot, typename Lanes<W>::U* raBot)
{
    u32x4 q[W];
    for (int k = 0; k < W; ++k)
        q[k] = LoadLanes<u32x4>(quads + offset[k]);
    typename Lanes<W>::U out[4];
    Transpose4<W>(q, out);
    *bgTop = out[0], *raTop = out[1], *bgBot = out[2], *raBot = out[3];
}

// The pixel-loop family in use (RasterKernels), as UseRasterKernels last set it.
RasterKernels ActiveKernels();

#if defined(__SSE2__)
// Four R5G6B5 pixels (16-bit lanes 0-3) into fields B, G interleaved (lanes 2k, 2k+1)
// and R (lanes 2k), as 16-bit integers.
inline void Unpack565x4(__m128i d, __m128i* bg, __m128i* r)
{
    const __m128i b = _mm_and_si128(d, _mm_set1_epi16(31));
    const __m128i g = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(63));
    *bg = _mm_unpacklo_epi16(b, g);
    *r = _mm_unpacklo_epi16(_mm_srli_epi16(d, 11), _mm_setzero_si128());
}

// Fields as left by Unpack565x4 (each in range) back to four R5G6B5 values, lanes 0-3.
inline __m128i Pack565x4(__m128i bg, __m128i r)
{
    __m128i v = _mm_add_epi32(_mm_madd_epi16(bg, _mm_set1_epi32((32 << 16) | 1)), _mm_slli_epi32(r, 11));
    v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); // keep the low 16 bits through the signed pack
    return _mm_packs_epi32(v, v);
}

// Bilinear weights of four pixels, spread for the pixel pairs (0, 1) and (2, 3): ws holds
// each pixel's horizontal weights (fs << 16 | 256 - fs), ft its vertical weight.
struct PairWeights {
    __m128i ws01, ws23;
    __m128 ft01, ft23, gt01, gt23;
};

inline PairWeights SpreadWeights(__m128i ws, __m128 ft)
{
    const __m128 full = _mm_set1_ps(256.0f);
    PairWeights w;
    w.ws01 = _mm_unpacklo_epi32(ws, ws);
    w.ws23 = _mm_unpackhi_epi32(ws, ws);
    w.ft01 = _mm_unpacklo_ps(ft, ft);
    w.ft23 = _mm_unpackhi_ps(ft, ft);
    w.gt01 = _mm_sub_ps(full, w.ft01);
    w.gt23 = _mm_sub_ps(full, w.ft23);
    return w;
}

// Two byte channels of the top and bottom taps of pixels 0, 1 (hi false) or 2, 3,
// filtered with the weights, scaled by mf and rounded to integers.
inline __m128i BlendPair(__m128i top, __m128i bot, bool hi, const PairWeights& w, __m128 mf)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i tw = hi ? _mm_unpackhi_epi8(top, zero) : _mm_unpacklo_epi8(top, zero);
    const __m128i bw = hi ? _mm_unpackhi_epi8(bot, zero) : _mm_unpacklo_epi8(bot, zero);
    const __m128i wsel = hi ? w.ws23 : w.ws01;
    const __m128 tf = _mm_cvtepi32_ps(_mm_madd_epi16(tw, wsel));
    const __m128 bf = _mm_cvtepi32_ps(_mm_madd_epi16(bw, wsel));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(tf, hi ? w.gt23 : w.gt01), _mm_mul_ps(bf, hi ? w.ft23 : w.ft01));
    return _mm_cvtps_epi32(_mm_mul_ps(sum, mf));
}
#endif // __SSE2__

} // namespace quad_blend
