#include "tools/capture/yuv_scale.h"

#include <cstring>

namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) in 16.16 fixed point, already squeezed into the limited
// range (219/255 for luma, 224/255 for chroma). Each chroma row sums to 0, so that
// greys land exactly on 128.
constexpr int32_t YR = 11966, YG = 40254, YB = 4064;
constexpr int32_t UR = -6596, UG = -22188, UB = 28784;
constexpr int32_t VR = 28784, VG = -26145, VB = -2639;
constexpr int32_t HALF = 1 << 15;

uint8_t Clamp255(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace

void InitYuvScaler(YuvScaler* s, int32_t width, int32_t height, int32_t scale) {
    s->width = width;
    s->height = height;
    s->scale = scale;
    s->luma.assign((size_t)width * height, 0);
    s->cb.assign((size_t)width * height, 0);
    s->cr.assign((size_t)width * height, 0);
    const int32_t chromaWidth = width * scale / 2;
    s->left.resize((size_t)chromaWidth);
    s->right.resize((size_t)chromaWidth);
    for (int32_t cx = 0; cx < chromaWidth; cx++) {
        s->left[(size_t)cx] = 2 * cx / scale;
        s->right[(size_t)cx] = (2 * cx + 1) / scale;
    }
}

void ScaleToYuv420(YuvScaler* s, const uint32_t* xrgb, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                   uint8_t* v, int32_t vPitch) {
    const int32_t w = s->width, h = s->height, k = s->scale;
    const size_t count = (size_t)w * h;
    for (size_t i = 0; i < count; i++) {
        const int32_t r = (int32_t)(xrgb[i] >> 16 & 0xFF), g = (int32_t)(xrgb[i] >> 8 & 0xFF), b = (int32_t)(xrgb[i] & 0xFF);
        s->luma[i] = (uint8_t)((YR * r + YG * g + YB * b + (16 << 16) + HALF) >> 16);
        s->cb[i] = UR * r + UG * g + UB * b;
        s->cr[i] = VR * r + VG * g + VB * b;
    }

    // Luma: each source row widened once, then copied to the other k - 1 output rows.
    for (int32_t sy = 0; sy < h; sy++) {
        const uint8_t* from = &s->luma[(size_t)sy * w];
        uint8_t* first = y + (size_t)sy * k * yPitch;
        if (k == 1) {
            std::memcpy(first, from, (size_t)w);
        } else {
            uint8_t* to = first;
            for (int32_t sx = 0; sx < w; sx++)
                for (int32_t j = 0; j < k; j++) *to++ = from[sx];
        }
        for (int32_t j = 1; j < k; j++) std::memcpy(first + (size_t)j * yPitch, first, (size_t)w * k);
    }

    // Chroma: the four output pixels under a sample come from at most two source rows
    // and two source columns; their mean, rounded once.
    const int32_t chromaWidth = w * k / 2, chromaHeight = h * k / 2;
    const int32_t* left = s->left.data();
    const int32_t* right = s->right.data();
    for (int32_t cy = 0; cy < chromaHeight; cy++) {
        const size_t top = (size_t)(2 * cy / k) * w, bottom = (size_t)((2 * cy + 1) / k) * w;
        const int32_t* cbTop = &s->cb[top];
        const int32_t* cbBottom = &s->cb[bottom];
        const int32_t* crTop = &s->cr[top];
        const int32_t* crBottom = &s->cr[bottom];
        uint8_t* uRow = u + (size_t)cy * uPitch;
        uint8_t* vRow = v + (size_t)cy * vPitch;
        for (int32_t cx = 0; cx < chromaWidth; cx++) {
            const int32_t l = left[cx], r = right[cx];
            const int32_t su = cbTop[l] + cbTop[r] + cbBottom[l] + cbBottom[r];
            const int32_t sv = crTop[l] + crTop[r] + crBottom[l] + crBottom[r];
            // The sum of four fits easily: |coefficients| x 255 x 4 < 2^26.
            uRow[cx] = Clamp255(((su + (2 << 16)) >> 18) + 128);
            vRow[cx] = Clamp255(((sv + (2 << 16)) >> 18) + 128);
        }
    }
}
