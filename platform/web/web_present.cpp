/*
 * Turns each presented XRGB8888 frame into an RGBA copy, hands it to the page, then waits for the
 * browser and sets the performance counter. The counter comes either from the animation frame's
 * timestamp or, in fixed-step mode, from the number of frames presented so far.
 */
#include "platform/web/web_present.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/presenter.h"
#include "platform/web/web_window.h"

namespace {

// Both wait for the browser; each returns what the next counter value is made from.
// JavaScript bodies: the C++ formatter would break their operators.
// clang-format off
EM_ASYNC_JS(double, web_wait_animation_frame, (), {
    return await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});
EM_ASYNC_JS(void, web_yield, (), { await Module.orvanelYield(); });
EM_JS(void, web_show_frame, (const uint8_t* rgba, int width, int height, double index), {
    Module.orvanelShowFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, index);
});
EM_JS(int, web_step_fps, (), { return Module.orvanelStepFps | 0; });
EM_JS(int, web_step_start, (), { return Module.orvanelStepStart | 0; });
// clang-format on

struct WebPresenter final : Presenter {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    int stepFps = 0;
    uint64_t stepStart = 0;
    uint64_t presents = 0;

    bool CanPresent() override { return true; }

    bool Start(int w, int h) override
    {
        width = w;
        height = h;
        // Every byte starts at 255 and Present writes only red, green and blue, so each alpha byte
        // stays opaque for the presenter's whole life.
        rgba.assign((size_t)w * h * 4, 255);
        return true;
    }

    void Present(const uint32_t* xrgb8888, int w, int h) override
    {
        // A frame whose size differs from Start's is dropped unshown. Before Start, width is 0, so
        // every frame is dropped.
        if (w != width || h != height)
            return;
        const size_t pixels = (size_t)w * h;
        uint8_t* out = rgba.data();
        for (size_t i = 0; i < pixels; i++) {
            const uint32_t p = xrgb8888[i];
            out[4 * i + 0] = (uint8_t)(p >> 16);
            out[4 * i + 1] = (uint8_t)(p >> 8);
            out[4 * i + 2] = (uint8_t)p;
            // alpha stays 255 from Start
        }
        web_show_frame(out, w, h, (double)presents);
        presents++;
        if (stepFps > 0) {
            web_yield();
            // The counter is derived from the frame count rather than added to, so rounding never
            // accumulates. For example, at 60 FPS frame 3 gives stepStart + 500000.
            WebSetCounter(stepStart + (uint64_t)std::llround((double)presents * WEB_COUNTER_HZ / stepFps));
        } else {
            const double ms = web_wait_animation_frame();
            // Milliseconds become 10 MHz ticks: 16.5 ms gives 165000.
            WebSetCounter((uint64_t)std::llround(ms * (WEB_COUNTER_HZ / 1000)));
        }
    }

    void Stop() override {}
};

WebPresenter s_presenter;

} // namespace

void InstallWebPresenter()
{
    // `| 0` turns a missing value into 0, which selects the animation-frame mode.
    s_presenter.stepFps = web_step_fps();
    if (s_presenter.stepFps > 0) {
        s_presenter.stepStart = (uint64_t)web_step_start();
        WebSetCounter(s_presenter.stepStart);
    }
    SetPresenter(&s_presenter);
}
