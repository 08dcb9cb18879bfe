#include "music/xm_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "music/xm_records.h"
#include "runtime/heap.h"

namespace {

constexpr char XM_ID[17] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'e', ':', ' '};
constexpr int32_t MAX_ROWS = 256;
constexpr int32_t MISSING_PATTERN_ROWS = 64;
constexpr int16_t FALLBACK_BPM = 125;
constexpr uint8_t XM_KEY_OFF = 97;
constexpr uint16_t ENVELOPE_MAX = 64;                         // volume and panning envelopes alike
constexpr uint32_t SONG_HEADER_FIELDS = sizeof(XmSongRecord); // the size field counted
// Forward loops shorter than this (in samples) are written out repeated to at least
// this length, so that the mixer's passes on them are long (a pass ends at each wrap).
constexpr uint32_t UNROLLED_LOOP_SAMPLES = 4096;

char s_loadError[160];

// Records why the load stopped; always returns false so that callers can write
// `return Fail(...)`.
bool Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_loadError, sizeof s_loadError, format, args);
    va_end(args);
    return false;
}

// The file through the SongFile operations, with its size found once up front so that
// every position can be kept inside it and no field can ask for more than it holds.
struct XmReader {
    SongFile* file;
    int64_t size;
};

int64_t Tell(const XmReader& r) { return SongFileTell(r.file); }

int64_t Remaining(const XmReader& r)
{
    int64_t left = r.size - Tell(r);
    return left > 0 ? left : 0;
}

void SeekTo(const XmReader& r, int64_t position)
{
    if (position < 0)
        position = 0;
    if (position > r.size)
        position = r.size;
    SongFileSeek(r.file, int32_t(position), 0);
}

// Short reads at the end of the file leave zeros: every destination is zeroed first.
int32_t ReadBytes(const XmReader& r, void* dest, int32_t count)
{
    std::memset(dest, 0, size_t(count));
    int32_t got = SongFileRead(dest, count, r.file);
    return got < 0 ? 0 : (got > count ? count : got);
}

// One on-disk record; what the file does not hold reads as zeros. True when whole.
template <typename Record>
bool ReadRecord(const XmReader& r, Record* record)
{
    return ReadBytes(r, record, int32_t(sizeof(Record))) == int32_t(sizeof(Record));
}

PatternCell* AllocCells(int32_t rows, int32_t channels)
{
    return static_cast<PatternCell*>(MemAllocZeroed(uint32_t(rows * channels), sizeof(PatternCell)));
}

// Unpacks one pattern's data. Decoding stops at the first cell whose bytes are not all
// within the data; that cell and the rest stay empty.
void DecodeCells(PatternCell* cells, int32_t cellCount, const uint8_t* data, int32_t size)
{
    int32_t at = 0;
    for (int32_t i = 0; i < cellCount && at < size; i++) {
        uint8_t b = data[at];
        uint8_t fields[5] = {};
        if (b & 0x80) {
            int32_t need = 0;
            for (int bit = 0; bit < 5; bit++)
                need += (b >> bit) & 1;
            if (at + 1 + need > size)
                return;
            at++;
            for (int bit = 0; bit < 5; bit++)
                if (b & (1 << bit))
                    fields[bit] = data[at++];
        } else {
            if (at + 5 > size)
                return;
            std::memcpy(fields, data + at, 5);
            at += 5;
        }
        PatternCell& c = cells[i];
        // 97 is key off; anything above it is no note the player knows.
        c.note = fields[0] == XM_KEY_OFF ? NOTE_KEY_OFF : (fields[0] > XM_KEY_OFF ? 0 : fields[0]);
        c.instrument = fields[1] > MAX_INSTRUMENTS ? 0 : fields[1];
        c.volume = fields[2];
        c.effect = fields[3];
        c.param = fields[4];
    }
}

// A pattern header in either layout: where its data starts, its rows and data size.
struct PatternHeader {
    int64_t dataStart;
    int32_t rows;
    int32_t packedSize;
};

