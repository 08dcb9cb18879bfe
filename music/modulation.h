#pragma once
// Waveforms and the modulations built on them: vibrato (period), tremolo and tremor
// (volume) and the instrument's auto-vibrato. Phases: vibrato and tremolo -32..31 (64
// per cycle), auto-vibrato 0..255. Each call changes only the Channel it is given and
// sets its flags; the sines come from tables built once at start-up.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// Channel::waveforms values (per nibble) other than the sine.
constexpr uint8_t WAVEFORM_SINE = 0;
constexpr uint8_t WAVEFORM_RAMP = 1;
constexpr uint8_t WAVEFORM_SQUARE = 2;
// Bit of a waveform nibble: the phase is kept when a new note starts.
constexpr uint8_t WAVEFORM_KEEP_PHASE = 0x04;

// Sine amplitude 0..256 of a vibrato or tremolo phase (-32..31).
int32_t SineAmplitude(int32_t phase);
// Auto-vibrato waveform value -64..64 at phase 0..255 (types above 3 play as 0).
int32_t AutoVibratoValue(uint8_t type, int32_t phase);

// periodDelta from the vibrato phase; the phase is advanced by AdvanceVibrato.
void ApplyVibrato(Channel* channel);
void AdvanceVibrato(Channel* channel);
// volumeDelta from the tremolo phase, then the phase advances.
void ApplyTremolo(Channel* channel);
// Silences the channel (volumeDelta) in the off part of the tremor cycle.
void ApplyTremor(Channel* channel);
// Adds the instrument's auto-vibrato to periodDelta and advances its phase and sweep.
void ApplyAutoVibrato(Channel* channel, const Instrument* instrument);
