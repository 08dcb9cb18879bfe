/*
 * Generic pixel loops for any render state: the template Span is built for every combination of
 * texture mode, clamp mask, blend mode, depth mode and target format, and the combinations are
 * gathered at compile time into one flat table. ChooseSpanFunc first takes the integer span from
 * ChooseFastSpanFunc when there is one; otherwise it maps the state to the five indices and
 * returns that table entry. Each Span walks one row: it runs an optional depth test, multiplies an
 * optional texture sample into the interpolated colour, blends with the decoded destination, then
 * clamps, rounds and stores.
 */
#include "platform/raster/span.h"

#include <utility>

#include "platform/raster/raster_constants.h"
#include "platform/raster/simd.h"

// Pixels are one f32x4 each, lanes B, G, R, A in [0, 1]. Texel coordinates round to
// 1/256 texel before the floor, as the fixed-point hardware this imitates did, so that an
// exact texel centre never comes out a hair below itself.

namespace {

enum TexMode { TEX_NONE = 0, TEX_POINT = 1, TEX_LINEAR = 2 };
enum BlendMode { BLEND_OFF = 0, BLEND_ADD = 1, BLEND_ALPHA = 2, BLEND_GENERIC = 3 };

// Clamping pins i to [0, size - 1]. Wrapping masks power-of-two sizes and otherwise uses % with a
// sign fix, e.g. i = -1, size = 5: m = -1, giving 4.
template <bool CLAMP>
inline int32_t Address(int32_t i, int32_t size)
{
    if (CLAMP) {
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    }
    if ((size & (size - 1)) == 0)
        return i & (size - 1);
    int32_t m = i % size;
    return m < 0 ? m + size : m;
}

// CLAMP bit 0: clamp u, bit 1: clamp v; otherwise wrap.
template <int TEX, int CLAMP>
inline f32x4 Sample(const RasterTexture* tex, int64_t s, int64_t t)
{
    constexpr bool CU = (CLAMP & 1) != 0, CV = (CLAMP & 2) != 0;
    const int32_t w = tex->width, h = tex->height;
    if (TEX == TEX_POINT) {
        // Shifting a 32.32 value right by 32 floors it to the texel index after the 1/256 rounding
        // offset is added.
        int32_t i = Address<CU>((int32_t)((s + HALF_256TH) >> 32), w);
        int32_t j = Address<CV>((int32_t)((t + HALF_256TH) >> 32), h);
        return LoadF32x4(tex->texels + 4 * ((int64_t)j * w + i));
    }
    // Shifting by 24 leaves 8 fraction bits: the low byte is the weight and the rest the texel.
    // E.g. s = 2.75 texels gives qs = 704, i0 = 2 and fs = 0.75.
    int64_t qs = (s + HALF_256TH) >> 24; // 1/256 texel units
    int64_t qt = (t + HALF_256TH) >> 24;
    int32_t i0 = (int32_t)(qs >> 8), j0 = (int32_t)(qt >> 8);
    const f32x4 fs = SplatF32x4((float)(qs & 255) * (1.0f / 256.0f));
    const f32x4 ft = SplatF32x4((float)(qt & 255) * (1.0f / 256.0f));
    // The second tap is addressed on its own. At a clamped edge both taps read the same texel;
    // when wrapping, i0 + 1 = w reads texel 0.
    int32_t ia = Address<CU>(i0, w), ib = Address<CU>(i0 + 1, w);
    int32_t ja = Address<CV>(j0, h), jb = Address<CV>(j0 + 1, h);
    const float* rowA = tex->texels + 4 * (int64_t)ja * w;
    const float* rowB = tex->texels + 4 * (int64_t)jb * w;
    const f32x4 t00 = LoadF32x4(rowA + 4 * ia), t10 = LoadF32x4(rowA + 4 * ib);
    const f32x4 t01 = LoadF32x4(rowB + 4 * ia), t11 = LoadF32x4(rowB + 4 * ib);
    const f32x4 top = t00 + (t10 - t00) * fs;
    const f32x4 bottom = t01 + (t11 - t01) * fs;
    return top + (bottom - top) * ft;
}

// Stored pixel to [0, 1]; the missing destination alpha reads as 1.
template <int FMT>
inline f32x4 LoadDst(const void* row, int32_t x)
{
    if (FMT == TARGET_RGB565) {
        const int32_t d = ((const uint16_t*)row)[x];
        const i32x4 v = SplatI32x4(d) & i32x4{0x001F, 0x07E0, 0xF800, 0};
        // Each scale divides out both the field's shift and its range, e.g. a full green field
        // 0x07E0 = 63 x 32 gives 1.0.
        const f32x4 f = ToFloat(v) * f32x4{1.0f / 31.0f, 1.0f / (63.0f * 32.0f), 1.0f / (31.0f * 2048.0f), 0.0f};
        return f32x4{f[0], f[1], f[2], 1.0f};
    }
    const uint32_t d = ((const uint32_t*)row)[x];
    const i32x4 v = {(int32_t)(d & 255), (int32_t)((d >> 8) & 255), (int32_t)((d >> 16) & 255), 0};
    const f32x4 f = ToFloat(v) * SplatF32x4(1.0f / 255.0f);
    return f32x4{f[0], f[1], f[2], 1.0f};
}

// Clamp to [0, 1] and round to nearest (ties to even).
template <int FMT>
inline void StoreDst(void* row, int32_t x, f32x4 c)
{
    c = Min(Max(c, SplatF32x4(0.0f)), SplatF32x4(1.0f));
    if (FMT == TARGET_RGB565) {
        // The clamp before this keeps each rounded value inside its 5- or 6-bit field, so the
        // packing below cannot carry into a neighbour.
        const i32x4 v = RoundToInt(c * f32x4{31.0f, 63.0f, 31.0f, 0.0f});
        ((uint16_t*)row)[x] = (uint16_t)(v[0] + v[1] * 32 + v[2] * 2048);
        return;
    }
    const i32x4 v = RoundToInt(c * f32x4{255.0f, 255.0f, 255.0f, 0.0f});
    ((uint32_t*)row)[x] = (uint32_t)v[0] | ((uint32_t)v[1] << 8) | ((uint32_t)v[2] << 16);
}

// The alpha factors broadcast the source's lane 3. Any factor not listed gives one.
inline f32x4 Factor(RasterBlendFactor f, f32x4 src)
{
    const f32x4 one = SplatF32x4(1.0f);
    const f32x4 a = SplatLane3(src);
    switch (f) {
    case FACTOR_ZERO:
        return SplatF32x4(0.0f);
    case FACTOR_ONE:
        return one;
    case FACTOR_SRCCOLOR:
        return src;
    case FACTOR_INVSRCCOLOR:
        return one - src;
    case FACTOR_SRCALPHA:
        return a;
    case FACTOR_INVSRCALPHA:
        return one - a;
    }
    return one;
}

template <int TEX, int CLAMP, int BLEND, int DEPTH, int FMT>
void Span(const SpanJob& job)
{
    void* row = job.colorRow;
    float* depth = job.depthRow;
    f32x4 color = LoadF32x4(job.color);
    const f32x4 colorStep = LoadF32x4(job.colorStep);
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
            // Exactly one outcome bit is tested against the pass mask. A NaN z or NaN stored depth
            // compares neither less nor equal, so it counts as greater.
            const uint8_t outcome = z < d ? DEPTH_PASS_LESS : (z == d ? DEPTH_PASS_EQUAL : DEPTH_PASS_GREATER);
            draw = (outcome & pass) != 0;
        }
        if (draw) {
            f32x4 src = color;
            if (TEX != TEX_NONE)
                src = src * Sample<TEX, CLAMP>(tex, s, t);
            f32x4 out;
            if (BLEND == BLEND_OFF) {
                out = src;
            } else if (BLEND == BLEND_ADD) {
                out = src + LoadDst<FMT>(row, x);
            } else if (BLEND == BLEND_ALPHA) {
                const f32x4 dst = LoadDst<FMT>(row, x);
                const f32x4 a = SplatLane3(src);
                out = src * a + dst * (SplatF32x4(1.0f) - a);
            } else {
                const f32x4 dst = LoadDst<FMT>(row, x);
                // The factors are recomputed for every pixel from the runtime state, which is why
                // this mode has its own slot apart from the fixed add and alpha forms.
                out = src * Factor(job.srcFactor, src) + dst * Factor(job.dstFactor, src);
            }
            StoreDst<FMT>(row, x, out);
            if (DEPTH == DEPTH_TEST_WRITE)
                depth[x] = z;
        }
        // The attributes step even for pixels that fail the depth test, so each pixel's values
        // stay tied to its x.
        color = color + colorStep;
        if (DEPTH != DEPTH_OFF)
            z += zStep;
        if (TEX != TEX_NONE) {
            s += sStep;
            t += tStep;
        }
    }
}

