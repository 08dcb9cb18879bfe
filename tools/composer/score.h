#pragma once
// Writing patterns as text. A Sheet is one pattern under construction; Notes() places
// one token per `step` rows on a channel: "C-4" / "C#4" a note, "." nothing, "==="
// key off; a token may carry a volume "v30" (0..40 hex) and one effect "xA04" (effect
// character and two hex digits), e.g. "E-5v20x304". '|' marks bars and is skipped.
// Fails loudly (returns false, and the composer refuses to write) on a malformed token.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

struct Sheet {
    int rows;
    int channels;
    std::vector<XmCell> cells;
};

// One drum voice for Hits(): the character in the step string, its instrument, note
// and volume (0..64).
struct Hit {
    char symbol;
    uint8_t instrument;
    const char* note;
    uint8_t volume;
};

Sheet NewSheet(int channels, int rows = 64);
XmCell& At(Sheet* sheet, int row, int channel);
void Notes(Sheet* sheet, int channel, int instrument, int step, const std::string& text, int startRow = 0);
// One character per `step` rows; '.' is a rest, '|' and ' ' are skipped.
void Hits(Sheet* sheet, int channel, int step, const std::string& steps, const std::vector<Hit>& kit, int startRow = 0);
void Fx(Sheet* sheet, int row, int channel, uint8_t effect, uint8_t param);
void Vol(Sheet* sheet, int row, int channel, uint8_t volume); // 0..64
// The pattern of a sheet. Every tone portamento in it slides on (3-00, the remembered
// speed) on the following rows until the channel's next note, effect or key-off, so a
// slide written on one row cannot stop between two semitones.
XmPattern ToPattern(const Sheet& sheet);

// False once any Notes()/Hits() call met a token it could not read.
bool ScoreOk();
void ResetScoreOk();

// Instruments with the usual shapes. Envelope points are (tick, value) pairs.
XmSample MakeSample(const char* name, std::vector<int32_t> values, bool sixteenBit, int relativeNote,
                    uint8_t volume = 64);
void LoopTail(XmSample* sample, uint32_t loopLength, uint8_t type = XM_LOOP_FORWARD);
void LoopAll(XmSample* sample, uint8_t type = XM_LOOP_FORWARD);
XmInstrument MakeInstrument(const XmSample& sample, std::vector<XmEnvelopePoint> volume = {}, int sustain = -1,
                            uint16_t fadeout = 0);
void SetVolumeLoop(XmInstrument* ins, int loopStart, int loopEnd);
void SetPanning(XmInstrument* ins, std::vector<XmEnvelopePoint> points, int sustain, int loopStart, int loopEnd);
void SetAutoVibrato(XmInstrument* ins, uint8_t type, uint8_t sweep, uint8_t depth, uint8_t rate);

// Effect numbers as XM stores them (letters from 10 on).
enum : uint8_t {
    FX_ARP = 0x0,
    FX_PORTA_UP = 0x1,
    FX_PORTA_DOWN = 0x2,
    FX_TONE_PORTA = 0x3,
    FX_VIBRATO = 0x4,
    FX_TREMOLO = 0x7,
    FX_PAN = 0x8,
    FX_VOL_SLIDE = 0xA,
    FX_JUMP = 0xB,
    FX_VOLUME = 0xC,
    FX_BREAK = 0xD,
    FX_EXT = 0xE,
    FX_SPEED = 0xF,
    FX_GLOBAL = 0x10,
    FX_KEY_OFF = 0x14,
    FX_PAN_SLIDE = 0x19,
    FX_RETRIG = 0x1B,
};

// `text` written `times` times, separated by blanks.
std::string Repeat(const std::string& text, int times);
// Tone-portamento speed (3xx on the linear table: 4 period units, 1/16 semitone, a tick)
// that slides from `from` to `to` (note numbers) within `rows` rows at `speed` ticks a row.
uint8_t GlideSpeed(int from, int to, int rows, int speed);
// Per-note volumes for a played line: `base` on the off-beats, `accent` more on the bar's
// first row, half of it on the beats (every 4 rows), and a deterministic wobble of +-2
// from `seed`. Notes that already carry a volume keep it.
void Dynamics(Sheet* sheet, int channel, int base, int accent, uint32_t seed);
// Vibrato 4xy on the held part of every note of the channel that lasts `minRows` rows or
// more: from `delay` rows after the note to the row before the next event.
void HoldVibrato(Sheet* sheet, int channel, int minRows, int delay, uint8_t param);
// Key-offs for sustained instruments (a volume envelope with sustain or loop, a long
// envelope with a fadeout, or a looped sample without an envelope) that would still sound when the pattern at the next order position
// starts with rests on their channel: written `leadRows` before the end of the pattern
// (or right after the note when it is later), so the release fades while the section
// ends. The song's order list and restart position decide what comes next.
void AddKeyOffs(XmSong* song, int leadRows);

// Keeps an R (multi retrigger) running from `fromRow` to `toRow` inclusive: rows without
// an effect get R00, which repeats the remembered interval and volume change.
void Roll(Sheet* sheet, int channel, int fromRow, int toRow);
