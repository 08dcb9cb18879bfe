#include "music/player.h"

#include <cmath>
#include <cstring>

#include "effects/math3d.h"
#include "music/player_tick.h"
#include "music/song_clock.h"

Channel g_channels[MAX_CHANNELS];

namespace {

constexpr int32_t MISSING_PATTERN_ROWS = 64;
// Periods are kept far from int32 overflow; unbounded slides never get near this in
// any real song, but a damaged one must not wrap a period round to the other sign.
constexpr int32_t PERIOD_LIMIT = 1 << 28;

int32_t SongLength(const Module* module)
{
    return module->songLength > 256 ? 256 : module->songLength;
}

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
    return (restart < 0 || restart >= SongLength(module)) ? 0 : restart;
}

int32_t ClampPeriod(int64_t period)
{
    if (period > PERIOD_LIMIT) {
        return PERIOD_LIMIT;
    }
    if (period < -PERIOD_LIMIT) {
        return -PERIOD_LIMIT;
    }
    return (int32_t)period;
}

// Effect L: moves the volume envelope to tick n.
void SetEnvelopePosition(Channel* channel, const Instrument* instrument, int32_t n)
{
    int32_t count = instrument->volumePointCount;
    if (count > MAX_ENVELOPE_POINTS) {
        count = MAX_ENVELOPE_POINTS;
    }
    if (count < 1) {
        return;
    }
    const EnvelopePoint* p = instrument->volumeEnvelope;
    int32_t i = 0;
    while (i < count && n > p[i + 1].x) {
        i += 1;
    }
    channel->volEnvPoint = i;
    if (i >= count - 1) {
        channel->volEnvOut = p[count - 1].y;
        channel->volEnvDone = 1;
        return;
    }
    channel->volEnvDone = 0;
    channel->volEnvTick = n;
    int32_t dx = p[i + 1].x - p[i].x;
    int64_t step = dx == 0 ? 0 : ((int64_t)(p[i + 1].y - p[i].y) * 65536) / dx;
    channel->volEnvStep = (int32_t)step;
    channel->volEnvPoint = i + 1;
    int64_t value = (int64_t)p[i].y * 65536 + (int64_t)(n - p[i].x) * channel->volEnvStep;
    channel->volEnvValue = (int32_t)value;
    channel->volEnvOut = channel->volEnvValue >> 16;
}

struct RowState {
    bool jumpMark;
    int32_t savedVolume;
    int32_t savedPeriod;
    int32_t savedPan;
};

void ApplyExtendedEffectTick0(Module* module, Channel* channel, const PatternCell* cell, Sample* sample,
                              const RowState* state)
{
    uint8_t y = cell->param & 0x0F;
    switch (cell->param >> 4) {
    case 0x1:
        if (y) {
            channel->finePortaUpMem = y;
        }
        channel->period = ClampPeriod((int64_t)channel->period - channel->finePortaUpMem * 4);
        break;
    case 0x2:
        if (y) {
            channel->finePortaDownMem = y;
        }
        channel->period = ClampPeriod((int64_t)channel->period + channel->finePortaDownMem * 4);
        break;
    case 0x4:
        channel->waveforms = (uint8_t)((channel->waveforms & 0xF0) | y);
        break;
    case 0x5:
        sample->finetune = (int8_t)y;
        break;
    case 0x6:
        if (y == 0) {
            channel->loopRow = module->row;
        } else {
            if (channel->loopCount == 0) {
                channel->loopCount = y;
            } else {
                channel->loopCount -= 1;
            }
            if (channel->loopCount != 0) {
                module->loopJumpRow = channel->loopRow;
            }
        }
        break;
    case 0x7:
        channel->waveforms = (uint8_t)((channel->waveforms & 0x0F) | (y << 4));
        break;
    case 0x8:
        channel->pan = y * 16;
        channel->flags |= FLAG_PAN;
        break;
    case 0xA:
        if (y) {
            channel->fineVolSlideMem = y;
        }
        channel->volume += channel->fineVolSlideMem;
        if (channel->volume > 64) {
            channel->volume = 64;
        }
        channel->flags |= FLAG_VOLUME;
        break;
    case 0xB:
        if (y) {
            channel->fineVolSlideMem = y;
        }
        channel->volume -= channel->fineVolSlideMem;
        if (channel->volume < 0) {
            channel->volume = 0;
        }
        channel->flags |= FLAG_VOLUME;
        break;
    case 0xD:
        channel->volume = state->savedVolume;
        channel->period = state->savedPeriod;
        channel->pan = state->savedPan;
        channel->flags &= 0xF0;
        break;
    case 0xE:
        module->patternDelay = y * module->speed;
        break;
    default: // E0, E3, E9, EC, EF: nothing on tick 0
        break;
    }
}

