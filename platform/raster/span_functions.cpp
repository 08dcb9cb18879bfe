#include "platform/raster/span.h"

#include <emmintrin.h>

#include <utility>

// Pixels are one __m128 each, lanes B, G, R, A in [0, 1]. Texel coordinates round to
// 1/256 texel before the floor, as the fixed-point hardware this imitates did, so that an
// exact texel centre never comes out a hair below itself.

namespace {

enum TexMode { TEX_NONE = 0, TEX_POINT = 1, TEX_LINEAR = 2 };
enum BlendMode { BLEND_OFF = 0, BLEND_ADD = 1, BLEND_ALPHA = 2, BLEND_GENERIC = 3 };
enum DepthMode { DEPTH_OFF = 0, DEPTH_TEST = 1, DEPTH_TEST_WRITE = 2 };

constexpr int64_t HALF_256TH = int64_t(1) << 23; // 1/512 texel in 32.32

template <bool CLAMP>
inline int32_t Address(int32_t i, int32_t size) {
    if (CLAMP) {
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    }
    if ((size & (size - 1)) == 0) return i & (size - 1);
    int32_t m = i % size;
    return m < 0 ? m + size : m;
}

// CLAMP bit 0: clamp u, bit 1: clamp v; otherwise wrap.
template <int TEX, int CLAMP>
inline __m128 Sample(const RasterTexture* tex, int64_t s, int64_t t) {
    constexpr bool CU = (CLAMP & 1) != 0, CV = (CLAMP & 2) != 0;
    const int32_t w = tex->width, h = tex->height;
    if (TEX == TEX_POINT) {
        int32_t i = Address<CU>((int32_t)((s + HALF_256TH) >> 32), w);
        int32_t j = Address<CV>((int32_t)((t + HALF_256TH) >> 32), h);
        return _mm_loadu_ps(tex->texels + 4 * ((int64_t)j * w + i));
    }
    int64_t qs = (s + HALF_256TH) >> 24; // 1/256 texel units
    int64_t qt = (t + HALF_256TH) >> 24;
    int32_t i0 = (int32_t)(qs >> 8), j0 = (int32_t)(qt >> 8);
    __m128 fs = _mm_set1_ps((float)(qs & 255) * (1.0f / 256.0f));
    __m128 ft = _mm_set1_ps((float)(qt & 255) * (1.0f / 256.0f));
    int32_t ia = Address<CU>(i0, w), ib = Address<CU>(i0 + 1, w);
    int32_t ja = Address<CV>(j0, h), jb = Address<CV>(j0 + 1, h);
    const float* rowA = tex->texels + 4 * (int64_t)ja * w;
    const float* rowB = tex->texels + 4 * (int64_t)jb * w;
    __m128 t00 = _mm_loadu_ps(rowA + 4 * ia), t10 = _mm_loadu_ps(rowA + 4 * ib);
    __m128 t01 = _mm_loadu_ps(rowB + 4 * ia), t11 = _mm_loadu_ps(rowB + 4 * ib);
    __m128 top = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), fs));
    __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), fs));
    return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ft));
}

// Stored pixel to [0, 1]; the missing destination alpha reads as 1.
template <int FMT>
inline __m128 LoadDst(const void* row, int32_t x) {
    if (FMT == TARGET_RGB565) {
        const uint16_t d = ((const uint16_t*)row)[x];
        __m128i v = _mm_and_si128(_mm_set1_epi32(d), _mm_setr_epi32(0x001F, 0x07E0, 0xF800, 0));
        __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(v),
                              _mm_setr_ps(1.0f / 31.0f, 1.0f / (63.0f * 32.0f), 1.0f / (31.0f * 2048.0f), 0.0f));
        return _mm_or_ps(f, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
    }
    const uint32_t d = ((const uint32_t*)row)[x];
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)d), _mm_setzero_si128());
    v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
    __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 255.0f));
    return _mm_or_ps(_mm_and_ps(f, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))),
                     _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

// Clamp to [0, 1] and round to nearest (the conversion's default mode: ties to even).
template <int FMT>
inline void StoreDst(void* row, int32_t x, __m128 c) {
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    if (FMT == TARGET_RGB565) {
        __m128i v = _mm_cvtps_epi32(_mm_mul_ps(c, _mm_setr_ps(31.0f, 63.0f, 31.0f, 0.0f)));
        v = _mm_packs_epi32(v, v);
        __m128i m = _mm_madd_epi16(v, _mm_setr_epi16(1, 32, 2048, 0, 0, 0, 0, 0));
        uint32_t p = (uint32_t)_mm_cvtsi128_si32(m) + (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(m, 4));
        ((uint16_t*)row)[x] = (uint16_t)p;
        return;
    }
    __m128i v = _mm_cvtps_epi32(_mm_mul_ps(c, _mm_setr_ps(255.0f, 255.0f, 255.0f, 0.0f)));
    v = _mm_packs_epi32(v, v);
    v = _mm_packus_epi16(v, v);
    ((uint32_t*)row)[x] = (uint32_t)_mm_cvtsi128_si32(v);
}

inline __m128 Factor(RasterBlendFactor f, __m128 src) {
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 a = _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3));
    switch (f) {
    case FACTOR_ZERO: return _mm_setzero_ps();
    case FACTOR_ONE: return one;
    case FACTOR_SRCCOLOR: return src;
    case FACTOR_INVSRCCOLOR: return _mm_sub_ps(one, src);
    case FACTOR_SRCALPHA: return a;
    case FACTOR_INVSRCALPHA: return _mm_sub_ps(one, a);
    }
    return one;
}

