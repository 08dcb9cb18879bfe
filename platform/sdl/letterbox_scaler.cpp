#include "platform/sdl/letterbox_scaler.h"

#include <algorithm>

LetterboxRect FitLetterbox(int srcW, int srcH, int dstW, int dstH)
{
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return {0, 0, 0, 0};
    // Compare dstW/srcW with dstH/srcH in integers so 1024x768 from 640x480 is exact.
    int w, h;
    if ((int64_t)dstW * srcH <= (int64_t)dstH * srcW) {
        w = dstW;
        h = (int)(((int64_t)dstW * srcH + srcW / 2) / srcW);
    } else {
        h = dstH;
        w = (int)(((int64_t)dstH * srcW + srcH / 2) / srcH);
    }
    w = std::max(1, std::min(w, dstW));
    h = std::max(1, std::min(h, dstH));
    return {(dstW - w) / 2, (dstH - h) / 2, w, h};
}

// Source position of each destination sample, 16.16 fixed point, centres aligned; the
// ends clamp to the edge pixels. Needs src >= 2.
static void BuildAxis(int src, int dst, std::vector<int32_t>& index, std::vector<uint16_t>& weight)
{
    index.resize(dst);
    weight.resize(dst);
    const int64_t step = ((int64_t)src << 16) / dst;
    for (int i = 0; i < dst; ++i) {
        int64_t pos = (int64_t)i * step + step / 2 - 32768;
        int32_t left = (int32_t)(pos >> 16);
        int32_t frac = (int32_t)((pos & 0xFFFF) >> 8);
        if (pos < 0) {
            left = 0;
            frac = 0;
        }
        // Past the last centre: all weight on the last pixel, so left + 1 stays a valid
        // read and the inner loops need no clamp.
        if (left >= src - 1) {
            left = src - 2;
            frac = 256;
        }
        index[i] = left;
        weight[i] = (uint16_t)frac;
    }
}

void LetterboxScaler::Build(int sourceW, int sourceH, int targetW, int targetH)
{
    srcW = sourceW;
    srcH = sourceH;
    dstW = targetW;
    dstH = targetH;
    rect = FitLetterbox(srcW, srcH, dstW, dstH);
    BuildAxis(srcW, rect.w, colIndex, colWeight);
    BuildAxis(srcH, rect.h, rowIndex, rowWeight);
    byteWeight.resize((size_t)rect.w * 4);
    for (int x = 0; x < rect.w; ++x) {
        for (int c = 0; c < 4; ++c)
            byteWeight[(size_t)x * 4 + c] = colWeight[x];
    }
    pairLeft.assign(rect.w, 0);
    pairRight.assign(rect.w, 0);
    for (int k = 0; k < 2; ++k) {
        wide[k].assign(rect.w, 0);
        wideRow[k] = -1;
    }
}

// Byte by byte, so the compiler can use 16-bit lanes (the unused byte is blended too, as
// harmlessly as the colours); 255 * 256 fits 16 bits.
static void BlendRows(const uint8_t* a, const uint8_t* b, uint8_t* d, int bytes, uint32_t wb)
{
    const uint16_t weightB = (uint16_t)wb;
    const uint16_t weightA = (uint16_t)(256 - wb);
    for (int i = 0; i < bytes; ++i)
        d[i] = (uint8_t)((uint16_t)(a[i] * weightA + b[i] * weightB) >> 8);
}

void LetterboxScaler::Widen(const uint32_t* srcRow, uint32_t* out)
{
    const int w = rect.w;
    const int32_t* cols = colIndex.data();
    uint32_t* left = pairLeft.data();
    uint32_t* right = pairRight.data();
    // Gather first, blend after: the blend then runs over plain arrays the compiler can
    // vectorise, with the weights already spread over the four bytes of each pixel.
    for (int x = 0; x < w; ++x) {
        const int32_t i = cols[x];
        left[x] = srcRow[i];
        right[x] = srcRow[i + 1];
    }
    const uint8_t* l8 = (const uint8_t*)left;
    const uint8_t* r8 = (const uint8_t*)right;
    const uint16_t* wb = byteWeight.data();
    uint8_t* o8 = (uint8_t*)out;
    for (int i = 0, n = w * 4; i < n; ++i) {
        o8[i] = (uint8_t)((uint16_t)(l8[i] * (uint16_t)(256 - wb[i]) + r8[i] * wb[i]) >> 8);
    }
}

void LetterboxScaler::Scale(const uint32_t* src, int srcPitchPixels, uint32_t* dst, int dstPitch)
{
    const int w = rect.w;
    // Rows of the previous frame are stale.
    wideRow[0] = wideRow[1] = -1;
    for (int y = 0; y < rect.h; ++y) {
        const int top = rowIndex[y];
        const uint32_t wy = rowWeight[y];
        // Destination rows walk the source downwards, so the old bottom row is usually
        // the new top one.
        if (wideRow[0] != top) {
            if (wideRow[1] == top) {
                std::swap(wide[0], wide[1]);
                std::swap(wideRow[0], wideRow[1]);
            } else {
                Widen(src + (size_t)top * srcPitchPixels, wide[0].data());
                wideRow[0] = top;
            }
        }
        uint32_t* d = (uint32_t*)((uint8_t*)dst + (size_t)(rect.y + y) * dstPitch) + rect.x;
        const uint32_t* a = wide[0].data();
        if (wy == 0) {
            std::copy(a, a + w, d);
            continue;
        }
        if (wideRow[1] != top + 1) {
            Widen(src + (size_t)(top + 1) * srcPitchPixels, wide[1].data());
            wideRow[1] = top + 1;
        }
        BlendRows((const uint8_t*)a, (const uint8_t*)wide[1].data(), (uint8_t*)d, w * 4, wy);
    }
}
