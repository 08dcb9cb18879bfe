#include "platform/raster/raster_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

constexpr int32_t MAX_THREADS = 8;
// More bands than threads: a thread that is held up (the machine is shared, the galaxy's
// centre is busier than its rim) leaves the others bands to take. Each band repeats the
// set-up of the triangles that reach it, so not many more.
constexpr int32_t BANDS_PER_THREAD = 4;

int32_t DefaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : (int32_t)std::min<unsigned>(cores, MAX_THREADS);
}

// What a band replays: commands in order, the vertices their draws index.
struct BandJob {
    const RasterTarget* target;
    const RasterCommand* commands;
    uint32_t commandCount;
    const RasterVertex* vertices;
};

// Replays the whole job on rows [y0, y1).
void RunBand(const BandJob& job, int32_t y0, int32_t y1)
{
    const RasterTarget& target = *job.target;
    for (uint32_t i = 0; i < job.commandCount; ++i) {
        const RasterCommand& c = job.commands[i];
        switch (c.kind) {
        case RasterCommand::CLEAR_COLOR:
            ClearColorRows(target, c.argb, y0, y1);
            break;
        case RasterCommand::CLEAR_DEPTH:
            ClearDepthRows(target, c.z, y0, y1);
            break;
        case RasterCommand::DRAW:
            DrawPreparedRows(target, c.state, job.vertices + c.firstVertex, c.triangleCount, c.topology, y0, y1);
            break;
        case RasterCommand::TO_XRGB:
            TargetToXrgbRows(target, c.out, y0, y1);
            break;
        }
    }
}

// Workers sleep until a job is posted, copy it under the lock, take bands with tickets
// of that job only, and the last to finish wakes the poster. The pool grows to the
// largest thread count asked for and lives until the process ends.
bool StartWorker(int32_t index);

struct BandPool {
    // One job as a thread that runs its bands sees it.
    struct Assignment {
        BandJob job;
        uint32_t stamp; // low 32 bits of the job's generation
        int32_t bands, rowsPerBand, height;
    };

    std::mutex lock;
    std::condition_variable work, done;
    int32_t workers = 0;
    // Under the lock: the job posted last, its generation, the workers allowed to take
    // its bands, and how many of its bands have run.
    uint64_t generation = 0;
    Assignment current{};
    int32_t active = 0;
    int32_t finished = 0;
    // The next band: the job's stamp in the high 32 bits, the band index in the low ones.
    // A ticket is taken only by compare-and-swap while the stamp is the taker's own, so a
    // worker that woke for one job and reaches the counter after that job has ended (and
    // the next has begun) takes nothing: no band runs twice, none is counted for the wrong
    // job. A stamp repeats after 2^32 jobs; no worker sleeps through that many.
    std::atomic<uint64_t> ticket{0};

    void Worker(int32_t index)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            work.wait(guard, [&] { return generation != seen; });
            seen = generation;
            if (index >= active)
                continue;
            const Assignment mine = current;
            guard.unlock();
            const int32_t count = TakeBands(mine);
            guard.lock();
            // Bands taken belong to the job still posted: it cannot end before they are counted.
            if (count == 0)
                continue;
            finished += count;
            if (finished == current.bands)
                done.notify_all();
        }
    }

    // Runs bands of the job until none is left; returns how many this thread ran.
    int32_t TakeBands(const Assignment& a)
    {
        int32_t count = 0;
        uint64_t t = ticket.load(std::memory_order_relaxed);
        for (;;) {
            if ((uint32_t)(t >> 32) != a.stamp || (int64_t)(uint32_t)t >= a.bands)
                return count;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_relaxed))
                continue;
            const int32_t y0 = (int32_t)(uint32_t)t * a.rowsPerBand;
            RunBand(a.job, y0, std::min(a.height, y0 + a.rowsPerBand));
            count++;
            t = ticket.load(std::memory_order_relaxed);
        }
    }

    // A worker that cannot be started leaves its share to the others.
    void Run(const BandJob& job, int32_t threads)
    {
        while (workers < threads - 1 && StartWorker(workers))
            workers++;
        threads = std::min(threads, workers + 1);
        Assignment mine;
        {
            std::lock_guard<std::mutex> guard(lock);
            generation++;
            mine.job = job;
            mine.stamp = (uint32_t)generation;
            mine.height = job.target->height;
            mine.bands = std::min(mine.height, threads * BANDS_PER_THREAD);
            mine.rowsPerBand = (mine.height + mine.bands - 1) / mine.bands;
            current = mine;
            finished = 0;
            active = threads - 1;
            ticket.store((uint64_t)mine.stamp << 32, std::memory_order_relaxed);
        }
        work.notify_all();
        const int32_t count = TakeBands(mine);
        std::unique_lock<std::mutex> guard(lock);
        finished += count;
        done.wait(guard, [&] { return finished == current.bands; });
    }
};