PatternHeader ReadPatternHeader(const XmReader& r, uint16_t version)
{
    int64_t start = Tell(r);
    uint32_t headerLength;
    uint32_t minimum;
    PatternHeader h;
    if (version == XM_VERSION_BYTE_ROWS) {
        XmPatternRecordByteRows rec;
        ReadRecord(r, &rec);
        headerLength = Le32(rec.headerLength);
        minimum = sizeof rec;
        h.rows = rec.rowsMinusOne + 1;
        h.packedSize = Le16(rec.packedSize);
    } else {
        XmPatternRecord rec;
        ReadRecord(r, &rec);
        headerLength = Le32(rec.headerLength);
        minimum = sizeof rec;
        h.rows = Le16(rec.rows);
        h.packedSize = Le16(rec.packedSize);
    }
    // Some writers store a longer header; none a shorter one, so a smaller value is
    // damage and the bytes just read stand.
    h.dataStart = start + (headerLength < minimum ? minimum : headerLength);
    return h;
}

bool LoadPatterns(Module* m, const XmReader& r, int32_t filePatterns, uint16_t version)
{
    for (int32_t i = 0; i < filePatterns; i++) {
        if (Remaining(r) == 0)
            return Fail("pattern %d lies past the end of the file", int(i));
        PatternHeader h = ReadPatternHeader(r, version);
        if (h.dataStart + h.packedSize > r.size)
            return Fail("pattern %d: %d bytes of packed data do not fit in the file", int(i), int(h.packedSize));
        Pattern& p = m->patterns[i];
        bool sound = h.rows >= 1 && h.rows <= MAX_ROWS;
        p.rows = sound ? h.rows : MISSING_PATTERN_ROWS;
        p.cells = AllocCells(p.rows, m->channelCount);
        if (!p.cells)
            return Fail("out of memory");
        if (sound && h.packedSize > 0) {
            SeekTo(r, h.dataStart);
            uint8_t* data = static_cast<uint8_t*>(MemAlloc(uint32_t(h.packedSize)));
            if (!data)
                return Fail("out of memory");
            int32_t got = ReadBytes(r, data, h.packedSize);
            DecodeCells(p.cells, p.rows * m->channelCount, data, got);
            MemFree(data);
        }
        // The next pattern follows the declared data, wherever decoding stopped.
        SeekTo(r, h.dataStart + h.packedSize);
    }
    for (int32_t i = filePatterns; i < m->usedPatternCount; i++) {
        m->patterns[i].rows = MISSING_PATTERN_ROWS;
        m->patterns[i].cells = AllocCells(MISSING_PATTERN_ROWS, m->channelCount);
        if (!m->patterns[i].cells)
            return Fail("out of memory");
    }
    return true;
}

void CopyEnvelope(const uint8_t bytes[48], EnvelopePoint* points)
{
    for (int i = 0; i < MAX_ENVELOPE_POINTS; i++) {
        points[i].x = Le16(bytes + 4 * i);
        points[i].y = Le16(bytes + 4 * i + 2);
    }
}

// Keeps an envelope inside what the player can step through: at most 12 points, ticks
// strictly increasing (the player waits for each point's tick to come round, so a tick
// at or before the previous one would never be reached and the value would run away),
// values 0..64, and sustain and loop points that exist; a feature naming a point beyond
// the last is switched off. An envelope the file gives fewer than 2 points is off; one
// cut down to a single point stays on and holds that point's value.
void SanitizeEnvelope(EnvelopePoint* points, uint8_t& count, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd,
                      uint8_t& type)
{
    if (count < 2) {
        type = 0;
    }
    if (count > MAX_ENVELOPE_POINTS)
        count = MAX_ENVELOPE_POINTS;
    for (uint8_t i = 1; i < count; i++) {
        if (points[i].x <= points[i - 1].x) {
            count = i;
            break;
        }
    }
    for (int i = 0; i < MAX_ENVELOPE_POINTS; i++)
        if (points[i].y > ENVELOPE_MAX)
            points[i].y = ENVELOPE_MAX;
    if (sustain >= count)
        type &= uint8_t(~2);
    if (loopStart >= count || loopEnd >= count)
        type &= uint8_t(~4);
}

