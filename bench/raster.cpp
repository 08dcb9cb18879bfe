// Rasterizer throughput: fragments per second for the two hot kinds of draw, and the time
// of one synthetic frame shaped like the presentation's (about 1.36 Mpixels submitted),
// drawn at once on one thread and recorded in a raster queue that runs in bands (the
// device's way), the queue run inside the timed loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/raster/raster_queue.h"

namespace {

// Frame buffers and the clip rectangle in BaseState both use this size, so every draw here is
// clipped to the whole 640x480 target.
constexpr int W = 640, H = 480;

// Owns a 16-bit colour buffer and a float depth buffer cleared to 1.0. The constructor points the
// target at them after both vectors exist, since the target is built with null pointers.
struct Frame {
    std::vector<uint16_t> color = std::vector<uint16_t>(W * H);
    std::vector<float> depth = std::vector<float>(W * H, 1.0f);
    RasterTarget target{W, H, TARGET_RGB565, nullptr, nullptr};
    Frame()
    {
        target.color = color.data();
        target.depth = depth.data();
    }
};

struct Texture {
    std::vector<float> texels;
    std::vector<uint8_t> quads;
    RasterTexture tex{};
    // Fills a w*h RGB565 radial gradient, then expands it with ExpandTexels into four floats per
    // texel plus the quad bytes. For example, at the centre g=1 gives c5=31 and c6=63, so the
    // texel is 0xFFFF; from radius w/2 outward g is 0, so the texel is black.
    Texture(int w, int h) : texels((size_t)w * h * 4), quads(TexelQuadBytes(w, h))
    {
        tex.width = w;
        tex.height = h;
        tex.texels = texels.data();
        tex.quads = quads.data();
        std::vector<uint16_t> src((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = (x - w / 2.0f) / (w / 2.0f), dy = (y - h / 2.0f) / (h / 2.0f);
                const float g = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                const uint32_t c5 = (uint32_t)(g * 31), c6 = (uint32_t)(g * 63);
                src[(size_t)y * w + x] = (uint16_t)((c5 << 11) | (c6 << 5) | c5);
            }
        ExpandTexels(&tex, src.data(), TEXEL_RGB565);
    }
};

// Additive blending (ONE, ONE) with clamped addressing, no culling and a clip rectangle covering
// the frame; each benchmark overrides only what its draw needs.
RasterState BaseState()
{
    RasterState s{};
    s.addressU = s.addressV = ADDRESS_CLAMP;
    s.cull = CULL_NONE;
    s.srcFactor = FACTOR_ONE;
    s.dstFactor = FACTOR_ONE;
    s.blend = true;
    s.depthPass = 7;
    s.clipX1 = W;
    s.clipY1 = H;
    return s;
}

// Splits packed ARGB into float channels in 0..1, ordered r, g, b, a. For example, 0xA0000000
// gives black with alpha 160/255, about 0.63.
RasterVertex V(float x, float y, uint32_t argb, float u, float v, float z = 0)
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

// A quad as a six-vertex list, rotated by angle about its centre.
void Sprite(RasterVertex* out, float cx, float cy, float size, float angle, uint32_t color)
{
    // Half the diagonal, so the square's side equals size. The 45° offset puts corner 0 at
    // (cx+size/2, cy+size/2) when angle is 0, and the corners then follow in 90° steps.
    const float r = size * 0.5f * 1.41421356f;
    float x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        const float a = angle + 0.785398f + k * 1.570796f;
        x[k] = cx + r * std::cos(a);
        y[k] = cy + r * std::sin(a);
    }
    // corners 0 (u0,v0) 1 (u1,v0) 2 (u1,v1) 3 (u0,v1)
    out[0] = V(x[0], y[0], color, 0, 0);
    // Two triangles, 0-1-3 and 1-2-3, share the 1-3 diagonal and cover the quad.
    out[1] = V(x[1], y[1], color, 1, 0);
    out[2] = V(x[3], y[3], color, 0, 1);
    out[3] = V(x[1], y[1], color, 1, 0);
    out[4] = V(x[2], y[2], color, 1, 1);
    out[5] = V(x[3], y[3], color, 0, 1);
}

// 64 unrotated 64-px sprites sit in an 8x8 grid and are drawn as one 128-triangle list per
// iteration. Rows are 55 px apart, so they overlap by 9 px. Items count 64 sprites of 64*64 px,
// 262144 fragments per iteration.
void BM_TexturedAdditiveSprites(benchmark::State& state)
{
    Frame f;
    Texture tex(32, 32);
    RasterState s = BaseState();
    s.texture = &tex.tex;
    s.filter = FILTER_LINEAR;
    s.flat = true;
    RasterVertex v[6 * 64];
    for (int i = 0; i < 64; ++i)
        Sprite(&v[6 * i], 40.0f + (i % 8) * 70, 40.0f + (i / 8) * 55, 64, 0, 0xFF806040);
    for (auto _ : state) {
        DrawTriangles(f.target, s, v, 128, TOPOLOGY_LIST);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
}
BENCHMARK(BM_TexturedAdditiveSprites)->Unit(benchmark::kMicrosecond);

// Untextured source-alpha blended 64-px quads on the same grid. Each quad is a separate
// two-triangle strip call, so per-call cost is part of the rate.
void BM_BlendedQuads(benchmark::State& state)
{
    Frame f;
    RasterState s = BaseState();
    s.srcFactor = FACTOR_SRCALPHA;
    s.dstFactor = FACTOR_INVSRCALPHA;
    RasterVertex v[4 * 64];
    for (int i = 0; i < 64; ++i) {
        const float x = 20.0f + (i % 8) * 70, y = 20.0f + (i / 8) * 55;
        // Strip order: top-left, top-right, bottom-left, bottom-right.
        v[4 * i] = V(x, y, 0xA0000000, 0, 0);
        v[4 * i + 1] = V(x + 64, y, 0xA0000000, 0, 0);
        v[4 * i + 2] = V(x, y + 64, 0xA0000000, 0, 0);
        v[4 * i + 3] = V(x + 64, y + 64, 0xA0000000, 0, 0);
    }
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            DrawTriangles(f.target, s, &v[4 * i], 2, TOPOLOGY_STRIP);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
}
BENCHMARK(BM_BlendedQuads)->Unit(benchmark::kMicrosecond);

// The synthetic frame's draws: 768 sprites, the panel's band, the backdrop's 240 tiles
// and 19 text lines, each kind with its state.
struct SyntheticScene {
    // The text texture is only the same radial gradient at 512x512; the text lines use it to get
    // that texture size.
    Texture sprite{32, 32}, text{512, 512};
    std::vector<RasterVertex> sprites = std::vector<RasterVertex>(768 * 6);
    std::vector<RasterVertex> tiles = std::vector<RasterVertex>(240 * 4);
    std::vector<RasterVertex> lines = std::vector<RasterVertex>(19 * 4);
    RasterVertex band[4] = {V(0, 424, 0xA0000000, 0, 0), V(640, 424, 0xA0000000, 0, 0), V(0, 456, 0xA0000000, 0, 0),
                            V(640, 456, 0xA0000000, 0, 0)};
    // backdrop is left default here and copied from panel in the constructor.
    RasterState galaxy = BaseState(), panel = BaseState(), backdrop, textLines = BaseState();
    double submitted = 0; // pixels

    SyntheticScene()
    {
        // Fixed pseudo-random layout: 768 sprites of 25..200 px, nearly all of them small,
        // so that the frame submits about 1.4 Mpixels like the presentation's.
        uint32_t seed = 12345;
        // Linear congruential generator; the top 24 bits divided by 2^24 give a value in [0, 1).
        auto rnd = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0f;
        };
        double spritePixels = 0;
        for (int i = 0; i < 768; ++i) {
            const float r = rnd();
            // The 60th power keeps almost every size near 25. For example, r=0.9 gives about 25.3
            // px, while r=0.99 gives about 120.7 px.
            const float size = 25.0f + 175.0f * std::pow(r, 60.0f);
            spritePixels += size * size;
            Sprite(&sprites[6 * i], rnd() * W, rnd() * H, size, rnd() * 6.28f,
                   0xFF000000u | (uint32_t)(rnd() * 0xFFFFFF));
        }
        for (int i = 0; i < 240; ++i) {
            // 20 columns by 12 rows of 40x50 tiles, stepped 18.4 by 24.4 px so that neighbours
            // overlap, all at z=0.5.
            const float x = 245.0f + (i % 20) * 18.4f - 20, y = 74.0f + (i / 20) * 24.4f - 25;
            const float w = 40, h = 50;
            tiles[4 * i] = V(x, y, 0xA0000000, 0, 0, 0.5f);
            tiles[4 * i + 1] = V(x + w, y, 0xA0000000, 0, 0, 0.5f);
            tiles[4 * i + 2] = V(x, y + h, 0xA0000000, 0, 0, 0.5f);
            tiles[4 * i + 3] = V(x + w, y + h, 0xA0000000, 0, 0, 0.5f);
        }
        for (int i = 0; i < 19; ++i) {
            // Each line is a 350x16 strip reading the next 16 texel rows of the text texture,
            // fading from grey at half alpha at the top to opaque white at the bottom.
            const float y = 74.0f + i * 16 - 7.5f, v0 = (i * 16) / 512.0f, v1 = v0 + 16 / 512.0f;
            lines[4 * i] = V(245, y, 0x80808080, 0, v0);
            lines[4 * i + 1] = V(595, y, 0x80808080, 350 / 512.0f, v0);
            lines[4 * i + 2] = V(245, y + 16, 0xFFFFFFFF, 0, v1);
            lines[4 * i + 3] = V(595, y + 16, 0xFFFFFFFF, 350 / 512.0f, v1);
        }
        galaxy.texture = &sprite.tex;
        galaxy.filter = FILTER_LINEAR;
        galaxy.flat = true;
        galaxy.depthTest = true;
        // Sprites have z=0 and depth is cleared to 1.0, so LESS lets them pass.
        galaxy.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_EQUAL;
        panel.srcFactor = FACTOR_SRCALPHA;
        panel.dstFactor = FACTOR_INVSRCALPHA;
        backdrop = panel;
        backdrop.depthTest = true;
        backdrop.depthWrite = true;
        // The backdrop writes z=0.5 and passes on less or greater but not equal. With these flags,
        // a tile fragment fails wherever an earlier overlapping tile has already written 0.5.
        backdrop.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_GREATER;
        textLines.texture = &text.tex;
        textLines.filter = FILTER_LINEAR;
        // Sprite area plus 480000 tile pixels, 20480 band pixels and 106400 text pixels, about
        // 1.36 million in total.
        submitted = spritePixels + 240 * 40 * 50 + 640 * 32 + 19 * 350 * 16;
    }
};

void BM_SyntheticFrame(benchmark::State& state)
{
    Frame f;
    SyntheticScene s;
    for (auto _ : state) {
        ClearColor(f.target, 0x006699);
        ClearDepth(f.target, 1.0f);
        // Three list draws of 256 sprites each, 512 triangles per draw.
        for (int d = 0; d < 3; ++d)
            DrawTriangles(f.target, s.galaxy, &s.sprites[d * 256 * 6], 512, TOPOLOGY_LIST);
        DrawTriangles(f.target, s.panel, s.band, 2, TOPOLOGY_STRIP);
        for (int i = 0; i < 240; ++i)
            DrawTriangles(f.target, s.backdrop, &s.tiles[4 * i], 2, TOPOLOGY_STRIP);
        for (int i = 0; i < 19; ++i)
            DrawTriangles(f.target, s.textLines, &s.lines[4 * i], 2, TOPOLOGY_STRIP);
        benchmark::ClobberMemory();
    }
    state.counters["submitted_Mpx"] = s.submitted / 1e6;
}
BENCHMARK(BM_SyntheticFrame)->Unit(benchmark::kMillisecond);

// The same frame recorded as the device records it and run in bands; argument: threads
// (0: every core, at most 8). Wall time, as the bands run on other threads too.
void BM_SyntheticFrameQueued(benchmark::State& state)
{
    // 0 asks for every core, capped at 8. The count is set back to 0 at the end so later cases
    // start from the default.
    SetRasterThreads((int32_t)state.range(0));
    Frame f;
    SyntheticScene s;
    RasterQueue queue;
    queue.target = &f.target;
    // Every QueueDraw result is ANDed in, so one failed recording in any iteration reports the run
    // as out of memory after the loop.
    bool recorded = true;
    for (auto _ : state) {
        QueueClearColor(&queue, 0x006699);
        QueueClearDepth(&queue, 1.0f);
        for (int d = 0; d < 3; ++d)
            recorded &= QueueDraw(&queue, s.galaxy, &s.sprites[d * 256 * 6], 512, TOPOLOGY_LIST);
        recorded &= QueueDraw(&queue, s.panel, s.band, 2, TOPOLOGY_STRIP);
        for (int i = 0; i < 240; ++i)
            recorded &= QueueDraw(&queue, s.backdrop, &s.tiles[4 * i], 2, TOPOLOGY_STRIP);
        for (int i = 0; i < 19; ++i)
            recorded &= QueueDraw(&queue, s.textLines, &s.lines[4 * i], 2, TOPOLOGY_STRIP);
        // Runs the recorded clears and draws in bands inside the timed loop, so the cost of the
        // band threads counts too.
        RunRasterQueue(&queue);
        benchmark::ClobberMemory();
    }
    if (!recorded)
        state.SkipWithError("out of memory");
    state.counters["submitted_Mpx"] = s.submitted / 1e6;
    state.counters["threads"] = (double)RasterThreads();
    SetRasterThreads(0);
}
// One thread against all cores, on wall time.
BENCHMARK(BM_SyntheticFrameQueued)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
