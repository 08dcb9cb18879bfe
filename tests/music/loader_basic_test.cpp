// The loader on sound files: header fields, unpacked cells, instruments, envelopes and
// samples as the XM format defines them.
#include <gtest/gtest.h>

#include <cstring>

#include "music/playback.h"
#include "music/player.h"
#include "tests/music/loader_fixture.h"

namespace {

// One channel and one pattern with a single row whose cell plays C-4 on instrument 1. The sample
// tests add an instrument to this song.
XmSong OneChannelSong()
{
    XmSong song;
    song.channels = 1;
    song.patterns.push_back(PatternFromText(1, {"C-4 01 .. ..."}));
    return song;
}

// Only one instrument is added, so the loaded sample is always instruments[0].samples[0].
XmSong WithSample(const XmSample& sample)
{
    XmSong song = OneChannelSong();
    song.instruments.push_back(SingleSampleInstrument(sample));
    return song;
}

// The expected values are the fields ValidSong writes. The player fields (tickFunction,
// loopJumpRow, tick, speed) are checked at their state before any song is started.
TEST(LoaderBasic, HeaderFieldsAndPlayerStart)
{
    Module* m = LoadXmSong(ValidSong());
    ExpectSoundModule(m);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->songLength, 3);
    EXPECT_EQ(m->restartPosition, 1);
    EXPECT_EQ(m->channelCount, 4);
    EXPECT_EQ(m->usedPatternCount, 2);
    EXPECT_EQ(m->patternCount, 2);
    EXPECT_EQ(m->instrumentCount, 2);
    EXPECT_EQ(m->flags, 1);
    EXPECT_EQ(m->defaultSpeed, 3);
    EXPECT_EQ(m->defaultBpm, 140);
    EXPECT_EQ(m->orderTable[0], 0);
    EXPECT_EQ(m->orderTable[1], 1);
    EXPECT_EQ(m->orderTable[2], 0);
    EXPECT_EQ(m->initialGlobalVolume, 64);
    EXPECT_EQ(m->tickFunction, nullptr); // installed when the song starts
    EXPECT_EQ(m->loopJumpRow, -1);
    EXPECT_EQ(m->tick, 0);
    EXPECT_EQ(m->speed, 0);
    // ReleaseSong reports true when it frees a loaded module. The null case near the end of the
    // file reports false.
    EXPECT_TRUE(ReleaseSong(m));
}

TEST(LoaderBasic, CellsUnpacked)
{
    Module* m = LoadXmSong(ValidSong());
    ASSERT_NE(m, nullptr);
    // Pattern 0 has 4 rows and pattern 1 has 16. The cases below take cells from both, including
    // pattern 1's last row.
    ASSERT_EQ(m->patterns[0].rows, 4);
    ASSERT_EQ(m->patterns[1].rows, 16);
    // Each cell lists note, instrument, volume, effect and parameter in PatternCell's order. XM
    // numbers notes from 1 at C-0, so C-4 is 4 * 12 + 1 = 49 and B-7 is 96.
    struct Expect {
        int pattern, row, channel;
        PatternCell cell;
    } cases[] = {
        {0, 0, 0, {49, 1, 0x50, 0, 0}},        // C-4, volume 0x10 + 0x40
        {0, 0, 1, {0, 0, 0, 0, 0}},            // empty: mask byte 0x80
        {0, 0, 2, {53, 1, 0, 1, 0x04}},        // E-4 with 104
        {0, 0, 3, {NOTE_KEY_OFF, 0, 0, 0, 0}}, // key off 97 stored as 255
        {0, 1, 0, {0, 0, 0, 0, 0}},            // blank row
        {0, 2, 0, {64, 2, 0x30, 10, 0x0F}},    // all five fields: written unpacked
        {0, 2, 1, {44, 1, 0, 12, 0x30}},
        {0, 2, 2, {0, 0, 0, 15, 0x06}},
        {0, 3, 3, {96, 1, 0x10, 0, 0}}, // B-7, the highest note
        {1, 0, 3, {61, 1, 0, 0, 0}},
        {1, 15, 3, {0, 0, 0, 0, 0}},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << e.pattern << " row " << e.row << " channel " << e.channel);
        // Whole cells are compared byte for byte, so a field the loader left stale also fails.
        EXPECT_EQ(0, std::memcmp(&CellAt(m, e.pattern, e.row, e.channel), &e.cell, sizeof(PatternCell)));
    }
    ReleaseSong(m);
}

