/*
 * Converts one XRGB8888 frame into separate Y, Cb and Cr planes, enlarged by the factor fixed in
 * InitYuvScaler. InitYuvScaler must run before ScaleToYuv420 and again whenever the size or factor
 * changes. Factors 1 and 2 read the source in one direct pass. Factor 3 first converts every
 * source pixel into the scaler's own luma and raw-chroma planes, then expands them through column
 * tables built at set-up. Every path uses the same fixed-point colour formulas below.
 */
#include "tools/capture/yuv_scale.h"

#include <cstring>

namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) in 16.16 fixed point, already squeezed into the limited
// range (219/255 for luma, 224/255 for chroma). Each chroma row sums to 0, so that
// greys land exactly on 128, and no colour leaves 16..240: no clamping is needed.
constexpr int32_t YR = 11966, YG = 40254, YB = 4064;
constexpr int32_t UR = -6596, UG = -22188, UB = 28784;
constexpr int32_t VR = 28784, VG = -26145, VB = -2639;
// Half a unit in 16.16, so the shift by 16 rounds to nearest instead of truncating.
constexpr int32_t HALF = 1 << 15;

// Red is bits 16..23, green 8..15 and blue 0..7; the top byte is ignored.
inline int32_t Red(uint32_t p) { return (int32_t)(p >> 16 & 0xFF); }
inline int32_t Green(uint32_t p) { return (int32_t)(p >> 8 & 0xFF); }
inline int32_t Blue(uint32_t p) { return (int32_t)(p & 0xFF); }

inline uint8_t Luma(uint32_t p)
{
    // YR + YG + YB = 56284. White is 255 * 56284 + (16 << 16) + HALF = 15433764, and >> 16 gives
    // 235; black gives (16 << 16 + HALF) >> 16 = 16.
    return (uint8_t)((YR * Red(p) + YG * Green(p) + YB * Blue(p) + (16 << 16) + HALF) >> 16);
}
// Raw chroma stays unshifted in 16.16 so that four values can be summed before one rounding. The
// largest magnitude, 4 * 28784 * 255, is about 29.4 million, well inside int32.
inline int32_t CbRaw(uint32_t p) { return UR * Red(p) + UG * Green(p) + UB * Blue(p); }
inline int32_t CrRaw(uint32_t p) { return VR * Red(p) + VG * Green(p) + VB * Blue(p); }
// The mean of four raw chroma values, rounded, centred on 128.
inline uint8_t Chroma4(int32_t sum) { return (uint8_t)(((sum + (2 << 16)) >> 18) + 128); }

// Scale 1: each chroma sample is the mean of a 2x2 block of source pixels.
void Scale1(const YuvScaler* s, const uint32_t* xrgb, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
            uint8_t* v, int32_t vPitch)
{
    const int32_t w = s->width;
    // Rows are taken in pairs, each pair giving one chroma row; the even source height keeps b
    // inside the frame.
    for (int32_t sy = 0; sy < s->height; sy += 2) {
        const uint32_t* a = xrgb + (size_t)sy * w;
        const uint32_t* b = a + w;
        uint8_t* ya = y + (size_t)sy * yPitch;
        uint8_t* yb = ya + yPitch;
        uint8_t* uRow = u + (size_t)(sy / 2) * uPitch;
        uint8_t* vRow = v + (size_t)(sy / 2) * vPitch;
        for (int32_t sx = 0; sx < w; sx++) {
            ya[sx] = Luma(a[sx]);
            yb[sx] = Luma(b[sx]);
        }
        // Chroma column cx averages pixels 2cx and 2cx+1 of both rows; with an even width, w / 2
        // columns cover every pixel.
        for (int32_t cx = 0; cx < w / 2; cx++) {
            const uint32_t p0 = a[2 * cx], p1 = a[2 * cx + 1], p2 = b[2 * cx], p3 = b[2 * cx + 1];
            uRow[cx] = Chroma4(CbRaw(p0) + CbRaw(p1) + CbRaw(p2) + CbRaw(p3));
            vRow[cx] = Chroma4(CrRaw(p0) + CrRaw(p1) + CrRaw(p2) + CrRaw(p3));
        }
    }
}

// Scale 2: a chroma sample covers exactly one source pixel.
void Scale2(const YuvScaler* s, const uint32_t* xrgb, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
            uint8_t* v, int32_t vPitch)
{
    const int32_t w = s->width;
    for (int32_t sy = 0; sy < s->height; sy++) {
        const uint32_t* row = xrgb + (size_t)sy * w;
        // Output luma row 2 * sy; its twin 2 * sy + 1 is filled by the memcpy after the loop.
        uint8_t* top = y + (size_t)sy * 2 * yPitch;
        uint8_t* uRow = u + (size_t)sy * uPitch;
        uint8_t* vRow = v + (size_t)sy * vPitch;
        for (int32_t sx = 0; sx < w; sx++) {
            const uint32_t p = row[sx];
            const uint8_t l = Luma(p);
            top[2 * sx] = l;
            top[2 * sx + 1] = l;
            // Four times the raw value makes Chroma4's divide-by-four yield the pixel's own
            // rounded chroma.
            uRow[sx] = Chroma4(4 * CbRaw(p));
            vRow[sx] = Chroma4(4 * CrRaw(p));
        }
        // Only luma is duplicated: at this factor chroma has exactly one row per source row.
        std::memcpy(top + yPitch, top, (size_t)w * 2);
    }
}

