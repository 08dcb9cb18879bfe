#pragma once
// The records of an XM file as they lie on disk: byte arrays only, so that every struct
// has exactly the size of its record (checked below) on every compiler and host, and
// multi-byte fields are read little-endian through Le16/Le32 whatever the host order.
// ReadRecord (xm_loader.cpp) fills one record per call and zero-fills what a short
// file does not hold.
#include <cstdint>

// Versions by layout: 0x0104 keeps each instrument's sample data right after its
// sample headers, patterns first; 0x0102 and 0x0103 store all instruments (headers
// only), then all patterns, then all sample data. 0x0102 has an 8-byte pattern header
// whose row count is one byte holding rows - 1.
constexpr uint16_t XM_VERSION_OLDEST = 0x0102;
constexpr uint16_t XM_VERSION_BYTE_ROWS = 0x0102;
constexpr uint16_t XM_VERSION_DATA_LAST = 0x0103; // this version and older: data at the end
constexpr uint16_t XM_VERSION_NEWEST = 0x0104;

// The reserved byte of a sample header that marks 8-bit data packed as 4-bit ADPCM.
constexpr uint8_t XM_SAMPLE_ADPCM = 0xAD;
constexpr int32_t XM_ADPCM_TABLE_BYTES = 16;

// Offset 0: identification up to the version.
struct XmIdRecord {
    char id[17]; // "Extended Module: "
    char name[20];
    uint8_t marker; // 0x1A
    char tracker[20];
    uint8_t version[2];
};
static_assert(sizeof(XmIdRecord) == 60);

// Offset 60: the song header's fixed fields. The order table follows, holding
// headerSize - 20 entries (at most 256); the patterns (or, in the old layout, the
// instruments) start at 60 + headerSize.
struct XmSongRecord {
    uint8_t headerSize[4];
    uint8_t songLength[2];
    uint8_t restart[2];
    uint8_t channels[2];
    uint8_t patterns[2];
    uint8_t instruments[2];
    uint8_t flags[2];
    uint8_t speed[2];
    uint8_t bpm[2];
};
static_assert(sizeof(XmSongRecord) == 20);

// Pattern header of versions 0x0103 and 0x0104; the packed data starts headerLength
// bytes after its start.
struct XmPatternRecord {
    uint8_t headerLength[4];
    uint8_t packing;
    uint8_t rows[2];
    uint8_t packedSize[2];
};
static_assert(sizeof(XmPatternRecord) == 9);

// Pattern header of version 0x0102.
struct XmPatternRecordByteRows {
    uint8_t headerLength[4];
    uint8_t packing;
    uint8_t rowsMinusOne;
    uint8_t packedSize[2];
};
static_assert(sizeof(XmPatternRecordByteRows) == 8);

// Instrument header: what every instrument has. Its sample headers (or the next
// instrument) start headerSize bytes after its start.
struct XmInstrumentRecord {
    uint8_t headerSize[4];
    char name[22];
    uint8_t type;
    uint8_t sampleCount[2];
};
static_assert(sizeof(XmInstrumentRecord) == 29);

// The rest of an instrument header, present when it has samples.
struct XmInstrumentExtraRecord {
    uint8_t sampleHeaderSize[4];
    uint8_t sampleMap[96];
    uint8_t volumeEnvelope[48]; // 12 points: tick, value (2 bytes each)
    uint8_t panningEnvelope[48];
    uint8_t volumePointCount;
    uint8_t panningPointCount;
    uint8_t volumeSustain;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panningSustain;
    uint8_t panningLoopStart;
    uint8_t panningLoopEnd;
    uint8_t volumeType;
    uint8_t panningType;
    uint8_t vibratoType;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint8_t fadeout[2];
};
static_assert(sizeof(XmInstrumentExtraRecord) == 212);

// Sample header: 40 bytes whatever the instrument's sample header size says. Lengths
// are in bytes.
struct XmSampleRecord {
    uint8_t length[4];
    uint8_t loopStart[4];
    uint8_t loopLength[4];
    uint8_t volume;
    uint8_t finetune; // signed
    uint8_t type;     // bits 0-1 loop (2 wins), bit 4 16-bit data
    uint8_t panning;
    uint8_t relativeNote; // signed
    uint8_t reserved;     // XM_SAMPLE_ADPCM: 4-bit packed data
    char name[22];
};
static_assert(sizeof(XmSampleRecord) == 40);

inline uint16_t Le16(const uint8_t b[2]) { return uint16_t(b[0] | b[1] << 8); }

inline uint32_t Le32(const uint8_t b[4])
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
