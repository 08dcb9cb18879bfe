/*
 * Does the work of every tick after a row's first, for each channel of the current row.
 * ProcessTickEffects resets each channel's deltas and flags, steps its envelopes and fadeout, then
 * applies the volume column, the effect and the instrument's auto-vibrato, and hands the result to
 * UpdateVoice. Envelope, vibrato, tremolo, tremor and tone-portamento helpers only change Channel
 * fields and set flags. Their sine values come from tables built once at static initialisation.
 */
#include "music/player_tick.h"

#include "effects/math3d.h"

// Codes 1..5 subtract, 9..13 add, 6/7/14/15 scale (truncating; volumes are never
// negative here, so halving equals the arithmetic shift), 0 and 8 leave the volume.
const RetrigVolumeChange RETRIG_VOLUME_CHANGES[16] = {
    {0, 1, 1},   {-1, 1, 1}, {-2, 1, 1}, {-4, 1, 1},  {-8, 1, 1},  {-16, 1, 1}, {0, 2, 3}, {0, 1, 2},
    {0, 1, 1},   {1, 1, 1},  {2, 1, 1},  {4, 1, 1},   {8, 1, 1},   {16, 1, 1},  {0, 3, 2}, {0, 2, 1},
};

namespace {

// Periods are kept far from int32 overflow (see player.cpp).
constexpr int32_t PERIOD_LIMIT = 1 << 28;

// A view of one kind of envelope: the instrument's points and settings, plus pointers to the
// channel's own fields for that kind, so one StepEnvelope serves both volume and panning.
struct EnvelopeState {
    const EnvelopePoint* points;
    int32_t count;
    uint8_t type;
    uint8_t sustain;
    uint8_t loopStart;
    uint8_t loopEnd;
    uint8_t flag;
    int32_t* tick;
    int32_t* point;
    int32_t* value;
    int32_t* out;
    int32_t* step;
    uint8_t* done;
};

EnvelopeState EnvelopeOf(Channel* channel, const Instrument* instrument, EnvelopeKind kind)
{
    if (kind == ENVELOPE_VOLUME) {
        return {instrument->volumeEnvelope, instrument->volumePointCount, instrument->volumeType,
                instrument->volumeSustain, instrument->volumeLoopStart, instrument->volumeLoopEnd,
                FLAG_VOLUME, &channel->volEnvTick, &channel->volEnvPoint, &channel->volEnvValue,
                &channel->volEnvOut, &channel->volEnvStep, &channel->volEnvDone};
    }
    return {instrument->panningEnvelope, instrument->panningPointCount, instrument->panningType,
            instrument->panningSustain, instrument->panningLoopStart, instrument->panningLoopEnd,
            FLAG_PAN, &channel->panEnvTick, &channel->panEnvPoint, &channel->panEnvValue,
            &channel->panEnvOut, &channel->panEnvStep, &channel->panEnvDone};
}

// Clamps at 0 on the way down, but clamps at 64 only for a positive amount, so a slide down never
// pulls a volume above 64 back to 64.
void SlideVolume(Channel* channel, int32_t amount)
{
    int32_t volume = channel->volume + amount;
    channel->volume = volume < 0 ? 0 : (volume > 64 && amount > 0 ? 64 : volume);
}

void ApplyExtendedEffectLater(Module* module, Channel* channel, const PatternCell* cell, Sample* sample)
{
    int32_t y = cell->param & 0x0F;
    switch (cell->param >> 4) {
    case 0x9:
        // Retriggers on every tick that is a multiple of y, for example ticks 3 and 6 with y = 3;
        // y = 0 never retriggers.
        if (y != 0 && module->tick % y == 0) {
            channel->flags |= FLAG_TRIGGER | FLAG_VOLUME | FLAG_FREQUENCY;
        }
        break;
    case 0xC:
        if (module->tick == y) {
            channel->volume = 0;
            channel->flags |= FLAG_VOLUME;
        }
        break;
    // Delays the note to tick y: the channel is reset from its sample, its period is set to the
    // note's, and a nonzero volume-column byte is applied again.
    case 0xD:
        if (module->tick == y) {
            ResetChannelFromSample(channel, sample);
            channel->period = channel->notePeriod;
            channel->flags |= FLAG_FREQUENCY;
            if (cell->volume != 0) {
                ApplyVolumeColumn(channel, cell->volume);
            }
            channel->flags |= FLAG_TRIGGER;
        } else {
            // On every other tick only the high four bits of flags are kept.
            channel->flags &= 0xF0;
        }
        break;
    default:
        break;
    }
}

void ApplyEffectLater(Module* module, Channel* channel, const PatternCell* cell, Sample* sample)
{
    uint8_t param = cell->param;
    switch (cell->effect) {
    case EFFECT_ARPEGGIO:
        if (param) {
            int32_t phase = module->tick % 3;
            int32_t offset = phase == 1 ? (param >> 4) : (phase == 2 ? (param & 0x0F) : 0);
            if (offset != 0) {
                // Bit 0 is LINEAR_FREQUENCY_TABLE, where a semitone is 64 period units. With param
                // 0x37, tick 4 gives phase 1 and offset 3, so the delta is 192; on the Amiga table
                // it is the difference of the two note periods.
                if (module->flags & 1) {
                    channel->periodDelta = offset * 64;
                } else {
                    channel->periodDelta = AmigaPeriod(channel->realNote + offset, sample->finetune) -
                                           AmigaPeriod(channel->realNote, sample->finetune);
                }
            }
            channel->flags |= FLAG_FREQUENCY;
        }
        break;
    case EFFECT_PORTA_UP: {
        // Period units are four per parameter step, and the period is floored at 56.
        int32_t period = channel->period - channel->portaUpMem * 4;
        channel->period = period < 56 ? 56 : period;
        channel->periodDelta = 0;
        channel->flags |= FLAG_FREQUENCY;
        break;
    }
    case EFFECT_PORTA_DOWN: {
        int32_t period = channel->period + channel->portaDownMem * 4;
        channel->period = period > PERIOD_LIMIT ? PERIOD_LIMIT : period;
        channel->periodDelta = 0;
        channel->flags |= FLAG_FREQUENCY;
        break;
    }
    case EFFECT_TONE_PORTA:
        channel->periodDelta = 0;
        StepTonePorta(channel);
        break;
    case EFFECT_VIBRATO:
        ApplyVibrato(channel);
        AdvanceVibrato(channel);
        break;
    case EFFECT_TONE_PORTA_VOLSLIDE:
        channel->periodDelta = 0;
        StepTonePorta(channel);
        ApplyVolumeSlide(channel);
        break;
    case EFFECT_VIBRATO_VOLSLIDE:
        ApplyVibrato(channel);
        AdvanceVibrato(channel);
        ApplyVolumeSlide(channel);
        break;
    case EFFECT_TREMOLO:
        ApplyTremolo(channel);
        break;
    case EFFECT_VOLUME_SLIDE:
        ApplyVolumeSlide(channel);
        break;
    case EFFECT_EXTENDED:
        ApplyExtendedEffectLater(module, channel, cell, sample);
        break;
    case EFFECT_GLOBAL_VOLSLIDE: {
        // An up nibble wins over a down nibble: 0x32 adds 3 and ignores the 2.
        int32_t x = module->globalVolumeSlide >> 4;
        int32_t y = module->globalVolumeSlide & 0x0F;
        int32_t volume = module->globalVolume;
        if (x != 0) {
            volume = volume + x > 64 ? 64 : volume + x;
        } else {
            volume = volume - y < 0 ? 0 : volume - y;
        }
        module->globalVolume = volume;
        break;
    }
    case EFFECT_PAN_SLIDE: {
        int32_t x = channel->panSlideMem >> 4;
        int32_t y = channel->panSlideMem & 0x0F;
        if (x != 0) {
            channel->pan = channel->pan + x > 255 ? 255 : channel->pan + x;
        } else {
            channel->pan = channel->pan - y < 0 ? 0 : channel->pan - y;
        }
        channel->flags |= FLAG_PAN;
        break;
    }
    case EFFECT_MULTI_RETRIG:
        // Retriggers every retrigInterval ticks. A nonzero volume mode first changes the volume by
        // the table entry of its low four bits, for example code 6 turns 48 into 48 * 2 / 3 = 32,
        // clamped to 0..64.
        if (channel->retrigInterval != 0 && module->tick % channel->retrigInterval == 0) {
            if (channel->retrigVolMode != 0) {
                const RetrigVolumeChange& change = RETRIG_VOLUME_CHANGES[channel->retrigVolMode & 0x0F];
                int32_t volume = channel->volume * change.mul / change.div + change.add;
                channel->volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
                channel->flags |= FLAG_VOLUME;
            }
            channel->flags |= FLAG_TRIGGER;
        }
        break;
    case EFFECT_TREMOR:
        ApplyTremor(channel);
        break;
    default:
        break;
    }
}

void ApplyVolumeColumnLater(Channel* channel, uint8_t value)
{
    int32_t x = value & 0x0F;
    switch (value >> 4) {
    case 0x6:
        channel->volume = channel->volume - x < 0 ? 0 : channel->volume - x;
        channel->flags |= FLAG_VOLUME;
        break;
    case 0x7:
        channel->volume = channel->volume + x > 64 ? 64 : channel->volume + x;
        channel->flags |= FLAG_VOLUME;
        break;
    // Sets the vibrato depth from the column and runs one vibrato step, with the speed already in
    // the channel.
    case 0xB:
        channel->vibratoDepth = (uint8_t)x;
        ApplyVibrato(channel);
        AdvanceVibrato(channel);
        break;
    case 0xD:
        channel->pan -= x;
        channel->flags |= FLAG_PAN;
        break;
    case 0xE:
        channel->pan += x;
        channel->flags |= FLAG_PAN;
        break;
    case 0xF:
        StepTonePorta(channel);
        break;
    default:
        break;
    }
}

} // namespace

