#pragma once
// Loads an XM file into a Module from a stream its caller names, and frees it.
// Versions 0x0102 to 0x0104. Damaged files are rejected with a reason or clamped; the
// loader never reads or writes outside what it allocated. Main thread only. A loaded
// song has no tick function until AttachSong (playback.h) starts it; whoever plays a
// song stops it before releasing it.
#include "music/song.h"
#include "music/song_file.h"

// Opens `name` through `stream`, loads it and closes it again. Null on failure, with
// the reason in LastLoadError.
Module* LoadSongFrom(const StreamCallbacks* stream, const void* name);
bool LoadXm(Module* module, SongFile* file);
// Frees the song and everything it owns; false for null. Nothing may be mixing it.
bool ReleaseSong(Module* module);
// Why the last load failed, as one line naming what did not fit (empty after success).
const char* LastLoadError();