TEST(LoaderBasic, PackedAndUnpackedCellBytes)
{
    XmSong song;
    song.channels = 2;
    XmPattern p;
    p.rows = 3;
    // row 0: mask 0x80 (empty), unpacked note 0 + 4 bytes; row 1: note 97, instrument 200;
    // row 2: mask with note and param only.
    p.rawData = {0x80, 0, 7, 0x22, 3, 0x44, 97, 200, 0, 0, 0, 0x80, 0x91, 30, 0x55};
    song.patterns.push_back(p);
    Module* m = LoadXmSong(song);
    ASSERT_NE(m, nullptr);
    // Tracing the 15 bytes: the unpacked cell of row 0 takes five bytes, and the 200 read as row
    // 1's instrument comes out as 0. Mask 0x91 carries a note and a parameter. The data ends
    // before row 2 channel 1, which stays empty.
    PatternCell expected[6] = {
        {0, 0, 0, 0, 0}, {0, 7, 0x22, 3, 0x44}, {NOTE_KEY_OFF, 0, 0, 0, 0},
        {0, 0, 0, 0, 0}, {30, 0, 0, 0, 0x55},   {0, 0, 0, 0, 0},
    };
    EXPECT_EQ(0, std::memcmp(m->patterns[0].cells, expected, sizeof expected));
    ReleaseSong(m);
}

TEST(LoaderBasic, UnpackedPatternAndPackedSizeZero)
{
    XmSong song = OneChannelSong();
    song.patterns[0] = PatternFromText(1, {"C-4 01 .. ...", "D-4 02 10 ..."});
    // Unpacked, the writer stores every cell as raw fields. D-4 is note 4 * 12 + 3 = 51.
    song.patterns[0].packed = false;
    XmPattern blank;
    blank.rows = 64; // all-empty: the writer stores packed size 0
    song.patterns.push_back(blank);
    std::vector<uint8_t> bytes = WriteXm(song);
    // LoadImage reads the bytes produced by WriteXm, so this tests the unpacked form and the zero
    // packed size as they appear in a file.
    Module* m = LoadImage(bytes);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CellAt(m, 0, 1, 0).note, 51);
    EXPECT_EQ(CellAt(m, 0, 1, 0).instrument, 2);
    EXPECT_EQ(CellAt(m, 0, 1, 0).volume, 0x20);
    ASSERT_EQ(m->patterns[1].rows, 64);
    for (int r = 0; r < 64; r++)
        EXPECT_EQ(CellAt(m, 1, r, 0).note, 0);
    ReleaseSong(m);
}

TEST(LoaderBasic, OrderTableBeyondFilePatternsAddsEmptyPatterns)
{
    XmSong song;
    song.channels = 2;
    for (int i = 0; i < 10; i++)
        song.patterns.push_back(PatternFromText(2, {"C-4 01 .. ... | C-4 01 .. ..."}));
    // Orders name patterns 12, 9 and 11, but only 0 to 9 are in the file. The count becomes the
    // highest order plus one (13), and patterns 10 to 12 are created as 64-row empty patterns,
    // including 10, which no order uses.
    song.orders = {0, 3, 12, 9, 11};
    Module* m = LoadXmSong(song);
    ExpectSoundModule(m);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->usedPatternCount, 13);
    EXPECT_EQ(m->patternCount, 13);
    for (int p = 10; p < 13; p++) {
        SCOPED_TRACE(p);
        ASSERT_EQ(m->patterns[p].rows, 64);
        for (int i = 0; i < 64 * 2; i++)
            EXPECT_EQ(m->patterns[p].cells[i].note, 0);
    }
    // Pattern 9 is still the one read from the file: C-4 (49) in channel 1.
    EXPECT_EQ(CellAt(m, 9, 0, 1).note, 49);
    ReleaseSong(m);
}

