// A frame recorded in a queue and run in bands gives, for every thread count, the bytes
// of the draws run one by one on the whole target: colour, depth and the converted
// image, on targets whose height does not divide evenly into bands.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/raster/raster_queue.h"
#include "raster_test_util.h"

namespace {

struct Frame {
    RasterState state;
    uint32_t seed;
    int count;
    bool flat;
};

// The kinds of draw a frame has: sprites (their own rows), textured adds with depth
// writes and tests, alpha blending with depth tests after a uniform clear.
std::vector<Frame> FrameDraws(const RasterTarget& t, const RasterTexture* tex)
{
    std::vector<Frame> draws;
    RasterState sprite = AddState(t, tex, FILTER_LINEAR);
    sprite.flat = true;
    draws.push_back({sprite, 1, 80, true});
    RasterState written = AddState(t, tex, FILTER_POINT);
    written.depthTest = written.depthWrite = true;
    written.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_EQUAL;
    draws.push_back({written, 2, 30, false});
    RasterState alpha = DefaultState(t);
    alpha.blend = true;
    alpha.srcFactor = FACTOR_SRCALPHA;
    alpha.dstFactor = FACTOR_INVSRCALPHA;
    alpha.depthTest = true;
    alpha.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_GREATER;
    draws.push_back({alpha, 3, 30, false});
    RasterState clipped = AddState(t, tex, FILTER_LINEAR);
    clipped.clipY0 = 5;
    clipped.clipY1 = t.height - 7;
    draws.push_back({clipped, 4, 30, false});
    return draws;
}

// Random triangles recorded as one draw each: the very triangles DrawRandom draws.
void RecordRandom(RasterQueue* queue, const RasterTarget& t, const Frame& f)
{
    Rng rng{f.seed};
    for (int i = 0; i < f.count; ++i) {
        RasterVertex v[3];
        const uint32_t flat = rng.Bits();
        for (RasterVertex& p : v) {
            const uint32_t c = f.flat ? flat : rng.Bits();
            p = V(rng.Next() * (t.width + 16) - 8, rng.Next() * (t.height + 16) - 8, c, rng.Next() * 3 - 1,
                  rng.Next() * 3 - 1, rng.Next() < 0.5f ? 0.5f : rng.Next());
        }
        ASSERT_TRUE(QueueDraw(queue, f.state, v, 1, TOPOLOGY_LIST));
    }
}

std::vector<uint8_t> Bytes(const TestTarget& t, const std::vector<uint32_t>& xrgb)
{
    std::vector<uint8_t> out;
    const uint8_t* c =
        t.target.format == TARGET_RGB565 ? (const uint8_t*)t.color16.data() : (const uint8_t*)t.color32.data();
    out.assign(c, c + (size_t)t.target.width * t.target.height * (t.target.format == TARGET_RGB565 ? 2 : 4));
    out.insert(out.end(), (const uint8_t*)t.depth.data(), (const uint8_t*)(t.depth.data() + t.depth.size()));
    out.insert(out.end(), (const uint8_t*)xrgb.data(), (const uint8_t*)(xrgb.data() + xrgb.size()));
    return out;
}

class RasterBands : public ::testing::Test {
protected:
    void TearDown() override { SetRasterThreads(0); }
};

TEST_F(RasterBands, EveryThreadCountGivesTheBytesOfOnePass)
{
    const std::vector<uint16_t> texels = NoiseTexels(16, 16, 9);
    ExpandedTexture tex(16, 16, texels.data(), TEXEL_RGB565, true);
    const struct {
        int w, h;
    } sizes[] = {{64, 37}, {24, 3}};
    for (RasterTargetFormat format : {TARGET_RGB565, TARGET_XRGB8888}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(::testing::Message() << "format " << (int)format << ", " << size.w << "x" << size.h);
            // One pass, draw by draw, on the whole target.
            TestTarget one(size.w, size.h, format);
            std::vector<uint32_t> oneXrgb((size_t)size.w * size.h);
            ClearColor(one.target, 0x00336699);
            ClearDepth(one.target, 1.0f);
            for (const Frame& f : FrameDraws(one.target, &tex.tex))
                DrawRandom(one, f.state, f.seed, f.count, f.flat);
            TargetToXrgb(one.target, oneXrgb.data());
            const std::vector<uint8_t> reference = Bytes(one, oneXrgb);

            for (int threads : {1, 2, 3, 8}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads");
                SetRasterThreads(threads);
                TestTarget banded(size.w, size.h, format);
                std::vector<uint32_t> xrgb((size_t)size.w * size.h);
                RasterQueue queue;
                queue.target = &banded.target;
                QueueClearColor(&queue, 0x00336699);
                QueueClearDepth(&queue, 1.0f);
                for (const Frame& f : FrameDraws(banded.target, &tex.tex))
                    RecordRandom(&queue, banded.target, f);
                QueueTargetToXrgb(&queue, xrgb.data());
                RunRasterQueue(&queue);
                EXPECT_TRUE(queue.commandCount == 0 && queue.vertexCount == 0);
                EXPECT_TRUE(Bytes(banded, xrgb) == reference);
            }
        }
    }
}

} // namespace