std::atomic<int32_t> s_threads{0};

// Never destroyed: detached workers may still wait on it while the process exits.
BandPool& Pool()
{
    static BandPool* pool = new BandPool;
    return *pool;
}

void* WorkerMain(void* index)
{
    Pool().Worker((int32_t)(intptr_t)index);
    return nullptr;
}

// pthreads rather than std::thread, whose failure to start is an exception.
bool StartWorker(int32_t index)
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, WorkerMain, (void*)(intptr_t)index) != 0)
        return false;
    pthread_detach(thread);
    return true;
}

} // namespace

void SetRasterThreads(int32_t threads)
{
    s_threads.store(threads <= 0 ? 0 : std::min(threads, MAX_THREADS), std::memory_order_relaxed);
}

int32_t RasterThreads()
{
    const int32_t n = s_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : DefaultThreads();
}

namespace {

void RunJob(const BandJob& job)
{
    const int32_t height = job.target->height;
    const int32_t threads = std::min(RasterThreads(), std::max(1, height));
    if (threads <= 1) {
        RunBand(job, 0, height);
    } else {
        Pool().Run(job, threads);
    }
}

void* Grow(RasterQueue* queue, void* block, size_t bytes)
{
    return queue->reallocate ? queue->reallocate(block, bytes) : std::realloc(block, bytes);
}

// Room for one more command: runs a full queue first. False when storage cannot grow.
bool ReserveCommand(RasterQueue* queue)
{
    if (queue->commandCount >= RASTER_QUEUE_MAX_COMMANDS)
        RunRasterQueue(queue);
    if (queue->commandCount < queue->commandCapacity)
        return true;
    const uint32_t capacity =
        queue->commandCapacity ? std::min(2 * queue->commandCapacity, RASTER_QUEUE_MAX_COMMANDS) : 64;
    void* grown = Grow(queue, queue->commands, (size_t)capacity * sizeof(RasterCommand));
    if (!grown)
        return false;
    queue->commands = (RasterCommand*)grown;
    queue->commandCapacity = capacity;
    return true;
}

// Room for count more vertices (at most the bound): runs the queue first when they would
// pass it. False when storage cannot grow.
bool ReserveVertices(RasterQueue* queue, uint32_t count)
{
    if (queue->vertexCount + count > RASTER_QUEUE_MAX_VERTICES)
        RunRasterQueue(queue);
    const uint32_t needed = queue->vertexCount + count;
    if (needed <= queue->vertexCapacity)
        return true;
    uint32_t capacity = std::max<uint32_t>(queue->vertexCapacity, 4096);
    while (capacity < needed)
        capacity *= 2;
    capacity = std::min(capacity, RASTER_QUEUE_MAX_VERTICES);
    void* grown = Grow(queue, queue->vertices, (size_t)capacity * sizeof(RasterVertex));
    if (!grown)
        return false;
    queue->vertices = (RasterVertex*)grown;
    queue->vertexCapacity = capacity;
    return true;
}

// A clear that, with the last `keep` commands (clears), covers everything the target
// holds makes every command before those dead: a draw writes nothing but colour and
// depth. A converted image already queued is not dead, nor what it is made from.
void DropDeadCommands(RasterQueue* queue, uint32_t keep)
{
    if (queue->outputs != 0 || queue->commandCount <= keep)
        return;
    std::memmove(queue->commands, queue->commands + (queue->commandCount - keep), keep * sizeof(RasterCommand));
    queue->commandCount = keep;
    queue->vertexCount = 0;
}

} // namespace

