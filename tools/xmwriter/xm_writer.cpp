/*
 * Builds the bytes of an XM file from an XmSong. Out appends little-endian values and fixed-width
 * text, and Fit pads or cuts each header to its declared size. WriteXm writes the module header,
 * then patterns and instruments. For versions up to 0x0103 it writes instrument headers first,
 * then patterns, then all sample data; later versions write patterns first and put each
 * instrument's data after its headers. Offsets go into XmLayout when one is given. Most count and
 * size fields take an override (a value of 0 or more), written instead of the derived one, and
 * PatchU8/16/32 alter bytes afterwards. Text helpers turn tracker notation into cells, and
 * SineWave/SquareWave make sample values.
 */
#include "tools/xmwriter/xm_writer.h"

#include <cmath>
#include <cstring>

namespace {

// Bytes emitted for a header whose declared size is absurd: the field is written as
// asked, but the padding stops here so a damage test cannot ask for gigabytes.
constexpr int64_t MAX_PADDING = 1 << 20;

// Holds a reference to the caller's vector and owns nothing.
struct Out {
    std::vector<uint8_t>& bytes;
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    void Text(const std::string& s, size_t width)
    {
        // Cut or zero-padded to exactly `width` bytes, with no terminator beyond that.
        for (size_t i = 0; i < width; i++)
            U8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    // Pads or cuts everything written since `start` to exactly `size` bytes.
    void Fit(size_t start, int64_t size)
    {
        // For example, a header declared as 276 bytes after 20 are written gets 256 zeros, and one
        // declared as 4 is cut back to 4 bytes.
        if (size < 0)
            size = 0;
        if (size > MAX_PADDING)
            size = MAX_PADDING;
        bytes.resize(start + size_t(size), 0);
    }
};

// A negative override means the derived value, e.g. rowsField -1 with 64 rows writes 64.
uint32_t Field(int64_t field, uint64_t derived) { return uint32_t(field >= 0 ? uint64_t(field) : derived); }

void WriteCell(Out& out, const XmCell& c, bool packed)
{
    if (!packed) {
        out.U8(c.note);
        out.U8(c.instrument);
        out.U8(c.volume);
        out.U8(c.effect);
        out.U8(c.param);
        return;
    }
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    uint8_t mask = 0;
    // Bit i is set for each nonzero field. A cell with only a note and an effect gives bits 0 and
    // 3, i.e. the byte 0x89.
    for (int i = 0; i < 5; i++)
        if (fields[i])
            mask |= uint8_t(1 << i);
    // A full cell costs the same either way; writers store it without a mask byte
    // (the note is below 0x80, so it cannot be mistaken for one).
    if (mask == 0x1F) {
        WriteCell(out, c, false);
        return;
    }
    out.U8(0x80 | mask);
    for (int i = 0; i < 5; i++)
        if (fields[i])
            out.U8(fields[i]);
}

void WriteEnvelopePoints(Out& out, const XmEnvelope& env)
{
    for (size_t i = 0; i < 12; i++) {
        // Always 12 points. Missing ones are written as zeros and points past 12 are dropped.
        XmEnvelopePoint p = i < env.points.size() ? env.points[i] : XmEnvelopePoint{0, 0};
        out.U16(p.x);
        out.U16(p.y);
    }
}

uint8_t EnvelopeCount(const XmEnvelope& env)
{
    if (env.pointCountField >= 0)
        return uint8_t(env.pointCountField);
    // Capped at 12 to match the points written.
    return uint8_t(env.points.size() > 12 ? 12 : env.points.size());
}

void WriteSampleData(Out& out, const XmSample& s)
{
    if (s.adpcm) {
        // The table bytes come first, then two 4-bit indices per byte with the low nibble first.
        // An odd count leaves the last high nibble 0.
        for (int8_t d : s.adpcmTable)
            out.U8(uint8_t(d));
        for (size_t i = 0; i < s.adpcmIndices.size(); i += 2) {
            uint8_t low = s.adpcmIndices[i] & 0x0F;
            uint8_t high = i + 1 < s.adpcmIndices.size() ? s.adpcmIndices[i + 1] & 0x0F : 0;
            out.U8(uint32_t(low | high << 4));
        }
        return;
    }
    // XM stores each value as the difference from the previous one, wrapping.
    int32_t previous = 0;
    for (int32_t v : s.values) {
        // For example, values 10 and 5 are stored as 10 and -5 (0xFB as a byte).
        int32_t delta = v - previous;
        previous = v;
        if (s.sixteenBit)
            out.U16(uint16_t(delta));
        else
            out.U8(uint8_t(delta));
    }
}

void WritePatterns(Out& out, const XmSong& song, XmLayout* layout)
{
    std::vector<uint8_t>& bytes = out.bytes;
    // Version 0x0102 stores rows - 1 in one byte and defaults to an 8-byte header.
    bool byteRows = song.version == 0x0102;
    for (const XmPattern& p : song.patterns) {
        // rawData is written verbatim when given; otherwise the cells are encoded.
        std::vector<uint8_t> data = p.rawData;
        if (data.empty()) {
            Out cells{data};
            for (int64_t i = 0; i < int64_t(p.rows) * song.channels; i++)
                WriteCell(cells, size_t(i) < p.cells.size() ? p.cells[size_t(i)] : XmCell{}, p.packed);
        }
        // Writers store an all-empty pattern with packed size 0 and no data.
        bool allEmpty = p.rawData.empty() && p.packed;
        for (uint8_t b : data)
            allEmpty = allEmpty && b == 0x80;
        if (allEmpty)
            data.clear();

        size_t start = bytes.size();
        if (layout)
            layout->patterns.push_back(start);
        int64_t headerLength = p.headerLength >= 0 ? p.headerLength : (byteRows ? 8 : 9);
        out.U32(uint32_t(headerLength));
        out.U8(0);
        if (byteRows)
            out.U8(Field(p.rowsField, uint64_t(p.rows)) - 1); // rows - 1 in one byte
        else
            out.U16(Field(p.rowsField, uint64_t(p.rows)));
        out.U16(Field(p.packedSizeField, data.size()));
        // For example, a 9-byte default needs no padding, while a declared length of 20 adds 11
        // zeros.
        out.Fit(start, headerLength);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
}

void WriteInstrumentData(Out& out, const XmInstrument& ins, std::vector<size_t>* offsets)
{
    for (const XmSample& s : ins.samples) {
        if (offsets)
            offsets->push_back(out.bytes.size());
        WriteSampleData(out, s);
    }
}

// Each instrument's header and sample headers, and its sample data right after them
// when `withData` (the current layout).
void WriteInstruments(Out& out, const XmSong& song, XmLayout* layout, bool withData)
{
    std::vector<uint8_t>& bytes = out.bytes;
    for (const XmInstrument& ins : song.instruments) {
        size_t start = bytes.size();
        bool hasSamples = !ins.samples.empty();
        // 29 bytes reach just past the sample count (4 + 22 + 1 + 2). With samples, the fields
        // written come to 241 bytes, and Fit pads 22 zeros to reach 263.
        int64_t headerSize = ins.headerSize >= 0 ? ins.headerSize : (hasSamples ? 263 : 29);
        if (layout) {
            layout->instruments.push_back(start);
            layout->sampleHeaders.emplace_back();
            layout->sampleData.emplace_back();
        }
        out.U32(uint32_t(headerSize));
        out.Text(ins.name, 22);
        out.U8(0);
        out.U16(Field(ins.sampleCountField, ins.samples.size()));
        out.U32(Field(ins.sampleHeaderSize, 40));
        // Written as many bytes as the map holds.
        for (uint8_t m : ins.sampleMap)
            out.U8(m);
        WriteEnvelopePoints(out, ins.volumeEnvelope);
        WriteEnvelopePoints(out, ins.panningEnvelope);
        out.U8(EnvelopeCount(ins.volumeEnvelope));
        out.U8(EnvelopeCount(ins.panningEnvelope));
        out.U8(ins.volumeEnvelope.sustain);
        out.U8(ins.volumeEnvelope.loopStart);
        out.U8(ins.volumeEnvelope.loopEnd);
        out.U8(ins.panningEnvelope.sustain);
        out.U8(ins.panningEnvelope.loopStart);
        out.U8(ins.panningEnvelope.loopEnd);
        out.U8(ins.volumeEnvelope.type);
        out.U8(ins.panningEnvelope.type);
        out.U8(ins.vibratoType);
        out.U8(ins.vibratoSweep);
        out.U8(ins.vibratoDepth);
        out.U8(ins.vibratoRate);
        out.U16(ins.fadeout);
        out.Fit(start, headerSize);

        for (const XmSample& s : ins.samples) {
            if (layout)
                layout->sampleHeaders.back().push_back(bytes.size());
            // Lengths are in bytes, so 64 sixteen-bit values give 128. For ADPCM the length counts
            // indices.
            uint32_t unit = s.sixteenBit ? 2 : 1;
            uint64_t count = s.adpcm ? s.adpcmIndices.size() : s.values.size();
            out.U32(Field(s.lengthField, count * unit));
            out.U32(Field(s.loopStartField, uint64_t(s.loopStart) * unit));
            out.U32(Field(s.loopLengthField, uint64_t(s.loopLength) * unit));
            out.U8(s.volume);
            out.U8(uint8_t(s.finetune));
            // The loop type is in the low bits, with 0x10 added for 16-bit samples.
            out.U8(s.typeField >= 0 ? uint32_t(s.typeField) : uint32_t(s.loopType | (s.sixteenBit ? 0x10 : 0)));
            out.U8(s.panning);
            out.U8(uint8_t(s.relativeNote));
            out.U8(s.reservedField >= 0 ? uint32_t(s.reservedField) : (s.adpcm ? 0xAD : 0));
            out.Text(s.name, 22);
        }
        // In the newer layout each instrument's data follows its own headers.
        if (withData)
            WriteInstrumentData(out, ins, layout ? &layout->sampleData.back() : nullptr);
    }
}

} // namespace

std::vector<uint8_t> WriteXm(const XmSong& song, XmLayout* layout)
{
    std::vector<uint8_t> bytes;
    Out out{bytes};
    if (layout)
        *layout = XmLayout{};

    // Without orders there is one entry per pattern, up to 256, and a single 0 when there are no
    // patterns.
    std::vector<uint8_t> orders = song.orders;
    if (orders.empty()) {
        for (size_t i = 0; i < song.patterns.size() && i < 256; i++)
            orders.push_back(uint8_t(i));
        if (orders.empty())
            orders.push_back(0);
    }

    out.Text("Extended Module: ", 17);
    out.Text(song.name, 20);
    out.U8(0x1A);
    out.Text(song.tracker, 20);
    out.U16(song.version);

    size_t headerStart = bytes.size();
    out.U32(uint32_t(song.headerSize));
    out.U16(Field(song.songLengthField, orders.size()));
    out.U16(uint32_t(song.restart));
    out.U16(Field(song.channelsField, uint64_t(song.channels)));
    out.U16(Field(song.patternCountField, song.patterns.size()));
    out.U16(Field(song.instrumentCountField, song.instruments.size()));
    out.U16(Field(song.flagsField, song.linear ? 1 : 0));
    out.U16(uint32_t(song.speed));
    out.U16(uint32_t(song.bpm));
    // Always 256 order bytes; orders past 256 are dropped and unused entries are 0.
    for (size_t i = 0; i < 256; i++)
        out.U8(i < orders.size() ? orders[i] : 0);
    out.Fit(headerStart, song.headerSize);

    bool oldLayout = song.version <= 0x0103;
    if (!oldLayout)
        WritePatterns(out, song, layout);
    WriteInstruments(out, song, layout, !oldLayout);
    if (oldLayout) {
        WritePatterns(out, song, layout);
        // The index matches because WriteInstruments added one sampleData entry per instrument.
        for (size_t i = 0; i < song.instruments.size(); i++)
            WriteInstrumentData(out, song.instruments[i], layout ? &layout->sampleData[i] : nullptr);
    }
    return bytes;
}

int NoteNumber(const char* name)
{
    // Names shorter than 3 characters give -1.
    if (!name || std::strlen(name) < 3)
        return -1;
    if (!std::strncmp(name, "---", 3) || !std::strncmp(name, "...", 3))
        return 0;
    if (!std::strncmp(name, "===", 3) || !std::strncmp(name, "^^^", 3))
        return XM_NOTE_KEY_OFF;
    static const char letters[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    int semitone = -1;
    for (int i = 0; i < 12; i++)
        if (name[0] == letters[i * 2] && name[1] == letters[i * 2 + 1])
            semitone = i;
    if (semitone < 0 || name[2] < '0' || name[2] > '7')
        return -1;
    // For example, "C-0" gives 1 and "C#4" gives 1 + 48 + 1 = 50. Octaves 0 to 7 cover 1 to 96.
    return 1 + (name[2] - '0') * 12 + semitone;
}

XmCell Cell(const char* note, uint8_t instrument, uint8_t volume, uint8_t effect, uint8_t param)
{
    int n = NoteNumber(note);
    // -1 and 0 both become an empty note, and key-off is kept.
    return XmCell{uint8_t(n > 0 ? n : 0), instrument, volume, effect, param};
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Blank(const std::string& s, size_t at, size_t n)
{
    // Only dots or dashes count as blank, and a span running past the end is not blank.
    for (size_t i = at; i < at + n; i++)
        if (i >= s.size() || (s[i] != '.' && s[i] != '-'))
            return false;
    return true;
}

int HexByte(const std::string& s, size_t at)
{
    if (at + 2 > s.size())
        return -1;
    int hi = HexDigit(s[at]), lo = HexDigit(s[at + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Effect letters as trackers show them: 0-9, then A-Z for 10..35.
int EffectNumber(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return -1;
}

bool ParseCell(std::string text, XmCell* cell)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    // Surrounding spaces are trimmed, so a cell of spaces alone is empty.
    text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    *cell = XmCell{};
    if (text.empty())
        return true;
    // "NNN II VV EPP": note, instrument, volume, effect.
    if (text.size() != 13 || text[3] != ' ' || text[6] != ' ' || text[9] != ' ')
        return false;
    int note = NoteNumber(text.c_str());
    if (note < 0)
        return false;
    cell->note = uint8_t(note);
    if (!Blank(text, 4, 2)) {
        int v = HexByte(text, 4);
        if (v < 0)
            return false;
        cell->instrument = uint8_t(v);
    }
    if (!Blank(text, 7, 2)) {
        int v = HexByte(text, 7);
        if (v < 0 || v > 0x40)
            return false;
        // Values from 0 to 0x40 are stored offset by 0x10, so "20" becomes 0x30.
        cell->volume = uint8_t(0x10 + v);
    }
    if (!Blank(text, 10, 3)) {
        // A letter counts from 10, so 'A' or 'a' gives 10.
        int effect = EffectNumber(text[10]);
        int param = HexByte(text, 11);
        if (effect < 0 || param < 0)
            return false;
        cell->effect = uint8_t(effect);
        cell->param = uint8_t(param);
    }
    return true;
}

} // namespace

XmPattern PatternFromText(int channels, const std::vector<std::string>& lines, bool* ok)
{
    XmPattern p;
    p.rows = int(lines.size());
    // A negative channel count gives no cells.
    p.cells.assign(size_t(p.rows) * size_t(channels > 0 ? channels : 0), XmCell{});
    if (ok)
        *ok = true;
    for (size_t r = 0; r < lines.size(); r++) {
        const std::string& line = lines[r];
        size_t from = 0;
        // Cells are split at '|'. Rows with fewer cells leave the rest empty. A bad cell stops its
        // row and clears *ok, but later rows are still parsed.
        for (int c = 0; c < channels && from <= line.size(); c++) {
            size_t bar = line.find('|', from);
            std::string text = line.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            if (!ParseCell(text, &p.cells[r * size_t(channels) + size_t(c)])) {
                if (ok)
                    *ok = false;
                break;
            }
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
    }
    return p;
}

XmInstrument SingleSampleInstrument(const XmSample& sample)
{
    XmInstrument ins;
    ins.name = sample.name;
    ins.samples.push_back(sample);
    return ins; // the sample map is all zeros: sample 0 for every note
}

std::vector<int32_t> SineWave(int length, int cycles, int amplitude)
{
    std::vector<int32_t> v;
    for (int c = 0; c < cycles; c++)
        for (int i = 0; i < length; i++)
            v.push_back(int32_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * i / length))));
    return v;
}

std::vector<int32_t> SquareWave(int length, int cycles, int amplitude)
{
    std::vector<int32_t> v;
    for (int c = 0; c < cycles; c++)
        for (int i = 0; i < length; i++)
            v.push_back(i < length / 2 ? amplitude : -amplitude);
    return v;
}

void PatchU8(std::vector<uint8_t>& bytes, size_t offset, uint8_t value)
{
    // Offsets past the end are ignored, and so is any part of a multi-byte patch that runs past
    // it.
    if (offset < bytes.size())
        bytes[offset] = value;
}

void PatchU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    PatchU8(bytes, offset, uint8_t(value));
    PatchU8(bytes, offset + 1, uint8_t(value >> 8));
}

void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    PatchU16(bytes, offset, uint16_t(value));
    PatchU16(bytes, offset + 2, uint16_t(value >> 16));
}
