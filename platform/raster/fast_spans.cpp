#include "platform/raster/span.h"

#include <atomic>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "platform/raster/raster_constants.h"
#include "platform/raster/simd.h"

// Integer spans for the draws that fill most of a frame: clamped point or bilinear
// texturing added (ONE/ONE) onto the target, and untextured alpha blending. They follow
// the same rules as the float spans: texel positions rounded to 1/256 before the floor,
// 1/256 weights, exact c/(2^n-1) texel values, [0, 1] clamping and round-to-nearest into
// the target. The bilinear sum of raw texel values with integer weights is exact (below
// 2^24, so exact in float too); one float multiply scales it to target steps. Against
// the float spans a result can differ only where a value lies within about 1e-5 of a
// half step, where the float spans' own rounding decides.
//
// Adding in target steps: round(d + x) is d + round(x) for a stored value d and a source
// x >= 0 in the same steps, and clamping at the top equals the saturating add of both.

namespace {

template <int DEPTH>
inline bool DepthPasses(const float* depth, int32_t x, float z, uint8_t pass) {
    if (DEPTH == DEPTH_OFF) return true;
    const float d = depth[x];
    const uint8_t outcome = z < d ? DEPTH_PASS_LESS : (z == d ? DEPTH_PASS_EQUAL : DEPTH_PASS_GREATER);
    return (outcome & pass) != 0;
}

// R5G6B5 fields spread so that each has headroom for its carry: B 0-4, R 11-15, G 21-26.
constexpr uint32_t SPREAD_MASK = 0x07E0F81Fu;
inline uint32_t Spread565(uint32_t c) { return (c | (c << 16)) & SPREAD_MASK; }

// Per-field saturating add of two R5G6B5 values.
inline uint16_t AddSaturate565(uint32_t a, uint32_t b) {
    const uint32_t sum = Spread565(a) + Spread565(b);
    const uint32_t carry = sum & 0x08010020u; // the bit above each field
    const uint32_t fill = carry - ((carry & 0x00010020u) >> 5) - ((carry & 0x08000000u) >> 6);
    const uint32_t r = (sum | fill) & SPREAD_MASK;
    return (uint16_t)(r | (r >> 16));
}

inline int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// Target steps B, G, R (lane 3 ignored) to an R5G6B5 value, each clamped to its field.
inline uint32_t Pack565(i32x4 steps) {
    return (uint32_t)(Clamp(steps[0], 0, 31) + Clamp(steps[1], 0, 63) * 32 + Clamp(steps[2], 0, 31) * 2048);
}

template <int FMT>
inline f32x4 TargetStepsF32x4() {
    return FMT == TARGET_RGB565 ? f32x4{31.0f, 63.0f, 31.0f, 0.0f} : f32x4{255.0f, 255.0f, 255.0f, 0.0f};
}

// The texture step of every span here: fetch the four taps of one quad entry, weight
// them (exact integer sums of raw values, one float product with the 1/256 vertical
// weights), scale by `mul` and round to target steps. fs and ft are the 1/256 weights of
// the right and lower taps (0 for point sampling, where the first tap has the whole
// weight). Black taps add nothing, and the caller may skip them first (BlackQuad).
inline i32x4 QuadSteps(const uint8_t* q, int32_t fs, int32_t ft, f32x4 mul) {
    const int32_t gs = 256 - fs;
    const i32x4 top = {q[0] * gs + q[1] * fs, q[2] * gs + q[3] * fs, q[4] * gs + q[5] * fs, q[6] * gs + q[7] * fs};
    const i32x4 bottom = {q[8] * gs + q[9] * fs, q[10] * gs + q[11] * fs, q[12] * gs + q[13] * fs,
                          q[14] * gs + q[15] * fs};
    const f32x4 sum = ToFloat(top) * SplatF32x4((float)(256 - ft)) + ToFloat(bottom) * SplatF32x4((float)ft);
    return RoundToInt(sum * mul);
}

// Every B, G, R tap of the quad entry is zero.
inline bool BlackQuad(const uint8_t* q) {
    return (q[0] | q[1] | q[2] | q[3] | q[4] | q[5] | q[8] | q[9] | q[10] | q[11] | q[12] | q[13]) == 0;
}

inline bool AllZero(i32x4 v) { return (v[0] | v[1] | v[2] | v[3]) == 0; }

// Clamped texturing, modulated by the diffuse colour, added to the target.
template <bool POINT, int DEPTH, int FMT>
void TextureAddSpan(const SpanJob& job) {
    const RasterTexture* tex = job.texture;
    const int64_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    // Raw weighted sums carry 65536 = 256 * 256 units of weight.
    const f32x4 scale = (TargetStepsF32x4<FMT>() * LoadF32x4(tex->quadScale)) * SplatF32x4(1.0f / 65536.0f);
    void* row = job.colorRow;
    float* depth = job.depthRow;
    f32x4 color = LoadF32x4(job.color);
    const f32x4 colorStep = LoadF32x4(job.colorStep);
    float z = job.z;
    const float zStep = job.zStep;
    int64_t s = job.s + HALF_256TH, t = job.t + HALF_256TH;
    const int64_t sStep = job.sStep, tStep = job.tStep;
    const uint8_t pass = job.depthPass;
    const int64_t iLow = POINT ? 0 : -1, jLow = POINT ? 0 : -1;
    const int32_t end = job.x0 + job.count;
    for (int32_t x = job.x0; x < end; ++x) {
        if (DepthPasses<DEPTH>(depth, x, z, pass)) {
            const int64_t qs = s >> 24, qt = t >> 24; // 1/256 texel units
            int64_t i0 = qs >> 8, j0 = qt >> 8;
            i0 = i0 < iLow ? iLow : (i0 > w - 1 ? w - 1 : i0);
            j0 = j0 < jLow ? jLow : (j0 > h - 1 ? h - 1 : j0);
            const uint8_t* q = quads + 16 * ((j0 + 1) * stride + i0 + 1);
            if (!BlackQuad(q)) {
                const int32_t fs = POINT ? 0 : (int32_t)(qs & 255), ft = POINT ? 0 : (int32_t)(qt & 255);
                const i32x4 steps = QuadSteps(q, fs, ft, color * scale);
                // Under half a step in every channel: the stored value stays (most dim pixels).
                if (!AllZero(steps)) {
                    if (FMT == TARGET_RGB565) {
                        uint16_t* p = (uint16_t*)row + x;
                        *p = AddSaturate565(Pack565(steps), *p);
                    } else {
                        uint32_t* p = (uint32_t*)row + x;
                        const uint32_t d = *p;
                        uint32_t out = 0;
                        for (int c = 0; c < 3; ++c) {
                            const int32_t sum = Clamp(steps[c], 0, 255) + (int32_t)((d >> (8 * c)) & 255);
                            out |= (uint32_t)(sum > 255 ? 255 : sum) << (8 * c);
                        }
                        *p = out;
                    }
                }
            }
            if (DEPTH == DEPTH_TEST_WRITE) depth[x] = z;
        }
        color = color + colorStep;
        if (DEPTH != DEPTH_OFF) z += zStep;
        s += sStep;
        t += tStep;
    }
}

// Untextured src*As + dst*(1-As).
template <int DEPTH, int FMT>
void AlphaSpan(const SpanJob& job) {
    void* row = job.colorRow;
    float* depth = job.depthRow;
    f32x4 color = LoadF32x4(job.color);
    const f32x4 colorStep = LoadF32x4(job.colorStep);
    float z = job.z;
    const float zStep = job.zStep;
    const uint8_t pass = job.depthPass;
    const f32x4 steps = TargetStepsF32x4<FMT>();
    const int32_t end = job.x0 + job.count;
    for (int32_t x = job.x0; x < end; ++x) {
        if (DepthPasses<DEPTH>(depth, x, z, pass)) {
            const f32x4 a = SplatLane3(color);
            const f32x4 src = (color * a) * steps;
            const f32x4 keep = SplatF32x4(1.0f) - a;
            if (FMT == TARGET_RGB565) {
                uint16_t* p = (uint16_t*)row + x;
                const int32_t d = *p;
                const f32x4 dst = ToFloat(i32x4{d & 31, (d >> 5) & 63, d >> 11, 0});
                *p = (uint16_t)Pack565(RoundToInt(src + dst * keep));
            } else {
                uint32_t* p = (uint32_t*)row + x;
                const uint32_t d = *p;
                const f32x4 dst = ToFloat(i32x4{(int32_t)(d & 255), (int32_t)((d >> 8) & 255), (int32_t)((d >> 16) & 255), 0});
                // max(out, 0) with out first: a NaN comes out as 0.
                const i32x4 v = RoundToInt(Min(Max(src + dst * keep, SplatF32x4(0.0f)), SplatF32x4(255.0f)));
                *p = (uint32_t)v[0] | ((uint32_t)v[1] << 8) | ((uint32_t)v[2] << 16);
            }
            if (DEPTH == DEPTH_TEST_WRITE) depth[x] = z;
        }
        color = color + colorStep;
        if (DEPTH != DEPTH_OFF) z += zStep;
    }
}

#if defined(__SSE2__)
// ---- four pixels at a time (x86 fast paths) ----
//
// The wide loops below compute, lane by lane, the very operations of the one-pixel code
// above: texel positions are stepped in 64-bit integers per pixel, colour and depth by the
// same sequence of float additions, and each channel's weighted sum (an exact integer
// below 2^24) meets the same float product. Only the layout changes: one register holds a
// channel of four pixels.

template <int FMT>
inline __m128 TargetSteps() {
    return FMT == TARGET_RGB565 ? _mm_setr_ps(31.0f, 63.0f, 31.0f, 0.0f) : _mm_setr_ps(255.0f, 255.0f, 255.0f, 0.0f);
}

// Per-pixel depth outcome masks for four pixels (all ones where the test passes).
template <int DEPTH>
inline __m128 DepthMask4(const float* depth, int32_t x, __m128 z, uint8_t pass) {
    if (DEPTH == DEPTH_OFF) return _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 d = _mm_loadu_ps(depth + x);
    const __m128 lt = _mm_cmplt_ps(z, d), eq = _mm_cmpeq_ps(z, d);
    // Unordered compares read as "greater", as in the one-pixel test.
    const __m128 gt = _mm_andnot_ps(_mm_or_ps(lt, eq), _mm_castsi128_ps(_mm_set1_epi32(-1)));
    __m128 m = _mm_setzero_ps();
    if (pass & DEPTH_PASS_LESS) m = _mm_or_ps(m, lt);
    if (pass & DEPTH_PASS_EQUAL) m = _mm_or_ps(m, eq);
    if (pass & DEPTH_PASS_GREATER) m = _mm_or_ps(m, gt);
    return m;
}

// Four sequential z values, stepped exactly as the one-pixel loop steps them.
inline __m128 StepZ4(float* z, float zStep) {
    const float z0 = *z, z1 = z0 + zStep;
    if (zStep == 0.0f) { // z + 0 is z again after the first step (which may turn -0 into +0)
        *z = z1;
        return _mm_setr_ps(z0, z1, z1, z1);
    }
    const float z2 = z1 + zStep, z3 = z2 + zStep;
    *z = z3 + zStep;
    return _mm_setr_ps(z0, z1, z2, z3);
}

template <int DEPTH>
inline void StoreDepth4(float* depth, int32_t x, __m128 z, __m128 pass) {
    if (DEPTH != DEPTH_TEST_WRITE) return;
    const __m128 d = _mm_loadu_ps(depth + x);
    _mm_storeu_ps(depth + x, _mm_or_ps(_mm_and_ps(pass, z), _mm_andnot_ps(pass, d)));
}

// Four R5G6B5 pixels (16-bit lanes 0-3) into fields B, G interleaved (lanes 2k, 2k+1)
// and R (lanes 2k), as 16-bit integers.
inline void Unpack565x4(__m128i d, __m128i* bg, __m128i* r) {
    const __m128i b = _mm_and_si128(d, _mm_set1_epi16(31));
    const __m128i g = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(63));
    *bg = _mm_unpacklo_epi16(b, g);
    *r = _mm_unpacklo_epi16(_mm_srli_epi16(d, 11), _mm_setzero_si128());
}

