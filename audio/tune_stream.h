#pragma once
// The stream table the presentation loads through: the five operations installed once
// at start-up (SetStreamCallbacks), which OpenAudio also requires, and the memory
// stream's open over the embedded tunes, which ignores its name and opens the tune at
// g_tuneIndex. Read, seek, tell and close are the memory stream's (music/memory_stream.h).
// Main thread only.
#include <cstdint>

#include "music/memory_stream.h"
#include "music/song_file.h"

extern StreamCallbacks g_streamCallbacks; // all five set, or all null

void SetStreamCallbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek,
                        StreamTellFn tell);
// True when all five operations are installed.
bool StreamCallbacksSet();

void* MemStreamOpen(const void* name); // the tune at g_tuneIndex; the name is ignored
