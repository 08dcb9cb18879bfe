#pragma once
// Sound output and song control: a ring of 100 blocks that the device loops over, kept
// filled by a time-critical thread that calls FillBlock for every block the device has
// finished. The main thread opens, closes, plays and stops; after PlaySong only the
// output thread fills blocks. The three hand-over flags are the only state the two
// threads share outside the song clock.
#include <atomic>
#include <cstdint>

#include "music/song.h"
#include "music/song_clock.h"
#include "platform/waveout/waveout.h"
#include "platform/win32/win32.h"

constexpr int32_t AUDIO_POLL_MS = 5; // the output thread's polling period

extern std::atomic<uint8_t> g_stopRequested; // main sets, thread reads
extern std::atomic<uint8_t> g_mixing;        // thread sets around each block fill
extern std::atomic<uint8_t> g_threadExited;  // 1 when no output thread runs
extern HANDLE g_audioThread;                 // null when no thread runs
extern HWAVEOUT g_waveOut;                   // null when the device is closed
extern WAVEHDR g_waveHeader;                 // describes g_pcmRing while one exists

bool OpenAudio(int32_t rate);
void CloseAudio();
bool PlaySong(Module* module);
bool StopSong(Module* module);
// What freeing a song needs first (FreeSong): the song may be the one playing, so a
// block fill in progress is waited out (spinning on g_mixing) and StopSong ends
// playback. Also stops a song other than `module`: the freed one is not checked against
// the playing one.
void StopSongBeforeFree(Module* module);
// Refills every block the device has finished since the last call: one polling period
// of the output thread, and what a build without threads calls after each pull of the
// device instead. Does nothing once a stop was requested. Caller: the thread that fills.
void RefillFinishedBlocks();
DWORD WINAPI AudioThread(LPVOID parameter);
