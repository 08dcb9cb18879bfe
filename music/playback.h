#pragma once
// Starting and ending a song on the song clock: the one start and the one stop used by
// live output (PlaySong, StopSong), xmrender, the fuzzer, the benchmarks and the tests.
// Main thread, and only while no output thread is mixing. The buffers are the caller's
// (SetMixBuffer, SetPcmRing in song_clock.h).
#include "music/song.h"

// Voices cleared, the song back to its start (ResetSongState), and the clock plays it.
// A song without a tick function gets PlayerTick (the loader installs none); one a
// caller installed (a test's counter, a benchmark's timer) stays.
void AttachSong(Module* module);
// The clock plays silence; the song and the voices are left as they are.
void DetachSong();
