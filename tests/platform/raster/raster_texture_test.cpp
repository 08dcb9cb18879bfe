// Texture sampling: texel centres at (i + 0.5) / W against integer pixel centres, point
// and linear filters, clamp and wrap addressing, and the working-format expansion.
#include <gtest/gtest.h>

#include <vector>

#include "raster_test_util.h"

namespace {

struct TestTexture {
    std::vector<float> texels;
    RasterTexture tex{};
    TestTexture(int w, int h, const void* source, RasterTexelFormat format) : texels((size_t)w * h * 4)
    {
        tex.width = w;
        tex.height = h;
        tex.texels = texels.data();
        ExpandTexels(&tex, source, format);
    }
};

void DrawQuad(TestTarget& t, const RasterState& s, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
              float v1)
{
    const RasterVertex strip[] = {V(x0, y0, ~0u, u0, v0), V(x1, y0, ~0u, u1, v0), V(x0, y1, ~0u, u0, v1),
                                  V(x1, y1, ~0u, u1, v1)};
    DrawTriangles(t.target, s, strip, 2, TOPOLOGY_STRIP);
}

TEST(Texture, PointFilterOneToOneReproducesEveryTexel)
{
    std::vector<uint32_t> pixels(32 * 32);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    TestTexture tex(32, 32, pixels.data(), TEXEL_ARGB8888);
    TestTarget t(64, 64, TARGET_XRGB8888);
    RasterState s = DefaultState(t.target);
    s.texture = &tex.tex;
    DrawQuad(t, s, 5, 7, 37, 39, 0, 0, 1, 1);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(t.At(5 + i, 7 + j), pixels[j * 32 + i] & 0xFFFFFF) << i << "," << j;
    EXPECT_EQ(t.At(37, 20), 0u);
    EXPECT_EQ(t.At(20, 39), 0u);
}

TEST(Texture, LinearWeightsAtKnownPositions)
{
    // Red 0, 64, 128, 255 in a 4x1 texture stretched over 16 pixels: pixel x samples
    // texel coordinate x/4 - 0.5, clamped at both ends.
    const uint32_t row[4] = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFFF0000};
    TestTexture tex(4, 1, row, TEXEL_ARGB8888);
    TestTarget t(16, 1, TARGET_XRGB8888);
    RasterState s = DefaultState(t.target);
    s.texture = &tex.tex;
    s.filter = FILTER_LINEAR;
    DrawQuad(t, s, 0, 0, 16, 1, 0, 0, 1, 1);
    const uint32_t expectedRed[16] = {
        0,   0,   0,   16,  // -0.5 and -0.25 clamp to texel 0; 0.25 of the way to 64
        32,  48,  64,  80,  // halfway, three quarters, on texel 1, a quarter on
        96,  112, 128, 160, // 0.75*128 + 0.25*255 = 159.75
        192, 223, 255, 255, // 191.5 -> 192; 223.25; 3.0 and 3.25 (clamped) give 255
    };
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(t.At(x, 0) >> 16, expectedRed[x]) << "pixel " << x;
}

TEST(Texture, LinearOneToOneMixesNeighboursHalfAndHalf)
{
    // A 1:1 map samples texel coordinate k at pixel k: texels k-1 and k, 50/50.
    const uint32_t row[4] = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFFF0000};
    TestTexture tex(4, 1, row, TEXEL_ARGB8888);
    TestTarget t(4, 1, TARGET_XRGB8888);
    RasterState s = DefaultState(t.target);
    s.texture = &tex.tex;
    s.filter = FILTER_LINEAR;
    DrawQuad(t, s, 0, 0, 4, 1, 0, 0.5f, 1, 0.5f);
    const uint32_t expectedRed[4] = {0, 32, 96, 192}; // 191.5 rounds to the even 192
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(t.At(x, 0) >> 16, expectedRed[x]) << "pixel " << x;
}