void ReadInstrumentFields(Instrument& ins, const XmReader& r)
{
    XmInstrumentExtraRecord rec;
    ReadRecord(r, &rec); // the sample header size is ignored: 40 whatever it says
    std::memcpy(ins.sampleMap, rec.sampleMap, sizeof ins.sampleMap);
    CopyEnvelope(rec.volumeEnvelope, ins.volumeEnvelope);
    CopyEnvelope(rec.panningEnvelope, ins.panningEnvelope);
    ins.volumePointCount = rec.volumePointCount;
    ins.panningPointCount = rec.panningPointCount;
    ins.volumeSustain = rec.volumeSustain;
    ins.volumeLoopStart = rec.volumeLoopStart;
    ins.volumeLoopEnd = rec.volumeLoopEnd;
    ins.panningSustain = rec.panningSustain;
    ins.panningLoopStart = rec.panningLoopStart;
    ins.panningLoopEnd = rec.panningLoopEnd;
    ins.volumeType = rec.volumeType;
    ins.panningType = rec.panningType;
    ins.vibratoType = rec.vibratoType;
    ins.vibratoSweep = rec.vibratoSweep;
    ins.vibratoDepth = rec.vibratoDepth;
    ins.vibratoRate = rec.vibratoRate;
    ins.fadeout = uint16_t(Le16(rec.fadeout) * 2);
    SanitizeEnvelope(ins.volumeEnvelope, ins.volumePointCount, ins.volumeSustain, ins.volumeLoopStart,
                     ins.volumeLoopEnd, ins.volumeType);
    SanitizeEnvelope(ins.panningEnvelope, ins.panningPointCount, ins.panningSustain, ins.panningLoopStart,
                     ins.panningLoopEnd, ins.panningType);
}

// What a sample header says about the data still to be read: its size in the file and
// how it is coded.
struct SampleData {
    uint32_t fileBytes;
    bool adpcm;
};

// The data of one instrument's samples, between reading its headers and its data.
struct InstrumentData {
    SampleData samples[MAX_SAMPLES_PER_INSTRUMENT];
};

// Reads one 40-byte sample header.
SampleData ReadSampleHeader(Sample& s, const XmReader& r)
{
    XmSampleRecord rec;
    ReadRecord(r, &rec);
    uint32_t byteLength = Le32(rec.length);
    s.length = byteLength;
    s.loopStart = Le32(rec.loopStart);
    s.loopLength = Le32(rec.loopLength);
    s.volume = rec.volume;
    s.finetune = int8_t(rec.finetune);
    s.loopType = LOOP_NONE;
    s.bits = 8;
    if (rec.type & 1)
        s.loopType = LOOP_FORWARD;
    if (rec.type & 2)
        s.loopType = LOOP_PINGPONG;
    if (rec.type & 0x10)
        s.bits = 16;
    s.panning = rec.panning;
    s.relativeNote = int8_t(rec.relativeNote);
    if (s.bits == 16) {
        s.length >>= 1;
        s.loopStart >>= 1;
        s.loopLength >>= 1;
    }
    SampleData d{byteLength, false};
    if (rec.reserved == XM_SAMPLE_ADPCM && s.bits == 8) {
        // A table of 16 deltas, then two 4-bit table indices per byte.
        uint64_t packed = XM_ADPCM_TABLE_BYTES + (uint64_t(byteLength) + 1) / 2;
        d.fileBytes = uint32_t(packed);
        d.adpcm = true;
    }
    return d;
}

// Loop bounds in samples, cut to the sample; a loop that cannot sound becomes no loop,
// whose loop end is the sample's end.
void SetLoop(Sample& s)
{
    if (s.loopType == LOOP_NONE || s.loopLength == 0 || s.loopStart >= s.length) {
        s.loopType = LOOP_NONE;
        s.loopStart = 0;
        s.loopLength = s.length;
        return;
    }
    if (uint64_t(s.loopStart) + s.loopLength > s.length)
        s.loopLength = s.length - s.loopStart;
}

// 4-bit ADPCM: each index selects a signed delta from the table; a signed 8-bit
// running value starting at 0 adds it, and the results are the sample values. The
// packed bytes come low nibble first.
bool DecodeAdpcm(Sample& s, const XmReader& r)
{
    int8_t table[XM_ADPCM_TABLE_BYTES];
    ReadBytes(r, table, XM_ADPCM_TABLE_BYTES);
    uint32_t packedBytes = (s.length + 1) / 2;
    uint8_t* packed = static_cast<uint8_t*>(MemAlloc(packedBytes));
    if (!packed)
        return false;
    ReadBytes(r, packed, int32_t(packedBytes));
    int8_t value = 0;
    for (uint32_t i = 0; i < s.length; i++) {
        uint8_t index = (packed[i / 2] >> (4 * (i & 1))) & 0x0F;
        value = int8_t(uint8_t(value + table[index]));
        s.data[i] = int16_t(uint16_t(uint8_t(value)) << 8);
    }
    MemFree(packed);
    return true;
}

