/*
 * Turns packed source texels (ARGB8888, RGB565, or four 4-bit channels for any other format) into
 * float texels, and into a raw corner table with brightness boxes when the texture has a quads
 * buffer. It also packs colours into the target format, clears colour and depth, and converts
 * target pixels to XRGB. Each row function works on the half-open row range [y0, y1), and each
 * whole-target function runs it over every row.
 */
#include "platform/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Texel expansion uses the exact c / (2^n - 1) rule; writes to the target round to
// nearest. Presenting expands 5 and 6 bits by bit replication, as display hardware does.

namespace {

inline float Unorm(uint32_t c, float max) { return (float)c / max; }

// Raw channel values of one source texel, lanes B, G, R, A.
inline void RawTexel(const uint8_t* source, int64_t index, RasterTexelFormat format, uint8_t out[4])
{
    if (format == TEXEL_ARGB8888) {
        const uint8_t* p = source + 4 * index;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = p[3];
        return;
    }
    const uint8_t* p = source + 2 * index;
    // The two bytes are joined little-endian whatever the host order, e.g. bytes 0x1F, 0xF8 give
    // 0xF81F, which is B 31, G 0, R 31.
    const uint32_t t = (uint32_t)p[0] | ((uint32_t)p[1] << 8);
    if (format == TEXEL_RGB565) {
        out[0] = (uint8_t)(t & 31);
        out[1] = (uint8_t)((t >> 5) & 63);
        out[2] = (uint8_t)(t >> 11);
        // Raw alpha 1 pairs with the 1.0 alpha scale in the RGB565 row of SCALES, so scaled alpha
        // is exactly 1.
        out[3] = 1;
    } else {
        out[0] = (uint8_t)(t & 15);
        out[1] = (uint8_t)((t >> 4) & 15);
        out[2] = (uint8_t)((t >> 8) & 15);
        out[3] = (uint8_t)(t >> 12);
    }
}

void ExpandQuads(RasterTexture* texture, const uint8_t* source, RasterTexelFormat format)
{
    const int32_t w = texture->width, h = texture->height;
    // The row is picked by the numeric value of format, so the rows must stay in the order of the
    // format enum's values.
    static const float SCALES[3][4] = {{1.0f / 255, 1.0f / 255, 1.0f / 255, 1.0f / 255},
                                       {1.0f / 31, 1.0f / 63, 1.0f / 31, 1.0f},
                                       {1.0f / 15, 1.0f / 15, 1.0f / 15, 1.0f / 15}};
    for (int k = 0; k < 4; ++k)
        texture->quadScale[k] = SCALES[format][k];
    uint8_t* out = texture->quads;
    for (int k = 0; k < 4; ++k)
        texture->quadMax[k] = 0;
    // Each texel goes into the box of the highest threshold it passes; a backward pass
    // then makes each box the union of those above it.
    int16_t(*box)[4] = texture->litBox;
    // Boxes are measured only when both sides are at most 64. Otherwise every box covers the whole
    // texture and the pixel loop runs zero rows. An empty box keeps min INT16_MAX and max -1.
    const bool measure = w <= 64 && h <= 64;
    for (int n = 0; n < 64; ++n) {
        box[n][0] = measure ? INT16_MAX : 0, box[n][1] = measure ? INT16_MAX : 0;
        box[n][2] = measure ? -1 : (int16_t)std::min(w - 1, (int32_t)INT16_MAX);
        box[n][3] = measure ? -1 : (int16_t)std::min(h - 1, (int32_t)INT16_MAX);
    }
    for (int32_t j = 0; j < (measure ? h : 0); ++j)
        for (int32_t i = 0; i < w; ++i) {
            uint8_t t[4];
            RawTexel(source, (int64_t)j * w + i, format, t);
            float bright = 0.0f;
            for (int k = 0; k < 3; ++k)
                bright = std::max(bright, (float)t[k] * texture->quadScale[k]);
            if (!(bright > 0.0f))
                continue;
            // For bright 0.5, 0.5*64 gives 32, and 0.5 > 32/64 fails, so n drops to 31. For bright
            // 1.0, n is capped at 63. Box n thus gets texels with bright in (n/64, (n+1)/64].
            int n = std::min(63, (int)(bright * 64.0f)); // the highest n with bright > n/64
            while (n > 0 && !(bright > n / 64.0f))
                --n;
            int16_t* b = box[n];
            b[0] = (int16_t)std::min<int32_t>(b[0], i), b[1] = (int16_t)std::min<int32_t>(b[1], j);
            b[2] = (int16_t)std::max<int32_t>(b[2], i), b[3] = (int16_t)std::max<int32_t>(b[3], j);
        }
    // Afterwards box[n] bounds every texel brighter than n/64, and box[0] bounds every texel that
    // is not black.
    for (int n = 62; n >= 0; --n) {
        box[n][0] = std::min(box[n][0], box[n + 1][0]), box[n][1] = std::min(box[n][1], box[n + 1][1]);
        box[n][2] = std::max(box[n][2], box[n + 1][2]), box[n][3] = std::max(box[n][3], box[n + 1][3]);
    }
    // The table has (w+1)*(h+1) cells of 16 bytes. Cell (a, b) holds texels a-1..a and b-1..b,
    // clamped at the borders. Bytes 0-7 interleave the top pair per lane, and bytes 8-15 the
    // bottom pair.
    for (int32_t b = 0; b <= h; ++b) {
        const int32_t j0 = b == 0 ? 0 : b - 1, j1 = b == h ? h - 1 : b;
        for (int32_t a = 0; a <= w; ++a, out += 16) {
            const int32_t i0 = a == 0 ? 0 : a - 1, i1 = a == w ? w - 1 : a;
            uint8_t t00[4], t10[4], t01[4], t11[4];
            RawTexel(source, (int64_t)j0 * w + i0, format, t00);
            RawTexel(source, (int64_t)j0 * w + i1, format, t10);
            RawTexel(source, (int64_t)j1 * w + i0, format, t01);
            RawTexel(source, (int64_t)j1 * w + i1, format, t11);
            for (int k = 0; k < 4; ++k) {
                // Over all cells, t00 visits every texel, so quadMax ends as each channel's
                // largest raw value.
                if (t00[k] > texture->quadMax[k])
                    texture->quadMax[k] = t00[k];
                out[2 * k] = t00[k];
                out[2 * k + 1] = t10[k];
                out[8 + 2 * k] = t01[k];
                out[8 + 2 * k + 1] = t11[k];
            }
        }
    }
}

} // namespace