void StepEnvelope(Channel* channel, const Instrument* instrument, EnvelopeKind kind)
{
    // Values are 16.16 fixed point. Between points, value grows by step each tick; on reaching a
    // point's tick, the next segment's step is computed. For example, points (0,64) then (10,0)
    // give step -64 * 65536 / 10 = -419430, so after 10 ticks the output is about 0.
    EnvelopeState e = EnvelopeOf(channel, instrument, kind);
    // The file keeps 12 points; a damaged count must not walk past them.
    int32_t n = e.count > MAX_ENVELOPE_POINTS ? MAX_ENVELOPE_POINTS : e.count;
    int32_t i = *e.point;
    int32_t t = *e.tick;
    if (i < n) {
        if (t != e.points[i].x) {
            *e.value += *e.step;
        } else {
            // With the loop bit set, reaching the loop-end point jumps back to the loop-start
            // point and its tick. A loop start beyond the points is ignored.
            if ((e.type & 0x04) && i == e.loopEnd && e.loopStart < n) {
                i = e.loopStart;
                t = e.points[i].x;
                *e.tick = t;
                *e.point = i;
            }
            // The last point holds its value, and done stops ProcessTickEffects from stepping this
            // envelope again.
            if (i == n - 1) {
                *e.out = e.points[i].y;
                *e.done = 1;
                channel->flags |= e.flag;
                return;
            }
            // At the sustain point, before key-off, the function returns without advancing tick,
            // so it meets the same point on every tick until keyOff is set.
            if ((e.type & 0x02) && i == e.sustain && channel->keyOff == 0) {
                *e.out = e.points[i].y;
                channel->flags |= e.flag;
                return;
            }
            int32_t dx = e.points[i + 1].x - e.points[i].x;
            int32_t dy = e.points[i + 1].y - e.points[i].y;
            *e.step = dx == 0 ? 0 : (int32_t)(((int64_t)dy * 65536) / dx);
            *e.value = (int32_t)((int64_t)e.points[i].y * 65536);
            *e.point = i + 1;
        }
    }
    *e.out = *e.value >> 16;
    *e.tick = t + 1;
    channel->flags |= e.flag;
}

