#pragma once
// One row of one triangle, ready for a span function: start values and per-pixel steps of
// every attribute, and the pointers to the row in the target. Span functions are chosen
// once per draw from the render state, so the pixel loops test no state.
#include <cstdint>

#include "platform/raster/raster.h"

struct SpanJob {
    void* colorRow;    // the target row (uint16_t or uint32_t texels)
    float* depthRow;   // the depth row, or null
    int32_t x0, count; // first pixel and number of pixels, inside the viewport
    float color[4];    // B, G, R, A at x0 (lane order of A8R8G8B8 in memory)
    float colorStep[4];
    float z, zStep;
    // Texel coordinates in 32.32 fixed point: u*W (point) or u*W - 0.5 (linear).
    int64_t s, sStep, t, tStep;
    const RasterTexture* texture;
    uint8_t depthPass;
    RasterBlendFactor srcFactor, dstFactor;
};

typedef void (*SpanFunc)(const SpanJob& job);

SpanFunc ChooseSpanFunc(const RasterState& state, RasterTargetFormat format);

// The integer span for this state, or null when only the float spans cover it.
SpanFunc ChooseFastSpanFunc(const RasterState& state, RasterTargetFormat format);

// Rows of small textured sprites added (ONE/ONE) onto an R5G6B5 target with a flat colour
// and no depth work: the routine whole draws of such triangles take. Texel coordinates are
// 8.24 fixed point (texels), the 1/512 rounding offset already added, so that bits 16-23
// are the 1/256 position and bits 24-31 the texel; they are stepped across the row, and
// may wrap outside the triangle (the index is clamped, the pixel masked).
struct TexAddSpan {
    uint16_t* row;     // the target row
    int32_t x0, count; // pixels [x0, x0 + count), inside the row, count > 0
    int32_t s, t;      // at x0
};

struct TexAddRow {
    const TexAddSpan* spans;
    int32_t spanCount;
    int32_t width;                // row length, at least 4: ragged ends stay inside the row
    int32_t sStep, tStep;         // per pixel, shared by all the spans
    int32_t fracMask;             // 255 (bilinear) or 0 (point: full weight on the first tap)
    const RasterTexture* texture; // clamped, with its quad form
    float mul[4];                 // B, G, R, A: diffuse x quadScale x target steps / 65536
};

void TextureAddRows565(const TexAddRow& job);

// The families of pixel loops: one pixel at a time; the portable lanes, four or eight
// pixels a step on the compiler's vectors (NEON and wasm SIMD elsewhere; on x86-64 where
// the processor has SSE4.1 or AVX2); and the x86 copies written with SSE2 and AVX2
// instructions. All give the same bytes; a test runs each on the same scenes. The best
// available (BestRasterKernels) is used unless a test chooses another.
enum RasterKernels : uint8_t {
    KERNELS_PORTABLE = 0,
    KERNELS_LANES4 = 1,
    KERNELS_LANES8 = 2,
    KERNELS_SSE2 = 3,
    KERNELS_AVX2 = 4
};
bool RasterKernelsAvailable(RasterKernels kernels);
// The family used unless a test chooses another.
RasterKernels BestRasterKernels();
// Takes effect for the spans chosen from then on; false (no change) when unavailable.
bool UseRasterKernels(RasterKernels kernels);