// Fields as left by Unpack565x4 (each in range) back to four R5G6B5 values, lanes 0-3.
inline __m128i Pack565x4(__m128i bg, __m128i r) {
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

inline PairWeights SpreadWeights(__m128i ws, __m128 ft) {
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
inline __m128i BlendPair(__m128i top, __m128i bot, bool hi, const PairWeights& w, __m128 mf) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tw = hi ? _mm_unpackhi_epi8(top, zero) : _mm_unpacklo_epi8(top, zero);
    const __m128i bw = hi ? _mm_unpackhi_epi8(bot, zero) : _mm_unpacklo_epi8(bot, zero);
    const __m128i wsel = hi ? w.ws23 : w.ws01;
    const __m128 tf = _mm_cvtepi32_ps(_mm_madd_epi16(tw, wsel));
    const __m128 bf = _mm_cvtepi32_ps(_mm_madd_epi16(bw, wsel));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(tf, hi ? w.gt23 : w.gt01), _mm_mul_ps(bf, hi ? w.ft23 : w.ft01));
    return _mm_cvtps_epi32(_mm_mul_ps(sum, mf));
}

template <bool POINT, int DEPTH, int FMT>
void TextureAddSpan4(const SpanJob& job) {
    const RasterTexture* tex = job.texture;
    const int64_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const __m128 scale = _mm_mul_ps(_mm_mul_ps(TargetSteps<FMT>(), _mm_loadu_ps(tex->quadScale)),
                                    _mm_set1_ps(1.0f / 65536.0f));
    void* row = job.colorRow;
    float* depth = job.depthRow;
    __m128 color = _mm_loadu_ps(job.color);
    const __m128 colorStep = _mm_loadu_ps(job.colorStep);
    const bool flatColor = _mm_movemask_ps(_mm_cmpeq_ps(colorStep, _mm_setzero_ps())) == 15;
    float z = job.z;
    const float zStep = job.zStep;
    int64_t s = job.s + HALF_256TH, t = job.t + HALF_256TH;
    const int64_t sStep = job.sStep, tStep = job.tStep;
    const uint8_t pass = job.depthPass;
    const int64_t iLow = POINT ? 0 : -1, jLow = POINT ? 0 : -1;
    const int32_t end = job.x0 + job.count;
    const __m128i zero = _mm_setzero_si128();
    // Channel factors in the B G B G / R A R A layouts, fixed for a flat colour.
    __m128 mBG01, mBG23, mRA01, mRA23;
    {
        const __m128 m = _mm_mul_ps(color, scale);
        mBG01 = mBG23 = _mm_movelh_ps(m, m);
        mRA01 = mRA23 = _mm_movehl_ps(m, m);
    }
    int32_t x = job.x0;
    for (; x + 4 <= end; x += 4) {
        if (!flatColor) {
            const __m128 c1 = _mm_add_ps(color, colorStep), c2 = _mm_add_ps(c1, colorStep);
            const __m128 c3 = _mm_add_ps(c2, colorStep);
            const __m128 m0 = _mm_mul_ps(color, scale), m1 = _mm_mul_ps(c1, scale);
            const __m128 m2 = _mm_mul_ps(c2, scale), m3 = _mm_mul_ps(c3, scale);
            mBG01 = _mm_movelh_ps(m0, m1);
            mRA01 = _mm_movehl_ps(m1, m0);
            mBG23 = _mm_movelh_ps(m2, m3);
            mRA23 = _mm_movehl_ps(m3, m2);
            color = _mm_add_ps(c3, colorStep);
        }
        __m128 zv = _mm_setzero_ps(), passMask = _mm_castsi128_ps(_mm_set1_epi32(-1));
        if (DEPTH != DEPTH_OFF) {
            zv = StepZ4(&z, zStep);
            passMask = DepthMask4<DEPTH>(depth, x, zv, pass);
            if (_mm_movemask_ps(passMask) == 0) {
                s += 4 * sStep;
                t += 4 * tStep;
                continue;
            }
        }
        // Quad addresses and weights of the four pixels. The weights go straight into
        // registers: storing them to memory and reloading them as one vector stalls.
        int32_t wsv[4], ftv[4];
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            const int64_t qs = s >> 24, qt = t >> 24;
            int64_t i0 = qs >> 8, j0 = qt >> 8;
            i0 = i0 < iLow ? iLow : (i0 > w - 1 ? w - 1 : i0);
            j0 = j0 < jLow ? jLow : (j0 > h - 1 ? h - 1 : j0);
            q[k] = _mm_loadu_si128((const __m128i*)(quads + 16 * ((j0 + 1) * stride + i0 + 1)));
            const int32_t fs = POINT ? 0 : (int32_t)(qs & 255), ft = POINT ? 0 : (int32_t)(qt & 255);
            wsv[k] = (fs << 16) | (256 - fs);
            ftv[k] = ft;
            s += sStep;
            t += tStep;
        }
        // Dwords of a quad: B/G top, R/A top, B/G bottom, R/A bottom. Transposed, each
        // register holds one of them for the four pixels.
        __m128i a0 = _mm_unpacklo_epi32(q[0], q[1]), a1 = _mm_unpacklo_epi32(q[2], q[3]);
        __m128i a2 = _mm_unpackhi_epi32(q[0], q[1]), a3 = _mm_unpackhi_epi32(q[2], q[3]);
        const __m128i bgTop = _mm_unpacklo_epi64(a0, a1), raTop = _mm_unpackhi_epi64(a0, a1);
        const __m128i bgBot = _mm_unpacklo_epi64(a2, a3), raBot = _mm_unpackhi_epi64(a2, a3);
        // Black texels add nothing: skip when every B, G, R tap of the four is zero.
        const __m128i rgbTaps = _mm_or_si128(_mm_or_si128(bgTop, bgBot),
                                             _mm_and_si128(_mm_or_si128(raTop, raBot), _mm_set1_epi32(0xFFFF)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(rgbTaps, zero)) == 0xFFFF) {
            StoreDepth4<DEPTH>(depth, x, zv, passMask);
            continue;
        }
        const PairWeights wt = SpreadWeights(_mm_setr_epi32(wsv[0], wsv[1], wsv[2], wsv[3]),
                                             _mm_cvtepi32_ps(_mm_setr_epi32(ftv[0], ftv[1], ftv[2], ftv[3])));
        const __m128i bg01 = BlendPair(bgTop, bgBot, false, wt, mBG01), bg23 = BlendPair(bgTop, bgBot, true, wt, mBG23);
        const __m128i ra01 = BlendPair(raTop, raBot, false, wt, mRA01), ra23 = BlendPair(raTop, raBot, true, wt, mRA23);
        // Under half a step in every channel of every pixel: nothing changes.
        const __m128i any = _mm_or_si128(_mm_or_si128(bg01, bg23), _mm_or_si128(ra01, ra23));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF) {
            StoreDepth4<DEPTH>(depth, x, zv, passMask);
            continue;
        }
        const __m128i bg = _mm_packs_epi32(bg01, bg23), ra = _mm_packs_epi32(ra01, ra23);
        if (FMT == TARGET_RGB565) {
            uint16_t* p = (uint16_t*)row + x;
            const __m128i old = _mm_loadl_epi64((const __m128i*)p);
            __m128i dbg, dr;
            Unpack565x4(old, &dbg, &dr);
            const __m128i bgMax = _mm_set1_epi32((63 << 16) | 31);
            const __m128i src = _mm_max_epi16(_mm_min_epi16(bg, bgMax), zero);
            // R lanes only (even 16-bit lanes); the alpha lanes drop out.
            __m128i srcR = _mm_max_epi16(_mm_min_epi16(ra, _mm_set1_epi32(31)), zero);
            srcR = _mm_and_si128(srcR, _mm_set1_epi32(0xFFFF));
            const __m128i outBG = _mm_min_epi16(_mm_add_epi16(src, dbg), bgMax);
            const __m128i outR = _mm_min_epi16(_mm_add_epi16(srcR, dr), _mm_set1_epi32(31));
            __m128i out = Pack565x4(outBG, outR);
            if (DEPTH != DEPTH_OFF) {
                const __m128i pm = _mm_packs_epi32(_mm_castps_si128(passMask), _mm_castps_si128(passMask));
                out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            }
            _mm_storel_epi64((__m128i*)p, out);
        } else {
            uint32_t* p = (uint32_t*)row + x;
            const __m128i old = _mm_loadu_si128((const __m128i*)p);
            const __m128i lo = _mm_unpacklo_epi32(bg, ra), hi = _mm_unpackhi_epi32(bg, ra);
            const __m128i src = _mm_packus_epi16(lo, hi);
            const __m128i out = _mm_and_si128(_mm_adds_epu8(src, old), _mm_set1_epi32(0x00FFFFFF));
            // A pixel whose four steps are all zero keeps its stored value, alpha byte too.
            const __m128i z01 = _mm_cmpeq_epi32(_mm_or_si128(bg01, ra01), zero);
            const __m128i z23 = _mm_cmpeq_epi32(_mm_or_si128(bg23, ra23), zero);
            // z01 lanes: pixel 0 (B|R, G|A), pixel 1 (B|R, G|A); both must be zero.
            const __m128i k01 = _mm_and_si128(z01, _mm_shuffle_epi32(z01, _MM_SHUFFLE(2, 3, 0, 1)));
            const __m128i k23 = _mm_and_si128(z23, _mm_shuffle_epi32(z23, _MM_SHUFFLE(2, 3, 0, 1)));
            __m128i keep = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(k01), _mm_castsi128_ps(k23),
                                                           _MM_SHUFFLE(2, 0, 2, 0)));
            keep = _mm_or_si128(keep, _mm_andnot_si128(_mm_castps_si128(passMask), _mm_set1_epi32(-1)));
            _mm_storeu_si128((__m128i*)p, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, out)));
        }
        StoreDepth4<DEPTH>(depth, x, zv, passMask);
    }
    if (x < end) {
        SpanJob tail = job;
        tail.x0 = x;
        tail.count = end - x;
        _mm_storeu_ps(tail.color, color);
        tail.z = z;
        tail.s = s - HALF_256TH;
        tail.t = t - HALF_256TH;
        TextureAddSpan<POINT, DEPTH, FMT>(tail);
    }
}

