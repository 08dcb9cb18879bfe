/*
 * Carries out the XM effect column and volume column for one channel on one tick. ApplyEffect
 * dispatches on the effect, and each handler branches on c.firstTick: the row's first tick stores
 * parameters in the channel's memory bytes, and later ticks apply slides, vibrato and the like.
 * Results go into Channel fields plus FLAG_* bits that UpdateVoice passes to the voice. Some
 * effects write Module state instead: next row and order, speed, tempo, global volume, pattern
 * delay and loop jump row. ResetChannelFromSample restarts a channel's per-note state when a note
 * begins.
 */
#include "music/channel_effects.h"

#include "music/envelopes.h"
#include "music/modulation.h"
#include "music/periods.h"
#include "music/song_clock.h"

// Codes 1..5 subtract, 9..13 add, 6/7/14/15 scale (truncating; volumes are never
// negative here, so halving equals the arithmetic shift), 0 and 8 leave the volume.
const RetrigVolumeChange RETRIG_VOLUME_CHANGES[16] = {
    {0, 1, 1}, {-1, 1, 1}, {-2, 1, 1}, {-4, 1, 1}, {-8, 1, 1}, {-16, 1, 1}, {0, 2, 3}, {0, 1, 2},
    {0, 1, 1}, {1, 1, 1},  {2, 1, 1},  {4, 1, 1},  {8, 1, 1},  {16, 1, 1},  {0, 3, 2}, {0, 2, 1},
};

namespace {

// Volume 0..64 after a slide by `amount`; only an upward slide is capped at 64.
void SlideVolume(Channel* channel, int32_t amount)
{
    int32_t volume = channel->volume + amount;
    // For example, 60 + 8 = 68 becomes 64, while 3 - 5 = -2 becomes 0.
    channel->volume = volume < 0 ? 0 : (volume > 64 && amount > 0 ? 64 : volume);
}

void VolumeDown(Channel* channel, int32_t amount)
{
    // Clamped at 0, and the volume is flagged even when it did not change.
    channel->volume = channel->volume - amount < 0 ? 0 : channel->volume - amount;
    channel->flags |= FLAG_VOLUME;
}

void VolumeUp(Channel* channel, int32_t amount)
{
    channel->volume = channel->volume + amount > 64 ? 64 : channel->volume + amount;
    channel->flags |= FLAG_VOLUME;
}

// A memory byte takes a parameter unless it is 0 ("use the last one").
void Remember(uint8_t* memory, uint8_t param)
{
    // So A04 followed by A00 slides down by 4 again.
    if (param) {
        *memory = param;
    }
}

// The shared volume slide of effects A, 5 and 6, from volSlideMem: up x, else down y.
void ApplyVolumeSlide(Channel* channel)
{
    int32_t x = channel->volSlideMem >> 4;
    int32_t y = channel->volSlideMem & 0x0F;
    // x wins: A23 slides up by 2 and ignores the 3.
    SlideVolume(channel, x != 0 ? x : -y);
    channel->flags |= FLAG_VOLUME;
}

void StepTonePorta(Channel* channel)
{
    // The speed is in 4-period steps: 308 moves 32 periods per tick. Overshooting is clamped so
    // the period lands exactly on the target.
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

// Tone portamento's set-up on the row's first tick: the note is a target, not a trigger.
void AimTonePorta(Channel* channel)
{
    channel->portaTarget = channel->notePeriod;
    // Without clearing these, the note would restart and the period would jump straight to the
    // target.
    channel->flags &= (uint8_t) ~(FLAG_TRIGGER | FLAG_FREQUENCY);
}

void Arpeggio(const EffectContext& c)
{
    uint8_t param = c.cell->param;
    // Both the first tick and a 000 cell leave the period alone, so empty cells cost nothing.
    if (c.firstTick || !param) {
        return;
    }
    Channel* channel = c.channel;
    // Tick 1 adds x semitones, tick 2 adds y, and tick 3 returns to the base. With 047 on the
    // linear table, tick 1 sets a delta of 4 × 64 = 256.
    int32_t phase = c.module->tick % 3;
    int32_t offset = phase == 1 ? (param >> 4) : (phase == 2 ? (param & 0x0F) : 0);
    if (offset != 0) {
        if (c.module->flags & LINEAR_FREQUENCY_TABLE) {
            channel->periodDelta = offset * 64;
        } else {
            // On the Amiga table the offset is the difference of the two notes' periods at the
            // sample's finetune.
            channel->periodDelta = AmigaPeriod(channel->realNote + offset, c.sample->finetune) -
                                   AmigaPeriod(channel->realNote, c.sample->finetune);
        }
    }
    channel->flags |= FLAG_FREQUENCY;
}

void PortaUp(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        Remember(&channel->portaUpMem, c.cell->param);
        return;
    }
    int32_t period = channel->period - channel->portaUpMem * 4;
    // Floored at PORTA_UP_MIN_PERIOD. Zeroing periodDelta drops any leftover vibrato or arpeggio
    // offset.
    channel->period = period < PORTA_UP_MIN_PERIOD ? PORTA_UP_MIN_PERIOD : period;
    channel->periodDelta = 0;
    channel->flags |= FLAG_FREQUENCY;
}

void PortaDown(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        Remember(&channel->portaDownMem, c.cell->param);
        return;
    }
    int32_t period = channel->period + channel->portaDownMem * 4;
    // Capped at PERIOD_LIMIT.
    channel->period = period > PERIOD_LIMIT ? PERIOD_LIMIT : period;
    channel->periodDelta = 0;
    channel->flags |= FLAG_FREQUENCY;
}

