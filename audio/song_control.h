#pragma once
// Loading and freeing the presentation's songs: LoadSong reads through the installed
// stream table (tune_stream.h), FreeSong stops the output thread before the song's
// records go. Main thread only.
#include "music/song.h"

// Null on failure. The name goes to the installed stream's open as it is: the memory
// stream of the embedded tunes ignores it and opens the tune at g_tuneIndex, which the
// caller selects first. A file that opens but does not load is freed with FreeSong, so a
// failed load also stops whatever was playing.
Module* LoadSong(const void* name);
// Waits out a block fill in progress, stops playback (whatever song plays: the freed one
// is not checked against it), then releases the song. False for null.
bool FreeSong(Module* module);