// Plain data: 8- or 16-bit deltas, widened to 16-bit and summed.
void DecodeDeltas(Sample& s, const XmReader& r, int64_t bytesPerValue)
{
    uint8_t* raw = reinterpret_cast<uint8_t*>(s.data);
    ReadBytes(r, raw, int32_t(s.length * bytesPerValue));
    // Widen in place from the end: value i lands at bytes 2i..2i+1, never below an
    // input byte still to be read.
    for (int64_t i = int64_t(s.length) - 1; i >= 0; i--) {
        uint16_t v = bytesPerValue == 1 ? uint16_t(raw[i] << 8) : uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
        s.data[i] = int16_t(v);
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < s.length; i++) {
        sum = uint16_t(sum + uint16_t(s.data[i]));
        s.data[i] = int16_t(sum);
    }
}

// Repeats a short forward loop after itself in the data, whole loops only, with the
// guard (the loop start's value) after the last; what followed the loop end is never
// played by a forward loop. Left as it is when memory runs out: the mixer then wraps
// at the loop itself.
void UnrollLoop(Sample& s)
{
    if (s.loopType != LOOP_FORWARD || s.loopLength >= UNROLLED_LOOP_SAMPLES)
        return;
    uint32_t unrolled = (UNROLLED_LOOP_SAMPLES + s.loopLength - 1) / s.loopLength * s.loopLength;
    uint32_t end = s.loopStart + unrolled; // the guard's index
    if (end >= s.length) {
        int16_t* wider = static_cast<int16_t*>(MemAllocZeroed(end + SAMPLE_GUARD_VALUES, sizeof(int16_t)));
        if (!wider)
            return;
        std::memcpy(wider, s.data, size_t(s.length) * sizeof(int16_t));
        MemFree(s.data);
        s.data = wider;
    }
    for (uint32_t i = s.loopStart + s.loopLength; i <= end; i++)
        s.data[i] = s.data[i - s.loopLength];
    s.mixLoopLength = unrolled;
}

// Reads a sample's data at the current position: cuts the length to the whole values
// present, decodes to 16-bit and writes the guard after the loop.
bool ReadSampleData(Sample& s, const XmReader& r, bool adpcm)
{
    int64_t bytesPerValue = s.bits / 8;
    int64_t available = Remaining(r) / bytesPerValue;
    if (adpcm)
        available = Remaining(r) > XM_ADPCM_TABLE_BYTES ? (Remaining(r) - XM_ADPCM_TABLE_BYTES) * 2 : 0;
    if (int64_t(s.length) > available)
        s.length = uint32_t(available);
    SetLoop(s);
    s.bits = 16;
    if (s.length == 0)
        return true;
    s.data = static_cast<int16_t*>(MemAllocZeroed(s.length + SAMPLE_GUARD_VALUES, sizeof(int16_t)));
    if (!s.data)
        return false;
    if (adpcm) {
        if (!DecodeAdpcm(s, r))
            return false;
    } else {
        DecodeDeltas(s, r, bytesPerValue);
    }
    // The interpolating mixer reads one value past the loop end.
    uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopType == LOOP_PINGPONG)
        s.data[loopEnd] = s.data[loopEnd - 1];
    else if (s.loopType == LOOP_FORWARD)
        s.data[loopEnd] = s.data[s.loopStart];
    UnrollLoop(s);
    return true;
}