void ExpandTexels(RasterTexture* texture, const void* source, RasterTexelFormat format)
{
    // The quad table reads the raw source, so it does not depend on the float pass. texels needs
    // four floats per texel.
    if (texture->quads)
        ExpandQuads(texture, (const uint8_t*)source, format);
    const int64_t n = (int64_t)texture->width * texture->height;
    float* out = texture->texels;
    if (format == TEXEL_ARGB8888) {
        const uint8_t* src = (const uint8_t*)source;
        for (int64_t i = 0; i < n; ++i, src += 4, out += 4) {
            out[0] = Unorm(src[0], 255.0f);
            out[1] = Unorm(src[1], 255.0f);
            out[2] = Unorm(src[2], 255.0f);
            out[3] = Unorm(src[3], 255.0f);
        }
        return;
    }
    const uint8_t* src = (const uint8_t*)source;
    // The 16-bit formats use RawTexel's layout, scaled by c/(2^n-1); for example, RGB565 green 32
    // becomes 32/63.
    for (int64_t i = 0; i < n; ++i, src += 2, out += 4) {
        const uint32_t t = (uint32_t)src[0] | ((uint32_t)src[1] << 8);
        if (format == TEXEL_RGB565) {
            out[0] = Unorm(t & 31, 31.0f);
            out[1] = Unorm((t >> 5) & 63, 63.0f);
            out[2] = Unorm(t >> 11, 31.0f);
            out[3] = 1.0f;
        } else {
            out[0] = Unorm(t & 15, 15.0f);
            out[1] = Unorm((t >> 4) & 15, 15.0f);
            out[2] = Unorm((t >> 8) & 15, 15.0f);
            out[3] = Unorm(t >> 12, 15.0f);
        }
    }
}

