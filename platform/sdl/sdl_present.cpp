#include "platform/sdl/sdl_present.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#include "platform/d3d8/presenter.h"
#include "platform/sdl/sdl_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Paces presentation to the display's refresh where the renderer's vsync does not (a
// server without it, the dummy driver, a software renderer). A present that came back
// sooner than three quarters of a refresh period after the last one was not held back by
// a retrace: the thread sleeps until one period after the last present. Deadlines follow
// each other by exactly one period, so the frame clock sees an even cadence; a frame
// later than its deadline starts the schedule afresh. Where vsync works, presents come a
// period apart and nothing sleeps.
struct FramePacer {
    Clock::duration period = std::chrono::microseconds(16667);
    Clock::time_point last{};
    bool started = false;

    void SetRefresh(int hz) {
        if (hz <= 0) hz = 60; // unknown: the common rate
        period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
        started = false;
    }

    void AfterPresent() {
        const Clock::time_point now = Clock::now();
        if (started && now - last < period * 3 / 4) {
            const Clock::time_point deadline = last + period;
            std::this_thread::sleep_until(deadline);
            const Clock::time_point woke = Clock::now();
            last = woke - deadline < period ? deadline : woke;
            return;
        }
        last = now;
        started = true;
    }
};

struct SdlPresenter final : Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    FramePacer pacer;

    bool CanPresent() override { return SdlWindow() != nullptr; }

    bool Start(int w, int h) override {
        SDL_Window* window = SdlWindow();
        if (!window) return false;
        DestroyRenderer();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) return false;
        SDL_RenderSetLogicalSize(renderer, w, h);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            return false;
        }
        width = w;
        height = h;
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window);
        pacer.SetRefresh(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
        return true;
    }

    void Present(const uint32_t* xrgb8888, int w, int h) override {
        if (!renderer || w != width || h != height) return;
        SDL_UpdateTexture(texture, nullptr, xrgb8888, w * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        pacer.AfterPresent();
    }

    void DestroyRenderer() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        texture = nullptr;
        renderer = nullptr;
    }

    void Stop() override {
        DestroyRenderer();
        // Leaving "full screen": the window goes away so the desktop and any final
        // message box are visible.
        if (SDL_Window* window = SdlWindow()) SDL_HideWindow(window);
    }
};

SdlPresenter s_presenter;

} // namespace

void InstallSdlPresenter() { SetPresenter(&s_presenter); }