// The instrument header and its sample headers; leaves the file at the first byte
// after the sample headers, where this instrument's data (or, in the old layout, the
// next instrument) starts.
bool ReadInstrumentHeaders(Instrument& ins, int32_t number, const XmReader& r, InstrumentData& pending)
{
    int64_t start = Tell(r);
    XmInstrumentRecord rec;
    ReadRecord(r, &rec);
    uint32_t headerSize = Le32(rec.headerSize);
    uint16_t count = Le16(rec.sampleCount);
    if (count > MAX_SAMPLES_PER_INSTRUMENT)
        return Fail("instrument %d has %u samples (at most %d)", int(number), unsigned(count),
                    MAX_SAMPLES_PER_INSTRUMENT);
    for (Sample*& slot : ins.samples)
        slot = &g_emptySample;
    if (count == 0) {
        SeekTo(r, start + headerSize);
        return true;
    }
    if (start + int64_t(headerSize) + int64_t(count) * int64_t(sizeof(XmSampleRecord)) > r.size)
        return Fail("instrument %d: a header of %u bytes and %u sample headers do not fit in the file", int(number),
                    unsigned(headerSize), unsigned(count));
    ReadInstrumentFields(ins, r);
    SeekTo(r, start + headerSize);

    for (int i = 0; i < count; i++) {
        Sample* s = static_cast<Sample*>(MemAllocZeroed(1, sizeof(Sample)));
        if (!s)
            return Fail("out of memory");
        ins.samples[i] = s;
        ins.sampleCount = i + 1; // everything allocated stays reachable for FreeSong
        pending.samples[i] = ReadSampleHeader(*s, r);
    }
    return true;
}

bool ReadInstrumentData(Instrument& ins, const XmReader& r, const InstrumentData& pending)
{
    for (int i = 0; i < ins.sampleCount; i++) {
        int64_t dataStart = Tell(r);
        if (!ReadSampleData(*ins.samples[i], r, pending.samples[i].adpcm))
            return Fail("out of memory");
        // The next sample starts after the stated byte length, odd 16-bit ones included.
        SeekTo(r, dataStart + pending.samples[i].fileBytes);
    }
    return true;
}

// Version 0x0104: patterns, then each instrument with its sample data.
bool LoadCurrentLayout(Module* m, const XmReader& r, int32_t filePatterns, uint16_t version)
{
    if (!LoadPatterns(m, r, filePatterns, version))
        return false;
    InstrumentData pending;
    for (int32_t i = 0; i < m->instrumentCount; i++) {
        if (!ReadInstrumentHeaders(m->instruments[i], i + 1, r, pending) ||
            !ReadInstrumentData(m->instruments[i], r, pending))
            return false;
    }
    return true;
}

// Versions 0x0102 and 0x0103: every instrument's headers, then the patterns, then the
// sample data of every instrument in order.
bool LoadDataLastLayout(Module* m, const XmReader& r, int32_t filePatterns, uint16_t version)
{
    InstrumentData* pending = static_cast<InstrumentData*>(
        MemAllocZeroed(uint32_t(m->instrumentCount > 0 ? m->instrumentCount : 1), sizeof(InstrumentData)));
    if (!pending)
        return Fail("out of memory");
    bool ok = true;
    for (int32_t i = 0; ok && i < m->instrumentCount; i++)
        ok = ReadInstrumentHeaders(m->instruments[i], i + 1, r, pending[i]);
    ok = ok && LoadPatterns(m, r, filePatterns, version);
    for (int32_t i = 0; ok && i < m->instrumentCount; i++)
        ok = ReadInstrumentData(m->instruments[i], r, pending[i]);
    MemFree(pending);
    return ok;
}

} // namespace

const char* LastLoadError() { return s_loadError; }

