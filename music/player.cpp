/*
 * Plays a song one tick at a time. On tick 0 PlayerTick applies any pending jump, runs ProcessRow
 * over the current row's cells and works out the next row and order; on later ticks it runs
 * ProcessTickEffects. Both paths resolve each channel's instrument and sample, step envelopes and
 * fade-out, apply effects and auto-vibrato, and end in UpdateVoice, which turns the channel's
 * flags into changes to its voice (trigger, volume and gains, pan, step, rewind). State lives in
 * g_channels and in the Module's order, row, tick and next fields, and ResetSongState must run
 * first so that each channel has a voice.
 */
#include "music/player.h"

#include <cstring>

#include "music/channel_effects.h"
#include "music/envelopes.h"
#include "music/modulation.h"
#include "music/periods.h"
#include "music/song_clock.h"
#include "runtime/numeric.h"

// ResetSongState zeroes the first channelCount entries and points channel i at voice i; a trigger
// in UpdateVoice can later move a channel to the partner slot.
Channel g_channels[MAX_CHANNELS];
// Defined with their only writer: ResolveInstrument keeps the empty sample's data null.
// The loader points empty instrument slots at g_emptySample and never frees it.
Sample g_emptySample = {};
// Handed out for instrument numbers outside the song; being zeroed, none of its envelope types has
// ENVELOPE_ON set.
Instrument g_emptyInstrument = {};

namespace {

// An order whose pattern is missing still takes this many rows, so the row counter advances and
// wraps as usual.
constexpr int32_t MISSING_PATTERN_ROWS = 64;

// Null when the order lies outside 0..255, the song has no patterns, or the order names a pattern
// number at or past patternCount.
const Pattern* PatternAt(const Module* module, int32_t order)
{
    if (order < 0 || order >= 256 || !module->patterns) {
        return nullptr;
    }
    int32_t number = module->orderTable[order];
    if (number >= module->patternCount) {
        return nullptr;
    }
    return &module->patterns[number];
}

// The order position after the last one of the song: the restart position, or the
// start when the file's restart position lies outside the song.
int32_t RestartOrder(const Module* module)
{
    int32_t restart = module->restartPosition;
    // For example, a restart position of 5 in a 3-order song gives 0.
    return (restart < 0 || restart >= SongLength(module)) ? 0 : restart;
}

// The panning envelope and the fade-out, on every tick after the volume envelope.
void StepPanningAndFadeout(Channel* channel, const Instrument* instrument)
{
    if ((instrument->panningType & ENVELOPE_ON) && !channel->panEnv.done) {
        StepEnvelope(channel, instrument, ENVELOPE_PANNING);
    }
    if (channel->keyOff) {
        // After a key-off, fade-out falls by the instrument's fadeout on every tick and stops at
        // 0; FLAG_VOLUME makes UpdateVoice apply it.
        channel->fadeout -= instrument->fadeout;
        if (channel->fadeout < 0) {
            channel->fadeout = 0;
        }
        channel->flags |= FLAG_VOLUME;
    }
}

// The tick on which a key-off cell with a note delay (=== EDy) releases its note, or 0
// when the cell is anything else. Before that tick the old note plays on untouched.
int32_t DelayedKeyOffTick(const PatternCell* cell)
{
    // A low nibble of 0 also returns 0, so a key-off with ED0 acts on tick 0 like a plain key-off.
    if (cell->note != NOTE_KEY_OFF || cell->effect != EFFECT_EXTENDED || (cell->param >> 4) != EX_NOTE_DELAY) {
        return 0;
    }
    return cell->param & 0x0F;
}

// What a cell does before the envelopes move, on the tick it takes effect: a new
// instrument number resets the channel, the volume column acts, a key-off releases.
void StartCell(Channel* channel, const PatternCell* cell, Sample* sample)
{
    if (cell->instrument != 0) {
        // This runs before the volume column, so a column volume overrides what the reset set.
        ResetChannelFromSample(channel, sample);
    }
    if (cell->volume != 0) {
        ApplyVolumeColumn(channel, cell->volume);
    }
    // A key-off note and the key-off effect both release the note.
    if (cell->note == NOTE_KEY_OFF || cell->effect == EFFECT_KEY_OFF) {
        channel->keyOff = 1;
    }
}

} // namespace

int32_t PatternRows(const Module* module, int32_t order)
{
    const Pattern* pattern = PatternAt(module, order);
    return pattern ? pattern->rows : MISSING_PATTERN_ROWS;
}

