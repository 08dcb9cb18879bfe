#pragma once
// A frame's raster work deferred: clears, draws and the conversion for display are
// recorded in order and run when the frame must be complete (RunRasterQueue), in
// horizontal bands on a small pool of worker threads (as many as cores, at most 8) with
// the calling thread taking bands too. Each band owns its rows of the colour and depth
// buffers and replays every command on them alone, so the bytes are those of one thread,
// whatever the number of threads. Draws copy their vertices; textures they sample must
// stay unchanged until the queue has run. One thread records and runs a queue.
// The queue is bounded: a clear of everything the target has (colour, and depth when it
// has depth) drops the commands before it, which it makes dead, and a queue that would
// pass RASTER_QUEUE_MAX_COMMANDS or RASTER_QUEUE_MAX_VERTICES runs first. Running
// earlier changes no byte: every band sees the same commands in the same order.
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster.h"

constexpr uint32_t RASTER_QUEUE_MAX_COMMANDS = 4096;
// 36 bytes each: 2.25 MiB. A draw with more vertices runs at once, from the caller's.
constexpr uint32_t RASTER_QUEUE_MAX_VERTICES = 65536;

struct RasterCommand {
    enum Kind : uint8_t { CLEAR_COLOR, CLEAR_DEPTH, DRAW, TO_XRGB } kind;
    RasterTopology topology;
    uint32_t argb;                       // CLEAR_COLOR
    float z;                             // CLEAR_DEPTH
    RasterState state;                   // DRAW, as prepared
    uint32_t firstVertex, triangleCount; // DRAW
    uint32_t* out;                       // TO_XRGB
};

// Storage grows (realloc-like: null on failure, the old block kept) up to the bounds and
// is kept between runs, so a warm queue allocates nothing.
using RasterReallocate = void* (*)(void* block, size_t bytes);

struct RasterQueue {
    const RasterTarget* target = nullptr;
    RasterCommand* commands = nullptr;
    uint32_t commandCount = 0, commandCapacity = 0;
    RasterVertex* vertices = nullptr;
    uint32_t vertexCount = 0, vertexCapacity = 0;
    uint32_t outputs = 0;                  // TO_XRGB commands queued: their images are not dead
    RasterReallocate reallocate = nullptr; // null: std::realloc

    RasterQueue() = default;
    RasterQueue(const RasterQueue&) = delete;
    RasterQueue& operator=(const RasterQueue&) = delete;
    ~RasterQueue(); // frees the storage; runs nothing
};

// Clears and the conversion need no memory to be done: when the queue cannot grow, they
// run it and then do their work at once, so they never fail.
void QueueClearColor(RasterQueue* queue, uint32_t argb);
// Also records at once what the target knows of its depth (as ClearDepth).
void QueueClearDepth(RasterQueue* queue, float z);
// False when the vertices cannot be stored (out of memory); nothing is recorded then and
// what was queued before stays queued.
bool QueueDraw(RasterQueue* queue, const RasterState& state, const RasterVertex* vertices, uint32_t triangleCount,
               RasterTopology topology);
void QueueTargetToXrgb(RasterQueue* queue, uint32_t* out);
// Runs and empties the queue; returns when every band is done.
void RunRasterQueue(RasterQueue* queue);

// Threads that run the bands from now on (the caller included): 1 runs everything on the
// caller; 0 goes back to the default (cores, at most 8).
void SetRasterThreads(int32_t threads);
int32_t RasterThreads();
