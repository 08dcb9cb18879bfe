// The integer spans (textures with their quad form, added onto the target; untextured
// alpha blending) against the documented rules, and against the float spans that a
// texture without the quad form takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "raster_test_util.h"

namespace {

void Quad(const RasterTarget& t, const RasterState& s, float x0, float y0, float x1, float y1, uint32_t argb,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, float z = 0)
{
    const RasterVertex strip[] = {V(x0, y0, argb, u0, v0, z), V(x1, y0, argb, u1, v0, z), V(x0, y1, argb, u0, v1, z),
                                  V(x1, y1, argb, u1, v1, z)};
    DrawTriangles(t, s, strip, 2, TOPOLOGY_STRIP);
}

TEST(FastPath, LinearWeightsAndClampOntoBlack)
{
    // As the float path: pixel x samples texel coordinate x/4 - 0.5, clamped at both ends.
    const uint32_t row[4] = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFFF0000};
    ExpandedTexture tex(4, 1, row, TEXEL_ARGB8888);
    TestTarget t(16, 1, TARGET_XRGB8888);
    Quad(t.target, AddState(t.target, &tex.tex, FILTER_LINEAR), 0, 0, 16, 1, ~0u);
    const uint32_t expectedRed[16] = {0, 0, 0, 16, 32, 48, 64, 80, 96, 112, 128, 160, 192, 223, 255, 255};
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(t.At(x, 0), expectedRed[x] << 16) << "pixel " << x;
}