void ApplyEffectTick0(Module* module, Channel* channel, const PatternCell* cell, const Instrument* instrument,
                      Sample* sample, RowState* state)
{
    uint8_t param = cell->param;
    uint8_t x = param >> 4;
    uint8_t y = param & 0x0F;
    switch (cell->effect) {
    case EFFECT_PORTA_UP:
        if (param) {
            channel->portaUpMem = param;
        }
        break;
    case EFFECT_PORTA_DOWN:
        if (param) {
            channel->portaDownMem = param;
        }
        break;
    case EFFECT_TONE_PORTA:
        if (param) {
            channel->portaSpeed = param;
        }
        channel->portaTarget = channel->notePeriod;
        channel->flags &= (uint8_t)~(FLAG_TRIGGER | FLAG_FREQUENCY);
        break;
    case EFFECT_VIBRATO:
        if (x) {
            channel->vibratoSpeed = x;
        }
        if (y) {
            channel->vibratoDepth = y;
        }
        ApplyVibrato(channel);
        break;
    case EFFECT_TONE_PORTA_VOLSLIDE:
        channel->portaTarget = channel->notePeriod;
        if (param) {
            channel->volSlideMem = param;
        }
        channel->flags &= (uint8_t)~(FLAG_TRIGGER | FLAG_FREQUENCY);
        break;
    case EFFECT_VIBRATO_VOLSLIDE:
        if (param) {
            channel->volSlideMem = param;
        }
        ApplyVibrato(channel);
        break;
    case EFFECT_TREMOLO:
        if (x) {
            channel->tremoloSpeed = x;
        }
        if (y) {
            channel->tremoloDepth = y;
        }
        break;
    case EFFECT_SET_PAN:
        channel->pan = param;
        channel->flags |= FLAG_PAN;
        break;
    case EFFECT_SAMPLE_OFFSET:
        if (param) {
            channel->sampleOffset = param;
        }
        if (channel->voice) {
            uint64_t offset = (uint64_t)channel->sampleOffset * 256;
            uint64_t loopEnd = (uint64_t)sample->loopStart + sample->loopLength;
            if (offset >= loopEnd) {
                channel->flags &= (uint8_t)~FLAG_TRIGGER;
                channel->flags |= FLAG_REWIND;
            } else {
                channel->voice->startOffset = (uint32_t)offset;
            }
        }
        break;
    case EFFECT_VOLUME_SLIDE:
        if (param) {
            channel->volSlideMem = param;
        }
        break;
    case EFFECT_POSITION_JUMP:
        module->nextRow = 0;
        module->nextOrder = param >= SongLength(module) ? 0 : param;
        state->jumpMark = true;
        break;
    case EFFECT_SET_VOLUME:
        channel->volume = param;
        channel->flags |= FLAG_VOLUME;
        break;
    case EFFECT_PATTERN_BREAK: {
        int32_t row = x * 10 + y;
        module->nextRow = row > 63 ? 0 : row;
        if (!state->jumpMark) {
            module->nextOrder = module->order + 1;
        }
        if (module->nextOrder >= SongLength(module)) {
            module->nextOrder = 0;
        }
        break;
    }
    case EFFECT_EXTENDED:
        ApplyExtendedEffectTick0(module, channel, cell, sample, state);
        break;
    case EFFECT_SET_SPEED:
        if (param < 32) {
            module->speed = param;
        } else {
            SetTempo(module, param);
        }
        break;
    case EFFECT_GLOBAL_VOLUME:
        module->globalVolume = param > 64 ? 64 : param;
        channel->flags |= FLAG_VOLUME;
        break;
    case EFFECT_GLOBAL_VOLSLIDE:
        if (param) {
            module->globalVolumeSlide = param;
        }
        break;
    case EFFECT_ENVELOPE_POSITION:
        if (instrument->volumeType & 1) {
            SetEnvelopePosition(channel, instrument, param);
        }
        break;
    case EFFECT_PAN_SLIDE:
        if (param) {
            channel->panSlideMem = param;
            channel->flags |= FLAG_PAN;
        }
        break;
    case EFFECT_MULTI_RETRIG:
        if (param) {
            channel->retrigVolMode = x;
            channel->retrigInterval = y;
        }
        break;
    case EFFECT_TREMOR:
        if (param) {
            channel->tremorOn = (uint8_t)(x + 1);
            channel->tremorOff = (uint8_t)(y + 1);
        }
        ApplyTremor(channel);
        break;
    case EFFECT_EXTRA_FINE_PORTA:
        if (x == 1) {
            if (y) {
                channel->xfineUpMem = y;
            }
            channel->period = ClampPeriod((int64_t)channel->period - channel->xfineUpMem);
        } else if (x == 2) {
            if (y) {
                channel->xfineDownMem = y;
            }
            channel->period = ClampPeriod((int64_t)channel->period + channel->xfineDownMem);
        }
        break;
    default: // arpeggio, key off (handled with the note) and the effects this player ignores
        break;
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
    if (!pattern || !pattern->cells || module->channelCount <= 0) {
        return nullptr;
    }
    if (module->row < 0 || module->row >= pattern->rows) {
        return nullptr;
    }
    return pattern->cells + (int64_t)module->row * module->channelCount;
}

bool ResolveInstrument(const Module* module, const Channel* channel, const Instrument** instrument,
                       Sample** sample)
{
    if ((int32_t)channel->instrument >= (int32_t)module->instrumentCount || !module->instruments) {
        *instrument = &g_emptyInstrument;
        g_emptySample.data = nullptr;
        *sample = &g_emptySample;
        return false;
    }
    const Instrument* found = &module->instruments[channel->instrument];
    *instrument = found;
    uint8_t number = channel->note < 96 ? found->sampleMap[channel->note] : 0xFF;
    Sample* chosen = number < MAX_SAMPLES_PER_INSTRUMENT ? found->samples[number] : nullptr;
    *sample = chosen ? chosen : &g_emptySample;
    return true;
}

long double Power(long double base, long double exponent)
{
    if (base == 0.0L) {
        return 0.0L;
    }
    long double e = exponent * std::log2(base);
    // 2^e as 2^fraction scaled by 2^integer; the integer part is bounded so that huge
    // exponents saturate to 0 or infinity instead of overflowing the scale.
    if (e > 20000.0L) {
        e = 20000.0L;
    } else if (e < -20000.0L) {
        e = -20000.0L;
    }
    long double whole = std::trunc(e);
    long double fraction = e - whole;
    return std::ldexp(std::exp2(fraction), (int)whole);
}

int32_t AmigaPeriod(int32_t note, int32_t finetune)
{
    auto p = [](int32_t e) {
        return (int32_t)RoundToInt(13.375L * Power(2.0L, (long double)((double)(float)e / 12.0)));
    };
    int32_t a = p(132 - note);
    if (finetune < 0 && note != 0) {
        int32_t b = p(133 - note);
        return a + ((a - b) * -finetune) / -128;
    }
    int32_t b = p(131 - note);
    return a + ((a - b) * finetune) / -128;
}

int32_t NotePeriod(const Module* module, int32_t realNote, int32_t finetune)
{
    if (module->flags & 1) {
        return 7680 - 64 * realNote - finetune / 2;
    }
    return AmigaPeriod(realNote, finetune);
}

void ResetChannelFromSample(Channel* channel, const Sample* sample)
{
    channel->volume = sample->volume;
    channel->pan = sample->panning;
    channel->volEnvOut = 64;
    channel->volEnvPoint = 0;
    channel->volEnvTick = 0;
    channel->volEnvStep = 0;
    channel->volEnvDone = 0;
    channel->panEnvOut = 32;
    channel->panEnvPoint = 0;
    channel->panEnvTick = 0;
    channel->panEnvStep = 0;
    channel->panEnvDone = 0;
    channel->keyOff = 0;
    channel->fadeout = 65536;
    channel->autoVibPos = 0;
    channel->autoVibSweep = 0;
    if (!(channel->waveforms & 0x04)) {
        channel->vibratoPos = 0;
    }
    if (!(channel->waveforms & 0x40)) {
        channel->tremoloPos = 0;
    }
    channel->tremorCount = 0;
    channel->flags |= FLAG_VOLUME | FLAG_PAN;
}

void ApplyVolumeColumn(Channel* channel, uint8_t value)
{
    int32_t low = value & 0x0F;
    switch (value >> 4) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
        channel->volume = value - 0x10;
        channel->flags |= FLAG_VOLUME;
        break;
    case 0x5:
        if (value == 0x50) {
            channel->volume = 64;
            channel->flags |= FLAG_VOLUME;
        }
        break;
    case 0x6:
    case 0x8:
        channel->volume -= low;
        if (channel->volume < 0) {
            channel->volume = 0;
        }
        channel->flags |= FLAG_VOLUME;
        break;
    case 0x7:
    case 0x9:
        channel->volume += low;
        if (channel->volume > 64) {
            channel->volume = 64;
        }
        channel->flags |= FLAG_VOLUME;
        break;
    case 0xA:
        channel->vibratoSpeed = (uint8_t)low;
        break;
    case 0xB:
        channel->vibratoDepth = (uint8_t)low;
        break;
    case 0xC:
        channel->pan = low * 16;
        channel->flags |= FLAG_PAN;
        break;
    case 0xD:
        channel->pan -= low;
        channel->flags |= FLAG_PAN;
        break;
    case 0xE:
        channel->pan += low;
        channel->flags |= FLAG_PAN;
        break;
    case 0xF:
        if (low) {
            channel->portaSpeed = (uint8_t)(low * 16);
        }
        channel->portaTarget = channel->notePeriod;
        channel->flags &= (uint8_t)~FLAG_TRIGGER;
        break;
    default: // 0x01..0x0F: nothing
        break;
    }
}