template <int TEX, int CLAMP, int BLEND, int DEPTH, int FMT>
void Span(const SpanJob& job) {
    void* row = job.colorRow;
    float* depth = job.depthRow;
    __m128 color = _mm_loadu_ps(job.color);
    const __m128 colorStep = _mm_loadu_ps(job.colorStep);
    float z = job.z;
    const float zStep = job.zStep;
    int64_t s = job.s, t = job.t;
    const int64_t sStep = job.sStep, tStep = job.tStep;
    const RasterTexture* tex = job.texture;
    const uint8_t pass = job.depthPass;
    const int32_t end = job.x0 + job.count;
    for (int32_t x = job.x0; x < end; ++x) {
        bool draw = true;
        if (DEPTH != DEPTH_OFF) {
            const float d = depth[x];
            const uint8_t outcome = z < d ? DEPTH_PASS_LESS : (z == d ? DEPTH_PASS_EQUAL : DEPTH_PASS_GREATER);
            draw = (outcome & pass) != 0;
        }
        if (draw) {
            __m128 src = color;
            if (TEX != TEX_NONE) src = _mm_mul_ps(src, Sample<TEX, CLAMP>(tex, s, t));
            __m128 out;
            if (BLEND == BLEND_OFF) {
                out = src;
            } else if (BLEND == BLEND_ADD) {
                out = _mm_add_ps(src, LoadDst<FMT>(row, x));
            } else if (BLEND == BLEND_ALPHA) {
                const __m128 dst = LoadDst<FMT>(row, x);
                const __m128 a = _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3));
                out = _mm_add_ps(_mm_mul_ps(src, a), _mm_mul_ps(dst, _mm_sub_ps(_mm_set1_ps(1.0f), a)));
            } else {
                const __m128 dst = LoadDst<FMT>(row, x);
                out = _mm_add_ps(_mm_mul_ps(src, Factor(job.srcFactor, src)),
                                 _mm_mul_ps(dst, Factor(job.dstFactor, src)));
            }
            StoreDst<FMT>(row, x, out);
            if (DEPTH == DEPTH_TEST_WRITE) depth[x] = z;
        }
        color = _mm_add_ps(color, colorStep);
        if (DEPTH != DEPTH_OFF) z += zStep;
        if (TEX != TEX_NONE) {
            s += sStep;
            t += tStep;
        }
    }
}

constexpr int TEX_MODES = 3, CLAMP_MODES = 4, BLEND_MODES = 4, DEPTH_MODES = 3, FORMATS = 2;
constexpr int SPAN_COUNT = TEX_MODES * CLAMP_MODES * BLEND_MODES * DEPTH_MODES * FORMATS;

constexpr int SpanIndex(int tex, int clamp, int blend, int depth, int fmt) {
    return (((tex * CLAMP_MODES + clamp) * BLEND_MODES + blend) * DEPTH_MODES + depth) * FORMATS + fmt;
}

template <int I>
constexpr SpanFunc SpanAt() {
    constexpr int fmt = I % FORMATS;
    constexpr int depth = (I / FORMATS) % DEPTH_MODES;
    constexpr int blend = (I / (FORMATS * DEPTH_MODES)) % BLEND_MODES;
    constexpr int clamp = (I / (FORMATS * DEPTH_MODES * BLEND_MODES)) % CLAMP_MODES;
    constexpr int tex = I / (FORMATS * DEPTH_MODES * BLEND_MODES * CLAMP_MODES);
    return &Span<tex, clamp, blend, depth, fmt>;
}

template <typename Seq>
struct SpanTable;
template <int... I>
struct SpanTable<std::integer_sequence<int, I...>> {
    static constexpr SpanFunc table[] = {SpanAt<I>()...};
};

const SpanFunc* const SPAN_TABLE = SpanTable<std::make_integer_sequence<int, SPAN_COUNT>>::table;

} // namespace

SpanFunc ChooseSpanFunc(const RasterState& state, RasterTargetFormat format) {
    if (SpanFunc fast = ChooseFastSpanFunc(state, format)) return fast;
    int tex = TEX_NONE;
    if (state.texture) tex = state.filter == FILTER_LINEAR ? TEX_LINEAR : TEX_POINT;
    const int clamp = (state.addressU == ADDRESS_CLAMP ? 1 : 0) | (state.addressV == ADDRESS_CLAMP ? 2 : 0);
    int blend = BLEND_OFF;
    if (state.blend) {
        if (state.srcFactor == FACTOR_ONE && state.dstFactor == FACTOR_ONE) blend = BLEND_ADD;
        else if (state.srcFactor == FACTOR_SRCALPHA && state.dstFactor == FACTOR_INVSRCALPHA) blend = BLEND_ALPHA;
        else if (state.srcFactor == FACTOR_ONE && state.dstFactor == FACTOR_ZERO) blend = BLEND_OFF;
        else blend = BLEND_GENERIC;
    }
    int depth = DEPTH_OFF;
    if (state.depthTest) depth = state.depthWrite ? DEPTH_TEST_WRITE : DEPTH_TEST;
    return SPAN_TABLE[SpanIndex(tex, clamp, blend, depth, format == TARGET_XRGB8888 ? 1 : 0)];
}
