// Whole frames as the presentation draws them: RenderFrame with the galaxy, the logo
// panel and the info scroller through the software device on the headless platform,
// at a steady 1/60 s frame time. Goals (R5G6B5): 3 ms a frame on one thread, 1.9 ms on two. Counters:
// "allocs" is heap allocations (malloc, calloc, realloc, operator new) per frame on
// average; "steady_allocs" counts them in frames where no scroller line was rasterised
// (a new line comes every 1.6 s, i.e. every 96 frames), and must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/app.h"
#include "effects/galaxy.h"
#include "effects/info_scroller.h"
#include "effects/logo_panel.h"
#include "platform/d3d8/d3d8_globals.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_window.h"
#include "platform/raster/raster_queue.h"
#include "platform/raster/span.h"
#include "runtime/frame_clock.h"
#include "runtime/heap.h"

// Every allocation of the process goes through these, counted, to glibc's own.
static uint64_t s_allocations;
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t size)
{
    s_allocations++;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    s_allocations++;
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    s_allocations++;
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

namespace {

constexpr uint64_t COUNTS_PER_FRAME = 65536; // at 60 x 65536 Hz: exactly 1/60 s

bool OpenScene(D3DFORMAT backBuffer)
{
    InstallHeadlessPlatform();
    HeadlessSetCounterFrequency(60 * COUNTS_PER_FRAME);
    if (!HeadlessOpenDevice(backBuffer))
        return false;
    g_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    g_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    g_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    g_logoPanel = new (MemAlloc(sizeof(LogoPanel))) LogoPanel();
    if (g_logoPanel->Init() != 0)
        return false;
    g_galaxy = new (MemAlloc(sizeof(GalaxyEffect))) GalaxyEffect();
    if (g_galaxy->Init() != 0)
        return false;
    g_infoScroller = new (MemAlloc(sizeof(InfoScroller))) InfoScroller();
    if (g_infoScroller->Init() != 0)
        return false;
    g_logoPanel->SetTuneTitle("Zik: a title of average length");
    ClockStart();
    return true;
}

void CloseScene()
{
    if (g_galaxy) {
        g_galaxy->~GalaxyEffect();
        MemFree(g_galaxy);
    }
    if (g_infoScroller) {
        g_infoScroller->~InfoScroller();
        MemFree(g_infoScroller);
    }
    if (g_logoPanel) {
        g_logoPanel->~LogoPanel();
        MemFree(g_logoPanel);
    }
    g_galaxy = nullptr;
    g_infoScroller = nullptr;
    g_logoPanel = nullptr;
    HeadlessCloseDevice();
}

void BM_WholeFrame(benchmark::State& state)
{
    SetRasterThreads((int32_t)state.range(1));
    if (!OpenScene((D3DFORMAT)state.range(0))) {
        CloseScene();
        state.SkipWithError("no scene");
        return;
    }
    // One long frame brings the scroller's first line to the top, so lines leave and
    // are rasterised while timing; then a second of frames at the steady rate.
    HeadlessAdvanceCounter(27 * 60 * COUNTS_PER_FRAME);
    ClockTick();
    RenderFrame();
    for (int i = 0; i < 60; i++) {
        HeadlessAdvanceCounter(COUNTS_PER_FRAME);
        ClockTick();
        RenderFrame();
    }
    uint64_t frames = 0, total = 0, steady = 0;
    for (auto _ : state) {
        const ScrollLine* top = g_infoScroller->topLine;
        uint64_t before = s_allocations;
        HeadlessAdvanceCounter(COUNTS_PER_FRAME);
        ClockTick();
        RenderFrame();
        uint64_t made = s_allocations - before;
        total += made;
        if (g_infoScroller->topLine == top)
            steady += made;
        frames++;
    }
    state.counters["allocs"] = frames ? (double)total / (double)frames : 0.0;
    state.counters["steady_allocs"] = (double)steady;
    state.counters["threads"] = (double)RasterThreads();
    CloseScene();
    SetRasterThreads(0);
}
// Second argument: raster threads, 1 or 0 for all cores (at most 8). With more than one,
// read the wall time: the CPU column counts the calling thread alone.
BENCHMARK(BM_WholeFrame)
    ->ArgsProduct({{D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}, {1, 0}})
    ->ArgNames({"format", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole R5G6B5 frame on one thread with each family of pixel loops the machine has
// (RasterKernels: 0 one pixel, 1 four lanes, 2 eight lanes, 3 SSE2, 4 AVX2), in processor
// time of the whole process: the figure a shared machine disturbs least.
void BM_FrameKernels(benchmark::State& state)
{
    const RasterKernels best = BestRasterKernels();
    if (!UseRasterKernels((RasterKernels)state.range(0))) {
        state.SkipWithError("not on this processor");
        return;
    }
    SetRasterThreads(1);
    if (!OpenScene(D3DFMT_R5G6B5)) {
        CloseScene();
        UseRasterKernels(best);
        state.SkipWithError("no scene");
        return;
    }
    for (int i = 0; i < 300; i++) {
        HeadlessAdvanceCounter(COUNTS_PER_FRAME);
        ClockTick();
        RenderFrame();
    }
    for (auto _ : state) {
        HeadlessAdvanceCounter(COUNTS_PER_FRAME);
        ClockTick();
        RenderFrame();
    }
    CloseScene();
    SetRasterThreads(0);
    UseRasterKernels(best);
}
BENCHMARK(BM_FrameKernels)
    ->DenseRange(0, 4)
    ->ArgName("kernels")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// One layer alone in each frame (0 galaxy, 1 logo panel, 2 scroller), to see where a
// frame's time goes.
void BM_OneLayer(benchmark::State& state)
{
    if (!OpenScene(D3DFMT_R5G6B5)) {
        CloseScene();
        state.SkipWithError("no scene");
        return;
    }
    for (int i = 0; i < 300; i++) {
        HeadlessAdvanceCounter(COUNTS_PER_FRAME);
        ClockTick();
        RenderFrame();
    }
    for (auto _ : state) {
        HeadlessAdvanceCounter(COUNTS_PER_FRAME);
        ClockTick();
        g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00006699, 1.0f, 0);
        g_device->BeginScene();
        if (state.range(0) == 0)
            g_galaxy->Draw();
        else if (state.range(0) == 1)
            g_logoPanel->Draw();
        else
            g_infoScroller->Draw();
        g_device->EndScene();
        g_device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    CloseScene();
}
BENCHMARK(BM_OneLayer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The scroller's one piece of GDI work during the run: a line rasterised into its strip.
void BM_ScrollerRenderLine(benchmark::State& state)
{
    if (!OpenScene(D3DFMT_R5G6B5)) {
        CloseScene();
        state.SkipWithError("no scene");
        return;
    }
    ScrollLine* line = g_infoScroller->topLine;
    uint64_t before = s_allocations, lines = 0;
    for (auto _ : state) {
        g_infoScroller->RenderLine(line);
        lines++;
    }
    state.counters["allocs"] = lines ? (double)(s_allocations - before) / (double)lines : 0.0;
    CloseScene();
}
BENCHMARK(BM_ScrollerRenderLine)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