namespace {

int64_t ComputeLinearFrequency(int32_t period, int32_t periodDelta)
{
    long double exponent = (4608.0L - (long double)(float)period + (long double)(float)periodDelta) / 768.0L;
    long double f = 8363.0L * Power(2.0L, exponent);
    // The step must stay below 256 frames per frame; anything above is inaudible.
    long double limit = 255.0L * (long double)g_sampleRate;
    return RoundToInt(f > limit ? limit : f);
}

// The extended-precision power is the dearest part of a tick, and vibratos, arpeggios
// and slides come back to the same few periods over and over. The result depends only
// on the two integers and the output rate, so a remembered one is exactly the one the
// formula would give. Touched only by the thread running the player.
struct FrequencyMemo {
    int32_t period;
    int32_t periodDelta;
    int32_t rate; // 0: empty (no output rate is 0 while a song plays)
    int64_t frequency;
};

constexpr uint32_t FREQUENCY_MEMO_SIZE = 256; // a power of two
FrequencyMemo s_frequencyMemo[FREQUENCY_MEMO_SIZE];

int64_t LinearFrequency(int32_t period, int32_t periodDelta)
{
    uint32_t key = (uint32_t)period * 0x9E3779B1u ^ (uint32_t)periodDelta * 0x85EBCA77u;
    FrequencyMemo* m = &s_frequencyMemo[(key >> 16) & (FREQUENCY_MEMO_SIZE - 1)];
    if (m->rate != g_sampleRate || m->rate == 0 || m->period != period || m->periodDelta != periodDelta) {
        m->period = period;
        m->periodDelta = periodDelta;
        m->rate = g_sampleRate;
        m->frequency = ComputeLinearFrequency(period, periodDelta);
    }
    return m->frequency;
}

} // namespace

