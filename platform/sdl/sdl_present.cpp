#include "platform/sdl/sdl_present.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/d3d8/presenter.h"
#include "platform/sdl/letterbox_scaler.h"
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

    void SetRefresh(int hz)
    {
        if (hz <= 0)
            hz = 60; // unknown: the common rate
        period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
        started = false;
    }

    void AfterPresent()
    {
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

// True when the renderer draws through OpenGL done on the processor (Mesa's llvmpipe,
// softpipe or swrast, as under Xvfb). Scaling the picture to the screen there costs
// about as much as drawing it; the window surface and our own scaler cost a fraction.
bool IsSoftwareGl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name)
        return false;
    if (strncmp(info.name, "opengl", 6) != 0)
        return false;
    // The renderer's context is current after SDL_CreateRenderer.
    using GetStringFn = const unsigned char* (*)(unsigned int);
    auto getString = (GetStringFn)SDL_GL_GetProcAddress("glGetString");
    if (!getString)
        return false;
    const unsigned int GL_RENDERER_NAME = 0x1F01; // GL_RENDERER
    const char* name = (const char*)getString(GL_RENDERER_NAME);
    if (!name)
        return false;
    return strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "swrast");
}

struct SdlPresenter final : Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    FramePacer pacer;
    // Presenting through the window surface (XShm under X11) rather than a renderer.
    bool useSurface = false;
    LetterboxScaler scaler;
    int surfaceW = 0, surfaceH = 0;

    bool CanPresent() override { return SdlWindow() != nullptr; }

    bool Start(int w, int h) override
    {
        SDL_Window* window = SdlWindow();
        if (!window)
            return false;
        DestroyRenderer();
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window);
        pacer.SetRefresh(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
        if (useSurface)
            return StartSurface(w, h);
        if (!StartRenderer(window, w, h))
            return false;
        if (!IsSoftwareGl(renderer))
            return true;
        DestroyRenderer();
        // Otherwise SDL backs the window surface with a renderer of its own, the very
        // software GL being avoided.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (StartSurface(w, h)) {
            useSurface = true;
            return true;
        }
        // A surface layout the scaler does not write: the renderer after all.
        return StartRenderer(window, w, h);
    }

    bool StartRenderer(SDL_Window* window, int w, int h)
    {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer)
            renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer)
            return false;
        SDL_RenderSetLogicalSize(renderer, w, h);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    // Our scaler writes XRGB8888 words; a surface of another layout is refused.
    static bool IsXrgbSurface(const SDL_Surface* surface)
    {
        const SDL_PixelFormat* f = surface->format;
        return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF;
    }

    bool StartSurface(int w, int h)
    {
        if (w < 2 || h < 2)
            return false; // the scaler's tables need two samples a side
        SDL_Surface* surface = SDL_GetWindowSurface(SdlWindow());
        if (!surface || !IsXrgbSurface(surface))
            return false;
        width = w;
        height = h;
        surfaceW = surfaceH = 0; // the tables are built on the first Present
        return true;
    }

    void PresentSurface(const uint32_t* xrgb8888, int w, int h)
    {
        SDL_Window* window = SdlWindow();
        // Fetched every frame: SDL replaces the surface when the window's size changes.
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface || !IsXrgbSurface(surface))
            return;
        if (surface->w != surfaceW || surface->h != surfaceH) {
            scaler.Build(w, h, surface->w, surface->h);
            surfaceW = surface->w;
            surfaceH = surface->h;
        }
        const LetterboxRect r = scaler.rect;
        // The bars: above, below, left and right of the picture.
        const SDL_Rect bars[4] = {{0, 0, surfaceW, r.y},
                                  {0, r.y + r.h, surfaceW, surfaceH - r.y - r.h},
                                  {0, r.y, r.x, r.h},
                                  {r.x + r.w, r.y, surfaceW - r.x - r.w, r.h}};
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0)
                SDL_FillRect(surface, &bar, 0);
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return;
        scaler.Scale(xrgb8888, w, (uint32_t*)surface->pixels, surface->pitch);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window);
        pacer.AfterPresent();
    }

    void Present(const uint32_t* xrgb8888, int w, int h) override
    {
        if (w != width || h != height)
            return;
        if (useSurface) {
            PresentSurface(xrgb8888, w, h);
            return;
        }
        if (!renderer)
            return;
        SDL_UpdateTexture(texture, nullptr, xrgb8888, w * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        pacer.AfterPresent();
    }

    void DestroyRenderer()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        texture = nullptr;
        renderer = nullptr;
    }

    void Stop() override
    {
        DestroyRenderer();
        // Leaving "full screen": the window goes away so the desktop and any final
        // message box are visible.
        if (SDL_Window* window = SdlWindow())
            SDL_HideWindow(window);
    }
};

SdlPresenter s_presenter;

} // namespace

void InstallSdlPresenter() { SetPresenter(&s_presenter); }