void TonePorta(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        Remember(&channel->portaSpeed, c.cell->param);
        AimTonePorta(channel);
        return;
    }
    channel->periodDelta = 0;
    StepTonePorta(channel);
}

void Vibrato(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        // Each nibble is remembered on its own: after 48, the effect 40 keeps depth 8 with speed
        // 4.
        Remember(&channel->vibratoSpeed, c.cell->param >> 4);
        Remember(&channel->vibratoDepth, c.cell->param & 0x0F);
        // The first tick uses the current phase without advancing it.
        ApplyVibrato(channel);
        return;
    }
    ApplyVibrato(channel);
    AdvanceVibrato(channel);
}

void TonePortaVolumeSlide(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        // The target is set before the memory; the speed stays that of the last 3xx.
        channel->portaTarget = channel->notePeriod;
        Remember(&channel->volSlideMem, c.cell->param);
        channel->flags &= (uint8_t) ~(FLAG_TRIGGER | FLAG_FREQUENCY);
        return;
    }
    channel->periodDelta = 0;
    StepTonePorta(channel);
    ApplyVolumeSlide(channel);
}

void VibratoVolumeSlide(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        Remember(&channel->volSlideMem, c.cell->param);
        ApplyVibrato(channel);
        return;
    }
    ApplyVibrato(channel);
    AdvanceVibrato(channel);
    ApplyVolumeSlide(channel);
}

void Tremolo(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        Remember(&channel->tremoloSpeed, c.cell->param >> 4);
        Remember(&channel->tremoloDepth, c.cell->param & 0x0F);
        return;
    }
    ApplyTremolo(channel);
}

void SetPan(const EffectContext& c)
{
    if (c.firstTick) {
        c.channel->pan = c.cell->param;
        c.channel->flags |= FLAG_PAN;
    }
}

void SampleOffset(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (!c.firstTick) {
        return;
    }
    // 900 reuses the last offset.
    if (c.cell->param) {
        channel->sampleOffset = c.cell->param;
    }
    if (channel->voice) {
        // The sum is taken in 64 bits so a loop start and length near the 32-bit limit cannot
        // wrap. A parameter of 0x10 gives 4096 frames.
        uint64_t offset = (uint64_t)channel->sampleOffset * 256;
        uint64_t loopEnd = (uint64_t)c.sample->loopStart + c.sample->loopLength;
        // The offset is measured against the loop's end, not the sample's length.
        if (offset >= loopEnd) {
            // Beyond the sample: the note restarts silent from the start instead.
            channel->flags &= (uint8_t)~FLAG_TRIGGER;
            channel->flags |= FLAG_REWIND;
        } else {
            channel->voice->startOffset = (uint32_t)offset;
        }
    }
}

void VolumeSlide(const EffectContext& c)
{
    if (c.firstTick) {
        Remember(&c.channel->volSlideMem, c.cell->param);
        return;
    }
    ApplyVolumeSlide(c.channel);
}

void PositionJump(const EffectContext& c)
{
    if (!c.firstTick) {
        return;
    }
    Module* module = c.module;
    module->nextRow = 0;
    // A jump past the song's end goes to order 0. jumpMark lets a D on the same row keep this
    // order.
    module->nextOrder = c.cell->param >= SongLength(module) ? 0 : c.cell->param;
    c.row->jumpMark = true;
}