TEST(FastPath, PointOneToOneAndAddRounding)
{
    struct Case {
        const char* name;
        RasterTargetFormat format;
        uint32_t clear, vertex, texel, expected;
    } cases[] = {
        // 0x40 + 0xE0 saturates red; green 0x30 + 0x10; blue 0x10 + 0x20.
        {"saturates", TARGET_XRGB8888, 0x403010, 0xFFFFFFFF, 0xFFE01020, 0xFF4030},
        // 2/255 * 31 = 0.24 and 2/255 * 63 = 0.49 vanish in 565.
        {"dim vanishes 565", TARGET_RGB565, 0x000000, 0xFF020202, 0xFFFFFFFF, 0},
        // 5/255 * 31 = 0.61 -> 1; 5/255 * 63 = 1.24 -> 1.
        {"rounds 565", TARGET_RGB565, 0x000000, 0xFF050505, 0xFFFFFFFF, (1u << 11) | (1u << 5) | 1},
        // Red 31 + 16 saturates at 31; G 25 + 128/255*63 (31.6 -> 32) = 57; B 19 + 0.
        {"saturates 565", TARGET_RGB565, 0xFF6699, 0xFFFFFFFF, 0xFF808000, (31u << 11) | (57u << 5) | 19},
        // Modulate: 128 * 64/255 = 32.1 -> 32 over black.
        {"modulates", TARGET_XRGB8888, 0x000000, 0xFF404040, 0xFF808080, 0x202020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpandedTexture tex(1, 1, &c.texel, TEXEL_ARGB8888);
        TestTarget t(4, 4, c.format);
        ClearColor(t.target, c.clear);
        Quad(t.target, AddState(t.target, &tex.tex, FILTER_POINT), 0, 0, 4, 4, c.vertex);
        EXPECT_EQ(t.At(2, 2), c.expected);
    }
}

TEST(FastPath, DepthTrickBlendsOverlappingTilesOnce)
{
    // Two overlapping tiles at z 0.5 with NOTEQUAL and depth writes: the overlap is
    // blended once. 565: black at 160/255 over (0, 25, 19) leaves (0, 9, 7).
    TestTarget t(16, 8, TARGET_RGB565);
    ClearColor(t.target, 0x006699);
    RasterState s = DefaultState(t.target);
    s.blend = true;
    s.srcFactor = FACTOR_SRCALPHA;
    s.dstFactor = FACTOR_INVSRCALPHA;
    s.depthTest = s.depthWrite = true;
    s.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_GREATER;
    Quad(t.target, s, 0, 0, 10, 8, 0xA0000000, 0, 0, 0, 0, 0.5f);
    Quad(t.target, s, 6, 0, 16, 8, 0xA0000000, 0, 0, 0, 0, 0.5f);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(t.At(x, 4), (9u << 5) | 7) << "pixel " << x;
}

// Rotated sprites of many sizes, added with a depth test, drawn by both paths. Exact
// half steps are common (a 50/50 mix of two texels under an odd colour value); there the
// float spans' rounding error picks the side, so such a pixel may come out one step apart.
TEST(FastPath, MatchesTheFloatSpansOnRotatedSprites)
{
    std::vector<uint16_t> sprite(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float g = std::fmax(0.0f, 1.0f - std::hypot(x - 15.5f, y - 15.5f) / 16.0f);
            const uint32_t c5 = (uint32_t)(g * 31.0f), c6 = (uint32_t)(g * 63.0f * (0.5f + 0.5f * (x & 1)));
            sprite[(size_t)y * 32 + x] = (uint16_t)((c5 << 11) | (c6 << 5) | (31 - c5));
        }
    ExpandedTexture fast(32, 32, sprite.data(), TEXEL_RGB565), slow(32, 32, sprite.data(), TEXEL_RGB565, false);
    for (RasterTargetFormat format : {TARGET_RGB565, TARGET_XRGB8888}) {
        for (RasterFilter filter : {FILTER_POINT, FILTER_LINEAR}) {
            SCOPED_TRACE(::testing::Message() << "format " << (int)format << " filter " << (int)filter);
            TestTarget a(96, 96, format), b(96, 96, format);
            uint32_t seed = 7;
            auto rnd = [&seed]() {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) / 16777216.0f;
            };
            for (int i = 0; i < 60; ++i) {
                const float cx = rnd() * 96, cy = rnd() * 96, size = 4 + 60 * rnd(), angle = rnd() * 6.3f;
                const uint32_t color = 0xFF000000u | (uint32_t)(rnd() * 0xFFFFFF);
                const float r = size * 0.7071f;
                float x[4], y[4];
                for (int k = 0; k < 4; ++k) {
                    x[k] = cx + r * std::cos(angle + 0.7854f + k * 1.5708f);
                    y[k] = cy + r * std::sin(angle + 0.7854f + k * 1.5708f);
                }
                const RasterVertex list[] = {V(x[0], y[0], color, 0, 0), V(x[1], y[1], color, 1, 0),
                                             V(x[3], y[3], color, 0, 1), V(x[1], y[1], color, 1, 0),
                                             V(x[2], y[2], color, 1, 1), V(x[3], y[3], color, 0, 1)};
                RasterState s = AddState(a.target, &fast.tex, filter);
                s.flat = true;
                s.depthTest = true;
                s.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_EQUAL;
                DrawTriangles(a.target, s, list, 2, TOPOLOGY_LIST);
                s.texture = &slow.tex;
                DrawTriangles(b.target, s, list, 2, TOPOLOGY_LIST);
            }
            int differing = 0;
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 96; ++x) {
                    const uint32_t p = a.At(x, y), q = b.At(x, y);
                    if (p == q)
                        continue;
                    ++differing;
                    const int shifts[3][3] = {{0, 5, 11}, {0, 8, 16}, {0, 0, 0}};
                    const uint32_t masks[2][3] = {{31, 63, 31}, {255, 255, 255}};
                    const int f = format == TARGET_RGB565 ? 0 : 1;
                    for (int k = 0; k < 3; ++k) {
                        const int pa = (int)((p >> shifts[f][k]) & masks[f][k]);
                        const int qa = (int)((q >> shifts[f][k]) & masks[f][k]);
                        EXPECT_LE(std::abs(pa - qa), 1) << x << "," << y;
                    }
                }
            EXPECT_LE(differing, 96 * 96 / 400);
        }
    }
}

} // namespace
