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

    TestTarget(int w, int h, RasterTargetFormat format) {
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
    uint32_t At(int x, int y) const {
        const size_t i = (size_t)y * target.width + x;
        return target.format == TARGET_RGB565 ? color16[i] : (color32[i] & 0xFFFFFF);
    }
};

inline RasterState DefaultState(const RasterTarget& t) {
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

inline RasterVertex V(float x, float y, uint32_t argb = 0xFFFFFFFF, float u = 0, float v = 0, float z = 0) {
    return RasterVertex{x, y, z, ((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                        (argb >> 24) / 255.0f, u, v};
}

// A texture expanded as the device expands it at unlock; without quads it takes the
// float spans, with them the integer ones.
struct ExpandedTexture {
    std::vector<float> texels;
    std::vector<uint8_t> quads;
    RasterTexture tex{};
    ExpandedTexture(int w, int h, const void* source, RasterTexelFormat format, bool withQuads = true)
        : texels((size_t)w * h * 4), quads(withQuads ? TexelQuadBytes(w, h) : 0) {
        tex.width = w;
        tex.height = h;
        tex.texels = texels.data();
        tex.quads = withQuads ? quads.data() : nullptr;
        ExpandTexels(&tex, source, format);
    }
};

// Texture times diffuse, added ONE/ONE: the galaxy's and the text's blend.
inline RasterState AddState(const RasterTarget& t, const RasterTexture* tex, RasterFilter filter) {
    RasterState s = DefaultState(t);
    s.texture = tex;
    s.filter = filter;
    s.blend = true;
    s.srcFactor = s.dstFactor = FACTOR_ONE;
    return s;
}
