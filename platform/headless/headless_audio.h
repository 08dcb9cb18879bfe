#pragma once
// The null twin of the SDL2 sound output, on the caller's virtual clock: nothing plays
// until HeadlessAudioAdvance says so, and every frame it plays is recorded (the ring's
// contents while a ring loops, silence otherwise), so that tests and the capture tool
// get sound that is a pure function of the frames advanced. Main thread only, except
// that the sink's position is read by whichever thread polls waveOutGetPosition.
#include <cstdint>
#include <vector>

// Installs the sink behind waveOut* and forgets any earlier record and settings. Also
// puts Sleep on the virtual clock: the thread that reads the position sleeps until an
// advance moves it, so a run goes as fast as the processor allows.
void InstallHeadlessAudio();

// Plays `frames` stereo frames: exactly that many are appended to the record. While a
// ring plays and its writer still refills it, returns only after the writer has seen
// the new position and gone back to sleep (so it has refilled every block it found
// finished); long advances go in steps of half a ring for that reason.
void HeadlessAudioAdvance(uint32_t frames);

// Interleaved int16 left/right of everything played since install or the last clear.
const std::vector<int16_t>& HeadlessAudioPlayed();
void HeadlessAudioClearPlayed();
// With false, advances still move the clock but keep no record (long runs).
void HeadlessAudioSetRecording(bool record);

// While set, every waveOutOpen fails with MMSYSERR_NODRIVER (no sound card).
void HeadlessAudioSetFailOpen(bool fail);

bool HeadlessAudioIsOpen();
uint32_t HeadlessAudioRate();        // of the last successful open, 0 before
bool HeadlessAudioRingPlaying();     // a ring is looping (written, not reset)
uint64_t HeadlessAudioBytesPlayed(); // since the ring started; what the position reports