const PatternCell* CurrentRowCells(const Module* module)
{
    const Pattern* pattern = PatternAt(module, module->order);
    // Cells are stored row by row, channelCount per row, so row 3 of an 8-channel pattern starts
    // at cell 24; the product is taken in 64 bits.
    if (!pattern || !pattern->cells || module->channelCount <= 0) {
        return nullptr;
    }
    if (module->row < 0 || module->row >= pattern->rows) {
        return nullptr;
    }
    return pattern->cells + (int64_t)module->row * module->channelCount;
}

bool ResolveInstrument(const Module* module, const Channel* channel, const Instrument** instrument, Sample** sample)
{
    // The false result tells callers not to store the empty sample as the channel's sample. Its
    // data is set back to null on every such call.
    if ((int32_t)channel->instrument >= (int32_t)module->instrumentCount || !module->instruments) {
        *instrument = &g_emptyInstrument;
        g_emptySample.data = nullptr;
        *sample = &g_emptySample;
        return false;
    }
    const Instrument* found = &module->instruments[channel->instrument];
    *instrument = found;
    // Notes of 96 and up, map entries at or past MAX_SAMPLES_PER_INSTRUMENT and empty slots all
    // give the empty sample, yet the result is still true.
    uint8_t number = channel->note < 96 ? found->sampleMap[channel->note] : 0xFF;
    Sample* chosen = number < MAX_SAMPLES_PER_INSTRUMENT ? found->samples[number] : nullptr;
    *sample = chosen ? chosen : &g_emptySample;
    return true;
}

void UpdateVoice(Channel* channel, Sample* sample, Module* module)
{
    int64_t period = (int64_t)channel->period + channel->periodDelta;
    // Dropping FLAG_FREQUENCY for a zero period means the Amiga division below never divides by
    // zero.
    if (period == 0) {
        channel->flags &= (uint8_t)~FLAG_FREQUENCY;
    }
    Voice* voice = channel->voice;
    // A channel without a voice keeps its computed state, but nothing sounds.
    if (!voice) {
        return;
    }
    uint8_t flags = channel->flags;

    if (flags & FLAG_TRIGGER) {
        if (voice->sample) {
            // The sounding note moves to the partner slot and ramps out there.
            // Partner of slot k is k + 32 below 32 and k - 32 above.
            int32_t slot = (int32_t)(voice - g_voices);
            int32_t partnerIndex = slot < 32 ? slot + 32 : slot - 32;
            Voice* partner = &g_voices[partnerIndex];
            *partner = *voice;
            partner->index = partnerIndex;
            voice->volume = 0;
            voice->gainLeft = 0;
            voice->gainRight = 0;
            channel->voice = partner;
            voice = partner;
        }
        voice->sample = sample;
        uint64_t loopEnd = (uint64_t)sample->loopStart + sample->loopLength;
        // A start offset at or past the end of the loop restarts at 0: an offset of 5000 with loop
        // start 0 and length 4000 plays from 0.
        if (voice->startOffset >= loopEnd) {
            voice->startOffset = 0;
        }
        voice->position = (int32_t)voice->startOffset;
        voice->positionFrac = 0;
        voice->direction = DIRECTION_FORWARD;
        voice->startOffset = 0;
        voice->rampGainLeft = 0;
        voice->rampGainRight = 0;
        voice->rampFramesLeft = 0;
    }

    if (flags & FLAG_VOLUME) {
        // Single precision in exactly this order; full scale (64*64*65536*64) is 127.5 -> 128.
        const float scale = 255.0f / 34359738368.0f; // 255 * 2^-35
        float v = (float)(channel->volume + channel->volumeDelta);
        v = v * (float)channel->volEnv.out;
        v = v * (float)channel->fadeout;
        v = v * (float)module->globalVolume;
        v = v * scale;
        int32_t volume = (int32_t)RoundToInt(v);
        voice->volume = volume;
        // Pan 0 is hard left, 255 hard right.
        voice->gainLeft = (int32_t)((int64_t)(255 - voice->pan) * volume / 255);
        voice->gainRight = (int32_t)((int64_t)volume * voice->pan / 255);
    }

    if (flags & FLAG_PAN) {
        int32_t pan = channel->pan;
        int32_t distance = pan - 128;
        if (distance < 0) {
            distance = -distance;
        }
        // The envelope's reach, (128 - distance) / 32, shrinks toward the edges. Pan 128 with
        // envelope out 48 gives 128 + 4 x 16 = 192, while pans 0 and 255 give a factor of 0, so
        // the envelope leaves them unchanged.
        int64_t p = (int64_t)pan + (int64_t)((128 - distance) / 32) * (channel->panEnv.out - 32);
        p = p < 0 ? 0 : (p > 255 ? 255 : p);
        voice->pan = (int32_t)p;
        voice->gainLeft = (int32_t)((int64_t)voice->volume * (255 - p) / 255);
        voice->gainRight = (int32_t)((int64_t)voice->volume * p / 255);
    }

    if (flags & FLAG_FREQUENCY) {
        // The output rate belongs to the song clock (SetOutputRate); the player only reads it.
        int32_t outputRate = g_sampleRate;
        int64_t frequency;
        if (module->flags & LINEAR_FREQUENCY_TABLE) {
            // The linear path passes period and delta separately and is capped inside
            // LinearFrequency. The Amiga path divides by their sum and is capped here; either way
            // the floor is 100 Hz, which also catches negative Amiga periods.
            frequency = LinearFrequency(channel->period, channel->periodDelta, outputRate);
        } else {
            frequency = 14317056 / period;
            if (frequency > 255LL * outputRate) {
                frequency = 255LL * outputRate;
            }
        }
        if (frequency < 100) {
            frequency = 100;
        }
        int64_t rate = outputRate > 0 ? outputRate : 44100;
        // Integer step plus a 32-bit fraction of frequency / rate. For example, 22050 Hz at 44100
        // gives step 0 and stepFrac 2^31. A zero rate falls back to 44100 so that nothing divides
        // by zero.
        voice->step = (int32_t)(frequency / rate);
        voice->stepFrac = (uint32_t)((((uint64_t)(frequency % rate)) << 32) / (uint64_t)rate);
    }

    if (flags & FLAG_REWIND) {
        // This comes after the trigger, so a rewind overrides the position the trigger set.
        voice->positionFrac = 0;
        voice->position = 0;
        voice->startOffset = 0;
    }
}

