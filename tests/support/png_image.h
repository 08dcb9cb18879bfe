#pragma once
// PNG files and image comparison for tests: 8-bit RGB images, rows packed top to bottom.
// Goldens live in tests/support/golden/NAME.png; UPDATE_GOLDEN=1 in the environment
// rewrites them from the actual image instead of comparing. A failed comparison leaves
// NAME-actual.png and NAME-diff.png in golden-failures/ of the build folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct RgbImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width x height x 3: R, G, B
};

bool WritePngRgb(const char* path, const RgbImage& image);
// Reads any 8-bit PNG; grey and alpha are dropped to RGB. False on a missing or bad file.
bool ReadPngRgb(const char* path, RgbImage* image);

struct ImageDifference {
    int32_t differing; // pixels with a channel beyond the tolerance
    int32_t maxDelta;  // largest channel difference anywhere
};
// Images of different sizes differ in every pixel.
ImageDifference CompareImages(const RgbImage& a, const RgbImage& b, int32_t tolerance);
// Black where equal within the tolerance; elsewhere the difference, scaled to be seen.
RgbImage DiffImage(const RgbImage& a, const RgbImage& b, int32_t tolerance);

// Compares with tests/support/golden/NAME.png: a pixel may differ by `tolerance` per
// channel, and at most `maxDiffering` pixels may differ by more.
::testing::AssertionResult MatchesGolden(const char* name, const RgbImage& actual, int32_t tolerance,
                                         int32_t maxDiffering);
