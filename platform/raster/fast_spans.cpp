#include "platform/raster/span.h"

#include <atomic>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "platform/raster/raster_constants.h"
#include "platform/raster/quad_blend.h"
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

using namespace quad_blend;

namespace {

template <int DEPTH>
inline bool DepthPasses(const float* depth, int32_t x, float z, uint8_t pass)
{
    if (DEPTH == DEPTH_OFF)
        return true;
    const float d = depth[x];
    const uint8_t outcome = z < d ? DEPTH_PASS_LESS : (z == d ? DEPTH_PASS_EQUAL : DEPTH_PASS_GREATER);
    return (outcome & pass) != 0;
}

// Clamped texturing, modulated by the diffuse colour, added to the target.
template <bool POINT, int DEPTH, int FMT>
void TextureAddSpan(const SpanJob& job)
{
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
            if (DEPTH == DEPTH_TEST_WRITE)
                depth[x] = z;
        }
        color = color + colorStep;
        if (DEPTH != DEPTH_OFF)
            z += zStep;
        s += sStep;
        t += tStep;
    }
}

// Untextured src*As + dst*(1-As).
template <int DEPTH, int FMT>
void AlphaSpan(const SpanJob& job)
{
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
                const f32x4 dst =
                    ToFloat(i32x4{(int32_t)(d & 255), (int32_t)((d >> 8) & 255), (int32_t)((d >> 16) & 255), 0});
                // max(out, 0) with out first: a NaN comes out as 0.
                const i32x4 v = RoundToInt(Min(Max(src + dst * keep, SplatF32x4(0.0f)), SplatF32x4(255.0f)));
                *p = (uint32_t)v[0] | ((uint32_t)v[1] << 8) | ((uint32_t)v[2] << 16);
            }
            if (DEPTH == DEPTH_TEST_WRITE)
                depth[x] = z;
        }
        color = color + colorStep;
        if (DEPTH != DEPTH_OFF)
            z += zStep;
    }
}

// ---- W pixels at a time, on the portable lanes ----
//
// The loops below compute, lane by lane, the very operations of the one-pixel code above:
// texel positions are stepped in 64-bit integers per pixel, colour and depth by the same
// sequence of float additions, and each channel's weighted sum (an exact integer below
// 2^24, formed as four products of a raw texel and a tap weight in any order) meets the
// same float product. Only the layout changes: one vector holds a channel of W pixels.
// What is left of a span after the last whole group takes the narrower loops.

// W sequential values v, v + step, ... (the one-pixel loop's sums); v moves past them.
template <int W>
[[gnu::always_inline]] inline void StepLanes(typename Lanes<W>::F* out, float* v, float step)
{
    for (int k = 0; k < W; ++k) {
        (*out)[k] = *v;
        *v += step;
    }
}

// Per-pixel depth outcomes for W pixels (all ones where the test passes); unordered
// compares read as "greater", as in the one-pixel test.
template <int W, int DEPTH>
[[gnu::always_inline]] inline void DepthLanes(typename Lanes<W>::I* mask, const float* depth,
                                              const typename Lanes<W>::F& z, uint8_t pass)
{
    typedef typename Lanes<W>::F F;
    typedef typename Lanes<W>::I I;
    if (DEPTH == DEPTH_OFF) {
        *mask = I{} - 1;
        return;
    }
    F d;
    std::memcpy(&d, depth, sizeof(d));
    const I lt = z < d, eq = z == d;
    I m = I{};
    if (pass & DEPTH_PASS_LESS)
        m |= lt;
    if (pass & DEPTH_PASS_EQUAL)
        m |= eq;
    if (pass & DEPTH_PASS_GREATER)
        m |= ~(lt | eq);
    *mask = m;
}

template <int W, int DEPTH>
[[gnu::always_inline]] inline void StoreDepthLanes(float* depth, const typename Lanes<W>::F& z,
                                                   const typename Lanes<W>::I& pass)
{
    if (DEPTH != DEPTH_TEST_WRITE)
        return;
    typename Lanes<W>::F d;
    std::memcpy(&d, depth, sizeof(d));
    d = pass ? z : d;
    std::memcpy(depth, &d, sizeof(d));
}

