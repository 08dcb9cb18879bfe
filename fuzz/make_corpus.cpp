// make_corpus: writes the fuzzer's seed files into a folder: small XM songs that between
// them use every part of the format the loader reads (packed and unpacked patterns,
// many channels, envelopes with sustain and loops, 8- and 16-bit samples with every
// loop type, ADPCM samples, instruments without samples or with 32, missing patterns,
// the older 0x0102 and 0x0103 layouts) and the common effects.
//   make_corpus DIR
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/xmwriter/xm_writer.h"

namespace {

// The loop starts a quarter in and spans half the wave: a length of 64 gives start 16 and length
// 32, while XM_LOOP_NONE keeps the length at 0.
XmSample Wave(bool sixteenBit, uint8_t loopType, int length)
{
    XmSample s;
    s.sixteenBit = sixteenBit;
    s.values = SineWave(length, 1, sixteenBit ? 20000 : 100);
    s.loopType = loopType;
    s.loopStart = uint32_t(length / 4);
    s.loopLength = uint32_t(loopType == XM_LOOP_NONE ? 0 : length / 2);
    return s;
}

// The volume envelope sustains on point 2 and loops from point 1 to 2. The panning envelope loops
// up to point 2. Auto-vibrato and fadeout are also set, so one instrument exercises all of these.
XmInstrument Enveloped(const XmSample& sample)
{
    XmInstrument ins = SingleSampleInstrument(sample);
    ins.volumeEnvelope.points = {{0, 64}, {4, 20}, {8, 50}, {30, 0}};
    ins.volumeEnvelope.sustain = 2;
    ins.volumeEnvelope.loopStart = 1;
    ins.volumeEnvelope.loopEnd = 2;
    ins.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN | XM_ENV_LOOP;
    ins.panningEnvelope.points = {{0, 0}, {10, 64}, {20, 32}};
    ins.panningEnvelope.type = XM_ENV_ON | XM_ENV_LOOP;
    ins.panningEnvelope.loopEnd = 2;
    ins.vibratoType = 1;
    ins.vibratoSweep = 8;
    ins.vibratoDepth = 4;
    ins.vibratoRate = 16;
    ins.fadeout = 1024;
    return ins;
}

// Four channels at speed 4, with two patterns of effect cells. The order list also names pattern
// 2, which the song does not have.
XmSong Effects()
{
    XmSong song;
    song.channels = 4;
    song.speed = 4;
    song.patterns.push_back(PatternFromText(4, {
                                                   "C-4 01 40 000 | E-4 02 .. 037 | G-4 03 20 4A4 | C-5 01 .. 7F2",
                                                   "--- .. .. 110 | --- .. .. 210 | --- .. .. 600 | === .. .. A0F",
                                                   "D-4 01 .. 304 | --- .. .. 500 | --- .. .. E62 | --- .. .. R14",
                                                   "--- .. .. 300 | F-4 02 .. 910 | --- .. .. E61 | --- .. .. H08",
                                                   "--- .. .. X12 | --- .. .. E93 | A-4 03 .. K04 | --- .. .. T21",
                                                   "--- .. .. L10 | --- .. .. EC2 | --- .. .. ED1 | --- .. .. EE2",
                                                   "--- .. .. G20 | --- .. .. P0F | --- .. .. 8C0 | --- .. .. F03",
                                                   "--- .. .. B01 | --- .. .. D05 | --- .. .. E11 | --- .. .. E21",
                                               }));
    // A second, two-row pattern adds notes near both ends of the range and more E-effects.
    song.patterns.push_back(PatternFromText(4, {
                                                   "C-3 01 .. E50 | C-6 02 .. 908 | B-1 03 .. F20 | --- .. .. ...",
                                                   "--- .. .. EA1 | --- .. .. EB1 | --- .. .. E31 | --- .. .. E41",
                                               }));
    song.orders = {0, 1, 0, 2};
    song.restart = 1;
    // Instrument 1 is an 8-bit forward loop of 64 frames, instrument 2 a 16-bit ping-pong loop of
    // 100 frames, and instrument 3 an unlooped 8-bit sample of 40 frames without envelopes.
    song.instruments.push_back(Enveloped(Wave(false, XM_LOOP_FORWARD, 64)));
    song.instruments.push_back(Enveloped(Wave(true, XM_LOOP_PINGPONG, 100)));
    song.instruments.push_back(SingleSampleInstrument(Wave(false, XM_LOOP_NONE, 40)));
    return song;
}

XmSong ManyChannels()
{
    XmSong song;
    // Uses the most channels the corpus writes. It also uses the Amiga table, and bpm 255 with
    // speed 1 makes the ticks as short as possible.
    song.channels = 32;
    song.linear = false;
    song.bpm = 255;
    song.speed = 1;
    XmPattern p;
    p.rows = 8;
    p.packed = false;
    // An unpacked 8-row grid. Only the first 32 cells get a note, and every other cell stays
    // empty.
    p.cells.assign(8 * 32, XmCell{});
    for (int c = 0; c < 32; c++)
        p.cells[size_t(c)] = XmCell{uint8_t(1 + c * 3), uint8_t(1 + c % 2), 0, 0, 0};
    song.patterns.push_back(p);
    song.instruments.push_back(SingleSampleInstrument(Wave(true, XM_LOOP_FORWARD, 32)));
    song.instruments.push_back(XmInstrument{}); // no samples
    return song;
}

XmSong MultiSample()
{
    XmSong song;
    song.channels = 2;
    song.bpm = 32;
    song.patterns.push_back(PatternFromText(2, {"C-1 01 .. ... | C-7 01 .. ...", "C-4 01 .. 920 | C-5 01 .. ..."}));
    XmInstrument ins;
    for (int i = 0; i < 4; i++)
        ins.samples.push_back(Wave(i % 2 == 1, uint8_t(i % 3), 16 + i * 8));
    for (int n = 0; n < 96; n++)
        ins.sampleMap[n] = uint8_t(n / 24);
    song.instruments.push_back(ins);
    return song;
}

XmSong MissingPatterns()
{
    XmSong song;
    song.channels = 1;
    song.patterns.push_back(PatternFromText(1, {"C-4 01 .. ..."}));
    // Orders 5 and 3 name patterns that do not exist; only pattern 0 does.
    song.orders = {0, 5, 3};
    song.instruments.push_back(SingleSampleInstrument(Wave(false, XM_LOOP_FORWARD, 8)));
    return song;
}

// The older layouts: instruments, patterns, then all data; 0x0102 with byte row counts.
XmSong OldLayout(uint16_t version)
{
    XmSong song = Effects();
    song.version = version;
    // 256 rows, one more than a byte holds, in the layout that stores row counts as bytes.
    song.patterns[1].rows = 256;
    return song;
}

// An instrument of 32 samples, the note map reaching past the ones it has.
XmSong WideInstrument()
{
    XmSong song;
    song.channels = 2;
    song.patterns.push_back(PatternFromText(2, {"C-4 01 .. ... | C#4 01 .. ...", "D-4 01 .. ... | G-7 01 .. ..."}));
    XmInstrument ins;
    for (int i = 0; i < 32; i++)
        ins.samples.push_back(Wave(i % 2 == 0, uint8_t(i % 3), 8 + i));
    for (int n = 0; n < 96; n++)
        ins.sampleMap[n] = uint8_t(n % 40);
    song.instruments.push_back(ins);
    return song;
}

// 4-bit ADPCM samples, one with an odd length, between plain ones.
XmSong Adpcm(uint16_t version)
{
    XmSong song = MultiSample();
    song.version = version;
    XmSample packed;
    packed.adpcm = true;
    const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    std::copy(table, table + 16, packed.adpcmTable);
    // 33 indices, an odd count. Because 7 and 16 share no factor, i * 7 % 16 visits all 16 table
    // entries.
    for (int i = 0; i < 33; i++)
        packed.adpcmIndices.push_back(uint8_t(i * 7 % 16));
    packed.loopType = XM_LOOP_FORWARD;
    // The loop covers frames 4..23 of the 33.
    packed.loopStart = 4;
    packed.loopLength = 20;
    // Inserted as sample 1, between plain ones. The note map still names samples 0..3, so the band
    // that played sample 1 now plays the ADPCM one, and the last plain sample gets no notes.
    song.instruments[0].samples.insert(song.instruments[0].samples.begin() + 1, packed);
    return song;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // False when the file cannot be opened or the write comes up short; the file is closed either
    // way.
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, and exit code 1 means a write failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // The && chain stops at the first failed write, so the files after it are not written.
    bool ok = Write(dir + "/effects.xm", WriteXm(Effects())) &&
              Write(dir + "/channels32.xm", WriteXm(ManyChannels())) &&
              Write(dir + "/multisample.xm", WriteXm(MultiSample())) &&
              Write(dir + "/missing.xm", WriteXm(MissingPatterns())) &&
              Write(dir + "/version0102.xm", WriteXm(OldLayout(0x0102))) &&
              Write(dir + "/version0103.xm", WriteXm(OldLayout(0x0103))) &&
              Write(dir + "/wide.xm", WriteXm(WideInstrument())) && Write(dir + "/adpcm.xm", WriteXm(Adpcm(0x0104))) &&
              Write(dir + "/adpcm0102.xm", WriteXm(Adpcm(0x0102)));
    if (!ok) {
        std::fprintf(stderr, "make_corpus: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
