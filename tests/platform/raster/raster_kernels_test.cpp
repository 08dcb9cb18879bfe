// Every family of pixel loops this machine has (one pixel, the portable four and eight
// lanes, and the x86 four- and eight-pixel copies) draws the same scenes to the same
// bytes, colour and depth alike; and
// the portable rounding matches the x86 conversion, ties and NaN included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/raster/simd.h"
#include "platform/raster/span.h"
#include "raster_test_util.h"

namespace {

struct Scene {
    const char* name;
    std::function<void(TestTarget&)> draw;
};

// Two sprite scenes come first, then, for each of the three depth modes, two textured adds and one
// alpha blend, which makes 11 scenes. Each lambda copies the texture pointer, so the texture must
// outlive every call to draw.
std::vector<Scene> Scenes(const RasterTexture* tex)
{
    std::vector<Scene> scenes;
    for (RasterFilter filter : {FILTER_POINT, FILTER_LINEAR}) {
        scenes.push_back({filter == FILTER_POINT ? "sprites, point" : "sprites, bilinear", [=](TestTarget& t) {
                              RasterState s = AddState(t.target, tex, filter);
                              s.flat = true;
                              DrawRandom(t, s, 7, 60, true);
                          }});
    }
    for (int depth = 0; depth < 3; ++depth) {
        for (RasterFilter filter : {FILTER_POINT, FILTER_LINEAR}) {
            scenes.push_back({"textured add, Gouraud, depth mode", [=](TestTarget& t) {
                                  RasterState s = AddState(t.target, tex, filter);
                                  // Depth mode 0 draws with no depth test, mode 1 tests without
                                  // writing, and mode 2 tests and writes.
                                  s.depthTest = depth > 0;
                                  s.depthWrite = depth > 1;
                                  s.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_EQUAL;
                                  DrawRandom(t, s, 11 + depth, 40, false);
                              }});
        }
        scenes.push_back({"alpha blend, depth mode", [=](TestTarget& t) {
                              RasterState s = DefaultState(t.target);
                              s.blend = true;
                              s.srcFactor = FACTOR_SRCALPHA;
                              s.dstFactor = FACTOR_INVSRCALPHA;
                              s.depthTest = depth > 0;
                              s.depthWrite = depth > 1;
                              // LESS | GREATER fails only on equal depths, so ties at 0.5 decide
                              // the outcome.
                              s.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_GREATER;
                              DrawRandom(t, s, 23 + depth, 40, false);
                          }});
    }
    return scenes;
}

// Every call starts from the same colour and from a depth buffer drawn from seed 5. Any byte
// difference between two families therefore comes from the kernels alone.
std::vector<uint8_t> Render(const Scene& scene, RasterTargetFormat format, int w, int h)
{
    TestTarget t(w, h, format);
    ClearColor(t.target, 0x00204060);
    Rng rng{5};
    // About half of the depths are exactly 0.5, so the equal-depth branches of both depth rules
    // are taken.
    for (float& d : t.depth)
        d = rng.Next() < 0.5f ? 0.5f : rng.Next();
    scene.draw(t);
    std::vector<uint8_t> bytes;
    const uint8_t* c = format == TARGET_RGB565 ? (const uint8_t*)t.color16.data() : (const uint8_t*)t.color32.data();
    bytes.assign(c, c + (size_t)w * h * (format == TARGET_RGB565 ? 2 : 4));
    const uint8_t* d = (const uint8_t*)t.depth.data();
    // The depth bytes follow the colour bytes, four bytes for each float, so depth writes are
    // compared as well.
    bytes.insert(bytes.end(), d, d + t.depth.size() * 4);
    return bytes;
}

class RasterKernelFamilies : public ::testing::Test {
protected:
    // UseRasterKernels selects the family globally, so the best one is restored for the tests that
    // follow.
    void TearDown() override { UseRasterKernels(BestRasterKernels()); }
};

TEST_F(RasterKernelFamilies, EveryFamilyDrawsTheSameBytes)
{
    const int tw = 19, th = 13;
    const std::vector<uint16_t> texels = NoiseTexels(tw, th, 3);
    ExpandedTexture tex(tw, th, texels.data(), TEXEL_RGB565, true);
    // The portable family is the reference every other family is compared against, so the test
    // cannot go on without it.
    ASSERT_TRUE(RasterKernelsAvailable(KERNELS_PORTABLE));
    const struct {
        int w, h;
    } sizes[] = {{64, 48}, {6, 9}};
    for (const Scene& scene : Scenes(&tex.tex)) {
        for (RasterTargetFormat format : {TARGET_RGB565, TARGET_XRGB8888}) {
            for (const auto& size : sizes) {
                SCOPED_TRACE(::testing::Message()
                             << scene.name << ", format " << (int)format << ", " << size.w << "x" << size.h);
                // The portable family is selected again for each reference, because the inner loop
                // leaves the last available family selected.
                ASSERT_TRUE(UseRasterKernels(KERNELS_PORTABLE));
                const std::vector<uint8_t> reference = Render(scene, format, size.w, size.h);
                for (RasterKernels k : {KERNELS_LANES4, KERNELS_LANES8, KERNELS_SSE2, KERNELS_AVX2}) {
                    // A family this machine cannot run is refused, and it is skipped rather than
                    // failed.
                    if (!UseRasterKernels(k))
                        continue;
                    SCOPED_TRACE(::testing::Message() << "family " << (int)k);
                    EXPECT_TRUE(Render(scene, format, size.w, size.h) == reference);
                }
            }
        }
    }
}

TEST(PortableRounding, MatchesTheX86ConversionTiesAndNaNIncluded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        f32x4 in;
        i32x4 out;
    } cases[] = {
        {{0.5f, 1.5f, 2.5f, -0.5f}, {0, 2, 2, 0}},             // ties to even
        {{-1.5f, -2.5f, 0.49999997f, 30.5f}, {-2, -2, 0, 30}}, // negative ties, just below a half
        {{4194305.5f, 8388607.5f, 8388609.0f, -4194305.5f}, {4194306, 8388608, 8388609, -4194306}}, // near 2^22, 2^23
        {{nan, 3e9f, -3e9f, -2147483648.0f}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}},         // out of range
    };
    // Each case is checked on both the portable rounding and RoundToInt, the conversion in use.
    // Ties go to even: 8388607.5 gives 8388608. NaN, anything out of range, and -2^31 itself all
    // give INT32_MIN.
    for (const auto& c : cases) {
        const i32x4 got = RoundToIntPortable(c.in);
        const i32x4 used = RoundToInt(c.in);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(got[k], c.out[k]) << c.in[k];
            EXPECT_EQ(used[k], c.out[k]) << c.in[k];
        }
    }
}

} // namespace
