// Shading, blending and depth rules on small targets.
#include <gtest/gtest.h>

#include "raster_test_util.h"

namespace {

TEST(Shading, FlatTakesEachTrianglesFirstVertexGouraudInterpolates)
{
    // Strip TL red, TR green, BL blue, BR white: triangles (TL,TR,BL) and (TR,BR,BL).
    const RasterVertex strip[] = {V(0, 0, 0xFFFF0000), V(32, 0, 0xFF00FF00), V(0, 32, 0xFF0000FF),
                                  V(32, 32, 0xFFFFFFFF)};
    TestTarget flat(32, 32, TARGET_XRGB8888), smooth(32, 32, TARGET_XRGB8888);
    RasterState s = DefaultState(flat.target);
    s.flat = true;
    DrawTriangles(flat.target, s, strip, 2, TOPOLOGY_STRIP);
    s.flat = false;
    DrawTriangles(smooth.target, s, strip, 2, TOPOLOGY_STRIP);

    EXPECT_EQ(flat.At(2, 2), 0xFF0000u);   // first triangle: TL
    EXPECT_EQ(flat.At(29, 29), 0x00FF00u); // odd triangle: its first vertex is TR
    EXPECT_EQ(smooth.At(0, 0), 0xFF0000u);
    // (8, 0) lies a quarter of the way from red to green: 191.25 and 63.75.
    EXPECT_EQ(smooth.At(8, 0), 0xBF4000u);
    // (0, 8): a quarter of the way from red to blue.
    EXPECT_EQ(smooth.At(0, 8), 0xBF0040u);
}

TEST(Blend, FactorsSaturateAndRoundInTheTargetFormat)
{
    struct Case {
        const char* name;
        RasterTargetFormat format;
        RasterBlendFactor src, dst;
        uint32_t dstClear, vertex, expected;
    } cases[] = {
        // 0x40 + 0xE0 saturates red; green 0x30 + 0x10.
        {"add saturates", TARGET_XRGB8888, FACTOR_ONE, FACTOR_ONE, 0x403010, 0xFFE01020, 0xFF4030},
        // 0.5 alpha (128/255) of white over black: 128.
        {"alpha over", TARGET_XRGB8888, FACTOR_SRCALPHA, FACTOR_INVSRCALPHA, 0x000000, 0x80FFFFFF, 0x808080},
        // 565: 0x006699 clear is (0, 25, 19); black at 160/255 leaves 25*95/255 = 9.31 -> 9
        // and 19*95/255 = 7.08 -> 7.
        {"alpha over 565", TARGET_RGB565, FACTOR_SRCALPHA, FACTOR_INVSRCALPHA, 0x006699, 0xA0000000, (9u << 5) | 7},
        // A contribution under half a step vanishes: 2/255 * 31 = 0.24, 2/255 * 63 = 0.49.
        {"dim add vanishes in 565", TARGET_RGB565, FACTOR_ONE, FACTOR_ONE, 0x000000, 0xFF020202, 0},
        // ...but 5/255 * 31 = 0.61 rounds up to one step; green 5/255 * 63 = 1.24 -> 1.
        {"add rounds in 565", TARGET_RGB565, FACTOR_ONE, FACTOR_ONE, 0x000000, 0xFF050505, (1u << 11) | (1u << 5) | 1},
        {"generic zero/srccolor", TARGET_XRGB8888, FACTOR_ZERO, FACTOR_SRCCOLOR, 0xFFFFFF, 0xFF804000, 0x804000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTarget t(8, 8, c.format);
        ClearColor(t.target, c.dstClear);
        RasterState s = DefaultState(t.target);
        s.blend = true;
        s.srcFactor = c.src;
        s.dstFactor = c.dst;
        const RasterVertex strip[] = {V(0, 0, c.vertex), V(8, 0, c.vertex), V(0, 8, c.vertex), V(8, 8, c.vertex)};
        DrawTriangles(t.target, s, strip, 2, TOPOLOGY_STRIP);
        EXPECT_EQ(t.At(3, 3), c.expected);
    }
}

TEST(Depth, TestAndWriteFollowTheComparison)
{
    struct Case {
        const char* name;
        uint8_t pass;
        bool write;
        float stored, incoming;
        bool drawn;
        float after;
    } cases[] = {
        {"lessequal passes equal", DEPTH_PASS_LESS | DEPTH_PASS_EQUAL, true, 0.5f, 0.5f, true, 0.5f},
        {"lessequal fails greater", DEPTH_PASS_LESS | DEPTH_PASS_EQUAL, true, 0.5f, 0.75f, false, 0.5f},
        {"notequal fails equal", DEPTH_PASS_LESS | DEPTH_PASS_GREATER, true, 0.5f, 0.5f, false, 0.5f},
        {"notequal passes and writes", DEPTH_PASS_LESS | DEPTH_PASS_GREATER, true, 1.0f, 0.5f, true, 0.5f},
        {"pass without write", 7, false, 1.0f, 0.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTarget t(8, 8, TARGET_XRGB8888);
        ClearDepth(t.target, c.stored);
        RasterState s = DefaultState(t.target);
        s.depthTest = true;
        s.depthWrite = c.write;
        s.depthPass = c.pass;
        const RasterVertex strip[] = {V(0, 0, ~0u, 0, 0, c.incoming), V(8, 0, ~0u, 0, 0, c.incoming),
                                      V(0, 8, ~0u, 0, 0, c.incoming), V(8, 8, ~0u, 0, 0, c.incoming)};
        DrawTriangles(t.target, s, strip, 2, TOPOLOGY_STRIP);
        EXPECT_EQ(t.At(4, 4), c.drawn ? 0xFFFFFFu : 0u);
        EXPECT_EQ(t.depth[4 * 8 + 4], c.after);
    }
}

} // namespace
