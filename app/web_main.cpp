// The page: the browser platform under the shell, and the page's own tune. A dropped XM
// file is loaded through the same loader as the embedded tunes; once it loads it
// replaces the current tune (a right click goes on through the six from there). A file
// the loader refuses leaves the current tune playing on where it was, and its reason is
// shown for a few seconds.
#include <cstdio>

#include "app/app.h"
#include "effects/logo_panel.h"
#include "audio/audio_out.h"
#include "audio/song_control.h"
#include "audio/song_table.h"
#include "music/memory_stream.h"
#include "music/xm_loader.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_window.h"

namespace {

void PlayDroppedSong(const uint8_t* data, uint32_t size, const char* name)
{
    char line[256];
    if (g_soundStarted != 1) {
        WebShowNotice("No sound output: a dropped tune cannot play");
        return;
    }
    if (size > 0x7FFFFFFFu) {
        std::snprintf(line, sizeof(line), "%s: too large", name);
        WebShowNotice(line);
        return;
    }
    // Loaded straight from the player's library: a refused file stops nothing, and the
    // current tune plays on with the sound already mixed ahead.
    const MemoryImage image = {data, size};
    Module* song = LoadSongFrom(&MEMORY_IMAGE_STREAM, &image);
    if (song == nullptr) {
        const char* why = LastLoadError();
        std::snprintf(line, sizeof(line), "%s: %s", name, why[0] ? why : "not a loadable XM file");
        WebShowNotice(line);
        return;
    }
    FreeSong(g_currentSong);
    CloseAudio();
    OpenAudio(44100);
    g_currentSong = song;
    PlaySong(song);
    std::snprintf(line, sizeof(line), "Zik: %s", name);
    g_logoPanel->SetTuneTitle(line);
}

} // namespace

// For the page's test: the embedded tune last selected (a dropped tune leaves it as it
// was, and the next right click goes on from it).
extern "C" int OrvanelTuneIndex() { return g_tuneIndex; }

int main()
{
    InstallWebPlatform();
#ifndef __EMSCRIPTEN_PTHREADS__
    // No output thread can run: the browser's pulls keep the ring filled.
    WebAudioSetRefill(RefillFinishedBlocks);
#endif
    WebSetDropHandler(PlayDroppedSong);
    EntryPoint();
}
