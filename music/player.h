#pragma once
// The XM pattern player: PlayerTick advances the song by one tick (rows and tick-0 work
// here, later ticks, envelopes and modulations in player_tick), and UpdateVoice hands
// each channel's state to its mixer voice at the end of every tick. Runs inside
// FillBlock on the thread that fills blocks; never allocates, never blocks.
#include <cstdint>

#include "music/song.h"
#include "music/voice.h"

constexpr uint8_t FLAG_FREQUENCY = 0x01;
constexpr uint8_t FLAG_VOLUME = 0x02;
constexpr uint8_t FLAG_PAN = 0x04;
constexpr uint8_t FLAG_TRIGGER = 0x08;
constexpr uint8_t FLAG_REWIND = 0x20;

struct Channel {
    uint8_t note;
    uint8_t flags;
    Voice* voice;
    Sample* sample;
    int32_t period;
    int32_t volume;
    int32_t pan;
    int32_t volumeDelta;
    int32_t periodDelta;
    int32_t volEnvTick;
    int32_t volEnvPoint;
    int32_t volEnvValue;
    int32_t volEnvOut;
    int32_t volEnvStep;
    uint8_t volEnvDone;
    int32_t panEnvTick;
    int32_t panEnvPoint;
    int32_t panEnvValue;
    int32_t panEnvOut;
    int32_t panEnvStep;
    uint8_t panEnvDone;
    int32_t fadeout;
    int32_t autoVibPos;
    int32_t autoVibSweep;
    uint8_t keyOff;
    uint8_t instrument;
    uint8_t realNote;
    int32_t notePeriod;
    uint8_t lastEffect;
    int32_t sampleOffset;
    uint8_t portaDownMem;
    uint8_t portaUpMem;
    uint8_t xfineDownMem;
    uint8_t xfineUpMem;
    uint8_t volSlideMem;
    uint8_t panSlideMem;
    uint8_t retrigVolMode;
    uint8_t retrigInterval;
    int32_t portaTarget;
    uint8_t portaSpeed;
    int8_t vibratoPos;
    uint8_t vibratoSpeed;
    uint8_t vibratoDepth;
    int8_t tremoloPos;
    uint8_t tremoloSpeed;
    uint8_t tremoloDepth;
    uint8_t tremorCount;
    uint8_t tremorOn;
    uint8_t tremorOff;
    int32_t loopRow;
    int32_t loopCount;
    uint8_t waveforms;
    uint8_t fineVolSlideMem;
    uint8_t finePortaUpMem;
    uint8_t finePortaDownMem;
};

extern Channel g_channels[MAX_CHANNELS];

// A song's start: position, speed, global volume and tempo back to the file's values,
// and the channels in use cleared, channel i on voice i. PlaySong and offline renderers
// call it before the first block.
void ResetSongState(Module* module);

void PlayerTick(Module* module);
// Rows of the pattern at an order position; a position or pattern outside the song
// counts as an empty pattern of 64 rows (cells are never read there).
int32_t PatternRows(const Module* module, int32_t order);
// The cells of the current row, or null when there are none to read.
const PatternCell* CurrentRowCells(const Module* module);
// The channel's instrument and sample from its instrument number and note; false (and
// g_emptyInstrument with g_emptySample) when the number is beyond the song's instruments.
bool ResolveInstrument(const Module* module, const Channel* channel, const Instrument** instrument,
                       Sample** sample);
// Period of a 0-based note on the song's table (linear or Amiga).
int32_t NotePeriod(const Module* module, int32_t realNote, int32_t finetune);
void ProcessRow(Module* module);
void ProcessTickEffects(Module* module);
void ResetChannelFromSample(Channel* channel, const Sample* sample);
void ApplyVolumeColumn(Channel* channel, uint8_t value);
int32_t AmigaPeriod(int32_t note, int32_t finetune);
void UpdateVoice(Channel* channel, Sample* sample, Module* module);
long double Power(long double base, long double exponent);
