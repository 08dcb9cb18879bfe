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
#include "platform/win32/win32.h"

extern std::atomic<uint8_t> g_stopRequested;
extern std::atomic<uint8_t> g_mixing;
extern std::atomic<uint8_t> g_threadExited;
extern HANDLE g_audioThread;

bool OpenAudio(int32_t rate);
void CloseAudio();
bool PlaySong(Module* module);
bool StopSong(Module* module);
DWORD WINAPI AudioThread(LPVOID parameter);
