// The window procedure: quit on Escape, close or deactivation; next tune on a right
// click when sound started.
#include "app/app.h"

#include "audio/audio_out.h"
#include "audio/song_control.h"
#include "audio/song_table.h"
#include "effects/logo_panel.h"

// FreeSong stops the output thread before anything is freed; a failed reopen is not
// examined, the next tune then loads and "plays" on a closed output.
static void NextTune()
{
    FreeSong(g_currentSong);
    CloseAudio();
    OpenAudio(44100);
    SelectTune((g_tuneIndex + 1) % TUNE_COUNT);
    g_currentSong = LoadSong(nullptr);
    PlaySong(g_currentSong);
    g_logoPanel->SetTuneTitle(SongTable.title[g_tuneIndex]);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
        Shutdown(nullptr);
    case WM_ACTIVATE:
        // The whole wParam: a minimised deactivation (high word set) keeps the loop going.
        g_windowActive = (uint32_t)wParam;
        break;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 1;
    case WM_CONTEXTMENU:
        if (g_soundStarted == 1)
            NextTune();
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            Shutdown(nullptr);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
