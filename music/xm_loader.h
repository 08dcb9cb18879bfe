#pragma once
// Loads an XM file through the SongFile operations into a Module, and frees it.
// Damaged files are rejected or clamped; the loader never reads or writes outside what
// it allocated. Main thread only; FreeSong stops playback before freeing.
#include "music/memory_stream.h"
#include "music/song.h"

Module* LoadSong(const void* name); // null on failure
bool LoadXm(Module* module, SongFile* file);
bool FreeSong(Module* module);      // false for null
