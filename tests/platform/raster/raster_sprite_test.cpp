// Whole draws of flat, clamped, added textured triangles onto R5G6B5 without depth work
// (the galaxy's sprites) take their own rows: checked against the documented rules at the
// ragged end of a row, and against the float spans on rotated sprites of many sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "raster_test_util.h"

namespace {

RasterState SpriteState(const RasterTarget& t, const RasterTexture* tex, RasterFilter filter)
{
    RasterState s = AddState(t, tex, filter);
    s.flat = true;
    return s;
}

TEST(SpriteRows, RaggedEndAtTheRightEdgeKeepsItsNeighbours)
{
    // A 3x2 texture drawn 1:1 with point sampling at x 3..5 of a 6-pixel row: the last
    // group of four starts at pixel 2, which must keep its colour.
    const uint16_t texels[6] = {(1u << 11) | (2u << 5) | 3u,
                                (4u << 11) | (5u << 5) | 6u,
                                (7u << 11) | (8u << 5) | 9u,
                                (10u << 11),
                                (11u << 5),
                                12u};
    ExpandedTexture tex(3, 2, texels, TEXEL_RGB565, true);
    TestTarget t(6, 3, TARGET_RGB565);
    const uint16_t base = (1u << 11) | (1u << 5) | 1u;
    for (uint16_t& p : t.color16)
        p = base;
    const RasterVertex strip[] = {V(3, 0, ~0u, 0, 0), V(6, 0, ~0u, 1, 0), V(3, 2, ~0u, 0, 1), V(6, 2, ~0u, 1, 1)};
    DrawTriangles(t.target, SpriteState(t.target, &tex.tex, FILTER_POINT), strip, 2, TOPOLOGY_STRIP);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 3 && y < 2;
            // Each field adds one step to the texel's own value (no saturation here).
            const uint32_t expected = inside ? texels[y * 3 + (x - 3)] + base : base;
            EXPECT_EQ(t.At(x, y), expected) << x << "," << y;
        }
}

// Glows with a black border (rows and whole row ranges are cut to the texels bright
// enough for each colour) and cut off at the top and left edges (clamping still reads the
// lit edge texels far outside); odd green steps make exact half steps common, where the
// float spans' own rounding picks the side.
TEST(SpriteRows, MatchTheFloatSpansOnRotatedSprites)
{
    const float centres[2][2] = {{11.0f, 9.5f}, {7.0f, 6.5f}};
    for (const auto& centre : centres) {
        SCOPED_TRACE(::testing::Message() << "glow at " << centre[0]);
        std::vector<uint16_t> glow(24 * 20, 0);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 19; ++x) {
                const float g = std::fmax(0.0f, 1.0f - std::hypot(x - centre[0], y - centre[1]) / 9.0f);
                const uint32_t c5 = (uint32_t)(g * 31.0f), c6 = (uint32_t)(g * 63.0f * (0.5f + 0.5f * (x & 1)));
                glow[(size_t)y * 24 + x] = (uint16_t)((c5 << 11) | (c6 << 5) | (31 - c5) * (c5 > 0));
            }
        ExpandedTexture fast(24, 20, glow.data(), TEXEL_RGB565, true), slow(24, 20, glow.data(), TEXEL_RGB565, false);
        struct Case {
            int width, height;
            RasterFilter filter;
        } cases[] = {{37, 41, FILTER_LINEAR}, {37, 41, FILTER_POINT}, {4, 30, FILTER_LINEAR}, {6, 9, FILTER_LINEAR}};
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " filter " << (int)c.filter);
            TestTarget a(c.width, c.height, TARGET_RGB565), b(c.width, c.height, TARGET_RGB565);
            ClearColor(a.target, 0x102030);
            ClearColor(b.target, 0x102030);
            uint32_t seed = 99;
            auto rnd = [&seed]() {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) / 16777216.0f;
            };
            for (int i = 0; i < 80; ++i) {
                const float cx = rnd() * c.width, cy = rnd() * c.height, size = 2 + 40 * rnd(), angle = rnd() * 6.3f;
                const uint32_t color = 0xFF000000u | (uint32_t)(rnd() * 0xFFFFFF);
                const float r = size * 0.7071f;
                float x[4], y[4];
                for (int k = 0; k < 4; ++k) {
                    x[k] = cx + r * std::cos(angle + 0.7854f + k * 1.5708f);
                    y[k] = cy + r * std::sin(angle + 0.7854f + k * 1.5708f);
                }
                // Every other sprite maps [-1, 2]: clamped texels beyond both edges.
                const float lo = (i & 1) ? -1.0f : 0.0f, hi = (i & 1) ? 2.0f : 1.0f;
                const RasterVertex list[] = {V(x[0], y[0], color, lo, lo), V(x[1], y[1], color, hi, lo),
                                             V(x[3], y[3], color, lo, hi), V(x[1], y[1], color, hi, lo),
                                             V(x[2], y[2], color, hi, hi), V(x[3], y[3], color, lo, hi)};
                DrawTriangles(a.target, SpriteState(a.target, &fast.tex, c.filter), list, 2, TOPOLOGY_LIST);
                DrawTriangles(b.target, SpriteState(b.target, &slow.tex, c.filter), list, 2, TOPOLOGY_LIST);
            }
            int differing = 0, lit = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const uint32_t p = a.At(x, y), q = b.At(x, y);
                    lit += q != PackTargetColor(TARGET_RGB565, 0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f);
                    if (p == q)
                        continue;
                    ++differing;
                    const int shifts[3] = {0, 5, 11};
                    const uint32_t masks[3] = {31, 63, 31};
                    for (int k = 0; k < 3; ++k) {
                        const int pa = (int)((p >> shifts[k]) & masks[k]), qa = (int)((q >> shifts[k]) & masks[k]);
                        EXPECT_LE(std::abs(pa - qa), 1) << x << "," << y;
                    }
                }
            EXPECT_GT(lit, c.width * c.height / 4); // the sprites did draw
            EXPECT_LE(differing, 2 + c.width * c.height / 200);
        }
    }
}

} // namespace