TEST(Texture, ClampAndWrapBeyondTheUnitSquare)
{
    const uint32_t row[4] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000};
    TestTexture tex(4, 1, row, TEXEL_ARGB8888);
    // u runs from -1 to 2 over 12 pixels: one texel a pixel, pixel x samples texel x - 4.
    struct Case {
        const char* name;
        RasterAddress address;
        uint32_t expectedRed[12];
    } cases[] = {
        {"clamp", ADDRESS_CLAMP, {0x10, 0x10, 0x10, 0x10, 0x10, 0x20, 0x30, 0x40, 0x40, 0x40, 0x40, 0x40}},
        {"wrap", ADDRESS_WRAP, {0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTarget t(12, 1, TARGET_XRGB8888);
        RasterState s = DefaultState(t.target);
        s.texture = &tex.tex;
        s.addressU = s.addressV = c.address;
        DrawQuad(t, s, 0, 0, 12, 1, -1, 0, 2, 1);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(t.At(x, 0) >> 16, c.expectedRed[x]) << "pixel " << x;
    }
}

TEST(Texture, ModulateWithDiffuse)
{
    const uint32_t texel = 0xFF808080; // 128/255 grey
    TestTexture tex(1, 1, &texel, TEXEL_ARGB8888);
    TestTarget t(4, 4, TARGET_XRGB8888);
    RasterState s = DefaultState(t.target);
    s.texture = &tex.tex;
    const uint32_t c = 0xFFFF4000; // red 1, green 64/255
    const RasterVertex strip[] = {V(0, 0, c), V(4, 0, c), V(0, 4, c), V(4, 4, c)};
    DrawTriangles(t.target, s, strip, 2, TOPOLOGY_STRIP);
    // 128 * 1 = 128; 128 * 64 / 255 = 32.1 -> 32.
    EXPECT_EQ(t.At(1, 1), 0x802000u);
}

TEST(PixelFormats, ExpansionUsesTheExactUnormRule)
{
    struct Case {
        const char* name;
        RasterTexelFormat format;
        uint8_t bytes[4];
        float bgra[4];
    } cases[] = {
        {"argb8888", TEXEL_ARGB8888, {0x33, 0x66, 0x99, 0xCC}, {0.2f, 0.4f, 0.6f, 0.8f}},
        // R 31, G 0, B 3: 3/31; missing alpha is opaque.
        {"rgb565", TEXEL_RGB565, {0x03, 0xF8}, {3.0f / 31, 0.0f, 1.0f, 1.0f}},
        {"rgb565 green", TEXEL_RGB565, {0xE0, 0x07}, {0.0f, 1.0f, 0.0f, 1.0f}},
        // A 15, R 1, G 2, B 3.
        {"argb4444", TEXEL_ARGB4444, {0x23, 0xF1}, {0.2f, 2.0f / 15, 1.0f / 15, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[4];
        RasterTexture tex{1, 1, out};
        ExpandTexels(&tex, c.bytes, c.format);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(out[k], c.bgra[k]) << "lane " << k;
    }
}

TEST(PixelFormats, ClearRoundsAndPresentReplicatesBits)
{
    // 0x006699: G 102/255*63 = 25.2 -> 25, B 153/255*31 = 18.6 -> 19, so 0x0333.
    EXPECT_EQ(PackTargetColor(TARGET_RGB565, 0.0f, 102 / 255.0f, 153 / 255.0f), 0x0333u);
    TestTarget t(2, 1, TARGET_RGB565);
    ClearColor(t.target, 0x00006699);
    EXPECT_EQ(t.At(1, 0), 0x0333u);
    uint32_t out[2];
    TargetToXrgb(t.target, out);
    // G 25 -> 25<<2 | 25>>4 = 101, B 19 -> 19<<3 | 19>>2 = 156.
    EXPECT_EQ(out[0] & 0xFFFFFF, 0x00659Cu);
    TestTarget w(1, 1, TARGET_RGB565);
    ClearColor(w.target, 0xFFFFFF);
    TargetToXrgb(w.target, out);
    EXPECT_EQ(out[0] & 0xFFFFFF, 0xFFFFFFu);
}

} // namespace
