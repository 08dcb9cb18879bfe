// The galaxy drawn through the software device on the headless platform, as in the
// presentation: 16-bit back buffer, 768 additive sprites. The device defers clears and
// draws to Present, so every case presents inside its timed loop: BM_GalaxyFrame is
// clear + Draw + Present, BM_Clear is clear + Present and BM_Present the conversion for
// display alone (subtract it to see the clear or the galaxy). "allocs" counts operator
// new calls per frame, which must stay 0. Goal: under 2.5 ms a galaxy frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "effects/galaxy.h"
#include "platform/d3d8/d3d8_globals.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_platform.h"

static std::atomic<uint64_t> s_allocations{0};

// The replacement pair below is malloc/free underneath; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr)
        std::abort();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

struct Scene {
    IDirect3DDevice8* device = nullptr;
    GalaxyEffect* galaxy = nullptr;
};

bool OpenScene(Scene* s, D3DFORMAT backBuffer)
{
    InstallHeadlessPlatform();
    if (!HeadlessOpenDevice(backBuffer))
        return false;
    s->device = g_device;
    // Linear filtering, as in every frame after the first.
    s->device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    s->device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    void* storage = std::calloc(1, sizeof(GalaxyEffect));
    s->galaxy = new (storage) GalaxyEffect();
    return s->galaxy->Init() == 0;
}

void CloseScene(Scene* s)
{
    if (s->galaxy != nullptr) {
        s->galaxy->~GalaxyEffect();
        std::free(s->galaxy);
    }
    HeadlessCloseDevice();
}

void Clear(IDirect3DDevice8* device) { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x6699, 1.0f, 0); }

void Present(IDirect3DDevice8* device) { device->Present(nullptr, nullptr, nullptr, nullptr); }

void BM_GalaxyFrame(benchmark::State& state)
{
    Scene scene;
    if (!OpenScene(&scene, (D3DFORMAT)state.range(0))) {
        state.SkipWithError("no device");
        CloseScene(&scene);
        return;
    }
    uint64_t before = s_allocations.load();
    for (auto _ : state) {
        Clear(scene.device);
        scene.device->BeginScene();
        scene.galaxy->Draw();
        scene.device->EndScene();
        Present(scene.device);
    }
    state.counters["allocs"] =
        benchmark::Counter((double)(s_allocations.load() - before), benchmark::Counter::kAvgIterations);
    CloseScene(&scene);
}
// Wall time: the device rasterizes in bands on every core, and the CPU column would count
// the calling thread alone.
BENCHMARK(BM_GalaxyFrame)->Arg(D3DFMT_R5G6B5)->Arg(D3DFMT_X8R8G8B8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state)
{
    Scene scene;
    if (!OpenScene(&scene, (D3DFORMAT)state.range(0))) {
        state.SkipWithError("no device");
        CloseScene(&scene);
        return;
    }
    for (auto _ : state) {
        Clear(scene.device);
        Present(scene.device);
    }
    CloseScene(&scene);
}
BENCHMARK(BM_Clear)->Arg(D3DFMT_R5G6B5)->Arg(D3DFMT_X8R8G8B8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Present(benchmark::State& state)
{
    Scene scene;
    if (!OpenScene(&scene, (D3DFORMAT)state.range(0))) {
        state.SkipWithError("no device");
        CloseScene(&scene);
        return;
    }
    for (auto _ : state)
        Present(scene.device);
    CloseScene(&scene);
}
BENCHMARK(BM_Present)->Arg(D3DFMT_R5G6B5)->Arg(D3DFMT_X8R8G8B8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
