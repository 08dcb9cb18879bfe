#pragma once
// One row of one triangle, ready for a span function: start values and per-pixel steps of
// every attribute, and the pointers to the row in the target. Span functions are chosen
// once per draw from the render state, so the pixel loops test no state.
#include <cstdint>

#include "platform/raster/raster.h"

struct SpanJob {
    void* colorRow;          // the target row (uint16_t or uint32_t texels)
    float* depthRow;         // the depth row, or null
    int32_t x0, count;       // first pixel and number of pixels, inside the viewport
    float color[4];          // B, G, R, A at x0 (lane order of A8R8G8B8 in memory)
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