// The colours of W pixels from `color` on, as channel vectors; color moves past them.
template <int W>
[[gnu::always_inline]] inline void ColourLanes(typename Lanes<W>::F* ch, f32x4* color, const f32x4& step)
{
    u32x4 rows[W];
    for (int k = 0; k < W; ++k) {
        rows[k] = (u32x4)*color;
        *color = *color + step;
    }
    typename Lanes<W>::U out[4];
    Transpose4<W>(rows, out);
    for (int c = 0; c < 4; ++c)
        ch[c] = (typename Lanes<W>::F)out[c];
}

template <int W, bool POINT, int DEPTH, int FMT>
void TextureAddSpanLanes(const SpanJob& job)
{
    typedef typename Lanes<W>::F F;
    typedef typename Lanes<W>::I I;
    typedef typename Lanes<W>::U U;
    typedef typename Lanes<W>::U16 U16;
    const RasterTexture* tex = job.texture;
    const int64_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const f32x4 scale = (TargetStepsF32x4<FMT>() * LoadF32x4(tex->quadScale)) * SplatF32x4(1.0f / 65536.0f);
    void* row = job.colorRow;
    float* depth = job.depthRow;
    f32x4 color = LoadF32x4(job.color);
    const f32x4 colorStep = LoadF32x4(job.colorStep);
    const bool flatColor = colorStep[0] == 0.0f && colorStep[1] == 0.0f && colorStep[2] == 0.0f && colorStep[3] == 0.0f;
    float z = job.z;
    const float zStep = job.zStep;
    int64_t s = job.s + HALF_256TH, t = job.t + HALF_256TH;
    const int64_t sStep = job.sStep, tStep = job.tStep;
    const uint8_t pass = job.depthPass;
    const int64_t iLow = POINT ? 0 : -1, jLow = POINT ? 0 : -1;
    const int32_t end = job.x0 + job.count;
    // Channel factors, colour x scale; fixed for a flat colour.
    F mul[4] = {};
    if (flatColor) {
        const f32x4 m = color * scale;
        for (int c = 0; c < 4; ++c)
            mul[c] = F{} + m[c];
    }
    int32_t x = job.x0;
    for (; x + W <= end; x += W) {
        if (!flatColor) {
            F ch[4] = {};
            ColourLanes<W>(ch, &color, colorStep);
            for (int c = 0; c < 4; ++c)
                mul[c] = ch[c] * scale[c];
        }
        F zv{};
        I passMask = I{} - 1;
        if (DEPTH != DEPTH_OFF) {
            StepLanes<W>(&zv, &z, zStep);
            DepthLanes<W, DEPTH>(&passMask, depth + x, zv, pass);
            if (!AnyLane<W>(passMask)) {
                s += W * sStep;
                t += W * tStep;
                continue;
            }
        }
        I offset{};
        F fs{}, ft{};
        for (int k = 0; k < W; ++k) {
            const int64_t qs = s >> 24, qt = t >> 24;
            int64_t i0 = qs >> 8, j0 = qt >> 8;
            i0 = i0 < iLow ? iLow : (i0 > w - 1 ? w - 1 : i0);
            j0 = j0 < jLow ? jLow : (j0 > h - 1 ? h - 1 : j0);
            offset[k] = (int32_t)(16 * ((j0 + 1) * stride + i0 + 1));
            fs[k] = POINT ? 0.0f : (float)(int32_t)(qs & 255);
            ft[k] = POINT ? 0.0f : (float)(int32_t)(qt & 255);
            s += sStep;
            t += tStep;
        }
        U bgTop, raTop, bgBot, raBot;
        GatherQuads<W>(quads, offset, &bgTop, &raTop, &bgBot, &raBot);
        // Black texels add nothing, and the one-pixel loop leaves their pixels alone.
        const I black = ((bgTop | bgBot | ((raTop | raBot) & 0xFFFFu)) == 0u);
        const F gsw = 256.0f - fs, gtw = 256.0f - ft;
        const F w00 = gsw * gtw, w10 = fs * gtw, w01 = gsw * ft, w11 = fs * ft;
#define TAP(v, shift) __builtin_convertvector(((v) >> (shift)) & 255u, F)
        const F vB = (TAP(bgTop, 0) * w00 + TAP(bgTop, 8) * w10 + TAP(bgBot, 0) * w01 + TAP(bgBot, 8) * w11) * mul[0];
        const F vG =
            (TAP(bgTop, 16) * w00 + TAP(bgTop, 24) * w10 + TAP(bgBot, 16) * w01 + TAP(bgBot, 24) * w11) * mul[1];
        const F vR = (TAP(raTop, 0) * w00 + TAP(raTop, 8) * w10 + TAP(raBot, 0) * w01 + TAP(raBot, 8) * w11) * mul[2];
        const int32_t fieldMax = FMT == TARGET_RGB565 ? 31 : 255;
        I srcB, srcG, srcR;
        RoundClamped<W>(&srcB, vB, fieldMax);
        RoundClamped<W>(&srcG, vG, FMT == TARGET_RGB565 ? 63 : 255);
        RoundClamped<W>(&srcR, vR, fieldMax);
        if (FMT == TARGET_RGB565) {
            uint16_t* p = (uint16_t*)row + x;
            const I old = __builtin_convertvector(LoadLanes<U16>(p), I);
            I outB = srcB + (old & 31), outG = srcG + ((old >> 5) & 63), outR = srcR + (old >> 11);
            outB = outB < 31 ? outB : I{} + 31;
            outG = outG < 63 ? outG : I{} + 63;
            outR = outR < 31 ? outR : I{} + 31;
            const I out = passMask ? (outB | (outG << 5) | (outR << 11)) : old;
            StoreLanes(p, NarrowU16<W>(out));
        } else {
            // A pixel whose four steps all round to 0 keeps its stored value, alpha byte
            // too; the others lose their alpha byte. (Rounds to 0: within [-0.5, 0.5].)
            const F vA =
                (TAP(raTop, 16) * w00 + TAP(raTop, 24) * w10 + TAP(raBot, 16) * w01 + TAP(raBot, 24) * w11) * mul[3];
            const I zero = (vB >= -0.5f) & (vB <= 0.5f) & (vG >= -0.5f) & (vG <= 0.5f) & (vR >= -0.5f) & (vR <= 0.5f) &
                           (vA >= -0.5f) & (vA <= 0.5f);
            uint32_t* p = (uint32_t*)row + x;
            I old;
            std::memcpy(&old, p, sizeof(old));
            I outB = srcB + (old & 255), outG = srcG + ((old >> 8) & 255), outR = srcR + ((old >> 16) & 255);
            outB = outB < 255 ? outB : I{} + 255;
            outG = outG < 255 ? outG : I{} + 255;
            outR = outR < 255 ? outR : I{} + 255;
            const I keep = zero | black | ~passMask;
            const I out = keep ? old : (outB | (outG << 8) | (outR << 16));
            std::memcpy(p, &out, sizeof(out));
        }
#undef TAP
        if (FMT == TARGET_RGB565)
            (void)black;
        StoreDepthLanes<W, DEPTH>(depth + x, zv, passMask);
    }
    if (x < end) {
        SpanJob tail = job;
        tail.x0 = x;
        tail.count = end - x;
        StoreF32x4(tail.color, color);
        tail.z = z;
        tail.s = s - HALF_256TH;
        tail.t = t - HALF_256TH;
        if (W == 8)
            TextureAddSpanLanes<4, POINT, DEPTH, FMT>(tail);
        else
            TextureAddSpan<POINT, DEPTH, FMT>(tail);
    }
}

