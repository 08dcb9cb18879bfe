// The raster queue stays bounded whatever its caller records, and what it records gives
// the bytes of the same work done at once: full clears drop the commands they make dead,
// a queue past its bounds runs early, a draw too big to copy runs from the caller's
// vertices, and a queue that cannot grow refuses a draw without losing anything else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/raster/raster_queue.h"
#include "raster_test_util.h"

namespace {

constexpr int W = 48, H = 40;

// One thing a caller asks for, done either at once or through a queue.
struct Step {
    enum Kind { DRAW, CLEAR_COLOR, CLEAR_DEPTH, TO_XRGB } kind;
    RasterState state;
    std::vector<RasterVertex> vertices;
    uint32_t triangles;
    RasterTopology topology;
    uint32_t argb;
    int image; // TO_XRGB: which of the images
};

// Random triangles over (and past) the target; in draws of many, small ones that walk
// over it row by row, so that thousands stay quick to draw.
void AddTriangles(std::vector<Step>* steps, const RasterState& state, uint32_t seed, int draws, uint32_t perDraw,
                  RasterTopology topology)
{
    Rng rng{seed};
    const bool small = perDraw > 100;
    for (int d = 0; d < draws; ++d) {
        Step s{Step::DRAW, state, {}, perDraw, topology, 0, 0};
        const uint32_t count = topology == TOPOLOGY_LIST ? 3 * perDraw : perDraw + 2;
        for (uint32_t i = 0; i < count; ++i) {
            const float x = small ? (float)(i / 3 % W) + rng.Next() * 3 : rng.Next() * (W + 8) - 4;
            const float y = small ? (float)(i / 3 / W % H) + rng.Next() * 3 : rng.Next() * (H + 8) - 4;
            s.vertices.push_back(V(x, y, rng.Bits() | 0x20000000, rng.Next(), rng.Next(), rng.Next()));
        }
        steps->push_back(s);
    }
}

void AddClear(std::vector<Step>* steps, Step::Kind kind, uint32_t argb = 0)
{
    steps->push_back(Step{kind, {}, {}, 0, TOPOLOGY_LIST, argb, 0});
}

void AddImage(std::vector<Step>* steps, int image)
{
    steps->push_back(Step{Step::TO_XRGB, {}, {}, 0, TOPOLOGY_LIST, 0, image});
}

// Depth tested and written, blended: the order of draws shows in every byte.
RasterState Blended(const RasterTarget& t)
{
    RasterState s = DefaultState(t);
    s.blend = true;
    s.srcFactor = FACTOR_SRCALPHA;
    s.dstFactor = FACTOR_INVSRCALPHA;
    s.depthTest = t.depth != nullptr;
    s.depthWrite = true;
    s.depthPass = DEPTH_PASS_LESS | DEPTH_PASS_EQUAL;
    return s;
}

struct Result {
    std::vector<uint32_t> color;
    std::vector<float> depth;
    std::vector<uint32_t> images[2];
};

Result AtOnce(const std::vector<Step>& steps, bool withDepth)
{
    TestTarget t(W, H, TARGET_XRGB8888);
    if (!withDepth)
        t.target.depth = nullptr;
    Result r;
    for (auto& image : r.images)
        image.assign((size_t)W * H, 0);
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::DRAW:
            DrawTriangles(t.target, s.state, s.vertices.data(), s.triangles, s.topology);
            break;
        case Step::CLEAR_COLOR:
            ClearColor(t.target, s.argb);
            break;
        case Step::CLEAR_DEPTH:
            if (withDepth)
                ClearDepth(t.target, 1.0f);
            break;
        case Step::TO_XRGB:
            TargetToXrgb(t.target, r.images[s.image].data());
            break;
        }
    }
    r.color = t.color32;
    r.depth = t.depth;
    return r;
}

