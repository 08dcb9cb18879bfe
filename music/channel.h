#pragma once
// Channel: the player's state of one pattern channel, grouped by the effect that owns
// each part. Volumes are 0..64, pans 0..255 (128 centre), periods in the song's table
// units (linear: 64 per semitone; Amiga: the hardware period), envelope positions in
// ticks. Written only by the player and its effect layers on the thread that fills
// blocks; the flags tell UpdateVoice what to pass on to the voice this tick.
#include <cstdint>

#include "music/song.h"
#include "music/voice.h"

// Channel::flags: what UpdateVoice hands to the voice at the end of the tick.
constexpr uint8_t FLAG_FREQUENCY = 0x01;
constexpr uint8_t FLAG_VOLUME = 0x02;
constexpr uint8_t FLAG_PAN = 0x04;
constexpr uint8_t FLAG_TRIGGER = 0x08;
constexpr uint8_t FLAG_REWIND = 0x20;

// Where one of the instrument's envelopes stands; the channel keeps one for volume and
// one for panning.
struct EnvelopeState {
    int32_t tick;  // ticks since the envelope started (or since effect L placed it)
    int32_t point; // the point being approached, 0..11
    int32_t value; // current value in 16.16 fixed point
    int32_t out;   // value >> 16: volume 0..64 (64 without envelope), pan 0..64 (32 centre)
    int32_t step;  // 16.16 change per tick towards `point`
    uint8_t done;  // 1 once the last point is reached: the envelope stays at `out`
};

struct Channel {
    // What the voice receives.
    uint8_t flags;       // FLAG_* set this tick
    Voice* voice;        // the mixer voice playing the channel (voice i or its partner)
    Sample* sample;      // the sample of the last note with an instrument
    int32_t volume;      // 0..64
    int32_t pan;         // 0..255
    int32_t volumeDelta; // this tick's tremolo/tremor offset added to volume
    int32_t period;      // the sliding period
    int32_t periodDelta; // this tick's vibrato/arpeggio/auto-vibrato offset

    // The note.
    uint8_t note;       // 0-based note of the cell (0..95)
    uint8_t realNote;   // note plus the sample's relative note, 0..255
    int32_t notePeriod; // period of realNote: the target of tone portamento
    uint8_t instrument; // 0-based instrument number
    uint8_t lastEffect; // the effect of the previous row (tremolo's volume carry-over)

    // Envelopes, release and fade-out.
    EnvelopeState volEnv;
    EnvelopeState panEnv;
    uint8_t keyOff;  // 1 once the note is released
    int32_t fadeout; // 65536 (full) down to 0 after key off

    // Auto-vibrato of the instrument.
    int32_t autoVibPos;   // phase 0..255
    int32_t autoVibSweep; // ticks of sweep so far, up to the instrument's sweep

    // Portamento (effects 1, 2, 3, 5, E1, E2, X, volume column Fx).
    uint8_t portaUpMem;       // 1xx memory
    uint8_t portaDownMem;     // 2xx memory
    uint8_t finePortaUpMem;   // E1x memory
    uint8_t finePortaDownMem; // E2x memory
    uint8_t xfineUpMem;       // X1x memory
    uint8_t xfineDownMem;     // X2x memory
    int32_t portaTarget;      // tone portamento's target period
    uint8_t portaSpeed;       // tone portamento speed, in 4-period units per tick

    // Vibrato (effects 4, 6, volume column Ax/Bx) and tremolo (effect 7).
    int8_t vibratoPos;    // phase -32..31
    uint8_t vibratoSpeed; // phase step per tick, 0..15
    uint8_t vibratoDepth; // 0..15
    int8_t tremoloPos;    // phase -32..31
    uint8_t tremoloSpeed; // phase step per tick, 0..15
    uint8_t tremoloDepth; // 0..15
    uint8_t waveforms;    // low nibble vibrato (E4x), high nibble tremolo (E7x); bit 2 of
                          // each: keep the phase on a new note

    // Tremor (effect T).
    uint8_t tremorCount; // ticks into the on + off cycle
    uint8_t tremorOn;    // ticks heard, 1..16
    uint8_t tremorOff;   // ticks silent, 1..16

    // Volume and pan slides (effects 5, 6, A, EA, EB, P).
    uint8_t volSlideMem;     // Axy memory, shared with 5 and 6
    uint8_t fineVolSlideMem; // EAx/EBx memory
    uint8_t panSlideMem;     // Pxy memory

    // Sample offset (9), multi retrig (R), pattern loop (E6).
    int32_t sampleOffset;   // 9xx memory, in 256-frame units
    uint8_t retrigVolMode;  // R's x: index into RETRIG_VOLUME_CHANGES
    uint8_t retrigInterval; // R's y: ticks between retriggers (0: none)
    int32_t loopRow;        // E60's row
    int32_t loopCount;      // E6x's remaining passes
};
