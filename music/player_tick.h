#pragma once
// The per-tick building blocks of the pattern player: envelopes with sustain and loop,
// vibrato, tremolo, tremor, tone portamento and the instrument's auto-vibrato, plus the
// later-tick work of every effect (ProcessTickEffects, declared in player.h). They only
// change a Channel and set its flags; UpdateVoice passes the result to the voice.
// Runs inside FillBlock; never allocates.
#include <cstdint>

#include "music/player.h"
#include "music/song.h"

enum EnvelopeKind : uint8_t { ENVELOPE_VOLUME = 0, ENVELOPE_PANNING = 1 };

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

// Effect R's volume change by its code (high nibble): volume = volume * mul / div + add.
struct RetrigVolumeChange {
    int8_t add;
    uint8_t mul;
    uint8_t div;
};
extern const RetrigVolumeChange RETRIG_VOLUME_CHANGES[16];

// One tick of the channel's volume or panning envelope of the instrument.
void StepEnvelope(Channel* channel, const Instrument* instrument, EnvelopeKind kind);
// periodDelta from the vibrato phase; the phase is advanced by AdvanceVibrato.
void ApplyVibrato(Channel* channel);
void AdvanceVibrato(Channel* channel);
void ApplyTremolo(Channel* channel);
void ApplyTremor(Channel* channel);
void StepTonePorta(Channel* channel);
void ApplyAutoVibrato(Channel* channel, const Instrument* instrument);
// The shared volume slide of effects A, 5 and 6, from volSlideMem.
void ApplyVolumeSlide(Channel* channel);

// Sine amplitude 0..256 of a vibrato or tremolo phase (-32..31).
int32_t SineAmplitude(int32_t phase);
// Auto-vibrato waveform value -64..64 at phase 0..255 (types above 3 play as 0).
int32_t AutoVibratoValue(uint8_t type, int32_t phase);
