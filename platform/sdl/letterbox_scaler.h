#pragma once
// Bilinear scaling of an XRGB8888 picture into the centred, aspect-keeping rectangle of a
// larger or smaller XRGB8888 target, for presenting without a GPU. The source and
// destination sizes are fixed when the tables are built (once per window size); each
// Scale then walks precomputed source offsets and weights out of 256 with no division,
// and keeps the last two horizontally scaled source rows so each is widened once. No SDL
// here, so the headless tests can compile it. Not thread-safe; owned by the presenter.
#include <cstdint>
#include <vector>

struct LetterboxRect {
    int x, y, w, h;
};

// The largest rectangle of the source's aspect that fits the target, centred. Sizes of
// zero give an empty rectangle.
LetterboxRect FitLetterbox(int srcW, int srcH, int dstW, int dstH);

struct LetterboxScaler {
    int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    LetterboxRect rect{};
    // Per destination column / row: the left (top) source index and the weight of the
    // next one, 0..256. Pixel centres map to pixel centres.
    std::vector<int32_t> colIndex, rowIndex;
    std::vector<uint16_t> colWeight, rowWeight;
    // colWeight repeated for each byte of a pixel, and the gathered pixel pairs of a row.
    std::vector<uint16_t> byteWeight;
    std::vector<uint32_t> pairLeft, pairRight;
    // Two source rows widened to rect.w, and which source rows they hold (-1: none).
    std::vector<uint32_t> wide[2];
    int wideRow[2] = {-1, -1};

    // Both source sizes at least 2.
    void Build(int sourceW, int sourceH, int targetW, int targetH);
    // Writes rect only; the bars are left to the caller. dstPitch in bytes.
    void Scale(const uint32_t* src, int srcPitchPixels, uint32_t* dst, int dstPitch);
    void Widen(const uint32_t* srcRow, uint32_t* out);
};