void UpdateVoice(Channel* channel, Sample* sample, Module* module)
{
    int64_t period = (int64_t)channel->period + channel->periodDelta;
    if (period == 0) {
        channel->flags &= (uint8_t)~FLAG_FREQUENCY;
    }
    Voice* voice = channel->voice;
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
        v = v * (float)channel->volEnvOut;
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
        int64_t p = (int64_t)pan + (int64_t)((128 - distance) / 32) * (channel->panEnvOut - 32);
        p = p < 0 ? 0 : (p > 255 ? 255 : p);
        voice->pan = (int32_t)p;
        voice->gainLeft = (int32_t)((int64_t)voice->volume * (255 - p) / 255);
        voice->gainRight = (int32_t)((int64_t)voice->volume * p / 255);
    }

    if (flags & FLAG_FREQUENCY) {
        int64_t frequency;
        if (module->flags & 1) {
            frequency = LinearFrequency(channel->period, channel->periodDelta);
        } else {
            frequency = 14317056 / period;
            if (frequency > 255LL * g_sampleRate) {
                frequency = 255LL * g_sampleRate;
            }
        }
        if (frequency < 100) {
            frequency = 100;
        }
        int64_t rate = g_sampleRate > 0 ? g_sampleRate : 44100;
        voice->step = (int32_t)(frequency / rate);
        voice->stepFrac = (uint32_t)((((uint64_t)(frequency % rate)) << 32) / (uint64_t)rate);
    }

    if (flags & FLAG_REWIND) {
        voice->positionFrac = 0;
        voice->position = 0;
        voice->startOffset = 0;
    }
}