template <int DEPTH, int FMT>
void AlphaSpan4(const SpanJob& job) {
    void* row = job.colorRow;
    float* depth = job.depthRow;
    __m128 color = _mm_loadu_ps(job.color);
    const __m128 colorStep = _mm_loadu_ps(job.colorStep);
    const bool flatColor = _mm_movemask_ps(_mm_cmpeq_ps(colorStep, _mm_setzero_ps())) == 15;
    float z = job.z;
    const float zStep = job.zStep;
    const uint8_t pass = job.depthPass;
    const __m128 one = _mm_set1_ps(1.0f);
    const float stepMax = FMT == TARGET_RGB565 ? 31.0f : 255.0f;
    const __m128 stepsB = _mm_set1_ps(stepMax), stepsR = stepsB;
    const __m128 stepsG = _mm_set1_ps(FMT == TARGET_RGB565 ? 63.0f : 255.0f);
    // Source terms and the kept fraction per channel, lanes = four pixels.
    __m128 srcB = _mm_setzero_ps(), srcG = srcB, srcR = srcB, keep = srcB;
    auto prepare = [&](__m128 c0, __m128 c1, __m128 c2, __m128 c3) {
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3); // now B, G, R, A of the four pixels
        srcB = _mm_mul_ps(_mm_mul_ps(c0, c3), stepsB);
        srcG = _mm_mul_ps(_mm_mul_ps(c1, c3), stepsG);
        srcR = _mm_mul_ps(_mm_mul_ps(c2, c3), stepsR);
        keep = _mm_sub_ps(one, c3);
    };
    if (flatColor) prepare(color, color, color, color);
    int32_t x = job.x0;
    const int32_t end = job.x0 + job.count;
    for (; x + 4 <= end; x += 4) {
        if (!flatColor) {
            const __m128 c1 = _mm_add_ps(color, colorStep), c2 = _mm_add_ps(c1, colorStep);
            const __m128 c3 = _mm_add_ps(c2, colorStep);
            prepare(color, c1, c2, c3);
            color = _mm_add_ps(c3, colorStep);
        }
        __m128 zv = _mm_setzero_ps(), passMask = _mm_castsi128_ps(_mm_set1_epi32(-1));
        if (DEPTH != DEPTH_OFF) {
            zv = StepZ4(&z, zStep);
            passMask = DepthMask4<DEPTH>(depth, x, zv, pass);
            if (_mm_movemask_ps(passMask) == 0) continue;
        }
        if (FMT == TARGET_RGB565) {
            uint16_t* p = (uint16_t*)row + x;
            const __m128i old = _mm_loadl_epi64((const __m128i*)p);
            const __m128i d = _mm_unpacklo_epi16(old, _mm_setzero_si128());
            const __m128 dB = _mm_cvtepi32_ps(_mm_and_si128(d, _mm_set1_epi32(31)));
            const __m128 dG = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(d, 5), _mm_set1_epi32(63)));
            const __m128 dR = _mm_cvtepi32_ps(_mm_srli_epi32(d, 11));
            const __m128i oB = _mm_cvtps_epi32(_mm_add_ps(srcB, _mm_mul_ps(dB, keep)));
            const __m128i oG = _mm_cvtps_epi32(_mm_add_ps(srcG, _mm_mul_ps(dG, keep)));
            const __m128i oR = _mm_cvtps_epi32(_mm_add_ps(srcR, _mm_mul_ps(dR, keep)));
            // Saturate to 16 bits first, then clamp to the field, as the one-pixel packer.
            const __m128i zero = _mm_setzero_si128();
            const __m128i b16 = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(oB, oB), _mm_set1_epi16(31)), zero);
            const __m128i g16 = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(oG, oG), _mm_set1_epi16(63)), zero);
            const __m128i r16 = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(oR, oR), _mm_set1_epi16(31)), zero);
            __m128i out = _mm_or_si128(_mm_or_si128(b16, _mm_slli_epi16(g16, 5)), _mm_slli_epi16(r16, 11));
            if (DEPTH != DEPTH_OFF) {
                const __m128i pm = _mm_packs_epi32(_mm_castps_si128(passMask), _mm_castps_si128(passMask));
                out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            }
            _mm_storel_epi64((__m128i*)p, out);
        } else {
            uint32_t* p = (uint32_t*)row + x;
            const __m128i old = _mm_loadu_si128((const __m128i*)p);
            const __m128i m255 = _mm_set1_epi32(255);
            const __m128 dB = _mm_cvtepi32_ps(_mm_and_si128(old, m255));
            const __m128 dG = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(old, 8), m255));
            const __m128 dR = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(old, 16), m255));
            const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
            // max(out, 0) with out first: a NaN comes out as 0, as in the one-pixel code.
            const __m128i oB = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(srcB, _mm_mul_ps(dB, keep)), lo), hi));
            const __m128i oG = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(srcG, _mm_mul_ps(dG, keep)), lo), hi));
            const __m128i oR = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(srcR, _mm_mul_ps(dR, keep)), lo), hi));
            __m128i out = _mm_or_si128(_mm_or_si128(oB, _mm_slli_epi32(oG, 8)), _mm_slli_epi32(oR, 16));
            if (DEPTH != DEPTH_OFF) {
                const __m128i pm = _mm_castps_si128(passMask);
                out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            }
            _mm_storeu_si128((__m128i*)p, out);
        }
        StoreDepth4<DEPTH>(depth, x, zv, passMask);
    }
    if (x < end) {
        SpanJob tail = job;
        tail.x0 = x;
        tail.count = end - x;
        _mm_storeu_ps(tail.color, color);
        tail.z = z;
        AlphaSpan<DEPTH, FMT>(tail);
    }
}

