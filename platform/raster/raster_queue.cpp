#include "platform/raster/raster_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr int32_t MAX_THREADS = 8;
// More bands than threads: a thread that is held up (the machine is shared, the galaxy's
// centre is busier than its rim) leaves the others bands to take. Each band repeats the
// set-up of the triangles that reach it, so not many more.
constexpr int32_t BANDS_PER_THREAD = 4;

int32_t DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : (int32_t)std::min<unsigned>(cores, MAX_THREADS);
}

// Replays the whole queue on rows [y0, y1).
void RunBand(const RasterQueue& queue, int32_t y0, int32_t y1) {
    const RasterTarget& target = *queue.target;
    for (const RasterCommand& c : queue.commands) {
        switch (c.kind) {
        case RasterCommand::CLEAR_COLOR: ClearColorRows(target, c.argb, y0, y1); break;
        case RasterCommand::CLEAR_DEPTH: ClearDepthRows(target, c.z, y0, y1); break;
        case RasterCommand::DRAW:
            DrawPreparedRows(target, c.state, queue.vertices.data() + c.firstVertex, c.triangleCount, c.topology, y0,
                             y1);
            break;
        case RasterCommand::TO_XRGB: TargetToXrgbRows(target, c.out, y0, y1); break;
        }
    }
}

// Workers sleep until a job is posted, take bands from a shared counter, and the last to
// finish wakes the poster. The pool grows to the largest thread count asked for and
// lives until the process ends.
struct BandPool {
    std::mutex lock;
    std::condition_variable work, done;
    std::vector<std::thread> workers;
    uint64_t generation = 0;
    const RasterQueue* queue = nullptr;
    int32_t bands = 0, rowsPerBand = 0, height = 0;
    std::atomic<int32_t> nextBand{0};
    int32_t finished = 0;
    int32_t active = 0; // workers allowed to take bands in this job

    void Worker(int32_t index) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            work.wait(guard, [&] { return generation != seen; });
            seen = generation;
            if (index >= active) continue;
            guard.unlock();
            const int32_t count = TakeBands();
            guard.lock();
            finished += count;
            if (finished == bands) done.notify_all();
        }
    }

    // Runs bands until none is left; returns how many this thread ran.
    int32_t TakeBands() {
        int32_t count = 0;
        for (int32_t b = nextBand.fetch_add(1); b < bands; b = nextBand.fetch_add(1)) {
            const int32_t y0 = b * rowsPerBand, y1 = std::min(height, y0 + rowsPerBand);
            RunBand(*queue, y0, y1);
            count++;
        }
        return count;
    }

    void Run(const RasterQueue& q, int32_t threads) {
        while ((int32_t)workers.size() < threads - 1) {
            const int32_t index = (int32_t)workers.size();
            workers.emplace_back([this, index] { Worker(index); });
            workers.back().detach();
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            queue = &q;
            height = q.target->height;
            bands = std::min(height, threads * BANDS_PER_THREAD);
            rowsPerBand = (height + bands - 1) / bands;
            nextBand.store(0);
            finished = 0;
            active = threads - 1;
            generation++;
        }
        work.notify_all();
        const int32_t mine = TakeBands();
        std::unique_lock<std::mutex> guard(lock);
        finished += mine;
        done.wait(guard, [&] { return finished == bands; });
        queue = nullptr;
    }
};

std::atomic<int32_t> s_threads{0};

// Never destroyed: detached workers may still wait on it while the process exits.
BandPool& Pool() {
    static BandPool* pool = new BandPool;
    return *pool;
}

} // namespace

void SetRasterThreads(int32_t threads) {
    s_threads.store(threads <= 0 ? 0 : std::min(threads, MAX_THREADS), std::memory_order_relaxed);
}

int32_t RasterThreads() {
    const int32_t n = s_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : DefaultThreads();
}

void QueueClearColor(RasterQueue* queue, uint32_t argb) {
    RasterCommand c{};
    c.kind = RasterCommand::CLEAR_COLOR;
    c.argb = argb;
    queue->commands.push_back(c);
}

void QueueClearDepth(RasterQueue* queue, float z) {
    const RasterTarget& target = *queue->target;
    if (!target.depth) return;
    RasterCommand c{};
    c.kind = RasterCommand::CLEAR_DEPTH;
    c.z = z;
    queue->commands.push_back(c);
    target.depthUniform = true;
    target.depthUniformValue = z;
}

bool QueueDraw(RasterQueue* queue, const RasterState& state, const RasterVertex* vertices, uint32_t triangleCount,
               RasterTopology topology) {
    RasterCommand c{};
    if (!PrepareDraw(*queue->target, state, vertices, triangleCount, topology, &c.state)) return true;
    const uint64_t used = topology == TOPOLOGY_LIST ? 3ull * triangleCount : triangleCount + 2ull;
    if (queue->vertices.size() + used > UINT32_MAX) return false;
    c.kind = RasterCommand::DRAW;
    c.topology = topology;
    c.firstVertex = (uint32_t)queue->vertices.size();
    c.triangleCount = triangleCount;
    queue->vertices.insert(queue->vertices.end(), vertices, vertices + used);
    queue->commands.push_back(c);
    return true;
}

void QueueTargetToXrgb(RasterQueue* queue, uint32_t* out) {
    RasterCommand c{};
    c.kind = RasterCommand::TO_XRGB;
    c.out = out;
    queue->commands.push_back(c);
}

void RunRasterQueue(RasterQueue* queue) {
    if (queue->commands.empty()) return;
    const int32_t height = queue->target->height;
    const int32_t threads = std::min(RasterThreads(), std::max(1, height));
    if (threads <= 1) {
        RunBand(*queue, 0, height);
    } else {
        Pool().Run(*queue, threads);
    }
    queue->commands.clear();
    queue->vertices.clear();
}
