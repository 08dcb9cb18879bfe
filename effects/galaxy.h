#pragma once
// The galaxy: 768 additive sprites in a five-armed spiral disc, seen by a swaying
// camera, transformed and projected on the CPU and drawn as pre-transformed quads.
// Also CreateTextureFromPixels, which the logo panel uses too. Main thread only.
// (Fields are completed by the galaxy's own code.)
#include <cstdint>

#include "effects/math3d.h"
#include "platform/d3d8/d3d8.h"

// Pre-transformed, coloured, textured vertex (FVF 0x144, 28 bytes).
struct ColorTexVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(ColorTexVertex) == 28);

int32_t CreateTextureFromPixels(const void* pixels, IDirect3DTexture8** texture, int32_t width, int32_t height,
                                D3DFORMAT format);

struct GalaxyEffect {
    GalaxyEffect();
    ~GalaxyEffect();
    int32_t Init(); // 0, or -1 on failure
    void Draw();
};
