#pragma once
// A frame's raster work deferred: clears, draws and the conversion for display are
// recorded in order and run when the frame must be complete (RunRasterQueue), in
// horizontal bands on a small pool of worker threads (as many as cores, at most 8) with
// the calling thread taking bands too. Each band owns its rows of the colour and depth
// buffers and replays every command on them alone, so the bytes are those of one thread,
// whatever the number of threads. Draws copy their vertices; textures they sample must
// stay unchanged until the queue has run. One thread records and runs a queue.
#include <cstdint>
#include <vector>

#include "platform/raster/raster.h"

struct RasterCommand {
    enum Kind : uint8_t { CLEAR_COLOR, CLEAR_DEPTH, DRAW, TO_XRGB } kind;
    RasterTopology topology;
    uint32_t argb;          // CLEAR_COLOR
    float z;                // CLEAR_DEPTH
    RasterState state;      // DRAW, as prepared
    uint32_t firstVertex, triangleCount; // DRAW
    uint32_t* out;          // TO_XRGB
};

struct RasterQueue {
    const RasterTarget* target = nullptr;
    std::vector<RasterCommand> commands; // kept between frames: no allocation once warm
    std::vector<RasterVertex> vertices;
};

void QueueClearColor(RasterQueue* queue, uint32_t argb);
// Also records at once what the target knows of its depth (as ClearDepth).
void QueueClearDepth(RasterQueue* queue, float z);
// False when the vertices cannot be stored (out of memory); nothing is recorded then.
bool QueueDraw(RasterQueue* queue, const RasterState& state, const RasterVertex* vertices, uint32_t triangleCount,
               RasterTopology topology);
void QueueTargetToXrgb(RasterQueue* queue, uint32_t* out);
// Runs and empties the queue; returns when every band is done.
void RunRasterQueue(RasterQueue* queue);

// Threads that run the bands from now on (the caller included): 1 runs everything on the
// caller; 0 goes back to the default (cores, at most 8).
void SetRasterThreads(int32_t threads);
int32_t RasterThreads();
