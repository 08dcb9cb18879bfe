// The one exit door, for normal and fatal ends alike. Effects go while the device still
// exists; the song goes before its output closes; the message box comes after the
// device is released, so the desktop is back when it shows. The pointers are not
// cleared: this never returns.
#include "app/app.h"

#include "audio/audio_out.h"
#include "audio/song_control.h"
#include "effects/galaxy.h"
#include "effects/info_scroller.h"
#include "effects/logo_panel.h"
#include "platform/d3d8/d3d8_globals.h"
#include "runtime/heap.h"

template <typename Effect>
static void DestroyEffect(Effect* effect)
{
    if (!effect)
        return;
    effect->~Effect();
    MemFree(effect);
}

[[noreturn]] void Shutdown(const char* message)
{
    DestroyEffect(g_galaxy);
    DestroyEffect(g_infoScroller);
    DestroyEffect(g_logoPanel);
    if (g_currentSong)
        FreeSong(g_currentSong);
    CloseAudio();
    if (g_device)
        g_device->Release();
    if (g_direct3d)
        g_direct3d->Release();
    CoUninitialize();
    ShowCursor(TRUE);
    if (message)
        MessageBoxA(g_window, message, "Orvanel", MB_OK);
    ExitProcess(0);
}