// Records every step in a queue, checking its bounds after each, then runs it.
Result Queued(const std::vector<Step>& steps, bool withDepth, RasterQueue* queue)
{
    TestTarget t(W, H, TARGET_XRGB8888);
    if (!withDepth)
        t.target.depth = nullptr;
    queue->target = &t.target;
    Result r;
    for (auto& image : r.images)
        image.assign((size_t)W * H, 0);
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::DRAW:
            EXPECT_TRUE(QueueDraw(queue, s.state, s.vertices.data(), s.triangles, s.topology));
            break;
        case Step::CLEAR_COLOR:
            QueueClearColor(queue, s.argb);
            break;
        case Step::CLEAR_DEPTH:
            QueueClearDepth(queue, 1.0f);
            break;
        case Step::TO_XRGB:
            QueueTargetToXrgb(queue, r.images[s.image].data());
            break;
        }
        EXPECT_LE(queue->commandCount, RASTER_QUEUE_MAX_COMMANDS);
        EXPECT_LE(queue->vertexCount, RASTER_QUEUE_MAX_VERTICES);
    }
    RunRasterQueue(queue);
    queue->target = nullptr;
    r.color = t.color32;
    r.depth = t.depth;
    return r;
}

void ExpectSame(const Result& a, const Result& b)
{
    EXPECT_TRUE(a.color == b.color);
    EXPECT_TRUE(a.depth == b.depth);
    EXPECT_TRUE(a.images[0] == b.images[0]);
    EXPECT_TRUE(a.images[1] == b.images[1]);
}

class RasterQueueTest : public ::testing::Test {
protected:
    void TearDown() override { SetRasterThreads(0); }
};

// What a full clear leaves queued. Steps: D a draw, C a colour clear, Z a depth clear, X a
// conversion.
TEST_F(RasterQueueTest, FullClearsDropTheCommandsTheyMakeDead)
{
    const struct {
        const char* name;
        bool depth;
        const char* steps;
        uint32_t left;
    } cases[] = {
        {"colour then depth", true, "DDCZ", 2},
        {"depth then colour", true, "DDZC", 2},
        {"the frame's clears, over and over", true, "CZCZCZCZ", 2},
        {"draws after a full clear stay", true, "DCZDD", 4},
        {"colour alone: the draws' depth lives on", true, "DDC", 3},
        {"depth alone: the draws' colour lives on", true, "DDZ", 3},
        {"no depth buffer: colour alone is full", false, "DDCDC", 1},
        {"a queued image is not dead", true, "DXCZD", 5},
    };
    SetRasterThreads(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestTarget probe(W, H, TARGET_XRGB8888);
        std::vector<Step> steps;
        uint32_t seed = 1;
        for (const char* k = c.steps; *k; ++k) {
            if (*k == 'D')
                AddTriangles(&steps, Blended(probe.target), seed++, 1, 4, TOPOLOGY_LIST);
            if (!c.depth && *k == 'D')
                steps.back().state.depthTest = false;
            if (*k == 'C')
                AddClear(&steps, Step::CLEAR_COLOR, 0x00102030u * seed++);
            if (*k == 'Z')
                AddClear(&steps, Step::CLEAR_DEPTH);
            if (*k == 'X')
                AddImage(&steps, 0);
        }
        RasterQueue queue;
        TestTarget t(W, H, TARGET_XRGB8888);
        if (!c.depth)
            t.target.depth = nullptr;
        queue.target = &t.target;
        std::vector<uint32_t> image((size_t)W * H);
        for (const Step& s : steps) {
            if (s.kind == Step::DRAW) {
                ASSERT_TRUE(QueueDraw(&queue, s.state, s.vertices.data(), s.triangles, s.topology));
            }
            if (s.kind == Step::CLEAR_COLOR)
                QueueClearColor(&queue, s.argb);
            if (s.kind == Step::CLEAR_DEPTH)
                QueueClearDepth(&queue, 1.0f);
            if (s.kind == Step::TO_XRGB)
                QueueTargetToXrgb(&queue, image.data());
        }
        EXPECT_EQ(queue.commandCount, c.left);
        RunRasterQueue(&queue);
        queue.target = nullptr;
        const Result once = AtOnce(steps, c.depth);
        EXPECT_TRUE(t.color32 == once.color);
        if (c.depth) {
            EXPECT_TRUE(t.depth == once.depth);
        }
        EXPECT_TRUE(image == once.images[0]);
    }
}

