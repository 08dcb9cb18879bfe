#pragma once
// Builds XM file images in memory from a plain description (format version 0x0104 by
// default; 0x0102 and 0x0103 write the older layout: instruments with their sample
// headers first, then patterns, then all sample data, and 0x0102 one-byte row counts):
// patterns of cells, instruments with envelopes and auto-vibrato, samples given as
// plain signed values (the writer delta-encodes them). Loop bounds are in samples.
// Every count and size field the writer derives can be overridden, and WriteXm can
// report where each part landed, so tests can build damaged files on purpose.
#include <cstdint>
#include <string>
#include <vector>

constexpr int XM_NOTE_KEY_OFF = 97;

constexpr uint8_t XM_LOOP_NONE = 0;
constexpr uint8_t XM_LOOP_FORWARD = 1;
constexpr uint8_t XM_LOOP_PINGPONG = 2;

constexpr uint8_t XM_ENV_ON = 1;
constexpr uint8_t XM_ENV_SUSTAIN = 2;
constexpr uint8_t XM_ENV_LOOP = 4;

struct XmCell {
    uint8_t note = 0; // 0 none, 1 = C-0 .. 96 = B-7, 97 key off
    uint8_t instrument = 0;
    uint8_t volume = 0; // raw volume-column byte (0x10..0x50 set volume 0..64)
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells; // rows * channels, row-major; missing cells are empty
    bool packed = true;        // the XM packing scheme, or 5 bytes per cell
    // Damage hooks: -1 = derive.
    int64_t headerLength = -1; // bytes written for the pattern header (padded with zeros);
                               // derived: 9, or 8 for version 0x0102
    int64_t rowsField = -1;
    int64_t packedSizeField = -1;
    std::vector<uint8_t> rawData; // when not empty, written instead of the encoded cells
};

struct XmEnvelopePoint {
    uint16_t x; // tick
    uint16_t y; // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points; // at most 12 are stored
    uint8_t sustain = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;         // XM_ENV_ON | XM_ENV_SUSTAIN | XM_ENV_LOOP
    int pointCountField = -1; // damage hook: -1 = points.size()
};

struct XmSample {
    std::string name;
    std::vector<int32_t> values; // plain signed values, -128..127 or -32768..32767
    bool sixteenBit = false;
    uint8_t loopType = XM_LOOP_NONE;
    uint32_t loopStart = 0;  // in samples
    uint32_t loopLength = 0; // in samples
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    // 4-bit ADPCM instead of `values` (8-bit only): a table of 16 signed deltas and one
    // table index (0..15) per sample value; the sample's length is adpcmIndices.size().
    bool adpcm = false;
    int8_t adpcmTable[16] = {};
    std::vector<uint8_t> adpcmIndices;
    // Damage hooks, in bytes as stored in the file: -1 = derive.
    int64_t lengthField = -1;
    int64_t loopStartField = -1;
    int64_t loopLengthField = -1;
    int typeField = -1;
    int reservedField = -1; // the byte at offset 17: derived 0, or 0xAD for ADPCM
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    uint8_t sampleMap[96] = {}; // sample number per note 1..96
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
    // Damage hooks: -1 = derive (263 with samples, 29 without; 40 per sample header).
    int64_t headerSize = -1;
    int64_t sampleCountField = -1;
    int64_t sampleHeaderSize = -1;
};

struct XmSong {
    std::string name = "orvanel";
    std::string tracker = "orvanel xmwriter";
    int channels = 4;
    bool linear = true; // linear frequency table, else Amiga
    int speed = 6;      // ticks per row
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> orders; // empty: one entry per pattern, in order
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    uint16_t version = 0x0104;
    // Damage hooks: -1 = derive.
    int64_t headerSize = 276; // counted from offset 60; bytes past the orders are zero
    int64_t songLengthField = -1;
    int64_t channelsField = -1;
    int64_t patternCountField = -1;
    int64_t instrumentCountField = -1;
    int64_t flagsField = -1;
};

// Where WriteXm put each part: byte offsets into the image.
struct XmLayout {
    std::vector<size_t> patterns;                   // pattern header starts
    std::vector<size_t> instruments;                // instrument header starts
    std::vector<std::vector<size_t>> sampleHeaders; // per instrument
    std::vector<std::vector<size_t>> sampleData;    // per instrument
};

std::vector<uint8_t> WriteXm(const XmSong& song, XmLayout* layout = nullptr);

// "C-4" -> 49, "C#4" -> 50, "B-7" -> 96, "---" or "..." -> 0, "===" or "^^^" -> 97 (key off);
// -1 for anything else.
int NoteNumber(const char* name);

// A cell from text: NoteNumber's names for the note, the rest as numbers.
XmCell Cell(const char* note, uint8_t instrument = 0, uint8_t volume = 0, uint8_t effect = 0, uint8_t param = 0);

// A pattern from one text line per row, cells separated by '|':
//   "C-4 01 40 C20 | --- .. .. ... "  note, instrument (hex), volume column value
//   0..64 as hex (written as 0x10 + v) or "..", effect letter/digit with a 2-digit hex
//   parameter or "...". Returns a pattern with rows = lines.size(); a malformed line
//   leaves the rest of that row empty and sets *ok to false when ok is given.
XmPattern PatternFromText(int channels, const std::vector<std::string>& lines, bool* ok = nullptr);

// An instrument with one sample that covers every note.
XmInstrument SingleSampleInstrument(const XmSample& sample);

// Signed sine or square periods of the given length, repeated `cycles` times.
std::vector<int32_t> SineWave(int length, int cycles, int amplitude);
std::vector<int32_t> SquareWave(int length, int cycles, int amplitude);

// Damage helpers over a finished image; writes past the end are ignored.
void PatchU8(std::vector<uint8_t>& bytes, size_t offset, uint8_t value);
void PatchU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