bool LoadXm(Module* m, SongFile* file)
{
    s_loadError[0] = '\0';
    if (!m || !file)
        return Fail("no song or no file");
    XmReader r{file, 0};
    SongFileSeek(file, 0, 2);
    r.size = SongFileTell(file);
    if (r.size < 0)
        r.size = 0;
    SeekTo(r, 0);

    XmIdRecord id;
    ReadRecord(r, &id);
    if (std::memcmp(id.id, XM_ID, sizeof XM_ID) != 0)
        return Fail("not an XM file (it does not start with \"Extended Module: \")");
    uint16_t version = Le16(id.version);
    if (version < XM_VERSION_OLDEST || version > XM_VERSION_NEWEST)
        return Fail("unsupported XM version 0x%04X (0x%04X to 0x%04X load)", unsigned(version),
                    unsigned(XM_VERSION_OLDEST), unsigned(XM_VERSION_NEWEST));

    m->initialGlobalVolume = 64;
    m->loopJumpRow = -1;

    XmSongRecord head;
    ReadRecord(r, &head);
    uint32_t headerSize = Le32(head.headerSize);
    uint32_t songLength = Le16(head.songLength);
    uint32_t restart = Le16(head.restart);
    uint32_t channels = Le16(head.channels);
    uint32_t filePatterns = Le16(head.patterns);
    uint32_t instruments = Le16(head.instruments);
    m->flags = Le16(head.flags);
    m->defaultSpeed = int16_t(Le16(head.speed));
    uint32_t bpm = Le16(head.bpm);
    if (headerSize < SONG_HEADER_FIELDS || int64_t(sizeof(XmIdRecord)) + headerSize > r.size)
        return Fail("song header size %u does not fit in the file", unsigned(headerSize));
    // The header holds as many order entries as its size leaves after its fields.
    int64_t orderEntries = int64_t(headerSize) - SONG_HEADER_FIELDS;
    if (orderEntries > 256)
        orderEntries = 256;
    ReadBytes(r, m->orderTable, int32_t(orderEntries));

    if (channels == 0 || channels > uint32_t(MAX_CHANNELS))
        return Fail("%u channels (1 to %d play)", unsigned(channels), MAX_CHANNELS);
    if (filePatterns > uint32_t(MAX_PATTERNS))
        return Fail("%u patterns (at most %d)", unsigned(filePatterns), MAX_PATTERNS);
    if (instruments > uint32_t(MAX_INSTRUMENTS))
        return Fail("%u instruments (at most %d)", unsigned(instruments), MAX_INSTRUMENTS);
    if (songLength > uint32_t(orderEntries))
        songLength = uint32_t(orderEntries);
    if (songLength == 0)
        songLength = 1;
    if (restart >= songLength)
        restart = 0;
    m->songLength = int16_t(songLength);
    m->restartPosition = int16_t(restart);
    m->channelCount = int16_t(channels);
    m->instrumentCount = int16_t(instruments);
    m->defaultBpm = int16_t(bpm == 0 || bpm >= 0x8000 ? FALLBACK_BPM : bpm);
    SeekTo(r, int64_t(sizeof(XmIdRecord)) + headerSize);

    int32_t used = 0;
    for (uint32_t i = 0; i < songLength; i++)
        if (m->orderTable[i] >= used)
            used = m->orderTable[i] + 1;
    m->usedPatternCount = used;
    m->patternCount = int32_t(filePatterns) > used ? int32_t(filePatterns) : used;
    m->patterns = static_cast<Pattern*>(MemAllocZeroed(uint32_t(m->patternCount), sizeof(Pattern)));
    if (!m->patterns)
        return Fail("out of memory");
    if (instruments > 0) {
        m->instruments = static_cast<Instrument*>(MemAllocZeroed(instruments, sizeof(Instrument)));
        if (!m->instruments)
            return Fail("out of memory");
    }
    if (version <= XM_VERSION_DATA_LAST)
        return LoadDataLastLayout(m, r, int32_t(filePatterns), version);
    return LoadCurrentLayout(m, r, int32_t(filePatterns), version);
}

Module* LoadSongFrom(const StreamCallbacks* stream, const void* name)
{
    s_loadError[0] = '\0';
    Module* m = static_cast<Module*>(MemAllocZeroed(1, sizeof(Module)));
    if (!m) {
        Fail("out of memory");
        return nullptr;
    }
    SongFile* file = SongFileOpen(stream, name);
    if (!file) {
        MemFree(m);
        Fail("it cannot be opened");
        return nullptr;
    }
    bool ok = LoadXm(m, file);
    SongFileClose(file);
    if (!ok) {
        ReleaseSong(m);
        return nullptr;
    }
    return m;
}

bool ReleaseSong(Module* m)
{
    if (!m)
        return false;
    if (m->instruments) {
        for (int32_t i = 0; i < m->instrumentCount; i++) {
            Instrument& ins = m->instruments[i];
            for (int32_t k = 0; k < ins.sampleCount && k < MAX_SAMPLES_PER_INSTRUMENT; k++) {
                Sample* s = ins.samples[k];
                if (!s || s == &g_emptySample)
                    continue;
                MemFree(s->data);
                MemFree(s);
            }
        }
        MemFree(m->instruments);
    }
    if (m->patterns) {
        for (int32_t i = 0; i < m->patternCount; i++)
            MemFree(m->patterns[i].cells);
        MemFree(m->patterns);
    }
    MemFree(m);
    return true;
}
