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
void MixVoices(float* mix, int32_t frames);
void ConvertToPcm(int16_t* dest, const float* source, int32_t frames);