namespace {

// The absolute value of sin(2π·phase/64) scaled to 256, so phase 16 gives 256 and phase 0 gives 0.
// The phase passes through float before the double arithmetic.
int32_t ComputeSineAmplitude(int32_t phase)
{
    double angle = 2.0 * (double)(float)phase * 3.141592 / 64.0;
    double value = Sin(angle) * 256.0;
    return (int32_t)RoundToInt(value < 0 ? -value : value);
}

// sin(2π·q/256) scaled to ±64, for example q = 64 gives 64.
int32_t ComputeAutoVibratoSine(int32_t q)
{
    return (int32_t)RoundToInt(Sin((double)(float)q * (double)6.283184f / 256.0) * 64.0);
}

// The extended-precision sines cost more than the rest of a tick. Their inputs are small
// integers (a vibrato position is an int8, an auto-vibrato position 0..255), so every
// value is computed once, by the same code, at start-up; inputs outside the tables (not
// reached in play) are still computed directly.
struct SineTables {
    int32_t vibrato[256];     // SineAmplitude(phase) at index phase + 128
    int32_t autoVibrato[256]; // AutoVibratoValue(0, q) at index q
};

// Filled during static initialisation, before any tick can read it.
const SineTables SINE_TABLES = [] {
    SineTables t{};
    for (int32_t i = 0; i < 256; i++) {
        t.vibrato[i] = ComputeSineAmplitude(i - 128);
        t.autoVibrato[i] = ComputeAutoVibratoSine(i);
    }
    return t;
}();

} // namespace

