#pragma once
// One mixer voice and the voice table. Music channel i plays on voice i or its partner
// i + 32; the mixer visits voices 0..63. Positions and steps are unsigned 32.32 fixed
// point in samples; gains are 0..255 (255 = full amplitude), ramp gains the same x256.
// A Voice changes only in UpdateVoice (per tick) and MixVoices (per span), both on the
// thread that fills audio blocks; ResetVoices (mixer.h) clears the table on the main
// thread while nothing plays.
#include <cstdint>

#include "music/song.h"

constexpr int VOICE_COUNT = 256;
constexpr int MIXED_VOICES = 64;
constexpr int32_t DIRECTION_FORWARD = 1;
constexpr int32_t DIRECTION_BACKWARD = 2;

struct Voice {
    int32_t index;
    int32_t volume;
    int32_t pan;
    uint32_t startOffset;
    Sample* sample;
    int32_t gainLeft;
    int32_t gainRight;
    int32_t position;
    uint32_t positionFrac;
    uint32_t stepFrac;
    int32_t step;
    int32_t direction;
    int32_t rampTargetLeft;
    int32_t rampTargetRight;
    int32_t rampGainLeft;
    int32_t rampGainRight;
    float rampIncLeft;
    float rampIncRight;
    int32_t rampFramesLeft;
};

extern Voice g_voices[VOICE_COUNT];