template <int W, int DEPTH, int FMT>
void AlphaSpanLanes(const SpanJob& job)
{
    typedef typename Lanes<W>::F F;
    typedef typename Lanes<W>::I I;
    typedef typename Lanes<W>::U16 U16;
    void* row = job.colorRow;
    float* depth = job.depthRow;
    f32x4 color = LoadF32x4(job.color);
    const f32x4 colorStep = LoadF32x4(job.colorStep);
    const bool flatColor = colorStep[0] == 0.0f && colorStep[1] == 0.0f && colorStep[2] == 0.0f && colorStep[3] == 0.0f;
    float z = job.z;
    const float zStep = job.zStep;
    const uint8_t pass = job.depthPass;
    const f32x4 steps = TargetStepsF32x4<FMT>();
    // Source terms and the kept fraction per channel.
    F src[3] = {}, keep{};
    auto prepare = [&](const F* ch) {
        for (int c = 0; c < 3; ++c)
            src[c] = (ch[c] * ch[3]) * steps[c];
        keep = 1.0f - ch[3];
    };
    if (flatColor) {
        F ch[4] = {};
        for (int c = 0; c < 4; ++c)
            ch[c] = F{} + color[c];
        prepare(ch);
    }
    int32_t x = job.x0;
    const int32_t end = job.x0 + job.count;
    for (; x + W <= end; x += W) {
        if (!flatColor) {
            F ch[4] = {};
            ColourLanes<W>(ch, &color, colorStep);
            prepare(ch);
        }
        F zv{};
        I passMask = I{} - 1;
        if (DEPTH != DEPTH_OFF) {
            StepLanes<W>(&zv, &z, zStep);
            DepthLanes<W, DEPTH>(&passMask, depth + x, zv, pass);
            if (!AnyLane<W>(passMask))
                continue;
        }
        if (FMT == TARGET_RGB565) {
            uint16_t* p = (uint16_t*)row + x;
            const I old = __builtin_convertvector(LoadLanes<U16>(p), I);
            const F dB = __builtin_convertvector(old & 31, F);
            const F dG = __builtin_convertvector((old >> 5) & 63, F);
            const F dR = __builtin_convertvector(old >> 11, F);
            I oB, oG, oR;
            RoundClamped<W>(&oB, src[0] + dB * keep, 31);
            RoundClamped<W>(&oG, src[1] + dG * keep, 63);
            RoundClamped<W>(&oR, src[2] + dR * keep, 31);
            const I out = passMask ? (oB | (oG << 5) | (oR << 11)) : old;
            StoreLanes(p, NarrowU16<W>(out));
        } else {
            uint32_t* p = (uint32_t*)row + x;
            I old;
            std::memcpy(&old, p, sizeof(old));
            const F dB = __builtin_convertvector(old & 255, F);
            const F dG = __builtin_convertvector((old >> 8) & 255, F);
            const F dR = __builtin_convertvector((old >> 16) & 255, F);
            I oB, oG, oR;
            RoundClamped<W>(&oB, src[0] + dB * keep, 255);
            RoundClamped<W>(&oG, src[1] + dG * keep, 255);
            RoundClamped<W>(&oR, src[2] + dR * keep, 255);
            const I out = passMask ? (oB | (oG << 8) | (oR << 16)) : old;
            std::memcpy(p, &out, sizeof(out));
        }
        StoreDepthLanes<W, DEPTH>(depth + x, zv, passMask);
    }
    if (x < end) {
        SpanJob tail = job;
        tail.x0 = x;
        tail.count = end - x;
        StoreF32x4(tail.color, color);
        tail.z = z;
        if (W == 8)
            AlphaSpanLanes<4, DEPTH, FMT>(tail);
        else
            AlphaSpan<DEPTH, FMT>(tail);
    }
}