uint32_t PackTargetColor(RasterTargetFormat format, float r, float g, float b)
{
    auto q = [](float c, double max) {
        double v = c < 0.0f ? 0.0 : (c > 1.0f ? 1.0 : (double)c);
        // Under the default rounding mode, ties go to even: 0.5 becomes 15.5 on the 5-bit scale
        // and rounds to 16.
        return (uint32_t)std::nearbyint(v * max);
    };
    if (format == TARGET_RGB565)
        return (q(r, 31.0) << 11) | (q(g, 63.0) << 5) | q(b, 31.0);
    // No alpha bits are written here; TargetToXrgbRows sets them when presenting.
    return (q(r, 255.0) << 16) | (q(g, 255.0) << 8) | q(b, 255.0);
}

void ClearColorRows(const RasterTarget& target, uint32_t argb, int32_t y0, int32_t y1)
{
    // The alpha byte of argb is ignored. Dividing by 255 and rounding back returns each 8-bit
    // channel unchanged on an ARGB target.
    const uint32_t packed = PackTargetColor(target.format, ((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f,
                                            (argb & 255) / 255.0f);
    // No bounds are checked, so callers must keep 0 <= y0 <= y1 <= height.
    const int64_t first = (int64_t)y0 * target.width, end = (int64_t)y1 * target.width;
    if (target.format == TARGET_RGB565) {
        uint16_t* p = (uint16_t*)target.color;
        for (int64_t i = first; i < end; ++i)
            p[i] = (uint16_t)packed;
    } else {
        uint32_t* p = (uint32_t*)target.color;
        for (int64_t i = first; i < end; ++i)
            p[i] = packed;
    }
}

void ClearColor(const RasterTarget& target, uint32_t argb) { ClearColorRows(target, argb, 0, target.height); }

void ClearDepthRows(const RasterTarget& target, float z, int32_t y0, int32_t y1)
{
    // A target without depth makes both depth clears do nothing.
    if (!target.depth)
        return;
    const int64_t end = (int64_t)y1 * target.width;
    for (int64_t i = (int64_t)y0 * target.width; i < end; ++i)
        target.depth[i] = z;
}

void ClearDepth(const RasterTarget& target, float z)
{
    if (!target.depth)
        return;
    ClearDepthRows(target, z, 0, target.height);
    // Only a full clear sets depthUniform. ClearDepthRows neither sets nor clears it.
    target.depthUniform = true;
    target.depthUniformValue = z;
}

void TargetToXrgbRows(const RasterTarget& target, uint32_t* out, int32_t y0, int32_t y1)
{
    const int64_t first = (int64_t)y0 * target.width, end = (int64_t)y1 * target.width;
    if (target.format == TARGET_RGB565) {
        const uint16_t* p = (const uint16_t*)target.color;
        for (int64_t i = first; i < end; ++i) {
            const uint32_t c = p[i];
            const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
            // Bit replication maps the extremes exactly: r 31 gives 248|7 = 255, r 16 gives 132,
            // and g 63 gives 252|3 = 255.
            out[i] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
        }
        return;
    }
    const uint32_t* p = (const uint32_t*)target.color;
    for (int64_t i = first; i < end; ++i)
        out[i] = p[i] | 0xFF000000u;
}

void TargetToXrgb(const RasterTarget& target, uint32_t* out) { TargetToXrgbRows(target, out, 0, target.height); }
