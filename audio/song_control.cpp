/*
 * Builds a Module in zeroed memory and fills it with LoadXm through the installed stream
 * callbacks. Failures are undone in reverse order.
 */
#include "audio/song_control.h"

#include "audio/audio_out.h"
#include "audio/tune_stream.h"
#include "music/xm_loader.h"
#include "runtime/heap.h"

Module* LoadSong(const void* name)
{
    Module* m = static_cast<Module*>(MemAllocZeroed(1, sizeof(Module)));
    if (!m)
        return nullptr;
    SongFile* file = SongFileOpen(&g_streamCallbacks, name);
    // Nothing was loaded yet, so the zeroed block is freed directly.
    if (!file) {
        MemFree(m);
        return nullptr;
    }
    bool ok = LoadXm(m, file);
    SongFileClose(file);
    if (!ok) {
        FreeSong(m);
        return nullptr;
    }
    return m;
}

bool FreeSong(Module* module)
{
    if (!module)
        return false;
    StopSongBeforeFree(module);
    return ReleaseSong(module);
}