constexpr int TEX_MODES = 3, CLAMP_MODES = 4, BLEND_MODES = 4, DEPTH_MODES = 3, FORMATS = 2;
constexpr int SPAN_COUNT = TEX_MODES * CLAMP_MODES * BLEND_MODES * DEPTH_MODES * FORMATS;

// This is a mixed-radix index with the format varying fastest; SpanAt below inverts it. E.g. (1,
// 3, 0, 2, 1) gives ((7 x 4 + 0) x 3 + 2) x 2 + 1 = 173.
constexpr int SpanIndex(int tex, int clamp, int blend, int depth, int fmt)
{
    return (((tex * CLAMP_MODES + clamp) * BLEND_MODES + blend) * DEPTH_MODES + depth) * FORMATS + fmt;
}

template <int I>
constexpr SpanFunc SpanAt()
{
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
    // One entry per index, 3 x 4 x 4 x 3 x 2 = 288 in all, each built from SpanAt's decoding of
    // its own index.
    static constexpr SpanFunc table[] = {SpanAt<I>()...};
};

const SpanFunc* const SPAN_TABLE = SpanTable<std::make_integer_sequence<int, SPAN_COUNT>>::table;

} // namespace

SpanFunc ChooseSpanFunc(const RasterState& state, RasterTargetFormat format)
{
    // When an integer span covers the state, the float table is never consulted.
    if (SpanFunc fast = ChooseFastSpanFunc(state, format))
        return fast;
    int tex = TEX_NONE;
    if (state.texture)
        tex = state.filter == FILTER_LINEAR ? TEX_LINEAR : TEX_POINT;
    // The clamp mask sets bit 0 for u and bit 1 for v, matching Sample's CU and CV.
    const int clamp = (state.addressU == ADDRESS_CLAMP ? 1 : 0) | (state.addressV == ADDRESS_CLAMP ? 2 : 0);
    int blend = BLEND_OFF;
    if (state.blend) {
        // ONE/ZERO is the same as no blending, so it maps to BLEND_OFF and skips reading the
        // destination.
        if (state.srcFactor == FACTOR_ONE && state.dstFactor == FACTOR_ONE)
            blend = BLEND_ADD;
        else if (state.srcFactor == FACTOR_SRCALPHA && state.dstFactor == FACTOR_INVSRCALPHA)
            blend = BLEND_ALPHA;
        else if (state.srcFactor == FACTOR_ONE && state.dstFactor == FACTOR_ZERO)
            blend = BLEND_OFF;
        else
            blend = BLEND_GENERIC;
    }
    int depth = DEPTH_OFF;
    if (state.depthTest)
        depth = state.depthWrite ? DEPTH_TEST_WRITE : DEPTH_TEST;
    // The format index is 1 only for XRGB8888 and 0 for every other format.
    return SPAN_TABLE[SpanIndex(tex, clamp, blend, depth, format == TARGET_XRGB8888 ? 1 : 0)];
}