// Four pixels a group, as in TextureAddSpan4 (the same integer sums and float products),
// but with the texel addressing in 32-bit lanes and the ragged ends of a row done as one
// more masked group, placed so that it never leaves the row: short sprite rows are mostly
// ends.

void TextureAddRows565Sse2(const TexAddRow& job) {
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i lowIndex = _mm_set1_epi16(-1);
    const __m128i highIndex = _mm_setr_epi16((int16_t)(w - 1), (int16_t)(w - 1), (int16_t)(w - 1), (int16_t)(w - 1),
                                             (int16_t)(h - 1), (int16_t)(h - 1), (int16_t)(h - 1), (int16_t)(h - 1));
    const __m128i addressWeights = _mm_set1_epi32((stride << 16) | 1);
    const __m128i fracMask = _mm_set1_epi32(job.fracMask);
    const __m128i full = _mm_set1_epi32(256);
    const __m128 mBG = _mm_setr_ps(job.mul[0], job.mul[1], job.mul[0], job.mul[1]);
    const __m128 mRA = _mm_setr_ps(job.mul[2], job.mul[3], job.mul[2], job.mul[3]);
    const __m128i bgMax = _mm_set1_epi32((63 << 16) | 31);
    const __m128i rMax = _mm_set1_epi32(31);
    // Lane k holds the coordinate of pixel x + k; unsigned arithmetic: far lanes may wrap.
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const __m128i sLanes = _mm_setr_epi32(0, (int32_t)sStep, (int32_t)(2 * sStep), (int32_t)(3 * sStep));
    const __m128i tLanes = _mm_setr_epi32(0, (int32_t)tStep, (int32_t)(2 * tStep), (int32_t)(3 * tStep));
    const __m128i s4 = _mm_set1_epi32((int32_t)(4 * sStep)), t4 = _mm_set1_epi32((int32_t)(4 * tStep));
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        __m128i sv = _mm_add_epi32(_mm_set1_epi32(sp.s), sLanes), tv = _mm_add_epi32(_mm_set1_epi32(sp.t), tLanes);
        uint16_t* const row = sp.row;
        int32_t x = sp.x0;
        const int32_t end = sp.x0 + sp.count;
        while (x < end) {
            int32_t g = x;
            __m128i valid = _mm_set1_epi32(-1);
            __m128i gs = sv, gt = tv;
            if (end - x < 4) {
                // The last group: moved left if it would leave the row, lanes outside [x, end) kept.
                if (g + 4 > job.width) {
                    g = job.width - 4;
                    const uint32_t back = (uint32_t)(x - g);
                    gs = _mm_sub_epi32(sv, _mm_set1_epi32((int32_t)(back * sStep)));
                    gt = _mm_sub_epi32(tv, _mm_set1_epi32((int32_t)(back * tStep)));
                }
                const __m128i px = _mm_add_epi32(_mm_set1_epi32(g), lane);
                valid = _mm_and_si128(_mm_cmpgt_epi32(px, _mm_set1_epi32(x - 1)),
                                      _mm_cmplt_epi32(px, _mm_set1_epi32(end)));
            }
            // Quad entry (i0 + 1, j0 + 1), indices clamped to [-1, size - 1].
            __m128i ij = _mm_packs_epi32(_mm_srai_epi32(gs, 24), _mm_srai_epi32(gt, 24));
            ij = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(ij, lowIndex), highIndex), _mm_set1_epi16(1));
            const __m128i pairs = _mm_unpacklo_epi16(ij, _mm_srli_si128(ij, 8));
            const __m128i offsets = _mm_slli_epi32(_mm_madd_epi16(pairs, addressWeights), 4);
            const int32_t o0 = _mm_cvtsi128_si32(offsets);
            const int32_t o1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(1, 1, 1, 1)));
            const int32_t o2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(2, 2, 2, 2)));
            const int32_t o3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128i q0 = _mm_loadu_si128((const __m128i*)(quads + o0));
            const __m128i q1 = _mm_loadu_si128((const __m128i*)(quads + o1));
            const __m128i q2 = _mm_loadu_si128((const __m128i*)(quads + o2));
            const __m128i q3 = _mm_loadu_si128((const __m128i*)(quads + o3));
            const __m128i fs = _mm_and_si128(_mm_srli_epi32(gs, 16), fracMask);
            const __m128i ftI = _mm_and_si128(_mm_srli_epi32(gt, 16), fracMask);
            sv = _mm_add_epi32(sv, s4);
            tv = _mm_add_epi32(tv, t4);
            const int32_t done = g + 4 - x;
            x += done;

            const __m128i a0 = _mm_unpacklo_epi32(q0, q1), a1 = _mm_unpacklo_epi32(q2, q3);
            const __m128i a2 = _mm_unpackhi_epi32(q0, q1), a3 = _mm_unpackhi_epi32(q2, q3);
            const __m128i bgTop = _mm_unpacklo_epi64(a0, a1), raTop = _mm_unpackhi_epi64(a0, a1);
            const __m128i bgBot = _mm_unpacklo_epi64(a2, a3), raBot = _mm_unpackhi_epi64(a2, a3);
            // Black texels add nothing: skip when every B, G, R tap of the four is zero.
            const __m128i rgbTaps = _mm_or_si128(_mm_or_si128(bgTop, bgBot),
                                                 _mm_and_si128(_mm_or_si128(raTop, raBot), _mm_set1_epi32(0xFFFF)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(rgbTaps, zero)) == 0xFFFF) continue;
            const __m128i ws = _mm_or_si128(_mm_slli_epi32(fs, 16), _mm_sub_epi32(full, fs));
            const PairWeights wt = SpreadWeights(ws, _mm_cvtepi32_ps(ftI));
            const __m128i bg01 = BlendPair(bgTop, bgBot, false, wt, mBG), bg23 = BlendPair(bgTop, bgBot, true, wt, mBG);
            const __m128i ra01 = BlendPair(raTop, raBot, false, wt, mRA), ra23 = BlendPair(raTop, raBot, true, wt, mRA);
            const __m128i any = _mm_or_si128(_mm_or_si128(bg01, bg23), _mm_or_si128(ra01, ra23));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF) continue;
            const __m128i bg = _mm_packs_epi32(bg01, bg23), ra = _mm_packs_epi32(ra01, ra23);
            uint16_t* p = row + g;
            const __m128i old = _mm_loadl_epi64((const __m128i*)p);
            __m128i dbg, dr;
            Unpack565x4(old, &dbg, &dr);
            const __m128i src = _mm_max_epi16(_mm_min_epi16(bg, bgMax), zero);
            __m128i srcR = _mm_max_epi16(_mm_min_epi16(ra, rMax), zero);
            srcR = _mm_and_si128(srcR, _mm_set1_epi32(0xFFFF));
            const __m128i outBG = _mm_min_epi16(_mm_add_epi16(src, dbg), bgMax);
            const __m128i outR = _mm_min_epi16(_mm_add_epi16(srcR, dr), rMax);
            __m128i out = Pack565x4(outBG, outR);
            const __m128i pm = _mm_packs_epi32(valid, valid);
            out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            _mm_storel_epi64((__m128i*)p, out);
        }
    }
}