void SetVolume(const EffectContext& c)
{
    if (c.firstTick) {
        c.channel->volume = c.cell->param;
        c.channel->flags |= FLAG_VOLUME;
    }
}

void PatternBreak(const EffectContext& c)
{
    if (!c.firstTick) {
        return;
    }
    Module* module = c.module;
    // The parameter is decimal: D32 breaks to row 32.
    int32_t row = (c.cell->param >> 4) * 10 + (c.cell->param & 0x0F);
    // Anything past 63 falls back to row 0: D70 gives 70, which becomes 0.
    module->nextRow = row > 63 ? 0 : row;
    // Without a B on the row, the break moves to the next order, wrapping to 0 at the song's end.
    if (!c.row->jumpMark) {
        module->nextOrder = module->order + 1;
    }
    if (module->nextOrder >= SongLength(module)) {
        module->nextOrder = 0;
    }
}

// E1x, E2x: one slide on the row's first tick, by 4 periods per step.
void FinePorta(const EffectContext& c, uint8_t y, bool up)
{
    Channel* channel = c.channel;
    if (!c.firstTick) {
        return;
    }
    if (up) {
        Remember(&channel->finePortaUpMem, y);
        // 64-bit arithmetic keeps the sum from overflowing before ClampPeriod. E12 moves 8
        // periods.
        channel->period = ClampPeriod((int64_t)channel->period - channel->finePortaUpMem * 4);
    } else {
        Remember(&channel->finePortaDownMem, y);
        channel->period = ClampPeriod((int64_t)channel->period + channel->finePortaDownMem * 4);
    }
}

// E6x: E60 marks the loop start; E6x jumps back there x times.
void PatternLoop(const EffectContext& c, uint8_t y)
{
    if (!c.firstTick) {
        return;
    }
    Channel* channel = c.channel;
    if (y == 0) {
        channel->loopRow = c.module->row;
        return;
    }
    // With E62, the first pass sets the count to 2 and jumps, the second counts down to 1 and
    // jumps, and the third reaches 0 and falls through. The loop body therefore plays three times,
    // and the count of 0 lets the next E62 start afresh.
    if (channel->loopCount == 0) {
        channel->loopCount = y;
    } else {
        channel->loopCount -= 1;
    }
    if (channel->loopCount != 0) {
        c.module->loopJumpRow = channel->loopRow;
    }
}

// EAx, EBx: one slide on the row's first tick, sharing one memory.
void FineVolumeSlide(const EffectContext& c, uint8_t y, bool up)
{
    Channel* channel = c.channel;
    if (!c.firstTick) {
        return;
    }
    // EA and EB share one memory: EA3 followed by EB0 slides down by 3.
    Remember(&channel->fineVolSlideMem, y);
    if (up) {
        channel->volume += channel->fineVolSlideMem;
        if (channel->volume > 64) {
            channel->volume = 64;
        }
    } else {
        channel->volume -= channel->fineVolSlideMem;
        if (channel->volume < 0) {
            channel->volume = 0;
        }
    }
    channel->flags |= FLAG_VOLUME;
}

// E9x: the note starts again every x ticks (never on the row's first tick).
void Retrig(const EffectContext& c, uint8_t y)
{
    // Tick 0 never triggers: E93 at speed 6 triggers on tick 3.
    if (!c.firstTick && y != 0 && c.module->tick % y == 0) {
        c.channel->flags |= FLAG_TRIGGER | FLAG_VOLUME | FLAG_FREQUENCY;
    }
}

// ECx: volume 0 on tick x.
void NoteCut(const EffectContext& c, uint8_t y)
{
    // Tick 0 is the first tick, so EC0 never cuts.
    if (!c.firstTick && c.module->tick == y) {
        c.channel->volume = 0;
        c.channel->flags |= FLAG_VOLUME;
    }
}