int32_t SineAmplitude(int32_t phase)
{
    // Phases from -128 through 127 are read from the table at phase + 128.
    if (phase >= -128 && phase < 128) {
        return SINE_TABLES.vibrato[phase + 128];
    }
    return ComputeSineAmplitude(phase);
}

void ApplyVibrato(Channel* channel)
{
    int32_t p = channel->vibratoPos;
    int32_t a;
    // The low two bits of waveforms choose the shape: 0 sine, 1 ramp, 2 and 3 square.
    switch (channel->waveforms & 3) {
    case 0:
        a = SineAmplitude(p);
        break;
    case 1: {
        int32_t b = (p * 8) & 255;
        a = p >= 0 ? b : 255 - b;
        break;
    }
    default:
        a = 255;
        break;
    }
    // Depth 8 at sine phase 16 gives 8 * 256 >> 5 = 64, with the low two bits cleared. A positive
    // phase lowers the period by that amount and a negative one raises it.
    int32_t d = ((channel->vibratoDepth * a) >> 5) & ~3;
    channel->periodDelta = p >= 0 ? -d : d;
    channel->flags |= FLAG_FREQUENCY;
}

void AdvanceVibrato(Channel* channel)
{
    // Wraps into -32..31, so position 28 plus speed 8 becomes 36 - 64 = -28.
    int32_t pos = channel->vibratoPos + (int8_t)channel->vibratoSpeed;
    if (pos > 31) {
        pos -= 64;
    }
    channel->vibratoPos = (int8_t)pos;
}

void ApplyTremolo(Channel* channel)
{
    int32_t p = channel->tremoloPos;
    int32_t a;
    // Bits 4 and 5 of waveforms choose the tremolo shape.
    switch ((channel->waveforms >> 4) & 3) {
    case 1: {
        int32_t b = ((p & 31) * 8) & 255;
        a = p >= 0 ? b : 255 - b;
        break;
    }
    case 2:
        a = 255;
        break;
    default: // 0 and 3 are both sines for tremolo
        a = SineAmplitude(p);
        break;
    }
    // The delta is clipped so volume plus delta stays in 0..64. For example, depth 4 at amplitude
    // 256 gives 16, but a volume of 56 allows only +8. Unlike vibrato, the position advances here.
    int32_t d = (channel->tremoloDepth * a) >> 6;
    if (p >= 0) {
        if (channel->volume + d > 64) {
            d = 64 - channel->volume;
        }
        channel->volumeDelta = d;
    } else {
        if (channel->volume - d < 0) {
            d = channel->volume;
        }
        channel->volumeDelta = -d;
    }
    int32_t pos = p + (int8_t)channel->tremoloSpeed;
    if (pos > 31) {
        pos -= 64;
    }
    channel->tremoloPos = (int8_t)pos;
    channel->flags |= FLAG_VOLUME;
}

void ApplyTremor(Channel* channel)
{
    // The channel plays for tremorOn ticks and is silenced by a negative delta for tremorOff
    // ticks. For example, on 2 and off 3 play counts 0 and 1 and silence counts 2 to 4.
    if (channel->tremorCount >= channel->tremorOn) {
        channel->volumeDelta = -channel->volume;
    }
    channel->tremorCount += 1;
    if (channel->tremorCount >= channel->tremorOn + channel->tremorOff) {
        channel->tremorCount = 0;
    }
    channel->flags |= FLAG_VOLUME;
}

