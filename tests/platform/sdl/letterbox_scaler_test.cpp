// The SDL library is built only with the app, so this binary compiles the scaler's one
// SDL-free source itself.
#include "platform/sdl/letterbox_scaler.cpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LetterboxScaler, FitsTheLargestCentredRectangleOfTheSameAspect)
{
    struct Case {
        const char* name;
        int dstW, dstH;
        LetterboxRect expected;
    };
    const Case cases[] = {
        {"same aspect, larger", 1024, 768, {0, 0, 1024, 768}},
        {"same size", 640, 480, {0, 0, 640, 480}},
        {"wide screen: bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
        {"5:4 screen: bars above and below", 1280, 1024, {0, 32, 1280, 960}},
        {"smaller", 320, 200, {26, 0, 267, 200}}, // 200 * 4 / 3 = 266.7; (320 - 267) / 2 = 26
        {"no screen", 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LetterboxRect r = FitLetterbox(640, 480, c.dstW, c.dstH);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

// 2x2 doubled into the middle of an 8x4 target. Destination centres fall at source
// -0.25, 0.25, 0.75 and 1.25: weights of the second pixel 0 (clamped), 64, 192 and 256.
TEST(LetterboxScaler, BlendsBilinearlyInsideTheRectangleOnly)
{
    const uint32_t src[4] = {0x00FF0000, 0x000000FF,  // red, blue
                             0x0000FF00, 0x00FFFFFF}; // green, white
    const uint32_t BAR = 0xDEADBEEF;
    std::vector<uint32_t> dst(8 * 4, BAR);
    LetterboxScaler scaler;
    scaler.Build(2, 2, 8, 4);
    scaler.Scale(src, 2, dst.data(), 8 * 4);
    struct Pixel {
        int x, y;
        uint32_t expected;
    };
    const Pixel pixels[] = {
        {2, 0, 0x00FF0000}, // corners are the source's corners
        {5, 0, 0x000000FF},
        {2, 3, 0x0000FF00},
        {5, 3, 0x00FFFFFF},
        {3, 0, 0x00BF003F}, // red 255 * 192 / 256, blue 255 * 64 / 256
        // Top row at x weight 64: (191, 0, 63); bottom: (63, 255, 63); y weight 64:
        // red (191 * 192 + 63 * 64) / 256 = 159, green 63, blue 63.
        {3, 1, 0x009F3F3F},
        {0, 0, BAR}, // bars untouched
        {1, 3, BAR},
        {6, 2, BAR},
        {7, 3, BAR},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(dst[p.y * 8 + p.x], p.expected);
    }
}

// Weights of each pair sum to 256, so a flat picture stays exactly flat at any size, and
// every target pixel of the rectangle is written.
TEST(LetterboxScaler, KeepsAFlatPictureFlat)
{
    const uint32_t COLOUR = 0x00123456;
    std::vector<uint32_t> src(640 * 480, COLOUR);
    const int sizes[][2] = {{1024, 768}, {1920, 1080}, {1280, 1024}, {320, 240}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        std::vector<uint32_t> dst((size_t)size[0] * size[1], 0);
        LetterboxScaler scaler;
        scaler.Build(640, 480, size[0], size[1]);
        scaler.Scale(src.data(), 640, dst.data(), size[0] * 4);
        const LetterboxRect r = scaler.rect;
        int wrong = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x)
                wrong += dst[(size_t)y * size[0] + x] != COLOUR;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