void ProcessRow(Module* module)
{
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
        if (cell->instrument != 0 && !porta) {
            channel->instrument = (uint8_t)(cell->instrument - 1);
        }
        if (hasNote && !porta) {
            channel->note = (uint8_t)(note - 1);
        }

        const Instrument* instrument;
        Sample* sample;
        if (ResolveInstrument(module, channel, &instrument, &sample) && !porta) {
            channel->sample = sample;
        }

        state.savedVolume = channel->volume;
        state.savedPeriod = channel->period;
        state.savedPan = channel->pan;

        if (channel->lastEffect == EFFECT_TREMOLO && cell->effect != EFFECT_TREMOLO) {
            channel->volume += channel->volumeDelta;
        }
        channel->lastEffect = cell->effect;
        channel->volumeDelta = 0;
        channel->flags = 0;

        if (hasNote) {
            channel->realNote = (uint8_t)((note + sample->relativeNote - 1) & 0xFF);
            channel->notePeriod = NotePeriod(module, channel->realNote, sample->finetune);
            if (!porta) {
                channel->period = channel->notePeriod;
            }
            channel->flags = FLAG_TRIGGER;
        }
        channel->periodDelta = 0;
        channel->flags |= FLAG_FREQUENCY | FLAG_VOLUME;

        if (cell->instrument != 0) {
            ResetChannelFromSample(channel, sample);
        }
        if (cell->volume != 0) {
            ApplyVolumeColumn(channel, cell->volume);
        }
        if (note == NOTE_KEY_OFF || cell->effect == EFFECT_KEY_OFF) {
            channel->keyOff = 1;
        }
        if (instrument->volumeType & 1) {
            if (!channel->volEnvDone) {
                StepEnvelope(channel, instrument, ENVELOPE_VOLUME);
            }
        } else if (channel->keyOff) {
            channel->volEnvOut = 0;
        }
        if ((instrument->panningType & 1) && !channel->panEnvDone) {
            StepEnvelope(channel, instrument, ENVELOPE_PANNING);
        }
        if (channel->keyOff) {
            channel->fadeout -= instrument->fadeout;
            if (channel->fadeout < 0) {
                channel->fadeout = 0;
            }
            channel->flags |= FLAG_VOLUME;
        }
        ApplyEffectTick0(module, channel, cell, instrument, sample, &state);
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
    if (module->tick >= module->speed + module->patternDelay) {
        module->patternDelay = 0;
        module->tick = 0;
    }
}