// Two quad entries, one per 128-bit half.
__attribute__((target("avx2"))) inline __m256i Load2(const uint8_t* quads, int32_t a, int32_t b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(quads + a))),
                                   _mm_loadu_si128((const __m128i*)(quads + b)), 1);
}

// Weighted sum of the top and bottom taps (16-bit lanes), scaled and rounded to steps.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i tw, __m256i bw, __m256i ws, __m256 gt, __m256 ft,
                                                      __m256 mf) {
    const __m256 tf = _mm256_cvtepi32_ps(_mm256_madd_epi16(tw, ws));
    const __m256 bf = _mm256_cvtepi32_ps(_mm256_madd_epi16(bw, ws));
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(tf, gt), _mm256_mul_ps(bf, ft));
    return _mm256_cvtps_epi32(_mm256_mul_ps(sum, mf));
}

// The same, eight pixels a group with AVX2: each 128-bit half runs the four-pixel code
// above on its own pixels (0-3 and 4-7), so every value is computed as there. No early
// outs: after the rows are cut to the lit texels they rarely pay for their branches.
__attribute__((target("avx2"))) void TextureAddRows565Avx2(const TexAddRow& job) {
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lowIndex = _mm256_set1_epi32(-1);
    const __m256i highI = _mm256_set1_epi32(w - 1), highJ = _mm256_set1_epi32(h - 1);
    const __m256i strideV = _mm256_set1_epi32(stride);
    const __m256i fracMask = _mm256_set1_epi32(job.fracMask);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256 fullF = _mm256_set1_ps(256.0f);
    const __m256 mBG = _mm256_setr_ps(job.mul[0], job.mul[1], job.mul[0], job.mul[1], job.mul[0], job.mul[1],
                                      job.mul[0], job.mul[1]);
    const __m256 mRA = _mm256_setr_ps(job.mul[2], job.mul[3], job.mul[2], job.mul[3], job.mul[2], job.mul[3],
                                      job.mul[2], job.mul[3]);
    const __m256i bgMax = _mm256_set1_epi32((63 << 16) | 31);
    const __m256i rMax = _mm256_set1_epi32(31);
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const __m256i sLanes = _mm256_mullo_epi32(lane, _mm256_set1_epi32((int32_t)sStep));
    const __m256i tLanes = _mm256_mullo_epi32(lane, _mm256_set1_epi32((int32_t)tStep));
    const __m256i s8 = _mm256_set1_epi32((int32_t)(8 * sStep)), t8 = _mm256_set1_epi32((int32_t)(8 * tStep));
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(sp.s), sLanes);
        __m256i tv = _mm256_add_epi32(_mm256_set1_epi32(sp.t), tLanes);
        uint16_t* const row = sp.row;
        int32_t x = sp.x0;
        const int32_t end = sp.x0 + sp.count;
        alignas(32) int32_t off[8];
        while (x < end) {
            int32_t g = x;
            __m256i valid = _mm256_set1_epi32(-1);
            __m256i gs = sv, gt = tv;
            if (end - x < 8) {
                if (g + 8 > job.width) {
                    g = job.width - 8;
                    const uint32_t back = (uint32_t)(x - g);
                    gs = _mm256_sub_epi32(sv, _mm256_set1_epi32((int32_t)(back * sStep)));
                    gt = _mm256_sub_epi32(tv, _mm256_set1_epi32((int32_t)(back * tStep)));
                }
                const __m256i px = _mm256_add_epi32(_mm256_set1_epi32(g), lane);
                valid = _mm256_and_si256(_mm256_cmpgt_epi32(px, _mm256_set1_epi32(x - 1)),
                                         _mm256_cmpgt_epi32(_mm256_set1_epi32(end), px));
            }
            __m256i i0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(gs, 24), lowIndex), highI);
            __m256i j0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(gt, 24), lowIndex), highJ);
            const __m256i one = _mm256_set1_epi32(1);
            const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(j0, one), strideV),
                                                   _mm256_add_epi32(i0, one));
            _mm256_store_si256((__m256i*)off, _mm256_slli_epi32(index, 4));
            const __m256i fs = _mm256_and_si256(_mm256_srli_epi32(gs, 16), fracMask);
            const __m256i ftI = _mm256_and_si256(_mm256_srli_epi32(gt, 16), fracMask);
            sv = _mm256_add_epi32(sv, s8);
            tv = _mm256_add_epi32(tv, t8);
            x = g + 8;
            const __m256i q0 = Load2(quads, off[0], off[4]), q1 = Load2(quads, off[1], off[5]);
            const __m256i q2 = Load2(quads, off[2], off[6]), q3 = Load2(quads, off[3], off[7]);
            const __m256i a0 = _mm256_unpacklo_epi32(q0, q1), a1 = _mm256_unpacklo_epi32(q2, q3);
            const __m256i a2 = _mm256_unpackhi_epi32(q0, q1), a3 = _mm256_unpackhi_epi32(q2, q3);
            const __m256i bgTop = _mm256_unpacklo_epi64(a0, a1), raTop = _mm256_unpackhi_epi64(a0, a1);
            const __m256i bgBot = _mm256_unpacklo_epi64(a2, a3), raBot = _mm256_unpackhi_epi64(a2, a3);
            const __m256i ws = _mm256_or_si256(_mm256_slli_epi32(fs, 16), _mm256_sub_epi32(full, fs));
            const __m256i ws01 = _mm256_unpacklo_epi32(ws, ws), ws23 = _mm256_unpackhi_epi32(ws, ws);
            const __m256 ft = _mm256_cvtepi32_ps(ftI);
            const __m256 ft01 = _mm256_unpacklo_ps(ft, ft), ft23 = _mm256_unpackhi_ps(ft, ft);
            const __m256 gt01 = _mm256_sub_ps(fullF, ft01), gt23 = _mm256_sub_ps(fullF, ft23);
            const __m256i bgTopLo = _mm256_unpacklo_epi8(bgTop, zero), bgBotLo = _mm256_unpacklo_epi8(bgBot, zero);
            const __m256i bgTopHi = _mm256_unpackhi_epi8(bgTop, zero), bgBotHi = _mm256_unpackhi_epi8(bgBot, zero);
            const __m256i raTopLo = _mm256_unpacklo_epi8(raTop, zero), raBotLo = _mm256_unpacklo_epi8(raBot, zero);
            const __m256i raTopHi = _mm256_unpackhi_epi8(raTop, zero), raBotHi = _mm256_unpackhi_epi8(raBot, zero);
            const __m256i bg01 = Blend8(bgTopLo, bgBotLo, ws01, gt01, ft01, mBG);
            const __m256i bg23 = Blend8(bgTopHi, bgBotHi, ws23, gt23, ft23, mBG);
            const __m256i ra01 = Blend8(raTopLo, raBotLo, ws01, gt01, ft01, mRA);
            const __m256i ra23 = Blend8(raTopHi, raBotHi, ws23, gt23, ft23, mRA);
            const __m256i bg = _mm256_packs_epi32(bg01, bg23), ra = _mm256_packs_epi32(ra01, ra23);
            uint16_t* p = row + g;
            const __m128i old = _mm_loadu_si128((const __m128i*)p);
            // Pixels 0-3 in the low half's low 64 bits, 4-7 in the high half's.
            const __m256i old2 = _mm256_inserti128_si256(_mm256_castsi128_si256(old), _mm_srli_si128(old, 8), 1);
            const __m256i db = _mm256_and_si256(old2, _mm256_set1_epi16(31));
            const __m256i dg = _mm256_and_si256(_mm256_srli_epi16(old2, 5), _mm256_set1_epi16(63));
            const __m256i dbg = _mm256_unpacklo_epi16(db, dg);
            const __m256i dr = _mm256_unpacklo_epi16(_mm256_srli_epi16(old2, 11), zero);
            const __m256i src = _mm256_max_epi16(_mm256_min_epi16(bg, bgMax), zero);
            __m256i srcR = _mm256_max_epi16(_mm256_min_epi16(ra, rMax), zero);
            srcR = _mm256_and_si256(srcR, _mm256_set1_epi32(0xFFFF));
            const __m256i outBG = _mm256_min_epi16(_mm256_add_epi16(src, dbg), bgMax);
            const __m256i outR = _mm256_min_epi16(_mm256_add_epi16(srcR, dr), rMax);
            __m256i v = _mm256_add_epi32(_mm256_madd_epi16(outBG, _mm256_set1_epi32((32 << 16) | 1)),
                                         _mm256_slli_epi32(outR, 11));
            v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
            v = _mm256_packs_epi32(v, v); // each half: its four pixels in the low 64 bits
            __m128i out = _mm_unpacklo_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            const __m256i pm32 = _mm256_packs_epi32(valid, valid);
            const __m128i pm = _mm_unpacklo_epi64(_mm256_castsi256_si128(pm32), _mm256_extracti128_si256(pm32, 1));
            out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            _mm_storeu_si128((__m128i*)p, out);
        }
    }
}

