/*
 * Reads and writes 8-bit RGB PNG files, measures per-pixel differences between two images, and
 * checks rendered images against golden files kept with the sources. MatchesGolden either rewrites
 * the golden file when UPDATE_GOLDEN is exactly "1", or reads it, compares within a per-channel
 * tolerance and an allowed count of differing pixels, and on failure saves the actual image and a
 * diff image under the build directory.
 */
#include "tests/support/png_image.h"

#include "tools/pngfile/png_file.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool WritePngRgb(const char* path, const RgbImage& image)
{
    return WritePng(path, image.pixels.data(), image.width, image.height, 3);
}

bool ReadPngRgb(const char* path, RgbImage* image)
{
    // The simplified reader needs a zeroed struct with its version set before begin_read.
    png_image reader;
    std::memset(&reader, 0, sizeof(reader));
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path))
        return false;
    // Set after the header is read so that libpng converts any stored format to packed 3-byte RGB;
    // PNG_IMAGE_SIZE then sizes the buffer for that format.
    reader.format = PNG_FORMAT_RGB;
    image->width = (int32_t)reader.width;
    image->height = (int32_t)reader.height;
    image->pixels.assign(PNG_IMAGE_SIZE(reader), 0);
    if (!png_image_finish_read(&reader, nullptr, image->pixels.data(), 0, nullptr)) {
        png_image_free(&reader);
        return false;
    }
    return true;
}

ImageDifference CompareImages(const RgbImage& a, const RgbImage& b, int32_t tolerance)
{
    // Images of different sizes count every pixel of `a` as differing, at the largest delta of
    // 255.
    if (a.width != b.width || a.height != b.height)
        return {a.width * a.height, 255};
    ImageDifference d = {0, 0};
    for (size_t p = 0; p < a.pixels.size(); p += 3) {
        // A pixel's difference is that of its worst channel: (10, 0, 0) against (0, 3, 0) gives
        // 10.
        int32_t worst = 0;
        for (int32_t c = 0; c < 3; c++) {
            int32_t delta = std::abs((int32_t)a.pixels[p + c] - (int32_t)b.pixels[p + c]);
            if (delta > worst)
                worst = delta;
        }
        if (worst > d.maxDelta)
            d.maxDelta = worst;
        if (worst > tolerance)
            d.differing++;
    }
    return d;
}

RgbImage DiffImage(const RgbImage& a, const RgbImage& b, int32_t tolerance)
{
    RgbImage out;
    out.width = a.width;
    out.height = a.height;
    out.pixels.assign(a.pixels.size(), 0);
    if (a.width != b.width || a.height != b.height)
        return out;
    for (size_t p = 0; p < a.pixels.size(); p++) {
        int32_t delta = std::abs((int32_t)a.pixels[p] - (int32_t)b.pixels[p]);
        // Only channels beyond the tolerance light up, at 64 plus three times the delta: 10 gives
        // 94, and 64 or more is capped at 255.
        if (delta > tolerance)
            out.pixels[p] = (uint8_t)(64 + delta * 3 > 255 ? 255 : 64 + delta * 3);
    }
    return out;
}

::testing::AssertionResult MatchesGolden(const char* name, const RgbImage& actual, int32_t tolerance,
                                         int32_t maxDiffering)
{
    std::string golden = std::string(ORVANEL_SOURCE_DIR) + "/tests/support/golden/" + name + ".png";
    const char* update = std::getenv("UPDATE_GOLDEN");
    // Any other value, or none, compares against the stored golden file.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        if (!WritePngRgb(golden.c_str(), actual))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    RgbImage expected;
    if (!ReadPngRgb(golden.c_str(), &expected))
        return ::testing::AssertionFailure() << "no golden " << golden << " (UPDATE_GOLDEN=1 makes it)";
    ImageDifference d = CompareImages(actual, expected, tolerance);
    // Sizes are checked again because a size mismatch may still fall within a large maxDiffering.
    if (actual.width == expected.width && actual.height == expected.height && d.differing <= maxDiffering)
        return ::testing::AssertionSuccess();
    std::string dir = std::string(ORVANEL_BINARY_DIR) + "/golden-failures";
    // The result is not checked, so an existing directory does not stop the failure files from
    // being written.
    mkdir(dir.c_str(), 0755);
    std::string actualPath = dir + "/" + name + "-actual.png";
    std::string diffPath = dir + "/" + name + "-diff.png";
    WritePngRgb(actualPath.c_str(), actual);
    WritePngRgb(diffPath.c_str(), DiffImage(actual, expected, tolerance));
    return ::testing::AssertionFailure() << name << ": " << d.differing << " pixels differ by more than " << tolerance
                                         << " (at most " << maxDiffering << " may), largest " << d.maxDelta << "; "
                                         << actual.width << "x" << actual.height << " against " << expected.width << "x"
                                         << expected.height << "; see " << actualPath << " and " << diffPath;
}
