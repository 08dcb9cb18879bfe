#include "music/playback.h"

#include "music/mixer.h"
#include "music/player.h"
#include "music/song_clock.h"

void AttachSong(Module* module)
{
    // Voices left from an earlier song would sound under the new start, or read the
    // samples of a song freed since.
    ResetVoices();
    ResetSongState(module);
    if (module->tickFunction == nullptr)
        module->tickFunction = PlayerTick;
    SetPlayingSong(module);
}

void DetachSong() { SetPlayingSong(nullptr); }