void ProcessRow(Module* module)
{
    // The row's effects may set these; -1 means no jump, break or loop.
    module->nextOrder = -1;
    module->nextRow = -1;
    module->loopJumpRow = -1;
    const PatternCell* cells = CurrentRowCells(module);
    if (!cells) {
        return;
    }
    RowState state = {};
    int32_t channels = module->channelCount > MAX_CHANNELS ? MAX_CHANNELS : module->channelCount;
    for (int32_t i = 0; i < channels; i++) {
        Channel* channel = &g_channels[i];
        const PatternCell* cell = &cells[i];
        uint8_t note = cell->note;
        if (note > 96 && note != NOTE_KEY_OFF) {
            note = 0; // only a damaged file has these
        }
        bool hasNote = note != 0 && note != NOTE_KEY_OFF;
        bool porta = cell->effect == EFFECT_TONE_PORTA || cell->effect == EFFECT_TONE_PORTA_VOLSLIDE;
        bool delayedKeyOff = DelayedKeyOffTick(cell) != 0;
        // Under tone portamento the cell's instrument and note leave the channel's instrument and
        // note as they were; a delayed key-off cell's instrument waits for its tick.
        if (cell->instrument != 0 && !porta && !delayedKeyOff) {
            channel->instrument = (uint8_t)(cell->instrument - 1);
        }
        if (hasNote && !porta) {
            channel->note = (uint8_t)(note - 1);
        }

        const Instrument* instrument;
        Sample* sample;
        // Under portamento the resolved sample is not stored, but its relative note and finetune
        // still set the target period below.
        if (ResolveInstrument(module, channel, &instrument, &sample) && !porta) {
            channel->sample = sample;
        }

        // These values from before the cell are handed to ApplyEffect through RowState.
        state.savedVolume = channel->volume;
        state.savedPeriod = channel->period;
        state.savedPan = channel->pan;

        // When tremolo stops, the volume it had reached becomes the real volume before volumeDelta
        // is cleared.
        if (channel->lastEffect == EFFECT_TREMOLO && cell->effect != EFFECT_TREMOLO) {
            channel->volume += channel->volumeDelta;
        }
        channel->lastEffect = cell->effect;
        channel->volumeDelta = 0;
        channel->flags = 0;

        if (hasNote) {
            // Under portamento only the target notePeriod changes; the period slides toward it
            // through the effect.
            channel->realNote = (uint8_t)((note + sample->relativeNote - 1) & 0xFF);
            channel->notePeriod = NotePeriod(module, channel->realNote, sample->finetune);
            if (!porta) {
                channel->period = channel->notePeriod;
            }
            channel->flags = FLAG_TRIGGER;
        }
        channel->periodDelta = 0;
        channel->flags |= FLAG_FREQUENCY | FLAG_VOLUME;

        // A delayed key-off cell does its StartCell work on its own tick, in ProcessTickEffects.
        if (!delayedKeyOff) {
            StartCell(channel, cell, sample);
        }
        // The order matters: envelopes, then effects, then auto-vibrato (which adds to the
        // periodDelta the effects set), then the voice.
        if (instrument->volumeType & ENVELOPE_ON) {
            if (!channel->volEnv.done) {
                StepEnvelope(channel, instrument, ENVELOPE_VOLUME);
            }
        } else if (channel->keyOff) {
            channel->volEnv.out = 0; // a released note without a volume envelope is cut
        }
        StepPanningAndFadeout(channel, instrument);
        ApplyEffect({module, channel, cell, instrument, sample, true, &state});
        ApplyAutoVibrato(channel, instrument);
        UpdateVoice(channel, sample, module);
    }
}

