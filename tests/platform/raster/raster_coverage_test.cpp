// Coverage: integer pixel centres, the top-left rule, culling, strips and off-screen
// triangles. Black at alpha 128/255 over white shows how often a pixel was drawn: once
// leaves 255 * 127/255 = 127, twice 63.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "raster_test_util.h"

namespace {

// WHITE is the clear colour, and ONCE is 0x7F in every channel, the value a single blend of the
// half-alpha black leaves. A pixel drawn twice or not at all therefore differs from both values
// the check accepts.
constexpr uint32_t WHITE = 0xFFFFFF, ONCE = 0x7F7F7F;

// The rectangle [x0, x1) x [y0, y1) must hold ONCE and every other pixel WHITE. An empty rectangle
// (x0 == x1) demands that nothing at all was drawn, which is how the sliver case says so.
void ExpectCoveredOnce(const TestTarget& t, int x0, int y0, int x1, int y1)
{
    int wrong = 0;
    for (int y = 0; y < t.target.height; ++y) {
        for (int x = 0; x < t.target.width; ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // Every wrong pixel is counted, but only the first five are reported, so one bad edge
            // does not flood the log. The EXPECT_EQ below still fails on the full count.
            if (t.At(x, y) != (inside ? ONCE : WHITE) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " = " << std::hex << t.At(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct QuadCase {
    const char* name;
    float x0, y0, x1, y1;
    // Traced with pixel centres at integer coordinates: for corners 4.5 to 20.5, the centres 5 to
    // 20 lie inside, giving [5, 21). For integer corners 4 to 20, centre 4 sits on the left edge
    // and is kept, while centre 20 sits on the right edge and is dropped.
    int px0, py0, px1, py1; // expected pixel rectangle [px0, px1) x [py0, py1)
};

// Quarter corners 3.25 to 9.75 by 7.75 to 8.25 hold centres x 4..9 and y 8, so the rectangle is
// [4, 10) x [8, 9). The sliver from 10.2 to 10.8 holds no integer x, so it covers nothing. In the
// partly outside case, x from -10.5 to 12 keeps centres 0..11, and y is cut to the 64 rows.
const QuadCase QUADS[] = {
    {"integer corners", 4, 5, 20, 30, 4, 5, 20, 30},
    {"half-integer corners", 4.5f, 5.5f, 20.5f, 30.5f, 5, 6, 21, 31},
    {"quarter corners", 3.25f, 7.75f, 9.75f, 8.25f, 4, 8, 10, 9},
    {"sub-pixel sliver draws nothing", 10.2f, 10.2f, 10.8f, 30, 0, 0, 0, 0},
    {"one pixel", 7, 7, 8, 8, 7, 7, 8, 8},
    {"partly outside", -10.5f, -3, 12, 70, 0, 0, 12, 64},
};

class QuadCoverage : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadCoverage, StripAndListCoverEveryPixelOnce)
{
    const QuadCase& c = GetParam();
    // The same rectangle is split three ways, so its inner edges fall in different places. Every
    // shared edge must give its pixels to exactly one triangle, or ONCE turns into 0x3F or stays
    // WHITE.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form == 0 ? "strip" : form == 1 ? "list, other diagonal" : "pinwheel round an odd centre");
        TestTarget t(64, 64, TARGET_XRGB8888);
        ClearColor(t.target, WHITE);
        RasterState s = DefaultState(t.target);
        s.blend = true;
        s.srcFactor = FACTOR_SRCALPHA;
        s.dstFactor = FACTOR_INVSRCALPHA;
        const uint32_t half = 0x80000000; // black, alpha 128/255
        const RasterVertex tl = V(c.x0, c.y0, half), tr = V(c.x1, c.y0, half), bl = V(c.x0, c.y1, half),
                           br = V(c.x1, c.y1, half);
        if (form == 0) {
            const RasterVertex strip[] = {tl, tr, bl, br};
            DrawTriangles(t.target, s, strip, 2, TOPOLOGY_STRIP);
        } else if (form == 1) {
            const RasterVertex list[] = {tl, tr, br, tl, br, bl};
            DrawTriangles(t.target, s, list, 2, TOPOLOGY_LIST);
        } else {
            // Since both fractions lie between 0 and 1, m is inside the rectangle, and the four
            // triangles tl-tr-m, tr-br-m, br-bl-m and bl-tl-m tile it exactly.
            const RasterVertex m = V(c.x0 + (c.x1 - c.x0) * 0.37f, c.y0 + (c.y1 - c.y0) * 0.61f, half);
            const RasterVertex list[] = {tl, tr, m, tr, br, m, br, bl, m, bl, tl, m};
            DrawTriangles(t.target, s, list, 4, TOPOLOGY_LIST);
        }
        ExpectCoveredOnce(t, c.px0, c.py0, c.px1, c.py1);
    }
}

// Cases are named by index, because gtest parameter names may only hold letters, digits and
// underscores, and the case names have spaces.
INSTANTIATE_TEST_SUITE_P(Quads, QuadCoverage, ::testing::ValuesIn(QUADS),
                         [](const ::testing::TestParamInfo<QuadCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(Cull, WindingIsJudgedOnScreenWithYDown)
{
    struct Case {
        const char* name;
        RasterCull cull;
        bool clockwise;
        bool drawn;
    } cases[] = {
        {"none keeps cw", CULL_NONE, true, true}, {"none keeps ccw", CULL_NONE, false, true},
        {"cw culls cw", CULL_CW, true, false},    {"cw keeps ccw", CULL_CW, false, true},
        {"ccw keeps cw", CULL_CCW, true, true},   {"ccw culls ccw", CULL_CCW, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTarget t(16, 16, TARGET_XRGB8888);
        RasterState s = DefaultState(t.target);
        s.cull = c.cull;
        // (0,0) -> (10,0) -> (0,10) turns clockwise on a y-down screen.
        const RasterVertex cw[] = {V(0, 0), V(10, 0), V(0, 10)};
        const RasterVertex ccw[] = {V(0, 0), V(0, 10), V(10, 0)};
        DrawTriangles(t.target, s, c.clockwise ? cw : ccw, 1, TOPOLOGY_LIST);
        // Pixel (1,1) lies inside both windings. The test expects 0 when the triangle is culled,
        // so it relies on the target starting at 0, since nothing clears it.
        EXPECT_EQ(t.At(1, 1), c.drawn ? 0xFFFFFFu : 0u);
    }
}

TEST(OffScreen, HugeTrianglesAreCutToTheViewport)
{
    TestTarget t(64, 64, TARGET_XRGB8888);
    RasterState s = DefaultState(t.target);
    // One triangle covering the whole target from a million pixels away, one entirely
    // off to the left, and non-finite coordinates, which are dropped.
    const RasterVertex big[] = {V(-1.0e6f, -1.0e6f, 0xFF0000FF), V(1.0e6f, -1.0e6f, 0xFF0000FF),
                                V(0, 1.0e6f, 0xFF0000FF)};
    const RasterVertex away[] = {V(-5000, -20, 0xFFFF0000), V(-4000, 10, 0xFFFF0000), V(-4500, 4000, 0xFFFF0000)};
    const RasterVertex bad[] = {V(NAN, 0, 0xFF00FF00), V(10, 0, 0xFF00FF00), V(0, INFINITY, 0xFF00FF00)};
    // The big blue triangle is drawn first, so if either later triangle touched any pixel, that
    // pixel would stop being 0x0000FF.
    DrawTriangles(t.target, s, big, 1, TOPOLOGY_LIST);
    DrawTriangles(t.target, s, away, 1, TOPOLOGY_LIST);
    DrawTriangles(t.target, s, bad, 1, TOPOLOGY_LIST);
    // ASSERT stops at the first wrong pixel instead of reporting up to 4096 of them.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(t.At(x, y), 0x0000FFu) << x << "," << y;
}

} // namespace
