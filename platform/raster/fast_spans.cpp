#include "platform/raster/span.h"

#include <emmintrin.h>

#include <utility>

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

enum DepthMode { DEPTH_OFF = 0, DEPTH_TEST = 1, DEPTH_TEST_WRITE = 2 };

constexpr int64_t HALF_256TH = int64_t(1) << 23; // 1/512 texel in 32.32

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

// Target steps B, G, R (lane 3 unused) to an R5G6B5 value; each lane already in range.
inline uint32_t Pack565(__m128i steps) {
    __m128i v = _mm_packs_epi32(steps, steps);
    v = _mm_max_epi16(_mm_min_epi16(v, _mm_setr_epi16(31, 63, 31, 0, 31, 63, 31, 0)), _mm_setzero_si128());
    const __m128i m = _mm_madd_epi16(v, _mm_setr_epi16(1, 32, 2048, 0, 0, 0, 0, 0));
    return (uint32_t)_mm_cvtsi128_si32(m) + (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(m, 4));
}

template <int FMT>
inline __m128 TargetSteps() {
    return FMT == TARGET_RGB565 ? _mm_setr_ps(31.0f, 63.0f, 31.0f, 0.0f) : _mm_setr_ps(255.0f, 255.0f, 255.0f, 0.0f);
}

// Clamped texturing, modulated by the diffuse colour, added to the target.
template <bool POINT, int DEPTH, int FMT>
void TextureAddSpan(const SpanJob& job) {
    const RasterTexture* tex = job.texture;
    const int64_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    // Raw weighted sums carry 65536 = 256 * 256 units of weight.
    const __m128 scale = _mm_mul_ps(_mm_mul_ps(TargetSteps<FMT>(), _mm_loadu_ps(tex->quadScale)),
                                    _mm_set1_ps(1.0f / 65536.0f));
    void* row = job.colorRow;
    float* depth = job.depthRow;
    __m128 color = _mm_loadu_ps(job.color);
    const __m128 colorStep = _mm_loadu_ps(job.colorStep);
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
            const __m128i q = _mm_loadu_si128((const __m128i*)(quads + 16 * ((j0 + 1) * stride + i0 + 1)));
            const __m128i zero = _mm_setzero_si128();
            // Black texels add nothing: skip them (B, G, R bytes of all four taps).
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(q, zero)) & 0x3F3F) == 0x3F3F) goto next;
            {
            __m128 sum;
            if (POINT) {
                sum = _mm_cvtepi32_ps(_mm_slli_epi32(
                    _mm_and_si128(_mm_unpacklo_epi8(q, zero), _mm_set1_epi32(0xFFFF)), 16));
            } else {
                const int32_t fs = (int32_t)(qs & 255), ft = (int32_t)(qt & 255);
                const __m128i ws = _mm_set1_epi32((fs << 16) | (256 - fs));
                const __m128 top = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi8(q, zero), ws));
                const __m128 bottom = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpackhi_epi8(q, zero), ws));
                sum = _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps((float)(256 - ft))),
                                 _mm_mul_ps(bottom, _mm_set1_ps((float)ft)));
            }
            const __m128i steps = _mm_cvtps_epi32(_mm_mul_ps(sum, _mm_mul_ps(color, scale)));
            // Under half a step in every channel: the stored value stays (most dim pixels).
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(steps, zero)) == 0xFFFF) goto next;
            if (FMT == TARGET_RGB565) {
                uint16_t* p = (uint16_t*)row + x;
                *p = AddSaturate565(Pack565(steps), *p);
            } else {
                uint32_t* p = (uint32_t*)row + x;
                __m128i v = _mm_packs_epi32(steps, steps);
                v = _mm_packus_epi16(v, v);
                v = _mm_adds_epu8(v, _mm_cvtsi32_si128((int)*p));
                *p = (uint32_t)_mm_cvtsi128_si32(v) & 0x00FFFFFFu;
            }
            }
        next:
            if (DEPTH == DEPTH_TEST_WRITE) depth[x] = z;
        }
        color = _mm_add_ps(color, colorStep);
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
    __m128 color = _mm_loadu_ps(job.color);
    const __m128 colorStep = _mm_loadu_ps(job.colorStep);
    float z = job.z;
    const float zStep = job.zStep;
    const uint8_t pass = job.depthPass;
    const __m128 steps = TargetSteps<FMT>();
    const int32_t end = job.x0 + job.count;
    for (int32_t x = job.x0; x < end; ++x) {
        if (DepthPasses<DEPTH>(depth, x, z, pass)) {
            const __m128 a = _mm_shuffle_ps(color, color, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 src = _mm_mul_ps(_mm_mul_ps(color, a), steps);
            const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), a);
            if (FMT == TARGET_RGB565) {
                uint16_t* p = (uint16_t*)row + x;
                const uint32_t d = *p;
                const __m128 dst = _mm_cvtepi32_ps(_mm_setr_epi32((int)(d & 31), (int)((d >> 5) & 63), (int)(d >> 11), 0));
                *p = (uint16_t)Pack565(_mm_cvtps_epi32(_mm_add_ps(src, _mm_mul_ps(dst, keep))));
            } else {
                uint32_t* p = (uint32_t*)row + x;
                __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)(*p & 0x00FFFFFFu)), _mm_setzero_si128());
                d = _mm_unpacklo_epi16(d, _mm_setzero_si128());
                const __m128 out = _mm_add_ps(src, _mm_mul_ps(_mm_cvtepi32_ps(d), keep));
                __m128i v = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
                v = _mm_packs_epi32(v, v);
                v = _mm_packus_epi16(v, v);
                *p = (uint32_t)_mm_cvtsi128_si32(v) & 0x00FFFFFFu;
            }
            if (DEPTH == DEPTH_TEST_WRITE) depth[x] = z;
        }
        color = _mm_add_ps(color, colorStep);
        if (DEPTH != DEPTH_OFF) z += zStep;
    }
}

template <int DEPTH, int FMT>
SpanFunc TextureAdd(bool point) {
    return point ? &TextureAddSpan<true, DEPTH, FMT> : &TextureAddSpan<false, DEPTH, FMT>;
}

template <int FMT>
SpanFunc PickForFormat(const RasterState& state, int depth, bool textureAdd) {
    const bool point = state.filter == FILTER_POINT;
    if (textureAdd) {
        if (depth == DEPTH_OFF) return TextureAdd<DEPTH_OFF, FMT>(point);
        if (depth == DEPTH_TEST) return TextureAdd<DEPTH_TEST, FMT>(point);
        return TextureAdd<DEPTH_TEST_WRITE, FMT>(point);
    }
    if (depth == DEPTH_OFF) return &AlphaSpan<DEPTH_OFF, FMT>;
    if (depth == DEPTH_TEST) return &AlphaSpan<DEPTH_TEST, FMT>;
    return &AlphaSpan<DEPTH_TEST_WRITE, FMT>;
}

} // namespace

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
    return format == TARGET_RGB565 ? PickForFormat<TARGET_RGB565>(state, depth, textureAdd)
                                   : PickForFormat<TARGET_XRGB8888>(state, depth, textureAdd);
}
