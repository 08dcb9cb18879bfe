#pragma once
// The XM pattern player proper: PlayerTick advances the song by one tick (song position,
// rows, then the effects of channel_effects for the row's first tick or a later one),
// and UpdateVoice hands each channel's state to its mixer voice at the end of every tick.
// Runs inside FillBlock on the thread that fills blocks; never allocates, never blocks.
// Layers below it, none of which calls back up: channel_effects, then envelopes,
// modulation and periods, then channel.h.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

extern Channel g_channels[MAX_CHANNELS];

// A song's start: position, speed, global volume and tempo back to the file's values,
// and the channels in use cleared, channel i on voice i. AttachSong (playback.h) calls it.
void ResetSongState(Module* module);

void PlayerTick(Module* module);
// Rows of the pattern at an order position; a position or pattern outside the song
// counts as an empty pattern of 64 rows (cells are never read there).
int32_t PatternRows(const Module* module, int32_t order);
// The cells of the current row, or null when there are none to read.
const PatternCell* CurrentRowCells(const Module* module);
// The channel's instrument and sample from its instrument number and note; false (and
// g_emptyInstrument with g_emptySample) when the number is beyond the song's instruments.
bool ResolveInstrument(const Module* module, const Channel* channel, const Instrument** instrument, Sample** sample);
// The first tick of a row, and every later tick, for all channels of the song.
void ProcessRow(Module* module);
void ProcessTickEffects(Module* module);
void UpdateVoice(Channel* channel, Sample* sample, Module* module);