// The entries the spans are chosen from, each compiled whole for its processor.
template <bool POINT, int DEPTH, int FMT>
LANES4_TARGET void TextureAddSpanL4(const SpanJob& job)
{
    TextureAddSpanLanes<4, POINT, DEPTH, FMT>(job);
}

template <bool POINT, int DEPTH, int FMT>
LANES8_TARGET void TextureAddSpanL8(const SpanJob& job)
{
    TextureAddSpanLanes<8, POINT, DEPTH, FMT>(job);
}

template <int DEPTH, int FMT>
LANES4_TARGET void AlphaSpanL4(const SpanJob& job)
{
    AlphaSpanLanes<4, DEPTH, FMT>(job);
}

template <int DEPTH, int FMT>
LANES8_TARGET void AlphaSpanL8(const SpanJob& job)
{
    AlphaSpanLanes<8, DEPTH, FMT>(job);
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
inline __m128 TargetSteps()
{
    return FMT == TARGET_RGB565 ? _mm_setr_ps(31.0f, 63.0f, 31.0f, 0.0f) : _mm_setr_ps(255.0f, 255.0f, 255.0f, 0.0f);
}

// Per-pixel depth outcome masks for four pixels (all ones where the test passes).
template <int DEPTH>
inline __m128 DepthMask4(const float* depth, int32_t x, __m128 z, uint8_t pass)
{
    if (DEPTH == DEPTH_OFF)
        return _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 d = _mm_loadu_ps(depth + x);
    const __m128 lt = _mm_cmplt_ps(z, d), eq = _mm_cmpeq_ps(z, d);
    // Unordered compares read as "greater", as in the one-pixel test.
    const __m128 gt = _mm_andnot_ps(_mm_or_ps(lt, eq), _mm_castsi128_ps(_mm_set1_epi32(-1)));
    __m128 m = _mm_setzero_ps();
    if (pass & DEPTH_PASS_LESS)
        m = _mm_or_ps(m, lt);
    if (pass & DEPTH_PASS_EQUAL)
        m = _mm_or_ps(m, eq);
    if (pass & DEPTH_PASS_GREATER)
        m = _mm_or_ps(m, gt);
    return m;
}

// Four sequential z values, stepped exactly as the one-pixel loop steps them.
inline __m128 StepZ4(float* z, float zStep)
{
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
inline void StoreDepth4(float* depth, int32_t x, __m128 z, __m128 pass)
{
    if (DEPTH != DEPTH_TEST_WRITE)
        return;
    const __m128 d = _mm_loadu_ps(depth + x);
    _mm_storeu_ps(depth + x, _mm_or_ps(_mm_and_ps(pass, z), _mm_andnot_ps(pass, d)));
}

template <bool POINT, int DEPTH, int FMT>
void TextureAddSpan4(const SpanJob& job)
{
    const RasterTexture* tex = job.texture;
    const int64_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const __m128 scale =
        _mm_mul_ps(_mm_mul_ps(TargetSteps<FMT>(), _mm_loadu_ps(tex->quadScale)), _mm_set1_ps(1.0f / 65536.0f));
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
        const __m128i rgbTaps =
            _mm_or_si128(_mm_or_si128(bgTop, bgBot), _mm_and_si128(_mm_or_si128(raTop, raBot), _mm_set1_epi32(0xFFFF)));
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
            __m128i keep =
                _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(k01), _mm_castsi128_ps(k23), _MM_SHUFFLE(2, 0, 2, 0)));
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
void AlphaSpan4(const SpanJob& job)
{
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
    if (flatColor)
        prepare(color, color, color, color);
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
            if (_mm_movemask_ps(passMask) == 0)
                continue;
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

#endif // __SSE2__

template <int FAMILY, int DEPTH, int FMT>
SpanFunc TextureAdd(bool point)
{
    if (FAMILY == KERNELS_LANES4)
        return point ? &TextureAddSpanL4<true, DEPTH, FMT> : &TextureAddSpanL4<false, DEPTH, FMT>;
    if (FAMILY == KERNELS_LANES8)
        return point ? &TextureAddSpanL8<true, DEPTH, FMT> : &TextureAddSpanL8<false, DEPTH, FMT>;
#if defined(__SSE2__)
    if (FAMILY == KERNELS_SSE2 || FAMILY == KERNELS_AVX2)
        return point ? &TextureAddSpan4<true, DEPTH, FMT> : &TextureAddSpan4<false, DEPTH, FMT>;
#endif
    return point ? &TextureAddSpan<true, DEPTH, FMT> : &TextureAddSpan<false, DEPTH, FMT>;
}

template <int FAMILY, int DEPTH, int FMT>
SpanFunc Alpha()
{
    if (FAMILY == KERNELS_LANES4)
        return &AlphaSpanL4<DEPTH, FMT>;
    if (FAMILY == KERNELS_LANES8)
        return &AlphaSpanL8<DEPTH, FMT>;
#if defined(__SSE2__)
    if (FAMILY == KERNELS_SSE2 || FAMILY == KERNELS_AVX2)
        return &AlphaSpan4<DEPTH, FMT>;
#endif
    return &AlphaSpan<DEPTH, FMT>;
}

template <int FAMILY, int FMT>
SpanFunc PickForFormat(const RasterState& state, int depth, bool textureAdd)
{
    const bool point = state.filter == FILTER_POINT;
    if (textureAdd) {
        if (depth == DEPTH_OFF)
            return TextureAdd<FAMILY, DEPTH_OFF, FMT>(point);
        if (depth == DEPTH_TEST)
            return TextureAdd<FAMILY, DEPTH_TEST, FMT>(point);
        return TextureAdd<FAMILY, DEPTH_TEST_WRITE, FMT>(point);
    }
    if (depth == DEPTH_OFF)
        return Alpha<FAMILY, DEPTH_OFF, FMT>();
    if (depth == DEPTH_TEST)
        return Alpha<FAMILY, DEPTH_TEST, FMT>();
    return Alpha<FAMILY, DEPTH_TEST_WRITE, FMT>();
}

template <int FMT>
SpanFunc PickForFamily(RasterKernels family, const RasterState& state, int depth, bool textureAdd)
{
    switch (family) {
    case KERNELS_LANES4:
        return PickForFormat<KERNELS_LANES4, FMT>(state, depth, textureAdd);
    case KERNELS_LANES8:
        return PickForFormat<KERNELS_LANES8, FMT>(state, depth, textureAdd);
    case KERNELS_SSE2:
    case KERNELS_AVX2:
        return PickForFormat<KERNELS_SSE2, FMT>(state, depth, textureAdd);
    default:
        return PickForFormat<KERNELS_PORTABLE, FMT>(state, depth, textureAdd);
    }
}

[[maybe_unused]] bool HasAvx2()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

bool HasSse41()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
#else
    return true;
#endif
}

// On x86-64 the x86 copies stay first for now: the portable eight lanes take about a
// fifth more instructions for the whole frame (the sprite rows half as many again).
RasterKernels BestKernels()
{
#if defined(__SSE2__)
    return HasAvx2() ? KERNELS_AVX2 : KERNELS_SSE2;
#else
    return KERNELS_LANES8;
#endif
}

std::atomic<uint8_t> s_kernels{(uint8_t)BestKernels()};

} // namespace

