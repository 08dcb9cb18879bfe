#pragma once
// Loads an XM file through the SongFile operations into a Module, and frees it.
// Versions 0x0102 to 0x0104. Damaged files are rejected with a reason or clamped; the
// loader never reads or writes outside what it allocated. Main thread only; FreeSong
// stops playback before freeing (so a failed load stops whatever was playing).
#include "music/memory_stream.h"
#include "music/song.h"

// Null on failure. The name goes to the installed stream's open as it is: the memory
// stream of the embedded tunes ignores it and opens the tune at g_tuneIndex
// (song_table.h), which the caller selects first.
Module* LoadSong(const void* name);
bool LoadXm(Module* module, SongFile* file);
bool FreeSong(Module* module);      // false for null
// Why the last LoadXm failed, as one line naming what did not fit (empty after success).
const char* LastLoadError();
