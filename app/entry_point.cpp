// The process entry: window, display device, effects, music, then the main loop.
#include "app/app.h"

#include <cstring>
#include <new>

#include "app/display_setup.h"
#include "audio/audio_out.h"
#include "audio/song_control.h"
#include "audio/song_table.h"
#include "audio/tune_stream.h"
#include "effects/galaxy.h"
#include "effects/info_scroller.h"
#include "effects/logo_panel.h"
#include "platform/d3d8/d3d8_globals.h"
#include "runtime/frame_clock.h"
#include "runtime/heap.h"

HINSTANCE g_instance;
HWND g_window;
uint32_t g_windowActive;
uint8_t g_soundStarted;
Module* g_currentSong;
LogoPanel* g_logoPanel;
GalaxyEffect* g_galaxy;
InfoScroller* g_infoScroller;

static const char* const APP_NAME = "Orvanel";
constexpr int32_t OUTPUT_RATE = 44100;

// Zeroed storage, the effect constructed in it and stored before Init, so that
// Shutdown destroys a half-built effect too. A refused allocation counts as a failed
// Init.
template <typename Effect>
static void BuildEffect(Effect** slot, const char* failure)
{
    void* storage = MemAlloc(sizeof(Effect));
    if (!storage)
        Shutdown(failure);
    *slot = new (storage) Effect();
    if ((*slot)->Init() != 0)
        Shutdown(failure);
}

[[noreturn]] void EntryPoint()
{
    g_instance = GetModuleHandleA(nullptr);

    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = g_instance;
    wc.lpszClassName = APP_NAME;
    RegisterClassA(&wc);
    g_window = CreateWindowExA(0, APP_NAME, APP_NAME, WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                               g_instance, nullptr);
    ShowCursor(FALSE);
    // Showing activates the window, which sets g_windowActive through WM_ACTIVATE.
    ShowWindow(g_window, SW_SHOW);
    UpdateWindow(g_window);
    CoInitialize(nullptr);

    SetupDisplayDevice();
    g_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    g_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    g_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);

    // This order is part of the picture: the galaxy and the scroller draw from the one
    // random sequence, galaxy first.
    BuildEffect(&g_logoPanel, "logo error");
    BuildEffect(&g_galaxy, "galaxy error");
    BuildEffect(&g_infoScroller, "text error");

    // Only the low 32 bits, unsigned: the high word of the count takes no part.
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    SelectTune((int32_t)(count.u.LowPart % TUNE_COUNT));

    SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    if (!OpenAudio(OUTPUT_RATE)) {
        MessageBoxA(nullptr, "Error during initialization of Sonorel", APP_NAME, MB_OK);
        g_soundStarted = 0;
    } else {
        g_currentSong = LoadSong(nullptr);
        g_logoPanel->SetTuneTitle(SongTable.title[g_tuneIndex]);
        g_soundStarted = 1;
    }
    // The message box may have taken the activation; the loop needs it back.
    ShowWindow(g_window, SW_SHOWDEFAULT);
    UpdateWindow(g_window);

    MSG msg;
    memset(&msg, 0, sizeof(msg));
    if (g_currentSong)
        PlaySong(g_currentSong);
    ClockStart();

    while (g_windowActive != 0) {
        if (PeekMessageA(&msg, g_window, 0, 0, PM_NOREMOVE)) {
            GetMessageA(&msg, nullptr, 0, 0);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (g_windowActive == 0)
            break;
        ClockTick();
        RenderFrame();
    }
    Shutdown(nullptr);
}
