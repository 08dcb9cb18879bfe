#pragma once
// The logo and credits panel at the bottom of the screen: a translucent band across the
// width, a credit line (or the playing tune's title) sliding through it on a 24-second
// cycle, and the logo at the bottom left, all from one 256x256 texture drawn as three
// pre-transformed quads. Positions in pixels, times in seconds. Main thread only.
#include <cstdint>

#include "effects/effect_helpers.h"
#include "platform/d3d8/d3d8.h"

// Pre-transformed, textured vertex (FVF 0x104, 24 bytes).
struct TexVertex {
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(TexVertex) == 24);

struct LogoPanel {
    IDirect3DTexture8* texture;       // 256x256, logo in rows 0..63, text lines in 128..191
    IDirect3DVertexBuffer8* logoQuad; // 4 TexVertex
    IDirect3DVertexBuffer8* bandQuad; // 4 ColorVertex
    IDirect3DVertexBuffer8* lineQuad; // 4 ColorTexVertex
    int32_t textureFormat;            // D3DFMT_A8R8G8B8 (21) or the fallback D3DFMT_A4R4G4B4 (26)
    int32_t lineWidths[4];            // texels, the 1-pixel gap after every character included
    int32_t currentLine;              // 0..3, the line on show
    float lineTimer;                  // seconds since the current line came up

    LogoPanel();
    ~LogoPanel();
    int32_t Init(); // 0, or -1 on failure
    void Draw();
    void SetTuneTitle(const char* title);
    void RenderCreditLines();
    void AnimateLine();
};
