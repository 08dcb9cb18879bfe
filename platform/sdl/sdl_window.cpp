#include "platform/sdl/sdl_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/win32/win32_backend.h"

static SDL_Window* s_window;

// Virtual-key codes for the keys that have one here; the program acts only on Escape,
// the rest reach DefWindowProcA. Letters and digits map to their upper-case ASCII.
struct KeyMap {
    SDL_Keycode key;
    WPARAM vk;
};
static const KeyMap KEY_MAP[] = {
    {SDLK_ESCAPE, 0x1B}, {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},    {SDLK_RETURN, 0x0D},      {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},  {SDLK_END, 0x23},    {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},     {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},   {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},
    {SDLK_F1, 0x70},     {SDLK_F2, 0x71},        {SDLK_F3, 0x72},     {SDLK_F4, 0x73},          {SDLK_F5, 0x74},
    {SDLK_F6, 0x75},     {SDLK_F7, 0x76},        {SDLK_F8, 0x77},     {SDLK_F9, 0x78},          {SDLK_F10, 0x79},
    {SDLK_F11, 0x7A},    {SDLK_F12, 0x7B},       {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},  {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},   {SDLK_APPLICATION, 0x5D},
};
constexpr WPARAM VK_UNKNOWN = 0xFF; // reserved, never a real key

static WPARAM VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return (WPARAM)(key - SDLK_a + 'A');
    if (key >= SDLK_0 && key <= SDLK_9)
        return (WPARAM)key;
    for (const KeyMap& entry : KEY_MAP) {
        if (entry.key == key)
            return entry.vk;
    }
    return VK_UNKNOWN;
}

static bool IsHeadlessDriver(const char* driver)
{
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}

static void Translate(const SDL_Event& event)
{
    Uint32 id = s_window ? SDL_GetWindowID(s_window) : 0;
    switch (event.type) {
    case SDL_QUIT:
        // Addressed to the window, not the thread: the main loop peeks only at the
        // window's messages, and SIGINT/SIGTERM must end the run through Shutdown.
        PostWin32Message(WM_QUIT, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id)
            break;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            PostWin32Message(WM_ACTIVATE, WA_ACTIVE, 0);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Focus blips during full-screen switches and message boxes come back before
            // the event is read; only a loss that lasts counts.
            if (SDL_GetKeyboardFocus() == s_window)
                break;
            bool minimised = (SDL_GetWindowFlags(s_window) & SDL_WINDOW_MINIMIZED) != 0;
            PostWin32Message(WM_ACTIVATE, minimised ? 0x10000 : WA_INACTIVE, 0);
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            PostWin32Message(WM_CLOSE, 0, 0);
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID != id)
            break;
        PostWin32Message(WM_KEYDOWN, VirtualKey(event.key.keysym.sym), event.key.repeat ? 0x40000001 : 1);
        break;
    case SDL_KEYUP:
        // The Menu key opens the context menu on release, as DefWindowProc does.
        if (event.key.windowID == id && event.key.keysym.sym == SDLK_APPLICATION) {
            PostWin32Message(WM_CONTEXTMENU, (WPARAM)MainWindowHandle(), -1);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_RIGHT) {
            LPARAM position = (LPARAM)(((uint32_t)(uint16_t)event.button.y << 16) | (uint16_t)event.button.x);
            PostWin32Message(WM_CONTEXTMENU, (WPARAM)MainWindowHandle(), position);
        }
        break;
    default:
        break;
    }
}

struct SdlBackend final : Win32Backend {
    bool CreateMainWindow(const char* caption, int, int, bool visible) override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (IsHeadlessDriver(driver) && !IsHeadlessDriver(SDL_getenv("SDL_VIDEODRIVER"))) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        // Made at the desktop's size so that it covers the screen even when no window
        // manager honours the full-screen request; the presenter letterboxes 640x480.
        SDL_DisplayMode desktop;
        int width = 640, height = 480;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            width = desktop.w;
            height = desktop.h;
        }
        Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | (visible ? 0 : SDL_WINDOW_HIDDEN);
        s_window = SDL_CreateWindow(caption, 0, 0, width, height, flags);
        if (!s_window) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        return true;
    }
    void ShowMainWindow(bool show) override
    {
        if (!s_window)
            return;
        if (show) {
            SDL_ShowWindow(s_window);
            SDL_RaiseWindow(s_window);
        } else {
            SDL_HideWindow(s_window);
        }
    }
    void PumpEvents() override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Translate(event);
    }
    int ShowMessageBox(const char* text, const char* caption) override
    {
        // A full-screen window would cover the box; the next ShowWindow brings it back.
        if (s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_SHOWN))
            SDL_HideWindow(s_window);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) < 0) {
            fprintf(stderr, "%s: %s\n", caption, text);
        }
        return IDOK;
    }
    void ShowMouseCursor(bool show) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
    uint64_t CounterFrequency() override { return SDL_GetPerformanceFrequency(); }
    uint64_t CounterValue() override { return SDL_GetPerformanceCounter(); }
    [[noreturn]] void Exit(UINT code) override
    {
        fflush(nullptr);
        if (s_window)
            SDL_DestroyWindow(s_window);
        s_window = nullptr;
        SDL_Quit();
        _exit((int)code);
    }
};

static SdlBackend s_backend;

void InstallSdlWindow() { SetWin32Backend(&s_backend); }

SDL_Window* SdlWindow() { return s_window; }