TEST(LoaderBasic, WrongIdRejected)
{
    std::vector<uint8_t> bytes = WriteXm(ValidSong());
    // Three positions of the identifying text are each corrupted alone, and any one change must
    // reject the file. An empty image is rejected too.
    for (int at : {0, 9, 16}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bad = bytes;
        bad[size_t(at)] = at == 16 ? '_' : 'x';
        EXPECT_EQ(LoadImage(bad), nullptr);
    }
    EXPECT_EQ(LoadImage({}), nullptr);
}

TEST(LoaderBasic, InstrumentFields)
{
    Module* m = LoadXmSong(ValidSong());
    ASSERT_NE(m, nullptr);
    // ValidSong's first instrument maps notes to samples: 0 below index 48, and 1 from 48 up to
    // the last index, 95.
    const Instrument& ins = m->instruments[0];
    EXPECT_EQ(ins.sampleCount, 2);
    EXPECT_EQ(ins.sampleMap[0], 0);
    EXPECT_EQ(ins.sampleMap[48], 1);
    EXPECT_EQ(ins.sampleMap[95], 1);
    EXPECT_EQ(ins.volumePointCount, 4);
    EXPECT_EQ(ins.volumeEnvelope[1].x, 10);
    EXPECT_EQ(ins.volumeEnvelope[1].y, 32);
    EXPECT_EQ(ins.volumeEnvelope[3].x, 40);
    // Point 4 lies past the four points read, so it stays zero.
    EXPECT_EQ(ins.volumeEnvelope[4].x, 0);
    EXPECT_EQ(ins.volumeSustain, 1);
    EXPECT_EQ(ins.volumeLoopStart, 1);
    EXPECT_EQ(ins.volumeLoopEnd, 2);
    EXPECT_EQ(ins.volumeType, 7);
    EXPECT_EQ(ins.panningPointCount, 2);
    EXPECT_EQ(ins.panningEnvelope[1].y, 64);
    EXPECT_EQ(ins.panningType, 1);
    EXPECT_EQ(ins.vibratoType, 1);
    EXPECT_EQ(ins.vibratoSweep, 2);
    EXPECT_EQ(ins.vibratoDepth, 3);
    EXPECT_EQ(ins.vibratoRate, 4);
    EXPECT_EQ(ins.fadeout, 600); // doubled
    // Slots 2 to 15, past the two real samples, all point at the shared g_emptySample.
    for (int k = 2; k < 16; k++)
        EXPECT_EQ(ins.samples[k], &g_emptySample);
    // The second instrument has no samples, so all 16 of its slots point at g_emptySample.
    const Instrument& silent = m->instruments[1];
    EXPECT_EQ(silent.sampleCount, 0);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(silent.samples[k], &g_emptySample);
    ReleaseSong(m);
}

TEST(LoaderBasic, InstrumentWithoutSamplesHonoursItsHeaderSize)
{
    XmSong song = ValidSong();
    std::swap(song.instruments[0], song.instruments[1]);
    song.instruments[0].headerSize = 40; // 11 bytes of padding after the sample count
    Module* m = LoadXmSong(song);
    ExpectSoundModule(m);
    ASSERT_NE(m, nullptr);
    // The next instrument's fadeout and first sample value come out right only if the loader
    // skipped the sample-less instrument by its full header size.
    EXPECT_EQ(m->instruments[0].sampleCount, 0);
    EXPECT_EQ(m->instruments[1].sampleCount, 2);
    EXPECT_EQ(m->instruments[1].fadeout, 600);
    EXPECT_EQ(m->instruments[1].samples[1]->data[0], 1000);
    ReleaseSong(m);
}

TEST(LoaderBasic, OnePointEnvelopeIsOff)
{
    XmSong song = ValidSong();
    // A single volume point and an empty panning envelope both load with type 0.
    song.instruments[0].volumeEnvelope.points = {{0, 64}};
    song.instruments[0].panningEnvelope.points = {};
    Module* m = LoadXmSong(song);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->instruments[0].volumeType, 0);
    EXPECT_EQ(m->instruments[0].panningType, 0);
    ReleaseSong(m);
}