void StepTonePorta(Channel* channel)
{
    // Moves the period toward portaTarget by four units per speed step and stops exactly on the
    // target. The frequency flag is set even when the period is already there.
    int32_t speed = channel->portaSpeed * 4;
    if (channel->period < channel->portaTarget) {
        channel->period += speed;
        if (channel->period > channel->portaTarget) {
            channel->period = channel->portaTarget;
        }
    } else if (channel->period > channel->portaTarget) {
        channel->period -= speed;
        if (channel->period < channel->portaTarget) {
            channel->period = channel->portaTarget;
        }
    }
    channel->flags |= FLAG_FREQUENCY;
}

int32_t AutoVibratoValue(uint8_t type, int32_t q)
{
    switch (type) {
    case 1:
        return q < 128 ? 64 : -64;
    case 2:
        return (128 - ((q + 128) % 256)) >> 1;
    case 3:
        // A rising ramp: q = 0 gives 0 and q = 128 gives 64.
        return (128 - ((384 - q) % 256)) >> 1;
    default: // 0, and the undefined types above 3, are a sine
        return q >= 0 && q < 256 ? SINE_TABLES.autoVibrato[q] : ComputeAutoVibratoSine(q);
    }
}

void ApplyAutoVibrato(Channel* channel, const Instrument* instrument)
{
    int32_t v = AutoVibratoValue(instrument->vibratoType, channel->autoVibPos);
    // The depth is scaled up over vibratoSweep ticks. For example, depth 8, value 64 and sweep
    // count 4 of 16 give 512 * 4 / 16 = 128, which adds 128 >> 6 = 2 to periodDelta.
    int32_t d = instrument->vibratoDepth * v;
    if (instrument->vibratoSweep != 0) {
        d = (channel->autoVibSweep * d) / instrument->vibratoSweep;
    }
    // Adds rather than assigns, so it must run after any vibrato or arpeggio that set periodDelta
    // this tick.
    channel->periodDelta += d >> 6;
    if (channel->autoVibSweep < instrument->vibratoSweep) {
        channel->autoVibSweep += 1;
    }
    channel->autoVibPos += instrument->vibratoRate;
    // One subtraction keeps the position in 0..255 for any byte rate.
    if (channel->autoVibPos > 255) {
        channel->autoVibPos -= 256;
    }
    channel->flags |= FLAG_FREQUENCY;
}

void ApplyVolumeSlide(Channel* channel)
{
    int32_t x = channel->volSlideMem >> 4;
    int32_t y = channel->volSlideMem & 0x0F;
    // An up nibble takes priority over a down nibble.
    SlideVolume(channel, x != 0 ? x : -y);
    channel->flags |= FLAG_VOLUME;
}

void ProcessTickEffects(Module* module)
{
    const PatternCell* cells = CurrentRowCells(module);
    // With no cells to read, no channel is updated on this tick, not even by UpdateVoice.
    if (!cells) {
        return;
    }
    // Never more channels than g_channels holds.
    int32_t channels = module->channelCount > MAX_CHANNELS ? MAX_CHANNELS : module->channelCount;
    for (int32_t i = 0; i < channels; i++) {
        Channel* channel = &g_channels[i];
        const PatternCell* cell = &cells[i];
        const Instrument* instrument;
        Sample* sample;
        // The result is not checked: on failure the empty instrument and empty sample are used, so
        // the steps below still have valid records.
        ResolveInstrument(module, channel, &instrument, &sample);

        // Deltas and flags hold only this tick's work, so they are cleared before any effect sets
        // them.
        channel->volumeDelta = 0;
        channel->periodDelta = 0;
        channel->flags = 0;
        if ((instrument->volumeType & 1) && !channel->volEnvDone) {
            StepEnvelope(channel, instrument, ENVELOPE_VOLUME);
        }
        if ((instrument->panningType & 1) && !channel->panEnvDone) {
            StepEnvelope(channel, instrument, ENVELOPE_PANNING);
        }
        // After key-off, fadeout falls by the instrument's fadeout each tick and stops at 0.
        if (channel->keyOff) {
            channel->fadeout -= instrument->fadeout;
            if (channel->fadeout < 0) {
                channel->fadeout = 0;
            }
            channel->flags |= FLAG_VOLUME;
        }
        // The order matters: the volume column, then the effect, then auto-vibrato, which adds to
        // the periodDelta they leave. UpdateVoice comes last so it sees all of them.
        ApplyVolumeColumnLater(channel, cell->volume);
        ApplyEffectLater(module, channel, cell, sample);
        ApplyAutoVibrato(channel, instrument);
        UpdateVoice(channel, sample, module);
    }
}
