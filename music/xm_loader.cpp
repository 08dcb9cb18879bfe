#include "music/xm_loader.h"

#include <cstring>

#include "music/audio_out.h"
#include "music/player.h"
#include "runtime/heap.h"

namespace {

constexpr char XM_ID[17] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'e', ':', ' '};
constexpr int32_t MAX_ROWS = 256;
constexpr int32_t MISSING_PATTERN_ROWS = 64;
constexpr int32_t PATTERN_HEADER_BYTES = 9;
constexpr int32_t SAMPLE_HEADER_BYTES = 40;
constexpr int16_t FALLBACK_BPM = 125;
constexpr uint8_t XM_KEY_OFF = 97;
constexpr uint16_t ENVELOPE_MAX = 64; // volume and panning envelopes alike

// The file through the SongFile operations, with its size found once up front so that
// every position can be kept inside it and no field can ask for more than it holds.
struct XmReader {
    SongFile* file;
    int64_t size;
};

int64_t Tell(const XmReader& r)
{
    return SongFileTell(r.file);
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

uint8_t ReadU8(const XmReader& r)
{
    uint8_t b = 0;
    ReadBytes(r, &b, 1);
    return b;
}

uint16_t ReadU16(const XmReader& r)
{
    uint8_t b[2];
    ReadBytes(r, b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t ReadU32(const XmReader& r)
{
    uint8_t b[4];
    ReadBytes(r, b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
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

bool LoadPatterns(Module* m, const XmReader& r, int32_t filePatterns)
{
    for (int32_t i = 0; i < filePatterns; i++) {
        int64_t start = Tell(r);
        uint32_t headerLength = ReadU32(r);
        ReadU8(r); // packing type, always 0
        int32_t rows = ReadU16(r);
        int32_t packedSize = ReadU16(r);
        // Some writers store a longer header; none a shorter one, so a smaller value is
        // damage and the 9 bytes just read stand.
        int64_t dataStart = start + (headerLength < uint32_t(PATTERN_HEADER_BYTES) ? PATTERN_HEADER_BYTES : headerLength);
        Pattern& p = m->patterns[i];
        bool sound = rows >= 1 && rows <= MAX_ROWS;
        p.rows = sound ? rows : MISSING_PATTERN_ROWS;
        p.cells = AllocCells(p.rows, m->channelCount);
        if (!p.cells)
            return false;
        if (sound && packedSize > 0) {
            SeekTo(r, dataStart);
            uint8_t* data = static_cast<uint8_t*>(MemAlloc(uint32_t(packedSize)));
            if (!data)
                return false;
            int32_t got = ReadBytes(r, data, packedSize);
            DecodeCells(p.cells, p.rows * m->channelCount, data, got);
            MemFree(data);
        }
        // The next pattern follows the declared data, wherever decoding stopped.
        SeekTo(r, dataStart + packedSize);
    }
    for (int32_t i = filePatterns; i < m->usedPatternCount; i++) {
        m->patterns[i].rows = MISSING_PATTERN_ROWS;
        m->patterns[i].cells = AllocCells(MISSING_PATTERN_ROWS, m->channelCount);
        if (!m->patterns[i].cells)
            return false;
    }
    return true;
}

void ReadEnvelope(const XmReader& r, EnvelopePoint* points)
{
    for (int i = 0; i < MAX_ENVELOPE_POINTS; i++) {
        points[i].x = ReadU16(r);
        points[i].y = ReadU16(r);
    }
}

// Keeps an envelope inside what the player can step through: at most 12 points, ticks
// strictly increasing (the player waits for each point's tick to come round, so a tick
// at or before the previous one would never be reached and the value would run away),
// values 0..64, and sustain and loop points that exist; a feature naming a point beyond
// the last is switched off.
void SanitizeEnvelope(EnvelopePoint* points, uint8_t& count, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd,
                      uint8_t& type)
{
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
    if (count < 2) {
        type = 0;
        return;
    }
    if (sustain >= count)
        type &= uint8_t(~2);
    if (loopStart >= count || loopEnd >= count)
        type &= uint8_t(~4);
}

void ReadInstrumentFields(Instrument& ins, const XmReader& r)
{
    ReadU32(r); // sample header size: 40 whatever it says
    ReadBytes(r, ins.sampleMap, 96);
    ReadEnvelope(r, ins.volumeEnvelope);
    ReadEnvelope(r, ins.panningEnvelope);
    uint8_t f[14];
    ReadBytes(r, f, 14);
    ins.volumePointCount = f[0];
    ins.panningPointCount = f[1];
    ins.volumeSustain = f[2];
    ins.volumeLoopStart = f[3];
    ins.volumeLoopEnd = f[4];
    ins.panningSustain = f[5];
    ins.panningLoopStart = f[6];
    ins.panningLoopEnd = f[7];
    ins.volumeType = f[8];
    ins.panningType = f[9];
    ins.vibratoType = f[10];
    ins.vibratoSweep = f[11];
    ins.vibratoDepth = f[12];
    ins.vibratoRate = f[13];
    ins.fadeout = uint16_t(ReadU16(r) * 2);
    SanitizeEnvelope(ins.volumeEnvelope, ins.volumePointCount, ins.volumeSustain, ins.volumeLoopStart,
                     ins.volumeLoopEnd, ins.volumeType);
    SanitizeEnvelope(ins.panningEnvelope, ins.panningPointCount, ins.panningSustain, ins.panningLoopStart,
                     ins.panningLoopEnd, ins.panningType);
}

// Reads one 40-byte sample header. Returns the data's byte length as the file states it.
uint32_t ReadSampleHeader(Sample& s, const XmReader& r)
{
    uint32_t byteLength = ReadU32(r);
    s.length = byteLength;
    s.loopStart = ReadU32(r);
    s.loopLength = ReadU32(r);
    s.volume = ReadU8(r);
    s.finetune = int8_t(ReadU8(r));
    uint8_t type = ReadU8(r);
    s.loopType = LOOP_NONE;
    s.bits = 8;
    if (type & 1)
        s.loopType = LOOP_FORWARD;
    if (type & 2)
        s.loopType = LOOP_PINGPONG;
    if (type & 0x10)
        s.bits = 16;
    s.panning = ReadU8(r);
    s.relativeNote = int8_t(ReadU8(r));
    SeekTo(r, Tell(r) + 23);
    return byteLength;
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

// Reads a sample's data at the current position: cuts the length to the whole values
// present, decodes to delta-summed 16-bit and writes the guard after the loop.
bool ReadSampleData(Sample& s, const XmReader& r)
{
    int64_t bytesPerValue = s.bits / 8;
    int64_t available = (r.size - Tell(r)) / bytesPerValue;
    if (available < 0)
        available = 0;
    if (int64_t(s.length) > available)
        s.length = uint32_t(available);
    SetLoop(s);
    s.bits = 16;
    if (s.length == 0)
        return true;
    s.data = static_cast<int16_t*>(MemAllocZeroed(s.length + SAMPLE_GUARD_VALUES, sizeof(int16_t)));
    if (!s.data)
        return false;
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
    // The interpolating mixer reads one value past the loop end.
    uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopType == LOOP_PINGPONG)
        s.data[loopEnd] = s.data[loopEnd - 1];
    else if (s.loopType == LOOP_FORWARD)
        s.data[loopEnd] = s.data[s.loopStart];
    return true;
}

bool LoadInstrument(Instrument& ins, const XmReader& r)
{
    int64_t start = Tell(r);
    uint32_t headerSize = ReadU32(r);
    SeekTo(r, Tell(r) + 23);
    uint16_t count = ReadU16(r);
    if (count > MAX_SAMPLES_PER_INSTRUMENT)
        return false;
    for (Sample*& slot : ins.samples)
        slot = &g_emptySample;
    if (count == 0) {
        SeekTo(r, start + headerSize);
        return true;
    }
    ReadInstrumentFields(ins, r);
    SeekTo(r, start + headerSize);

    uint32_t byteLengths[MAX_SAMPLES_PER_INSTRUMENT];
    for (int i = 0; i < count; i++) {
        Sample* s = static_cast<Sample*>(MemAllocZeroed(1, sizeof(Sample)));
        if (!s)
            return false;
        ins.samples[i] = s;
        ins.sampleCount = i + 1; // everything allocated stays reachable for FreeSong
        int64_t headerStart = Tell(r);
        byteLengths[i] = ReadSampleHeader(*s, r);
        SeekTo(r, headerStart + SAMPLE_HEADER_BYTES);
        if (s->bits == 16) {
            s->length >>= 1;
            s->loopStart >>= 1;
            s->loopLength >>= 1;
        }
    }
    for (int i = 0; i < count; i++) {
        int64_t dataStart = Tell(r);
        if (!ReadSampleData(*ins.samples[i], r))
            return false;
        // The next sample starts after the stated byte length, odd 16-bit ones included.
        SeekTo(r, dataStart + byteLengths[i]);
    }
    return true;
}

} // namespace

bool LoadXm(Module* m, SongFile* file)
{
    if (!m || !file)
        return false;
    XmReader r{file, 0};
    SongFileSeek(file, 0, 2);
    r.size = SongFileTell(file);
    if (r.size < 0)
        r.size = 0;
    SeekTo(r, 0);

    char id[17];
    ReadBytes(r, id, 17);
    if (std::memcmp(id, XM_ID, 17) != 0)
        return false;

    m->tickFunction = PlayerTick;
    m->initialGlobalVolume = 64;
    m->loopJumpRow = -1;

    SeekTo(r, 60);
    uint32_t headerSize = ReadU32(r);
    uint32_t songLength = ReadU16(r);
    uint32_t restart = ReadU16(r);
    uint32_t channels = ReadU16(r);
    uint32_t filePatterns = ReadU16(r);
    uint32_t instruments = ReadU16(r);
    m->flags = ReadU16(r);
    m->defaultSpeed = int16_t(ReadU16(r));
    uint32_t bpm = ReadU16(r);
    // The header holds as many order entries as its size leaves after the 20 bytes of
    // fields (the size field counted).
    int64_t orderEntries = int64_t(headerSize) - 20;
    if (orderEntries < 0)
        orderEntries = 0;
    if (orderEntries > 256)
        orderEntries = 256;
    ReadBytes(r, m->orderTable, int32_t(orderEntries));

    if (channels == 0 || channels > uint32_t(MAX_CHANNELS) || filePatterns > uint32_t(MAX_PATTERNS) ||
        instruments > uint32_t(MAX_INSTRUMENTS))
        return false;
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
    SeekTo(r, 60 + int64_t(headerSize));

    int32_t used = 0;
    for (uint32_t i = 0; i < songLength; i++)
        if (m->orderTable[i] >= used)
            used = m->orderTable[i] + 1;
    m->usedPatternCount = used;
    m->patternCount = int32_t(filePatterns) > used ? int32_t(filePatterns) : used;
    m->patterns = static_cast<Pattern*>(MemAllocZeroed(uint32_t(m->patternCount), sizeof(Pattern)));
    if (!m->patterns || !LoadPatterns(m, r, int32_t(filePatterns)))
        return false;

    if (instruments == 0)
        return true;
    m->instruments = static_cast<Instrument*>(MemAllocZeroed(instruments, sizeof(Instrument)));
    if (!m->instruments)
        return false;
    for (uint32_t i = 0; i < instruments; i++)
        if (!LoadInstrument(m->instruments[i], r))
            return false;
    return true;
}

Module* LoadSong(const void* name)
{
    Module* m = static_cast<Module*>(MemAllocZeroed(1, sizeof(Module)));
    if (!m)
        return nullptr;
    SongFile* file = SongFileOpen(name);
    if (!file) {
        MemFree(m);
        return nullptr;
    }
    bool ok = LoadXm(m, file);
    SongFileClose(file);
    if (!ok) {
        FreeSong(m);
        return nullptr;
    }
    return m;
}

bool FreeSong(Module* m)
{
    if (!m)
        return false;
    StopSongBeforeFree(m);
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