TEST(LoaderBasic, EightBitDeltasWidenToHighByte)
{
    XmSample s;
    s.values = {10, 15, 10}; // stored as the deltas 10, 5, 251
    s.volume = 33;
    s.finetune = -5;
    s.panning = 200;
    s.relativeNote = -3;
    Module* m = LoadXmSong(WithSample(s));
    ExpectSoundModule(m);
    ASSERT_NE(m, nullptr);
    const Sample* out = m->instruments[0].samples[0];
    ASSERT_EQ(out->length, 3u);
    // 8-bit values are widened into the high byte: 10 * 256 = 2560 and 15 * 256 = 3840.
    EXPECT_EQ(out->data[0], 2560);
    EXPECT_EQ(out->data[1], 3840);
    EXPECT_EQ(out->data[2], 2560);
    EXPECT_EQ(out->data[3], 0); // no loop: the guard stays zero
    EXPECT_EQ(out->bits, 16);
    EXPECT_EQ(out->loopType, LOOP_NONE);
    EXPECT_EQ(out->loopStart, 0u);
    // With no loop, loopStart is 0 and loopLength covers the whole sample.
    EXPECT_EQ(out->loopLength, 3u);
    EXPECT_EQ(out->volume, 33);
    EXPECT_EQ(out->finetune, -5);
    EXPECT_EQ(out->panning, 200);
    EXPECT_EQ(out->relativeNote, -3);
    ReleaseSong(m);
}

TEST(LoaderBasic, SixteenBitDeltasWrap)
{
    XmSample s;
    s.sixteenBit = true;
    s.values = {32767, -32768, -1, 0}; // deltas 32767, 1 (wraps), 32767, 1
    Module* m = LoadXmSong(WithSample(s));
    ASSERT_NE(m, nullptr);
    const Sample* out = m->instruments[0].samples[0];
    ASSERT_EQ(out->length, 4u);
    // Deltas add up modulo 2^16: 32767 + 1 wraps to -32768, and -1 + 1 returns to 0.
    EXPECT_EQ(out->data[0], 32767);
    EXPECT_EQ(out->data[1], -32768);
    EXPECT_EQ(out->data[2], -1);
    EXPECT_EQ(out->data[3], 0);
    ReleaseSong(m);
}

// Loop fields in file bytes, results in samples, and the guard value after the loop.
struct LoopCase {
    const char* name;
    bool sixteenBit;
    // values is how many sample values to write. type holds the loop bits, and 0x10 is added for
    // 16-bit samples.
    int values;
    int type;
    // The loop fields are in file bytes, so for 16-bit samples they are halved into sample counts.
    uint32_t loopStartBytes, loopLengthBytes;
    uint8_t loopType;
    uint32_t length, loopStart, loopLength;
};

TEST(LoaderBasic, SampleLoops)
{
    // 16-bit start 20 and length 100 bytes become 10 and 50 samples. A forward loop of length 0
    // becomes no loop, type 3 reads as ping-pong, and type 0 ignores the fields. A one-byte 16-bit
    // loop halves to zero samples and is dropped.
    const LoopCase cases[] = {
        {"16-bit halved", true, 100, 1, 20, 100, LOOP_FORWARD, 100, 10, 50},
        {"forward, length 0", false, 30, 1, 10, 0, LOOP_NONE, 30, 0, 30},
        {"both bits: ping-pong", false, 30, 3, 10, 12, LOOP_PINGPONG, 30, 10, 12},
        {"ping-pong to the end", false, 30, 2, 0, 30, LOOP_PINGPONG, 30, 0, 30},
        {"none ignores loop fields", false, 30, 0, 10, 5, LOOP_NONE, 30, 0, 30},
        {"16-bit loop length 1 byte", true, 20, 1, 4, 1, LOOP_NONE, 20, 0, 20},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmSample s;
        s.sixteenBit = c.sixteenBit;
        for (int i = 0; i < c.values; i++)
            s.values.push_back((i + 1) * (c.sixteenBit ? 300 : 3));
        s.typeField = c.type | (c.sixteenBit ? 0x10 : 0);
        s.loopStartField = c.loopStartBytes;
        s.loopLengthField = c.loopLengthBytes;
        Module* m = LoadXmSong(WithSample(s));
        ExpectSoundModule(m);
        ASSERT_NE(m, nullptr);
        const Sample* out = m->instruments[0].samples[0];
        EXPECT_EQ(out->loopType, c.loopType);
        EXPECT_EQ(out->length, c.length);
        EXPECT_EQ(out->loopStart, c.loopStart);
        EXPECT_EQ(out->loopLength, c.loopLength);
        // end is one past the loop's last sample. data[end] is the guard entry: the loop-start
        // value for forward loops, the last loop value for ping-pong, and 0 otherwise.
        uint32_t end = out->loopStart + out->loopLength;
        int16_t scale = c.sixteenBit ? 300 : 3 * 256;
        EXPECT_EQ(out->data[end - 1], int16_t(end * scale));
        if (c.loopType == LOOP_FORWARD)
            EXPECT_EQ(out->data[end], out->data[out->loopStart]);
        else if (c.loopType == LOOP_PINGPONG)
            EXPECT_EQ(out->data[end], out->data[end - 1]);
        else
            EXPECT_EQ(out->data[end], 0);
        ReleaseSong(m);
    }
}

