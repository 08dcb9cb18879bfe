// The band pool under jobs that change shape every time: the thread count cycles through
// 1, 2, 3 and 8 and the target height through several values, so the number of bands
// changes between consecutive jobs, which is when a worker that woke for one job could
// take a band of the next. Each job adds one step of blue to every pixel and clears
// nothing, so a band that runs twice adds two steps and one left out adds none: after
// every job each pixel must hold exactly one step more than before. A watchdog turns a
// pool that never finishes a job into a failure. Under ThreadSanitizer a ticket read
// that races with the next job's set-up is reported too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/raster/raster_queue.h"
#include "raster_test_util.h"

namespace {

constexpr int WIDTH = 4;
constexpr int MAX_HEIGHT = 64;
constexpr int STEPS = 200; // blue steps before the targets start again from black
// Jobs run until either bound: about 13 us a job in an optimised build, ten times that
// under ThreadSanitizer.
constexpr int MAX_JOBS = 200000;
constexpr double MAX_SECONDS = 2.5;
constexpr int MIN_JOBS = 2000;

struct StressState {
    TestTarget targets[4] = {{WIDTH, 64, TARGET_XRGB8888},
                             {WIDTH, 37, TARGET_XRGB8888},
                             {WIDTH, 9, TARGET_XRGB8888},
                             {WIDTH, 3, TARGET_XRGB8888}};
    std::atomic<int> jobs{0};
    std::string failure;
    std::atomic<bool> quiet{false}; // ends the noise threads
    // The runner's end, for the watchdog.
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
};

// Adds blue 1/255 (exactly one step) to the whole target: one strip of two triangles.
bool QueueOneStep(RasterQueue* queue, const RasterTarget& t)
{
    RasterState add = DefaultState(t);
    add.blend = true;
    add.srcFactor = add.dstFactor = FACTOR_ONE;
    const uint32_t blue = 0xFF000001;
    const RasterVertex strip[4] = {V(-1, -1, blue), V((float)t.width + 1, -1, blue), V(-1, (float)t.height + 1, blue),
                                   V((float)t.width + 1, (float)t.height + 1, blue)};
    return QueueDraw(queue, add, strip, 2, TOPOLOGY_STRIP);
}

void RunJobs(StressState* s)
{
    static const int32_t threadCycle[] = {1, 2, 3, 8, 2, 8, 3};
    RasterQueue queues[4];
    for (int k = 0; k < 4; ++k)
        queues[k].target = &s->targets[k].target;
    const auto start = std::chrono::steady_clock::now();
    for (int job = 0; job < MAX_JOBS; ++job) {
        if (job % 256 == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > MAX_SECONDS)
            return;
        const int k = (job * 3 + job / 7) % 4;
        TestTarget& t = s->targets[k];
        SetRasterThreads(threadCycle[job % 7]);
        uint32_t before = t.color32[0] & 0xFF;
        if (before >= STEPS) {
            ClearColor(t.target, 0);
            before = 0;
        }
        if (!QueueOneStep(&queues[k], t.target)) {
            s->failure = "the queue refused a draw";
            return;
        }
        RunRasterQueue(&queues[k]);
        for (int y = 0; y < t.target.height; ++y)
            for (int x = 0; x < WIDTH; ++x)
                if (t.At(x, y) != before + 1) {
                    s->failure = "job " + std::to_string(job) + ", " + std::to_string(threadCycle[job % 7]) +
                                 " threads, height " + std::to_string(t.target.height) + ": pixel (" +
                                 std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                                 std::to_string(t.At(x, y)) + " after " + std::to_string(before);
                    return;
                }
        s->jobs.store(job + 1);
    }
}

TEST(RasterBandsStress, EveryBandRunsOnceWhateverTheShapeOfTheJobBefore)
{
    // Left to leak if the pool hangs: the stuck runner still uses it.
    StressState* s = new StressState;
    const auto start = std::chrono::steady_clock::now();
    // Two threads that only yield, as on a machine shared with other work: workers are
    // descheduled at more places, which is what a stale ticket needs.
    std::thread noise[2];
    for (std::thread& t : noise)
        t = std::thread([s] {
            while (!s->quiet.load())
                std::this_thread::yield();
        });
    std::thread runner([s] {
        RunJobs(s);
        std::lock_guard<std::mutex> guard(s->lock);
        s->finished = true;
        s->ended.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(s->lock);
        if (!s->ended.wait_for(guard, std::chrono::duration<double>(MAX_SECONDS + 10), [s] { return s->finished; })) {
            runner.detach();
            for (std::thread& t : noise)
                t.detach();
            FAIL() << "the pool stopped finishing jobs, after " << s->jobs.load() << " jobs";
        }
    }
    runner.join();
    s->quiet.store(true);
    for (std::thread& t : noise)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(s->failure, "");
    EXPECT_GE(s->jobs.load(), MIN_JOBS);
    std::printf("%d jobs in %.2f s\n", s->jobs.load(), seconds);
    SetRasterThreads(0);
    delete s;
}

} // namespace