// Larger factors: the four output pixels under a chroma sample come from at most two
// source rows and two source columns. K is a constant so that the widening unrolls.
template <int32_t K>
void ScaleAny(YuvScaler* s, const uint32_t* xrgb, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch, uint8_t* v,
              int32_t vPitch)
{
    const int32_t w = s->width, h = s->height, k = K;
    const size_t count = (size_t)w * h;
    // Precomputes per source pixel, since the chroma pass reads each source pixel for several
    // chroma samples. The planes must have been sized by InitYuvScaler with scale > 2.
    for (size_t i = 0; i < count; i++) {
        s->luma[i] = Luma(xrgb[i]);
        s->cb[i] = CbRaw(xrgb[i]);
        s->cr[i] = CrRaw(xrgb[i]);
    }
    for (int32_t sy = 0; sy < h; sy++) {
        const uint8_t* from = &s->luma[(size_t)sy * w];
        uint8_t* first = y + (size_t)sy * k * yPitch;
        uint8_t* to = first;
        for (int32_t sx = 0; sx < w; sx++)
            for (int32_t j = 0; j < k; j++)
                *to++ = from[sx];
        // Rows 1..k-1 of each block copy the row just widened, w * k bytes each.
        for (int32_t j = 1; j < k; j++)
            std::memcpy(first + (size_t)j * yPitch, first, (size_t)w * k);
    }
    const int32_t chromaWidth = w * k / 2, chromaHeight = h * k / 2;
    const int32_t* left = s->left.data();
    const int32_t* right = s->right.data();
    for (int32_t cy = 0; cy < chromaHeight; cy++) {
        // Chroma row cy covers output luma rows 2cy and 2cy+1. With K = 3, cy = 0 maps both to
        // source row 0 (top == bottom), while cy = 1 (rows 2, 3) maps to source rows 0 and 1.
        const size_t top = (size_t)(2 * cy / k) * w, bottom = (size_t)((2 * cy + 1) / k) * w;
        const int32_t* cbTop = &s->cb[top];
        const int32_t* cbBottom = &s->cb[bottom];
        const int32_t* crTop = &s->cr[top];
        const int32_t* crBottom = &s->cr[bottom];
        uint8_t* uRow = u + (size_t)cy * uPitch;
        uint8_t* vRow = v + (size_t)cy * vPitch;
        for (int32_t cx = 0; cx < chromaWidth; cx++) {
            const int32_t l = left[cx], r = right[cx];
            // A source pixel under two of the four output pixels is counted twice, so the mean is
            // weighted by how much each source pixel covers.
            uRow[cx] = Chroma4(cbTop[l] + cbTop[r] + cbBottom[l] + cbBottom[r]);
            vRow[cx] = Chroma4(crTop[l] + crTop[r] + crBottom[l] + crBottom[r]);
        }
    }
}

} // namespace

// Scratch planes and column tables are sized only for scale > 2 and stay empty otherwise, so
// ScaleToYuv420 allocates nothing per frame.
void InitYuvScaler(YuvScaler* s, int32_t width, int32_t height, int32_t scale)
{
    s->width = width;
    s->height = height;
    s->scale = scale;
    const bool general = scale > 2;
    s->luma.assign(general ? (size_t)width * height : 0, 0);
    s->cb.assign(general ? (size_t)width * height : 0, 0);
    s->cr.assign(general ? (size_t)width * height : 0, 0);
    const int32_t chromaWidth = general ? width * scale / 2 : 0;
    s->left.resize((size_t)chromaWidth);
    s->right.resize((size_t)chromaWidth);
    for (int32_t cx = 0; cx < chromaWidth; cx++) {
        // Output columns 2cx and 2cx+1 divided by the factor. For scale 3: cx 0 → (0, 0), 1 → (0,
        // 1), 2 → (1, 1).
        s->left[(size_t)cx] = 2 * cx / scale;
        s->right[(size_t)cx] = (2 * cx + 1) / scale;
    }
}

void ScaleToYuv420(YuvScaler* s, const uint32_t* xrgb, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                   uint8_t* v, int32_t vPitch)
{
    // Scale 3, the top of the header's 1..3 range, takes the general path with K fixed at 3.
    if (s->scale == 1) {
        Scale1(s, xrgb, y, yPitch, u, uPitch, v, vPitch);
    } else if (s->scale == 2) {
        Scale2(s, xrgb, y, yPitch, u, uPitch, v, vPitch);
    } else {
        ScaleAny<3>(s, xrgb, y, yPitch, u, uPitch, v, vPitch);
    }
}