TEST(LoaderBasic, SamplesFollowEachOtherAcrossInstruments)
{
    Module* m = LoadXmSong(ValidSong());
    ExpectSoundModule(m);
    ASSERT_NE(m, nullptr);
    const Sample* a = m->instruments[0].samples[0];
    const Sample* b = m->instruments[0].samples[1];
    // Sample a has 12 values and a forward loop from 4, so its guard at 12 repeats data[4].
    EXPECT_EQ(a->length, 12u);
    EXPECT_EQ(a->data[11], -20 * 256);
    EXPECT_EQ(a->data[12], a->data[4]); // forward guard
    EXPECT_EQ(a->volume, 50);
    EXPECT_EQ(a->finetune, -16);
    EXPECT_EQ(a->panning, 96);
    EXPECT_EQ(a->relativeNote, 12);
    EXPECT_EQ(b->length, 8u);
    EXPECT_EQ(b->loopType, LOOP_PINGPONG);
    EXPECT_EQ(b->data[7], -4000);
    // Sample b's ping-pong loop ends at 6, so data[6] repeats data[5].
    EXPECT_EQ(b->data[6], b->data[5]); // ping-pong guard at loop end 6
    ReleaseSong(m);
}

TEST(LoaderBasic, ThirtyThreeSamplesRejected)
{
    XmSong song = ValidSong();
    XmSample s;
    s.values = {1, 2, 3};
    // 33 samples on instrument index 1 are rejected, and the message numbers instruments from 1.
    // Cutting the list to 32 loads.
    song.instruments[1].samples.assign(33, s);
    EXPECT_EQ(LoadXmSong(song), nullptr);
    EXPECT_STREQ(LastLoadError(), "instrument 2 has 33 samples (at most 32)");
    song.instruments[1].samples.resize(32);
    Module* m = LoadXmSong(song);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->instruments[1].sampleCount, 32);
    // Each of the 32 samples holds {1, 2, 3}, so the last one's third value widens to 3 * 256.
    EXPECT_EQ(m->instruments[1].samples[31]->data[2], 3 * 256);
    ReleaseSong(m);
}

// The loader leaves the tick to whoever starts the song: AttachSong installs the
// player's, unless the caller has put in one of its own.
TEST(LoaderBasic, StartingASongInstallsThePlayersTick)
{
    Module* m = LoadXmSong(ValidSong());
    ASSERT_NE(m, nullptr);
    AttachSong(m);
    EXPECT_EQ(m->tickFunction, &PlayerTick);
    DetachSong();
    // A captureless lambda converts to the TickFunction pointer. AttachSong must leave it in
    // place.
    TickFunction own = [](Module*) {};
    m->tickFunction = own;
    AttachSong(m);
    EXPECT_EQ(m->tickFunction, own);
    DetachSong();
    ReleaseSong(m);
}

TEST(LoaderBasic, ReleaseSongOfNullIsFalse) { EXPECT_FALSE(ReleaseSong(nullptr)); }

TEST(LoaderBasic, NoStreamNoSong)
{
    // A zero-initialised callback table and a null pointer both fail to open. The error text is
    // checked after the second call.
    const StreamCallbacks none = {};
    EXPECT_EQ(LoadSongFrom(nullptr, nullptr), nullptr);
    EXPECT_EQ(LoadSongFrom(&none, nullptr), nullptr);
    EXPECT_STREQ(LastLoadError(), "it cannot be opened");
}

} // namespace