RasterQueue::~RasterQueue()
{
    std::free(commands);
    std::free(vertices);
}

void QueueClearColor(RasterQueue* queue, uint32_t argb)
{
    const RasterTarget& target = *queue->target;
    const uint32_t n = queue->commandCount;
    if (!target.depth)
        DropDeadCommands(queue, 0);
    else if (n > 0 && queue->commands[n - 1].kind == RasterCommand::CLEAR_DEPTH)
        DropDeadCommands(queue, 1);
    if (!ReserveCommand(queue)) {
        RunRasterQueue(queue);
        ClearColor(target, argb);
        return;
    }
    RasterCommand c{};
    c.kind = RasterCommand::CLEAR_COLOR;
    c.argb = argb;
    queue->commands[queue->commandCount++] = c;
}

void QueueClearDepth(RasterQueue* queue, float z)
{
    const RasterTarget& target = *queue->target;
    if (!target.depth)
        return;
    const uint32_t n = queue->commandCount;
    if (n > 0 && queue->commands[n - 1].kind == RasterCommand::CLEAR_COLOR)
        DropDeadCommands(queue, 1);
    if (!ReserveCommand(queue)) {
        RunRasterQueue(queue);
        ClearDepth(target, z);
        return;
    }
    RasterCommand c{};
    c.kind = RasterCommand::CLEAR_DEPTH;
    c.z = z;
    queue->commands[queue->commandCount++] = c;
    target.depthUniform = true;
    target.depthUniformValue = z;
}

bool QueueDraw(RasterQueue* queue, const RasterState& state, const RasterVertex* vertices, uint32_t triangleCount,
               RasterTopology topology)
{
    const RasterTarget& target = *queue->target;
    const uint64_t used = topology == TOPOLOGY_LIST ? 3ull * triangleCount : triangleCount + 2ull;
    RasterCommand c{};
    c.kind = RasterCommand::DRAW;
    c.topology = topology;
    c.triangleCount = triangleCount;
    if (used > RASTER_QUEUE_MAX_VERTICES) {
        // Too many to copy: what is queued runs, then this draw, from the caller's vertices.
        if (!PrepareDraw(target, state, vertices, triangleCount, topology, &c.state))
            return true;
        RunRasterQueue(queue);
        c.firstVertex = 0;
        RunJob(BandJob{&target, &c, 1, vertices});
        return true;
    }
    if (!ReserveCommand(queue) || !ReserveVertices(queue, (uint32_t)used))
        return false;
    if (!PrepareDraw(target, state, vertices, triangleCount, topology, &c.state))
        return true;
    c.firstVertex = queue->vertexCount;
    std::memcpy(queue->vertices + queue->vertexCount, vertices, (size_t)used * sizeof(RasterVertex));
    queue->vertexCount += (uint32_t)used;
    queue->commands[queue->commandCount++] = c;
    return true;
}

void QueueTargetToXrgb(RasterQueue* queue, uint32_t* out)
{
    if (!ReserveCommand(queue)) {
        RunRasterQueue(queue);
        TargetToXrgb(*queue->target, out);
        return;
    }
    RasterCommand c{};
    c.kind = RasterCommand::TO_XRGB;
    c.out = out;
    queue->commands[queue->commandCount++] = c;
    queue->outputs++;
}

void RunRasterQueue(RasterQueue* queue)
{
    if (queue->commandCount == 0)
        return;
    RunJob(BandJob{queue->target, queue->commands, queue->commandCount, queue->vertices});
    queue->commandCount = 0;
    queue->vertexCount = 0;
    queue->outputs = 0;
}
