// The capture's video path per 640x480 frame: the XRGB to YUV 4:2:0 conversion with its
// whole-factor scaling, and the conversion plus H.264 encoding into a file (the settings
// orvanel-capture uses; the picture is a dark field of moving dots and a scrolling band,
// cheap and busy as the presentation is). Goal at scale 2: conversion under 1 ms, and
// conversion plus encoding under 10 ms of processor time, so that with the ~4.5 ms of
// drawing a 60 fps capture runs faster than real time on two cores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/video_out.h"
#include "tools/capture/yuv_scale.h"

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480;

void Picture(std::vector<uint32_t>* xrgb, int64_t frame)
{
    xrgb->assign((size_t)WIDTH * HEIGHT, 0x000008);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 768; i++) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t x = (int32_t)((seed >> 8) % (WIDTH - 4) + frame) % (WIDTH - 4);
        const int32_t y = (int32_t)(seed >> 20) % (HEIGHT - 84);
        for (int32_t dy = 0; dy < 3; dy++)
            for (int32_t dx = 0; dx < 3; dx++)
                (*xrgb)[(size_t)(y + dy) * WIDTH + x + dx] = 0x8090FF;
    }
    for (int32_t y = HEIGHT - 80; y < HEIGHT; y++)
        for (int32_t x = 0; x < WIDTH; x++)
            (*xrgb)[(size_t)y * WIDTH + x] = ((x + 2 * frame) / 8 % 2) != 0 ? 0xE0C060 : 0x402010;
}

void BM_ScaleToYuv420(benchmark::State& state)
{
    const int32_t scale = (int32_t)state.range(0);
    std::vector<uint32_t> xrgb;
    Picture(&xrgb, 0);
    const int32_t w = WIDTH * scale, h = HEIGHT * scale;
    std::vector<uint8_t> y((size_t)w * h), u((size_t)w * h / 4), v((size_t)w * h / 4);
    YuvScaler scaler;
    InitYuvScaler(&scaler, WIDTH, HEIGHT, scale);
    for (auto _ : state) {
        ScaleToYuv420(&scaler, xrgb.data(), y.data(), w, u.data(), w / 2, v.data(), w / 2);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_ScaleToYuv420)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Processor time of all threads (the encoder's included), per frame.
void BM_EncodeH264(benchmark::State& state)
{
    const int32_t scale = (int32_t)state.range(0);
    const std::string path = "/tmp/bench-video-" + std::to_string(getpid()) + ".mp4";
    std::string error;
    VideoOut* video = VideoOpen(path, VideoSettings{WIDTH, HEIGHT, scale, 60, -1, 44100}, &error);
    if (video == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint32_t> xrgb;
    int64_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Picture(&xrgb, frame++);
        state.ResumeTiming();
        if (!VideoWriteFrame(video, xrgb.data(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    OutputFile finished;
    VideoClose(video, &finished, &error);
    DiscardOutput(&finished);
}
BENCHMARK(BM_EncodeH264)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(300);

} // namespace

BENCHMARK_MAIN();
