#pragma once
// Software rasterizer for pre-transformed triangles: pixel centres at integer coordinates,
// top-left fill rule on positions snapped to 1/256 px with exact 64-bit edge functions,
// affine attributes, one texture stage (modulate), blending and a float32 depth buffer.
// Plain data only: the device facade validates its render states and hands over a
// RasterState. Colours are floats in [0, 1]. No allocation per draw. Draws into one
// target run one at a time, or in parallel on disjoint bands of rows (DrawPreparedRows).
#include <cstdint>

// Colour target formats (what the back buffer stores).
enum RasterTargetFormat : uint8_t { TARGET_RGB565 = 0, TARGET_XRGB8888 = 1 };

// Working texel layouts a texture is expanded to once when its pixels change.
enum RasterTexelFormat : uint8_t { TEXEL_ARGB8888 = 0, TEXEL_RGB565 = 1, TEXEL_ARGB4444 = 2 };

enum RasterFilter : uint8_t { FILTER_POINT = 0, FILTER_LINEAR = 1 };
enum RasterAddress : uint8_t { ADDRESS_WRAP = 0, ADDRESS_CLAMP = 1 };
enum RasterCull : uint8_t { CULL_NONE = 0, CULL_CW = 1, CULL_CCW = 2 };

// Blend factors as the formula result = src*srcFactor + dst*dstFactor, clamped to [0, 1].
enum RasterBlendFactor : uint8_t {
    FACTOR_ZERO = 0,
    FACTOR_ONE,
    FACTOR_SRCCOLOR,
    FACTOR_INVSRCCOLOR,
    FACTOR_SRCALPHA,
    FACTOR_INVSRCALPHA,
};

// Depth comparison as a set of outcomes that pass: bit 0 incoming < stored, bit 1 equal,
// bit 2 greater. So "less or equal" is 3, "not equal" 5 and "always" 7.
constexpr uint8_t DEPTH_PASS_LESS = 1;
constexpr uint8_t DEPTH_PASS_EQUAL = 2;
constexpr uint8_t DEPTH_PASS_GREATER = 4;

struct RasterTarget {
    int32_t width, height;
    RasterTargetFormat format;
    void* color;  // width*height texels: uint16_t (RGB565) or uint32_t (XRGB8888), rows packed
    float* depth; // width*height floats, or null when there is no depth buffer
    // What the rasterizer knows of the depth buffer: every value equals depthUniformValue.
    // Set by ClearDepth, dropped by any draw that writes depth; whoever writes depth by
    // other means must clear it. Lets draws that only test depth skip the per-pixel read.
    mutable bool depthUniform = false;
    mutable float depthUniformValue = 0.0f;
};

// A texture in working form: RGBA floats, 4 per texel, rows packed. Optionally also the
// integer quad form that the fast bilinear spans read (one 16-byte load a pixel): entry
// (a, b), a in [0, width], b in [0, height], holds the 2x2 block of texels
// (a-1, b-1)..(a, b), each index clamped to the texture, as raw channel values (8, 6, 5 or
// 4 bits, missing alpha 1) in the byte order B00 B10 G00 G10 R00 R10 A00 A10, then the
// same for the lower row. quadScale[k] is 1/(2^n-1) of lane k (B, G, R, A), so a raw
// value c reads as c*quadScale, and quadMax[k] is the largest. Without quads (null) the
// float spans do all the work.
struct RasterTexture {
    int32_t width, height;
    float* texels;
    uint8_t* quads = nullptr; // TexelQuadBytes(width, height) bytes, or null
    float quadScale[4] = {};
    uint8_t quadMax[4] = {}; // largest raw value of each lane over the texture
    // Bounding boxes (inclusive; empty when x0 > x1) of the texels brighter than n/64,
    // n = 0..63, brightness being the largest of B, G, R as c*quadScale: a dim colour
    // added with a texture leaves pixels that sample only texels outside a box unchanged.
    // Measured for textures up to 64 x 64 (the sprite rows' limit); others get whole boxes.
    int16_t litBox[64][4] = {}; // x0, y0, x1, y1
};

struct RasterState {
    const RasterTexture* texture; // null: the stage yields the diffuse colour
    RasterFilter filter;
    RasterAddress addressU, addressV;
    RasterCull cull;
    bool flat; // the first vertex's colour fills the triangle
    bool blend;
    RasterBlendFactor srcFactor, dstFactor;
    bool depthTest; // depth is neither tested nor written when false
    bool depthWrite;
    uint8_t depthPass; // DEPTH_PASS_* bits
    // Viewport (scissor) in pixels, [x0, x1) x [y0, y1), inside the target.
    int32_t clipX0, clipY0, clipX1, clipY1;
};

struct RasterVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

enum RasterTopology : uint8_t { TOPOLOGY_LIST = 0, TOPOLOGY_STRIP = 1 };

// Expands packed source texels (rows of width*bytesPerTexel, little-endian) into the
// float working form; the c/(2^n-1) rule, missing alpha reads as 1. Fills the quad form
// too when texture->quads is set.
void ExpandTexels(RasterTexture* texture, const void* source, RasterTexelFormat format);

// Size of the quad form of a width x height texture.
inline uint64_t TexelQuadBytes(int32_t width, int32_t height)
{
    return (uint64_t)(width + 1) * (uint64_t)(height + 1) * 16;
}

// Draws triangleCount triangles from the vertices (list: 3 a triangle; strip: count+2).
void DrawTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                   uint32_t triangleCount, RasterTopology topology);

// DrawTriangles in two steps, for work split into bands of rows: PrepareDraw settles
// what depends on the order of draws (the clip, the depth test decided once on a
// uniformly cleared buffer, the target's depth knowledge) and gives the state to draw
// with, or false when nothing is drawn; DrawPreparedRows then writes only rows [y0, y1),
// exactly as a whole draw would write them, and touches nothing outside them.
bool PrepareDraw(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                 uint32_t triangleCount, RasterTopology topology, RasterState* out);
void DrawPreparedRows(const RasterTarget& target, const RasterState& prepared, const RasterVertex* vertices,
                      uint32_t triangleCount, RasterTopology topology, int32_t y0, int32_t y1);

// Fills the whole target: colour given as 0xAARRGGBB (alpha ignored), depth as given.
void ClearColor(const RasterTarget& target, uint32_t argb);
void ClearDepth(const RasterTarget& target, float z);
// The same for rows [y0, y1); the row version of the depth clear leaves the target's
// depth knowledge to the caller.
void ClearColorRows(const RasterTarget& target, uint32_t argb, int32_t y0, int32_t y1);
void ClearDepthRows(const RasterTarget& target, float z, int32_t y0, int32_t y1);

// Converts the colour target to XRGB8888 (565 expanded by bit replication), whole or rows
// [y0, y1) (out is the whole image).
void TargetToXrgb(const RasterTarget& target, uint32_t* out);
void TargetToXrgbRows(const RasterTarget& target, uint32_t* out, int32_t y0, int32_t y1);

// Packs a [0, 1] colour into the target's texel with round-to-nearest.
uint32_t PackTargetColor(RasterTargetFormat format, float r, float g, float b);
