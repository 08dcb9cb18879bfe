#pragma once
// The pattern effects and the volume column, one function per effect or family, each
// handling the row's first tick (memories, set-ups, one-shot changes) and the later ticks
// (slides, modulation steps) of its effect. They change the Channel and, for the song
// flow effects, the Module's position, speed and global volume. Runs inside PlayerTick.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// Effect numbers as stored in a cell (0..9, then A = 10 .. Z = 35).
constexpr uint8_t EFFECT_ARPEGGIO = 0x00;
constexpr uint8_t EFFECT_PORTA_UP = 0x01;
constexpr uint8_t EFFECT_PORTA_DOWN = 0x02;
constexpr uint8_t EFFECT_TONE_PORTA = 0x03;
constexpr uint8_t EFFECT_VIBRATO = 0x04;
constexpr uint8_t EFFECT_TONE_PORTA_VOLSLIDE = 0x05;
constexpr uint8_t EFFECT_VIBRATO_VOLSLIDE = 0x06;
constexpr uint8_t EFFECT_TREMOLO = 0x07;
constexpr uint8_t EFFECT_SET_PAN = 0x08;
constexpr uint8_t EFFECT_SAMPLE_OFFSET = 0x09;
constexpr uint8_t EFFECT_VOLUME_SLIDE = 0x0A;
constexpr uint8_t EFFECT_POSITION_JUMP = 0x0B;
constexpr uint8_t EFFECT_SET_VOLUME = 0x0C;
constexpr uint8_t EFFECT_PATTERN_BREAK = 0x0D;
constexpr uint8_t EFFECT_EXTENDED = 0x0E;
constexpr uint8_t EFFECT_SET_SPEED = 0x0F;
constexpr uint8_t EFFECT_GLOBAL_VOLUME = 0x10;     // G
constexpr uint8_t EFFECT_GLOBAL_VOLSLIDE = 0x11;   // H
constexpr uint8_t EFFECT_KEY_OFF = 0x14;           // K
constexpr uint8_t EFFECT_ENVELOPE_POSITION = 0x15; // L
constexpr uint8_t EFFECT_PAN_SLIDE = 0x19;         // P
constexpr uint8_t EFFECT_MULTI_RETRIG = 0x1B;      // R
constexpr uint8_t EFFECT_TREMOR = 0x1D;            // T
constexpr uint8_t EFFECT_EXTRA_FINE_PORTA = 0x21;  // X

// Extended effects: the high nibble of an E parameter.
constexpr uint8_t EX_FINE_PORTA_UP = 0x1;
constexpr uint8_t EX_FINE_PORTA_DOWN = 0x2;
constexpr uint8_t EX_GLISSANDO = 0x3; // not played
constexpr uint8_t EX_VIBRATO_WAVEFORM = 0x4;
constexpr uint8_t EX_FINETUNE = 0x5;
constexpr uint8_t EX_PATTERN_LOOP = 0x6;
constexpr uint8_t EX_TREMOLO_WAVEFORM = 0x7;
constexpr uint8_t EX_SET_PAN = 0x8;
constexpr uint8_t EX_RETRIG = 0x9;
constexpr uint8_t EX_FINE_VOLSLIDE_UP = 0xA;
constexpr uint8_t EX_FINE_VOLSLIDE_DOWN = 0xB;
constexpr uint8_t EX_NOTE_CUT = 0xC;
constexpr uint8_t EX_NOTE_DELAY = 0xD;
constexpr uint8_t EX_PATTERN_DELAY = 0xE;

// Volume-column effects: the high nibble of the volume byte (0x10..0x50 set the volume).
constexpr uint8_t VOLFX_SLIDE_DOWN = 0x6;
constexpr uint8_t VOLFX_SLIDE_UP = 0x7;
constexpr uint8_t VOLFX_FINE_DOWN = 0x8;
constexpr uint8_t VOLFX_FINE_UP = 0x9;
constexpr uint8_t VOLFX_VIBRATO_SPEED = 0xA;
constexpr uint8_t VOLFX_VIBRATO = 0xB;
constexpr uint8_t VOLFX_SET_PAN = 0xC;
constexpr uint8_t VOLFX_PAN_LEFT = 0xD;
constexpr uint8_t VOLFX_PAN_RIGHT = 0xE;
constexpr uint8_t VOLFX_TONE_PORTA = 0xF;

// Effect R's volume change by its code (high nibble): volume = volume * mul / div + add.
struct RetrigVolumeChange {
    int8_t add;
    uint8_t mul;
    uint8_t div;
};
extern const RetrigVolumeChange RETRIG_VOLUME_CHANGES[16];

// What the tick-0 effects of one row share: the jump mark of effect B (read by D, for
// all channels of the row) and the channel's volume, period and pan as they were before
// the row changed them (restored by a note delay).
struct RowState {
    bool jumpMark;
    int32_t savedVolume;
    int32_t savedPeriod;
    int32_t savedPan;
};

// One channel's effect on one tick. `row` is only read and written on the first tick.
struct EffectContext {
    Module* module;
    Channel* channel;
    const PatternCell* cell;
    const Instrument* instrument;
    Sample* sample;
    bool firstTick;
    RowState* row;
};

// What a new instrument number resets: volume and pan from the sample, the envelopes,
// key off, fade-out, auto-vibrato and (unless kept) the vibrato and tremolo phases.
void ResetChannelFromSample(Channel* channel, const Sample* sample);
// The tick-0 action of a volume-column byte.
void ApplyVolumeColumn(Channel* channel, uint8_t value);
// A volume-column byte on the row's first tick or a later one.
void VolumeColumnEffect(Channel* channel, uint8_t value, bool firstTick);
// The cell's effect column.
void ApplyEffect(const EffectContext& c);
