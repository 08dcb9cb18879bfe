#pragma once
// Adds the sounding voices (0..63) into an interleaved float stereo buffer, with linear
// interpolation, exact loop and end handling and 128-frame (at 44100 Hz) gain ramps;
// converts finished blocks to 16-bit PCM (ties to even, clipped only there). Runs on the
// thread that fills audio blocks.
#include <cstdint>

#include "music/voice.h"

// Length of a gain ramp in output frames (at least 1) and its inverse; set with the
// output rate through SetRampFrames.
extern int32_t g_rampFrames;
extern float g_rampFramesInv;

// Zeroes all voices; voice k gets index k and step 1. Only while nothing mixes.
void ResetVoices();
void SetRampFrames(int32_t frames);

// A mask of music channels, bit c for channel c (voices c and c + 32).
constexpr uint32_t ALL_CHANNELS = 0xFFFFFFFFu;

// The run kernels, all giving the same bits: one frame at a time, and 4 or 8 frames per
// step on portable vectors (8 needs AVX2 on x86-64). The widest available is used.
enum MixKernel : int32_t { MIX_KERNEL_SCALAR, MIX_KERNEL_VECTOR4, MIX_KERNEL_VECTOR8, MIX_KERNEL_COUNT };

bool MixKernelAvailable(MixKernel kernel);
bool SelectMixKernel(MixKernel kernel); // false, and no change, when not available here
MixKernel CurrentMixKernel();

// Adds the voices of the `channels` mask; the others are left as they are, neither mixed
// nor advanced (a tool rendering channels on their own passes fewer than all).
void MixVoices(float* mix, int32_t frames, uint32_t channels = ALL_CHANNELS);
void ConvertToPcm(int16_t* dest, const float* source, int32_t frames);