void ProcessTickEffects(Module* module)
{
    const PatternCell* cells = CurrentRowCells(module);
    if (!cells) {
        return;
    }
    int32_t channels = module->channelCount > MAX_CHANNELS ? MAX_CHANNELS : module->channelCount;
    for (int32_t i = 0; i < channels; i++) {
        Channel* channel = &g_channels[i];
        const PatternCell* cell = &cells[i];
        const Instrument* instrument;
        Sample* sample;
        ResolveInstrument(module, channel, &instrument, &sample);

        channel->volumeDelta = 0;
        channel->periodDelta = 0;
        channel->flags = 0;
        // This runs only on ticks from 1 up, so a DelayedKeyOffTick result of 0 never matches
        // here.
        if (DelayedKeyOffTick(cell) == module->tick) {
            // The delayed cell acts now as it would have on tick 0; no note restarts.
            if (cell->instrument != 0) {
                channel->instrument = (uint8_t)(cell->instrument - 1);
                if (ResolveInstrument(module, channel, &instrument, &sample)) {
                    channel->sample = sample;
                }
            }
            StartCell(channel, cell, sample);
            if (!(instrument->volumeType & ENVELOPE_ON)) {
                channel->volEnv.out = 0;
            }
            channel->flags |= FLAG_VOLUME;
        }
        if ((instrument->volumeType & ENVELOPE_ON) && !channel->volEnv.done) {
            StepEnvelope(channel, instrument, ENVELOPE_VOLUME);
        }
        StepPanningAndFadeout(channel, instrument);
        // The volume column's per-tick effects, which ProcessRow leaves to ApplyEffect's tick-0
        // path.
        VolumeColumnEffect(channel, cell->volume, false);
        ApplyEffect({module, channel, cell, instrument, sample, false, nullptr});
        ApplyAutoVibrato(channel, instrument);
        UpdateVoice(channel, sample, module);
    }
}

void ResetSongState(Module* module)
{
    module->nextOrder = -1;
    module->nextRow = -1;
    module->globalVolume = module->initialGlobalVolume;
    module->speed = module->defaultSpeed;
    module->row = 0;
    module->order = 0;
    module->samplesLeftInTick = 0;
    module->tick = 0;
    module->patternDelay = 0;
    SetTempo(module, module->defaultBpm);
    int32_t channels = module->channelCount;
    if (channels < 0)
        channels = 0;
    if (channels > MAX_CHANNELS)
        channels = MAX_CHANNELS;
    for (int32_t i = 0; i < channels; i++) {
        // Channels past channelCount are left untouched.
        std::memset(&g_channels[i], 0, sizeof(Channel));
        g_channels[i].voice = &g_voices[i];
    }
}

void PlayerTick(Module* module)
{
    if (module->tick == 0) {
        if (module->nextOrder >= 0) {
            module->order = module->nextOrder;
        }
        if (module->nextRow >= 0) {
            module->row = module->nextRow;
        }
        // A break into a shorter pattern starts that pattern from its first row.
        if (module->row >= PatternRows(module, module->order)) {
            module->row = 0;
        }
        ProcessRow(module);
        if (module->nextRow == -1) {
            // If an effect already set nextRow, it stands. Otherwise a pattern loop's row wins,
            // then the next row. Past the last row, play moves to the next order, or after the
            // final order to RestartOrder at row 0.
            int32_t next = module->loopJumpRow != -1 ? module->loopJumpRow : module->row + 1;
            module->nextRow = next;
            if (next >= PatternRows(module, module->order)) {
                int32_t order = module->order + 1;
                module->nextOrder = order >= SongLength(module) ? RestartOrder(module) : order;
                module->nextRow = 0;
            }
        }
    } else {
        ProcessTickEffects(module);
    }
    module->tick += 1;
    // A row lasts speed + patternDelay ticks: speed 6 with delay 2 runs ticks 0..7. Only tick 0
    // reads the row, so delayed rows retrigger nothing.
    if (module->tick >= module->speed + module->patternDelay) {
        module->patternDelay = 0;
        module->tick = 0;
    }
}