RasterKernels quad_blend::ActiveKernels() { return (RasterKernels)s_kernels.load(std::memory_order_relaxed); }

RasterKernels BestRasterKernels() { return BestKernels(); }

bool RasterKernelsAvailable(RasterKernels kernels)
{
    switch (kernels) {
    case KERNELS_PORTABLE:
        return true;
    case KERNELS_LANES4:
        return HasSse41();
    case KERNELS_LANES8:
#if defined(__x86_64__)
        return HasAvx2();
#else
        return true;
#endif
    case KERNELS_SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case KERNELS_AVX2:
#if defined(__SSE2__)
        return HasAvx2();
#else
        return false;
#endif
    }
    return false;
}

bool UseRasterKernels(RasterKernels kernels)
{
    if (!RasterKernelsAvailable(kernels))
        return false;
    s_kernels.store((uint8_t)kernels, std::memory_order_relaxed);
    return true;
}

SpanFunc ChooseFastSpanFunc(const RasterState& state, RasterTargetFormat format)
{
    if (!state.blend)
        return nullptr;
    const bool add = state.srcFactor == FACTOR_ONE && state.dstFactor == FACTOR_ONE;
    const bool alpha = state.srcFactor == FACTOR_SRCALPHA && state.dstFactor == FACTOR_INVSRCALPHA;
    bool textureAdd = false;
    if (state.texture) {
        if (!add || !state.texture->quads)
            return nullptr;
        if (state.addressU != ADDRESS_CLAMP || state.addressV != ADDRESS_CLAMP)
            return nullptr;
        textureAdd = true;
    } else if (!alpha) {
        return nullptr;
    }
    const int depth = state.depthTest ? (state.depthWrite ? DEPTH_TEST_WRITE : DEPTH_TEST) : DEPTH_OFF;
    const RasterKernels family = (RasterKernels)s_kernels.load(std::memory_order_relaxed);
    if (format == TARGET_RGB565)
        return PickForFamily<TARGET_RGB565>(family, state, depth, textureAdd);
    return PickForFamily<TARGET_XRGB8888>(family, state, depth, textureAdd);
}