#endif // __SSE2__

// The sprite rows one pixel at a time, on every architecture: each pixel's coordinates
// are the span's start plus k steps (mod 2^32), as the grouped loops step them.
void TextureAddRows565Portable(const TexAddRow& job) {
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const f32x4 mul = LoadF32x4(job.mul);
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const uint32_t fracMask = (uint32_t)job.fracMask;
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        uint32_t s = (uint32_t)sp.s, t = (uint32_t)sp.t;
        for (int32_t x = sp.x0; x < sp.x0 + sp.count; ++x, s += sStep, t += tStep) {
            const int32_t i0 = Clamp((int32_t)s >> 24, -1, w - 1), j0 = Clamp((int32_t)t >> 24, -1, h - 1);
            const uint8_t* q = quads + 16 * ((j0 + 1) * stride + i0 + 1);
            if (BlackQuad(q)) continue;
            const i32x4 steps = QuadSteps(q, (int32_t)((s >> 16) & fracMask), (int32_t)((t >> 16) & fracMask), mul);
            sp.row[x] = AddSaturate565(Pack565(steps), sp.row[x]);
        }
    }
}

template <bool WIDE, int DEPTH, int FMT>
SpanFunc TextureAdd(bool point) {
#if defined(__SSE2__)
    if (WIDE) return point ? &TextureAddSpan4<true, DEPTH, FMT> : &TextureAddSpan4<false, DEPTH, FMT>;
#endif
    return point ? &TextureAddSpan<true, DEPTH, FMT> : &TextureAddSpan<false, DEPTH, FMT>;
}

