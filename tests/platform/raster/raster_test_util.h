#pragma once
// A small XRGB8888 or RGB565 target with its depth buffer, and vertex helpers.
#include <cstdint>
#include <vector>

#include "platform/raster/raster.h"

struct TestTarget {
    RasterTarget target{};
    std::vector<uint32_t> color32;
    std::vector<uint16_t> color16;
    std::vector<float> depth;

    TestTarget(int w, int h, RasterTargetFormat format)
    {
        target.width = w;
        target.height = h;
        target.format = format;
        depth.assign((size_t)w * h, 1.0f);
        if (format == TARGET_RGB565) {
            color16.assign((size_t)w * h, 0);
            target.color = color16.data();
        } else {
            color32.assign((size_t)w * h, 0);
            target.color = color32.data();
        }
        target.depth = depth.data();
    }
    uint32_t At(int x, int y) const
    {
        const size_t i = (size_t)y * target.width + x;
        return target.format == TARGET_RGB565 ? color16[i] : (color32[i] & 0xFFFFFF);
    }
};

inline RasterState DefaultState(const RasterTarget& t)
{
    RasterState s{};
    s.filter = FILTER_POINT;
    s.addressU = s.addressV = ADDRESS_CLAMP;
    s.cull = CULL_NONE;
    s.srcFactor = FACTOR_ONE;
    s.dstFactor = FACTOR_ZERO;
    s.depthPass = 7;
    s.clipX1 = t.width;
    s.clipY1 = t.height;
    return s;
}

inline RasterVertex V(float x, float y, uint32_t argb = 0xFFFFFFFF, float u = 0, float v = 0, float z = 0)
{
    return RasterVertex{x,
                        y,
                        z,
                        ((argb >> 16) & 255) / 255.0f,
                        ((argb >> 8) & 255) / 255.0f,
                        (argb & 255) / 255.0f,
                        (argb >> 24) / 255.0f,
                        u,
                        v};
}

// A texture expanded as the device expands it at unlock; without quads it takes the
// float spans, with them the integer ones.
struct ExpandedTexture {
    std::vector<float> texels;
    std::vector<uint8_t> quads;
    RasterTexture tex{};
    ExpandedTexture(int w, int h, const void* source, RasterTexelFormat format, bool withQuads = true)
        : texels((size_t)w * h * 4), quads(withQuads ? TexelQuadBytes(w, h) : 0)
    {
        tex.width = w;
        tex.height = h;
        tex.texels = texels.data();
        tex.quads = withQuads ? quads.data() : nullptr;
        ExpandTexels(&tex, source, format);
    }
};

// Texture times diffuse, added ONE/ONE: the galaxy's and the text's blend.
inline RasterState AddState(const RasterTarget& t, const RasterTexture* tex, RasterFilter filter)
{
    RasterState s = DefaultState(t);
    s.texture = tex;
    s.filter = filter;
    s.blend = true;
    s.srcFactor = s.dstFactor = FACTOR_ONE;
    return s;
}

// A small linear congruential generator: the same scenes on every machine.
struct Rng {
    uint32_t seed;
    float Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    }
    uint32_t Bits()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    }
};

inline std::vector<uint16_t> NoiseTexels(int w, int h, uint32_t seed)
{
    Rng rng{seed};
    std::vector<uint16_t> texels((size_t)w * h);
    // A third black, so that the black-tap early outs are taken too.
    for (uint16_t& t : texels)
        t = rng.Next() < 0.33f ? 0 : (uint16_t)rng.Bits();
    return texels;
}

// Random triangles over (and past) the target, colours and z per vertex.
inline void DrawRandom(TestTarget& t, const RasterState& state, uint32_t seed, int count, bool flatColor)
{
    Rng rng{seed};
    for (int i = 0; i < count; ++i) {
        RasterVertex v[3];
        const uint32_t flat = rng.Bits();
        for (RasterVertex& p : v) {
            const uint32_t c = flatColor ? flat : rng.Bits();
            p = V(rng.Next() * (t.target.width + 16) - 8, rng.Next() * (t.target.height + 16) - 8, c,
                  rng.Next() * 3 - 1, rng.Next() * 3 - 1, rng.Next() < 0.5f ? 0.5f : rng.Next());
        }
        DrawTriangles(t.target, state, v, 1, TOPOLOGY_LIST);
    }
}
