#pragma once
// The song clock shared by live output and offline rendering: block and ring sizes for
// an output rate, the tempo rule, and FillBlock, which mixes one block of the playing
// song, calling its tickFunction whenever a tick's worth of frames has been mixed and
// carrying the rest of a tick into the next block. Runs on the thread that fills blocks.
#include <cstdint>

#include "music/mixer.h"
#include "music/song.h"

extern int32_t g_sampleRate;
extern int32_t g_blockFrames; // 884 at 44100 Hz
extern int32_t g_bufferMs;    // 1000
extern int32_t g_ringFrames;  // 100 blocks
extern int32_t g_nextBlock;
extern Module* g_playingSong;
extern float* g_mixBuffer; // g_ringFrames stereo float frames, 16-byte aligned
extern int16_t* g_pcmRing; // g_ringFrames stereo 16-bit frames

// g_sampleRate, g_blockFrames, g_bufferMs, g_ringFrames, and the mixer's ramp length.
void SetOutputRate(int32_t rate);
// The song FillBlock plays (null: silence). Songs are started through AttachSong
// (playback.h), which resets them first.
void SetPlayingSong(Module* module);
// The buffers FillBlock mixes into and converts to; null leaves FillBlock idle. The
// caller owns them and keeps them alive while they are set.
void SetMixBuffer(float* mix);
void SetPcmRing(int16_t* pcm);
// The next FillBlock fills the ring's first block.
void RewindRing();
void SetTempo(Module* module, int32_t bpm);
// Mixes the voices of the `channels` mask (mixer.h); live output mixes them all.
void FillBlock(uint32_t channels = ALL_CHANNELS);