// More commands than the bound, strips whose vertices pass it together, a list too big to
// copy, and full clears the queued images keep alive: the queue never holds more than
// its bounds and the bytes are those of the same work done at once.
TEST_F(RasterQueueTest, BoundedWhateverIsRecordedAndTheSameBytes)
{
    TestTarget probe(W, H, TARGET_XRGB8888);
    const RasterState blended = Blended(probe.target);
    std::vector<Step> steps;
    AddClear(&steps, Step::CLEAR_COLOR, 0x00336699);
    AddClear(&steps, Step::CLEAR_DEPTH);
    AddTriangles(&steps, blended, 1, RASTER_QUEUE_MAX_COMMANDS + 1500, 1, TOPOLOGY_LIST);
    AddTriangles(&steps, blended, 2, 3, RASTER_QUEUE_MAX_VERTICES / 3, TOPOLOGY_STRIP);
    AddTriangles(&steps, blended, 3, 1, RASTER_QUEUE_MAX_VERTICES / 3 + 1, TOPOLOGY_LIST);
    AddTriangles(&steps, blended, 4, 50, 2, TOPOLOGY_LIST);
    AddImage(&steps, 0);
    AddClear(&steps, Step::CLEAR_COLOR, 0x00102030);
    AddClear(&steps, Step::CLEAR_DEPTH);
    AddTriangles(&steps, blended, 5, 50, 2, TOPOLOGY_STRIP);
    AddImage(&steps, 1);
    const Result once = AtOnce(steps, true);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        SetRasterThreads(threads);
        RasterQueue queue;
        ExpectSame(Queued(steps, true, &queue), once);
        EXPECT_LE(queue.commandCapacity, RASTER_QUEUE_MAX_COMMANDS);
        EXPECT_LE(queue.vertexCapacity, RASTER_QUEUE_MAX_VERTICES);
    }
}

// Growth allowed before the hook refuses; counted down by every growth.
int s_growthsLeft = 0;
void* LimitedReallocate(void* block, size_t bytes)
{
    if (s_growthsLeft <= 0)
        return nullptr;
    s_growthsLeft--;
    return std::realloc(block, bytes);
}

// A queue that cannot grow refuses the draw (false, nothing of it recorded, no
// exception), keeps what it holds, and still clears and converts, at once.
TEST_F(RasterQueueTest, OutOfMemoryRefusesTheDrawAndLosesNothingElse)
{
    SetRasterThreads(2);
    TestTarget probe(W, H, TARGET_XRGB8888);
    const RasterState blended = Blended(probe.target);
    const struct {
        const char* name;
        int growths;  // allowed before refusals
        int accepted; // draws recorded before the first refusal
    } cases[] = {
        {"no storage at all", 0, 0},
        {"commands room only", 1, 0},
        {"full at the first command capacity", 2, 62}, // with the two clears
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps;
        AddClear(&steps, Step::CLEAR_COLOR, 0x00336699);
        AddClear(&steps, Step::CLEAR_DEPTH);
        AddTriangles(&steps, blended, 7, c.accepted + 1, 1, TOPOLOGY_LIST);
        Step refused = steps.back();
        steps.pop_back();
        AddImage(&steps, 0);
        const Result once = AtOnce(steps, true);

        TestTarget t(W, H, TARGET_XRGB8888);
        RasterQueue queue;
        queue.target = &t.target;
        queue.reallocate = LimitedReallocate;
        s_growthsLeft = c.growths;
        std::vector<uint32_t> image((size_t)W * H);
        QueueClearColor(&queue, 0x00336699);
        QueueClearDepth(&queue, 1.0f);
        for (const Step& s : steps) {
            if (s.kind == Step::DRAW) {
                ASSERT_TRUE(QueueDraw(&queue, s.state, s.vertices.data(), s.triangles, s.topology));
            }
        }
        const uint32_t held = queue.commandCount;
        EXPECT_FALSE(QueueDraw(&queue, refused.state, refused.vertices.data(), 1, TOPOLOGY_LIST));
        EXPECT_EQ(queue.commandCount, held);
        QueueTargetToXrgb(&queue, image.data());
        RunRasterQueue(&queue);
        EXPECT_TRUE(t.color32 == once.color);
        EXPECT_TRUE(t.depth == once.depth);
        EXPECT_TRUE(image == once.images[0]);
    }
}

} // namespace
