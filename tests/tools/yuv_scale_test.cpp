// XRGB to BT.709 limited-range YUV 4:2:0 with whole-factor nearest-neighbour scaling.
// Expected values by hand from the BT.709 definitions (Kr 0.2126, Kb 0.0722; Y 16 + 219
// x luma, Cb/Cr 128 + 224 x colour difference), rounded.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/capture/yuv_scale.h"

namespace {

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, BLACK = 0x000000;
constexpr uint32_t GREY = 0x808080;

struct Planes {
    int32_t yPitch, cPitch;
    std::vector<uint8_t> y, u, v;
};

// Planes with pitches wider than the rows, filled with a marker that must survive
// past each row's end.
Planes Convert(const std::vector<uint32_t>& xrgb, int32_t width, int32_t height, int32_t scale)
{
    Planes p;
    p.yPitch = width * scale + 5;
    p.cPitch = width * scale / 2 + 3;
    p.y.assign((size_t)p.yPitch * height * scale, 0xEE);
    p.u.assign((size_t)p.cPitch * height * scale / 2, 0xEE);
    p.v = p.u;
    YuvScaler scaler;
    InitYuvScaler(&scaler, width, height, scale);
    ScaleToYuv420(&scaler, xrgb.data(), p.y.data(), p.yPitch, p.u.data(), p.cPitch, p.v.data(), p.cPitch);
    return p;
}

TEST(YuvScale, ColoursGetTheirBt709LimitedRangeValues)
{
    // At scale 2 every chroma sample belongs to one source pixel alone.
    const struct {
        const char* name;
        uint32_t xrgb;
        uint8_t y, cb, cr;
    } cases[] = {
        {"black", BLACK, 16, 128, 128},    {"white", WHITE, 235, 128, 128},
        {"grey 128", GREY, 126, 128, 128}, // 16 + 219 x 128/255 = 125.9
        {"red", RED, 63, 102, 240},        // Y 62.6, Cb 128 - 25.7
        {"green", GREEN, 173, 42, 26},     // Y 172.6, Cb 41.7, Cr 26.3
        {"blue", BLUE, 32, 240, 118},      // Y 31.8, Cr 117.7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Planes p = Convert({c.xrgb, c.xrgb, c.xrgb, c.xrgb}, 2, 2, 2);
        EXPECT_EQ(p.y[0], c.y);
        EXPECT_EQ(p.y[(size_t)3 * p.yPitch + 3], c.y);
        EXPECT_EQ(p.u[0], c.cb);
        EXPECT_EQ(p.v[(size_t)p.cPitch + 1], c.cr);
    }
}

TEST(YuvScale, EachSourcePixelBecomesASharpBlock)
{
    // 2 x 2 source: red green / blue white.
    const std::vector<uint32_t> src = {RED, GREEN, BLUE, WHITE};
    const uint8_t luma[2][2] = {{63, 173}, {32, 235}};
    for (int32_t scale = 1; scale <= 3; scale++) {
        SCOPED_TRACE(scale);
        Planes p = Convert(src, 2, 2, scale);
        for (int32_t y = 0; y < 2 * scale; y++) {
            for (int32_t x = 0; x < 2 * scale; x++)
                EXPECT_EQ(p.y[(size_t)y * p.yPitch + x], luma[y / scale][x / scale]);
            EXPECT_EQ(p.y[(size_t)y * p.yPitch + 2 * scale], 0xEE) << "wrote past the row";
        }
    }
}

TEST(YuvScale, ChromaIsTheMeanOfTheFourPixelsItCovers)
{
    const struct {
        const char* name;
        std::vector<uint32_t> src; // 2 x 2
        int32_t scale;
        int32_t cx, cy;
        uint8_t cb, cr;
    } cases[] = {
        // scale 1: one sample for the whole block; half red, half black
        {"1: red over black", {RED, RED, BLACK, BLACK}, 1, 0, 0, 115, 184},
        // scale 2: the pixel's own colour, even next to others
        {"2: green alone", {RED, GREEN, BLUE, WHITE}, 2, 1, 0, 42, 26},
        {"2: blue alone", {RED, GREEN, BLUE, WHITE}, 2, 0, 1, 240, 118},
        // scale 3: output pixels 2 and 3 straddle source columns 0 and 1
        {"3: corner", {RED, GREEN, BLUE, WHITE}, 3, 0, 0, 102, 240},
        {"3: red and green", {RED, GREEN, BLUE, WHITE}, 3, 1, 0, 72, 133},
        {"3: all four", {RED, GREEN, BLUE, WHITE}, 3, 1, 1, 128, 128},
        {"3: white", {RED, GREEN, BLUE, WHITE}, 3, 2, 2, 128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Planes p = Convert(c.src, 2, 2, c.scale);
        EXPECT_EQ(p.u[(size_t)c.cy * p.cPitch + c.cx], c.cb);
        EXPECT_EQ(p.v[(size_t)c.cy * p.cPitch + c.cx], c.cr);
        EXPECT_EQ(p.u[(size_t)c.cy * p.cPitch + c.scale], 0xEE) << "wrote past the row";
    }
}

} // namespace
