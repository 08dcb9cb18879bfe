#pragma once
// What the effects share: the pre-transformed vertex layouts, the texture upload from
// packed pixels and the cosine table the galaxy and the scroller's backdrop turn by.
// Main thread only.
#include <cstdint>

#include "platform/d3d8/d3d8.h"

// Pre-transformed, coloured vertex (FVF 0x44, 20 bytes).
struct ColorVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};
static_assert(sizeof(ColorVertex) == 20);

// Pre-transformed, coloured, textured vertex (FVF 0x144, 28 bytes).
struct ColorTexVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(ColorTexVertex) == 28);
constexpr DWORD COLOR_TEX_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Cosine tables have 2048 entries to a turn.
constexpr int32_t COS_TABLE_TURN = 2048;

// Texture of the given size and format (managed pool, one level) filled from tightly
// packed rows, top row first. 0, or -1 at the first failing step; the texture is in
// *texture from its creation on, also when a later step fails.
int32_t CreateTextureFromPixels(const void* pixels, IDirect3DTexture8** texture, int32_t width, int32_t height,
                                D3DFORMAT format);

// table[n] = amplitude x cos(n turns / COS_TABLE_TURN) for n < entries, rounded to float
// once after the scaling.
void BuildCosineTable(float* table, int32_t entries, double amplitude);