// EDx: the row's note, instrument and volume column wait until tick x. Until then the
// channel keeps what it had before the row and hands nothing to its voice. A delayed
// key-off restarts nothing: the player releases the old note on tick x, and until then
// that note plays on as if the row were empty.
void NoteDelay(const EffectContext& c, uint8_t y)
{
    Channel* channel = c.channel;
    if (c.cell->note == NOTE_KEY_OFF) {
        return;
    }
    // The saved values are the channel's state from before the row's note was applied. Masking
    // with 0xF0 clears frequency, volume, pan and trigger but keeps FLAG_REWIND.
    if (c.firstTick) {
        channel->volume = c.row->savedVolume;
        channel->period = c.row->savedPeriod;
        channel->pan = c.row->savedPan;
        channel->flags &= 0xF0;
        return;
    }
    // On tick y the note starts for real: per-note state is reset, the period is set, the volume
    // column is applied and the note is triggered.
    if (c.module->tick == y) {
        ResetChannelFromSample(channel, c.sample);
        channel->period = channel->notePeriod;
        channel->flags |= FLAG_FREQUENCY;
        if (c.cell->volume != 0) {
            ApplyVolumeColumn(channel, c.cell->volume);
        }
        channel->flags |= FLAG_TRIGGER;
    } else {
        channel->flags &= 0xF0;
    }
}

void Extended(const EffectContext& c)
{
    Channel* channel = c.channel;
    uint8_t y = c.cell->param & 0x0F;
    switch (c.cell->param >> 4) {
    case EX_FINE_PORTA_UP:
        FinePorta(c, y, true);
        break;
    case EX_FINE_PORTA_DOWN:
        FinePorta(c, y, false);
        break;
    case EX_VIBRATO_WAVEFORM:
        if (c.firstTick) {
            channel->waveforms = (uint8_t)((channel->waveforms & 0xF0) | y);
        }
        break;
    case EX_FINETUNE:
        if (c.firstTick) {
            // This writes the Sample itself, so later notes on that sample, on any channel, keep
            // the new finetune.
            c.sample->finetune = (int8_t)y;
        }
        break;
    case EX_PATTERN_LOOP:
        PatternLoop(c, y);
        break;
    case EX_TREMOLO_WAVEFORM:
        if (c.firstTick) {
            channel->waveforms = (uint8_t)((channel->waveforms & 0x0F) | (y << 4));
        }
        break;
    case EX_SET_PAN:
        if (c.firstTick) {
            // y × 16 gives E8F = 240, so full right (255) is out of reach.
            channel->pan = y * 16;
            channel->flags |= FLAG_PAN;
        }
        break;
    case EX_RETRIG:
        Retrig(c, y);
        break;
    case EX_FINE_VOLSLIDE_UP:
        FineVolumeSlide(c, y, true);
        break;
    case EX_FINE_VOLSLIDE_DOWN:
        FineVolumeSlide(c, y, false);
        break;
    case EX_NOTE_CUT:
        NoteCut(c, y);
        break;
    case EX_NOTE_DELAY:
        NoteDelay(c, y);
        break;
    case EX_PATTERN_DELAY:
        if (c.firstTick) {
            // The delay is counted in ticks: EE2 at speed 6 gives 12.
            c.module->patternDelay = y * c.module->speed;
        }
        break;
    default: // E0, E3 (glissando), EF: not played
        break;
    }
}

void SetSpeed(const EffectContext& c)
{
    if (!c.firstTick) {
        return;
    }
    uint8_t param = c.cell->param;
    // Values below 32 set the speed; everything else goes to SetTempo.
    if (param < 32) {
        c.module->speed = param;
    } else {
        SetTempo(c.module, param);
    }
}

void GlobalVolume(const EffectContext& c)
{
    if (c.firstTick) {
        // Capped at 64. The channel's volume is flagged so it is handed on this tick.
        c.module->globalVolume = c.cell->param > 64 ? 64 : c.cell->param;
        c.channel->flags |= FLAG_VOLUME;
    }
}

void GlobalVolumeSlide(const EffectContext& c)
{
    Module* module = c.module;
    if (c.firstTick) {
        Remember(&module->globalVolumeSlide, c.cell->param);
        return;
    }
    // Same rule as the channel slide, x over y. The memory lives on the module and is shared by
    // every channel.
    int32_t x = module->globalVolumeSlide >> 4;
    int32_t y = module->globalVolumeSlide & 0x0F;
    int32_t volume = module->globalVolume;
    if (x != 0) {
        volume = volume + x > 64 ? 64 : volume + x;
    } else {
        volume = volume - y < 0 ? 0 : volume - y;
    }
    module->globalVolume = volume;
}

void EnvelopePosition(const EffectContext& c)
{
    // Only when the instrument's volume envelope is on.
    if (c.firstTick && (c.instrument->volumeType & ENVELOPE_ON)) {
        SetEnvelopePosition(c.channel, c.instrument, c.cell->param);
    }
}