template <bool WIDE, int DEPTH, int FMT>
SpanFunc Alpha() {
#if defined(__SSE2__)
    if (WIDE) return &AlphaSpan4<DEPTH, FMT>;
#endif
    return &AlphaSpan<DEPTH, FMT>;
}

template <bool WIDE, int FMT>
SpanFunc PickForFormat(const RasterState& state, int depth, bool textureAdd) {
    const bool point = state.filter == FILTER_POINT;
    if (textureAdd) {
        if (depth == DEPTH_OFF) return TextureAdd<WIDE, DEPTH_OFF, FMT>(point);
        if (depth == DEPTH_TEST) return TextureAdd<WIDE, DEPTH_TEST, FMT>(point);
        return TextureAdd<WIDE, DEPTH_TEST_WRITE, FMT>(point);
    }
    if (depth == DEPTH_OFF) return Alpha<WIDE, DEPTH_OFF, FMT>();
    if (depth == DEPTH_TEST) return Alpha<WIDE, DEPTH_TEST, FMT>();
    return Alpha<WIDE, DEPTH_TEST_WRITE, FMT>();
}

RasterKernels BestKernels() {
#if defined(__SSE2__)
    return __builtin_cpu_supports("avx2") ? KERNELS_AVX2 : KERNELS_SSE2;
#else
    return KERNELS_PORTABLE;
#endif
}

