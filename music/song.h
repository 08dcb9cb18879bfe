#pragma once
// The in-memory song: what the XM loader builds and the player and mixer work on.
// Patterns are unpacked into fixed 5-byte cells (row-major, channelCount per row);
// every sample is signed 16-bit, delta-decoded, followed by 8 zeroed guard values, with
// loop bounds in samples and a guard sample written at the loop end; short forward loops
// are also written out repeated (mixLoopLength) for the mixer. All records come
// zeroed from MemAllocZeroed and belong to their Module; FreeSong releases them.
// The player-state fields are written only by the thread that fills audio blocks.
#include <cstdint>

constexpr int MAX_CHANNELS = 32;
constexpr int MAX_PATTERNS = 256;
constexpr int MAX_INSTRUMENTS = 128;
constexpr int MAX_SAMPLES_PER_INSTRUMENT = 32;
constexpr int MAX_ENVELOPE_POINTS = 12;
constexpr int SAMPLE_GUARD_VALUES = 8;

constexpr uint8_t LOOP_NONE = 1;
constexpr uint8_t LOOP_FORWARD = 2;
constexpr uint8_t LOOP_PINGPONG = 4;

constexpr uint8_t NOTE_KEY_OFF = 255;

// Module::flags, as the XM header gives them.
constexpr uint16_t LINEAR_FREQUENCY_TABLE = 0x0001; // clear: the Amiga period table

struct Module;
typedef void (*TickFunction)(Module* module);

struct PatternCell {
    uint8_t note;       // 0 none, 1..96, NOTE_KEY_OFF
    uint8_t instrument; // 0 none, 1..128
    uint8_t volume;     // volume-column byte
    uint8_t effect;     // 0..35
    uint8_t param;
};
static_assert(sizeof(PatternCell) == 5);

struct Pattern {
    int32_t rows;
    PatternCell* cells; // rows * channelCount cells
};

struct EnvelopePoint {
    uint16_t x; // tick
    uint16_t y; // value
};

struct Sample {
    int16_t* data;       // length values + SAMPLE_GUARD_VALUES zeroes; null when length is 0
    uint32_t length;     // in samples
    uint32_t loopStart;  // in samples
    uint32_t loopLength; // in samples; never 0 once loaded
    uint8_t volume;      // 0..64
    int8_t finetune;
    int32_t panning;  // 0..255
    uint8_t bits;     // 16 once loaded
    uint8_t loopType; // LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG
    int8_t relativeNote;
    // Forward loops: data holds the loop repeated whole over this many samples from
    // loopStart (a multiple of loopLength), then a guard equal to data[loopStart], so the
    // mixer wraps less often on short loops. Otherwise, or 0, the loop is as it stands.
    uint32_t mixLoopLength;
};

struct Instrument {
    int32_t sampleCount;                         // samples the file gives, 0..MAX_SAMPLES_PER_INSTRUMENT
    Sample* samples[MAX_SAMPLES_PER_INSTRUMENT]; // slots from sampleCount on: &g_emptySample
    uint8_t sampleMap[96];
    EnvelopePoint volumeEnvelope[20];
    EnvelopePoint panningEnvelope[20];
    uint8_t volumePointCount;
    uint8_t panningPointCount;
    uint8_t volumeSustain;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panningSustain;
    uint8_t panningLoopStart;
    uint8_t panningLoopEnd;
    uint8_t volumeType; // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t panningType;
    uint8_t vibratoType;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint16_t fadeout; // the file's value doubled
};

struct Module {
    Pattern* patterns;
    Instrument* instruments;
    int32_t samplesLeftInTick;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t usedPatternCount;
    int32_t patternCount;
    int16_t instrumentCount;
    uint16_t flags; // LINEAR_FREQUENCY_TABLE
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orderTable[256];
    uint8_t initialGlobalVolume;
    // Player state.
    int32_t globalVolume;
    uint8_t globalVolumeSlide;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order;
    int32_t patternDelay;
    int32_t nextRow;
    int32_t nextOrder;
    TickFunction tickFunction;
    int32_t loopJumpRow; // the player's own: row after a pattern-loop jump, -1 none
};

// Order entries the song plays: songLength, never more than the order table holds.
inline int32_t SongLength(const Module* module) { return module->songLength > 256 ? 256 : module->songLength; }

extern Sample g_emptySample;
extern Instrument g_emptyInstrument;