void PanSlide(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        // P00 keeps the earlier memory. On later ticks x wins, and the pan is clamped to 0..255:
        // P0F moves left 15 per tick.
        if (c.cell->param) {
            channel->panSlideMem = c.cell->param;
            channel->flags |= FLAG_PAN;
        }
        return;
    }
    int32_t x = channel->panSlideMem >> 4;
    int32_t y = channel->panSlideMem & 0x0F;
    if (x != 0) {
        channel->pan = channel->pan + x > 255 ? 255 : channel->pan + x;
    } else {
        channel->pan = channel->pan - y < 0 ? 0 : channel->pan - y;
    }
    channel->flags |= FLAG_PAN;
}

void MultiRetrig(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick) {
        if (c.cell->param) {
            channel->retrigVolMode = c.cell->param >> 4;
            channel->retrigInterval = c.cell->param & 0x0F;
        }
        return;
    }
    // R14 triggers every tick divisible by 4, so ticks 4 and 8 at speed 10.
    if (channel->retrigInterval != 0 && c.module->tick % channel->retrigInterval == 0) {
        if (channel->retrigVolMode != 0) {
            const RetrigVolumeChange& change = RETRIG_VOLUME_CHANGES[channel->retrigVolMode & 0x0F];
            // Mode 1 turns 48 into 47, and mode 6 scales 48 × 2 / 3 = 32. The result is clamped to
            // 0..64.
            int32_t volume = channel->volume * change.mul / change.div + change.add;
            channel->volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
            channel->flags |= FLAG_VOLUME;
        }
        channel->flags |= FLAG_TRIGGER;
    }
}

void Tremor(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (c.firstTick && c.cell->param) {
        // Each nibble is one less than its count: T21 plays 3 ticks, then is silent for 2.
        channel->tremorOn = (uint8_t)((c.cell->param >> 4) + 1);
        channel->tremorOff = (uint8_t)((c.cell->param & 0x0F) + 1);
    }
    // Runs on every tick, the first included.
    ApplyTremor(channel);
}

// X1y, X2y: one slide by y periods on the row's first tick.
void ExtraFinePorta(const EffectContext& c)
{
    Channel* channel = c.channel;
    if (!c.firstTick) {
        return;
    }
    uint8_t x = c.cell->param >> 4;
    uint8_t y = c.cell->param & 0x0F;
    // Other x values do nothing. X15 moves 5 periods, a quarter of E15's 20.
    if (x == 1) {
        Remember(&channel->xfineUpMem, y);
        channel->period = ClampPeriod((int64_t)channel->period - channel->xfineUpMem);
    } else if (x == 2) {
        Remember(&channel->xfineDownMem, y);
        channel->period = ClampPeriod((int64_t)channel->period + channel->xfineDownMem);
    }
}

} // namespace

void ResetChannelFromSample(Channel* channel, const Sample* sample)
{
    // A new note takes its volume and pan from the sample.
    channel->volume = sample->volume;
    channel->pan = sample->panning;
    // The envelopes' values stay: the first step recomputes them from the points.
    channel->volEnv.out = 64;
    channel->volEnv.point = 0;
    channel->volEnv.tick = 0;
    channel->volEnv.step = 0;
    channel->volEnv.done = 0;
    channel->panEnv.out = 32;
    channel->panEnv.point = 0;
    channel->panEnv.tick = 0;
    channel->panEnv.step = 0;
    channel->panEnv.done = 0;
    channel->keyOff = 0;
    channel->fadeout = 65536;
    channel->autoVibPos = 0;
    channel->autoVibSweep = 0;
    // The phases restart unless bit 2 of the waveform nibble (E4x or E7x with x ≥ 4) asks to keep
    // them.
    if (!(channel->waveforms & WAVEFORM_KEEP_PHASE)) {
        channel->vibratoPos = 0;
    }
    if (!(channel->waveforms & (WAVEFORM_KEEP_PHASE << 4))) {
        channel->tremoloPos = 0;
    }
    channel->tremorCount = 0;
    // Only volume and pan are flagged; triggering is left to the caller.
    channel->flags |= FLAG_VOLUME | FLAG_PAN;
}

void ApplyVolumeColumn(Channel* channel, uint8_t value) { VolumeColumnEffect(channel, value, true); }

