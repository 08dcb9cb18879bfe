#pragma once
// XRGB8888 frames to 8-bit YUV 4:2:0 (BT.709, limited range: Y 16..235, Cb/Cr 16..240),
// scaled up by a whole factor with nearest-neighbour sampling so that every source pixel
// becomes a crisp `scale` x `scale` block. Each chroma sample is the mean of the four
// output pixels it covers, so at scale 2 it is exactly the source pixel's own colour.
// Source width and height must be even. Any thread; no allocation after set-up.
#include <cstdint>
#include <vector>

struct YuvScaler {
    int32_t width, height, scale;     // source size, pixels; factor 1..3
    std::vector<uint8_t> luma;        // source-sized planes of one frame (scale 3 only)
    std::vector<int32_t> cb, cr;      // chroma before rounding, in 1/65536 steps, centred on 0
    std::vector<int32_t> left, right; // per output chroma column: the two source columns
};

void InitYuvScaler(YuvScaler* s, int32_t width, int32_t height, int32_t scale);

// Writes (width*scale) x (height*scale) luma and half that each way of Cb and Cr;
// `pitch` is bytes between rows of each plane.
void ScaleToYuv420(YuvScaler* s, const uint32_t* xrgb, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                   uint8_t* v, int32_t vPitch);