std::atomic<uint8_t> s_kernels{(uint8_t)BestKernels()};

} // namespace

bool RasterKernelsAvailable(RasterKernels kernels) { return kernels <= BestKernels(); }

bool UseRasterKernels(RasterKernels kernels) {
    if (!RasterKernelsAvailable(kernels)) return false;
    s_kernels.store((uint8_t)kernels, std::memory_order_relaxed);
    return true;
}

SpanFunc ChooseFastSpanFunc(const RasterState& state, RasterTargetFormat format) {
    if (!state.blend) return nullptr;
    const bool add = state.srcFactor == FACTOR_ONE && state.dstFactor == FACTOR_ONE;
    const bool alpha = state.srcFactor == FACTOR_SRCALPHA && state.dstFactor == FACTOR_INVSRCALPHA;
    bool textureAdd = false;
    if (state.texture) {
        if (!add || !state.texture->quads) return nullptr;
        if (state.addressU != ADDRESS_CLAMP || state.addressV != ADDRESS_CLAMP) return nullptr;
        textureAdd = true;
    } else if (!alpha) {
        return nullptr;
    }
    const int depth = state.depthTest ? (state.depthWrite ? DEPTH_TEST_WRITE : DEPTH_TEST) : DEPTH_OFF;
    const bool wide = s_kernels.load(std::memory_order_relaxed) != KERNELS_PORTABLE;
    if (format == TARGET_RGB565) {
        return wide ? PickForFormat<true, TARGET_RGB565>(state, depth, textureAdd)
                    : PickForFormat<false, TARGET_RGB565>(state, depth, textureAdd);
    }
    return wide ? PickForFormat<true, TARGET_XRGB8888>(state, depth, textureAdd)
                : PickForFormat<false, TARGET_XRGB8888>(state, depth, textureAdd);
}

void TextureAddRows565(const TexAddRow& job) {
    const uint8_t kernels = s_kernels.load(std::memory_order_relaxed);
#if defined(__SSE2__)
    // Targets narrower than a group of eight take the four-pixel code.
    if (kernels == KERNELS_AVX2 && job.width >= 8) return TextureAddRows565Avx2(job);
    if (kernels != KERNELS_PORTABLE) return TextureAddRows565Sse2(job);
#endif
    (void)kernels;
    TextureAddRows565Portable(job);
}
