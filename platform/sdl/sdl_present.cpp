#include "platform/sdl/sdl_present.h"

#include <SDL2/SDL.h>

#include "platform/d3d8/presenter.h"
#include "platform/sdl/sdl_window.h"

namespace {

struct SdlPresenter final : Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;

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
        return true;
    }

    void Present(const uint32_t* xrgb8888, int w, int h) override {
        if (!renderer || w != width || h != height) return;
        SDL_UpdateTexture(texture, nullptr, xrgb8888, w * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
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