void VolumeColumnEffect(Channel* channel, uint8_t value, bool firstTick)
{
    int32_t low = value & 0x0F;
    uint8_t code = value >> 4;
    // For example, 0x30 sets volume 32.
    if (code >= 0x1 && code <= 0x5) {
        // 0x10..0x50: set volume 0..64 (0x51..0x5F do nothing).
        if (firstTick && value <= 0x50) {
            channel->volume = value - 0x10;
            channel->flags |= FLAG_VOLUME;
        }
        return;
    }
    switch (code) {
    // Plain slides act on every tick, the first included, because nothing checks firstTick.
    case VOLFX_SLIDE_DOWN:
        VolumeDown(channel, low);
        break;
    case VOLFX_SLIDE_UP:
        VolumeUp(channel, low);
        break;
    case VOLFX_FINE_DOWN:
        if (firstTick) {
            VolumeDown(channel, low);
        }
        break;
    case VOLFX_FINE_UP:
        if (firstTick) {
            VolumeUp(channel, low);
        }
        break;
    case VOLFX_VIBRATO_SPEED:
        if (firstTick) {
            channel->vibratoSpeed = (uint8_t)low;
        }
        break;
    case VOLFX_VIBRATO:
        // The depth is set every tick; the speed comes from the last Ax.
        channel->vibratoDepth = (uint8_t)low;
        if (!firstTick) {
            ApplyVibrato(channel);
            AdvanceVibrato(channel);
        }
        break;
    case VOLFX_SET_PAN:
        if (firstTick) {
            channel->pan = low * 16;
            channel->flags |= FLAG_PAN;
        }
        break;
    case VOLFX_PAN_LEFT:
        channel->pan -= low;
        channel->flags |= FLAG_PAN;
        break;
    case VOLFX_PAN_RIGHT:
        channel->pan += low;
        channel->flags |= FLAG_PAN;
        break;
    case VOLFX_TONE_PORTA:
        if (firstTick) {
            if (low) {
                // Speed in 16ths: F2 stores 32, so StepTonePorta moves 128 periods per tick; F0
                // keeps the earlier speed.
                channel->portaSpeed = (uint8_t)(low * 16);
            }
            channel->portaTarget = channel->notePeriod;
            channel->flags &= (uint8_t)~FLAG_TRIGGER;
        } else {
            StepTonePorta(channel);
        }
        break;
    default: // 0x00..0x0F: nothing
        break;
    }
}

void ApplyEffect(const EffectContext& c)
{
    // Called for every tick of the row; each handler checks c.firstTick itself.
    switch (c.cell->effect) {
    case EFFECT_ARPEGGIO:
        Arpeggio(c);
        break;
    case EFFECT_PORTA_UP:
        PortaUp(c);
        break;
    case EFFECT_PORTA_DOWN:
        PortaDown(c);
        break;
    case EFFECT_TONE_PORTA:
        TonePorta(c);
        break;
    case EFFECT_VIBRATO:
        Vibrato(c);
        break;
    case EFFECT_TONE_PORTA_VOLSLIDE:
        TonePortaVolumeSlide(c);
        break;
    case EFFECT_VIBRATO_VOLSLIDE:
        VibratoVolumeSlide(c);
        break;
    case EFFECT_TREMOLO:
        Tremolo(c);
        break;
    case EFFECT_SET_PAN:
        SetPan(c);
        break;
    case EFFECT_SAMPLE_OFFSET:
        SampleOffset(c);
        break;
    case EFFECT_VOLUME_SLIDE:
        VolumeSlide(c);
        break;
    case EFFECT_POSITION_JUMP:
        PositionJump(c);
        break;
    case EFFECT_SET_VOLUME:
        SetVolume(c);
        break;
    case EFFECT_PATTERN_BREAK:
        PatternBreak(c);
        break;
    case EFFECT_EXTENDED:
        Extended(c);
        break;
    case EFFECT_SET_SPEED:
        SetSpeed(c);
        break;
    case EFFECT_GLOBAL_VOLUME:
        GlobalVolume(c);
        break;
    case EFFECT_GLOBAL_VOLSLIDE:
        GlobalVolumeSlide(c);
        break;
    case EFFECT_ENVELOPE_POSITION:
        EnvelopePosition(c);
        break;
    case EFFECT_PAN_SLIDE:
        PanSlide(c);
        break;
    case EFFECT_MULTI_RETRIG:
        MultiRetrig(c);
        break;
    case EFFECT_TREMOR:
        Tremor(c);
        break;
    case EFFECT_EXTRA_FINE_PORTA:
        ExtraFinePorta(c);
        break;
    default: // key off (handled with the note) and the effects this player ignores
        break;
    }
}
