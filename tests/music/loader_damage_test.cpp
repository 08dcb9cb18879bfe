// Damaged and hostile files: one valid file, each row of the table breaks it in one
// way. The loader must reject the file (nothing left allocated) or clamp what is
// sloppy and keep the rest, never reading or writing outside what it allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/music/loader_fixture.h"

namespace {

// Each row damages ValidSong in one or two stages. First it edits the song model, then it patches
// the written bytes using the offsets recorded in XmLayout.
struct DamageCase {
    const char* name;
    void (*song)(XmSong& song);                                         // before writing, or null
    void (*bytes)(std::vector<uint8_t>& bytes, const XmLayout& layout); // after writing, or null
    // loads says whether a Module must come back. When it is false, a load error message must also
    // be set.
    bool loads;
    void (*check)(const Module* m); // when it loads, or null
};

// The second pattern's first row, which every case that keeps pattern 1 must still read.
void ExpectSecondPatternIntact(const Module* m)
{
    ASSERT_GE(m->patternCount, 2);
    ASSERT_EQ(m->patterns[1].rows, 16);
    // ValidSong's pattern 1 starts with note 25 in channel 0 and note 61 with instrument 1 in
    // channel 3.
    EXPECT_EQ(CellAt(m, 1, 0, 0).note, 25);
    EXPECT_EQ(CellAt(m, 1, 0, 3).note, 61);
    EXPECT_EQ(CellAt(m, 1, 0, 3).instrument, 1);
}

// Used where pattern 0's row count is out of range. The loader gives pattern 0 64 empty rows and
// still finds pattern 1, so it skipped pattern 0's data by its stored size.
void ExpectEmptyPattern0(const Module* m)
{
    ASSERT_EQ(m->patterns[0].rows, 64);
    for (int i = 0; i < 64 * 4; i++)
        EXPECT_EQ(m->patterns[0].cells[i].note, 0);
    ExpectSecondPatternIntact(m);
}

// The first instrument's two samples: A has 12 8-bit values, and B has 8 16-bit values in 16
// bytes.
const Sample* SampleA(const Module* m) { return m->instruments[0].samples[0]; }

const Sample* SampleB(const Module* m) { return m->instruments[0].samples[1]; }

// The rows are grouped into counts that must be rejected, damage that loses the file position, and
// fields that are clamped.
const DamageCase CASES[] = {
    // Rejected: counts the data model cannot hold.
    {"channels 0", [](XmSong& s) { s.channelsField = 0; }, nullptr, false, nullptr},
    {"channels 33", [](XmSong& s) { s.channelsField = 33; }, nullptr, false, nullptr},
    {"channels 0xFFFF", [](XmSong& s) { s.channelsField = 0xFFFF; }, nullptr, false, nullptr},
    {"patterns 257", [](XmSong& s) { s.patternCountField = 257; }, nullptr, false, nullptr},
    {"patterns 0xFFFF", [](XmSong& s) { s.patternCountField = 0xFFFF; }, nullptr, false, nullptr},
    {"instruments 129", [](XmSong& s) { s.instrumentCountField = 129; }, nullptr, false, nullptr},
    {"instruments 0xFFFF", [](XmSong& s) { s.instrumentCountField = 0xFFFF; }, nullptr, false, nullptr},
    {"17 samples", [](XmSong& s) { s.instruments[0].sampleCountField = 17; }, nullptr, false, nullptr},
    {"0xFFFF samples", [](XmSong& s) { s.instruments[1].sampleCountField = 0xFFFF; }, nullptr, false, nullptr},
    {"version 0x0101", [](XmSong& s) { s.version = 0x0101; }, nullptr, false, nullptr},
    {"version 0x0105", [](XmSong& s) { s.version = 0x0105; }, nullptr, false, nullptr},

    // Rejected: the loader would have lost its place in the file.
    {"header size 0xFFFFFFFF", nullptr, [](std::vector<uint8_t>& b, const XmLayout&) { PatchU32(b, 60, 0xFFFFFFFF); },
     false, nullptr},
    {"header size 19", nullptr, [](std::vector<uint8_t>& b, const XmLayout&) { PatchU32(b, 60, 19); }, false, nullptr},
    {"packed size past the end", nullptr,
     [](std::vector<uint8_t>& b, const XmLayout& l) { PatchU16(b, l.patterns[1] + 7, 0xFFFF); }, false, nullptr},
    {"instrument header size 0xFFFFFFFF", nullptr,
     [](std::vector<uint8_t>& b, const XmLayout& l) { PatchU32(b, l.instruments[0], 0xFFFFFFFF); }, false, nullptr},
    {"sample headers past the end", [](XmSong& s) { s.instruments[0].sampleCountField = 20; }, nullptr, false, nullptr},

    // Song header: clamped.
    {"channels 32", [](XmSong& s) { s.channels = 32; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->channelCount, 32); }},
    {"song length 300", [](XmSong& s) { s.songLengthField = 300; }, nullptr, true,
     [](const Module* m) {
         // 300 is clamped to 256. Only the file's two patterns are used, so no empty patterns are
         // added.
         EXPECT_EQ(m->songLength, 256);
         EXPECT_EQ(m->usedPatternCount, 2);
     }},
    {"song length 0", [](XmSong& s) { s.songLengthField = 0; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->songLength, 1); }},
    {"header holds 2 orders", [](XmSong& s) { s.headerSize = 22; }, nullptr, true,
     [](const Module* m) {
         // A header size of 20 holds no orders, as the next case shows, so 22 holds two. The song
         // length shrinks to match, and the patterns are still found after the shorter header.
         EXPECT_EQ(m->songLength, 2);
         EXPECT_EQ(m->orderTable[2], 0);
         EXPECT_EQ(CellAt(m, 0, 0, 0).note, 49);
         ExpectSecondPatternIntact(m);
     }},
    {"header holds no orders", [](XmSong& s) { s.headerSize = 20; }, nullptr, true,
     [](const Module* m) {
         // With no orders read, the song gets a single order of pattern 0, as a song length of 0
         // gets length 1.
         EXPECT_EQ(m->songLength, 1);
         EXPECT_EQ(m->orderTable[0], 0);
         ExpectSecondPatternIntact(m);
     }},
    {"restart at song length", [](XmSong& s) { s.restart = 3; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->restartPosition, 0); }},
    {"BPM 0", [](XmSong& s) { s.bpm = 0; }, nullptr, true, [](const Module* m) { EXPECT_EQ(m->defaultBpm, 125); }},
    {"BPM 0x8000", [](XmSong& s) { s.bpm = 0x8000; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->defaultBpm, 125); }},
    {"BPM 0x7FFF kept", [](XmSong& s) { s.bpm = 0x7FFF; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->defaultBpm, 0x7FFF); }},

    // Patterns.
    {"rows 0", [](XmSong& s) { s.patterns[0].rowsField = 0; }, nullptr, true, ExpectEmptyPattern0},
    {"rows 257", [](XmSong& s) { s.patterns[0].rowsField = 257; }, nullptr, true, ExpectEmptyPattern0},
    {"rows 256, data for 4", [](XmSong& s) { s.patterns[0].rowsField = 256; }, nullptr, true,
     [](const Module* m) {
         // 256 rows are kept, but the data covers only 4. Row 3 is intact and row 4 onward is
         // empty.
         ASSERT_EQ(m->patterns[0].rows, 256);
         EXPECT_EQ(CellAt(m, 0, 3, 3).note, 96);
         EXPECT_EQ(CellAt(m, 0, 4, 0).note, 0);
         ExpectSecondPatternIntact(m);
     }},
    {"pattern header 20 bytes", [](XmSong& s) { s.patterns[0].headerLength = 20; }, nullptr, true,
     [](const Module* m) {
         // The writer's longer pattern header is skipped by its stated length, so row 2's note 64
         // is still in place.
         EXPECT_EQ(CellAt(m, 0, 2, 0).note, 64);
         ExpectSecondPatternIntact(m);
     }},
    {"pattern header length 0", nullptr,
     [](std::vector<uint8_t>& b, const XmLayout& l) { PatchU32(b, l.patterns[0], 0); }, true,
     [](const Module* m) {
         // A stated header length of 0 still leaves pattern 0's cells and pattern 1 readable.
         EXPECT_EQ(CellAt(m, 0, 2, 0).note, 64);
         ExpectSecondPatternIntact(m);
     }},
    {"packed data ends early", [](XmSong& s) { s.patterns[0].rawData = {0x87, 49, 1, 0x50, 0x80, 0x80, 0x83}; },
     nullptr, true,
     [](const Module* m) {
         // Mask 0x87 reads note 49, instrument 1 and volume 0x50. Two empty cells follow, then the
         // cut-short 0x83. Rows 1 to 3 stay blank.
         EXPECT_EQ(CellAt(m, 0, 0, 0).note, 49);
         EXPECT_EQ(CellAt(m, 0, 0, 3).note, 0); // mask 0x83 without its two bytes
         EXPECT_EQ(CellAt(m, 0, 2, 0).note, 0);
         ExpectSecondPatternIntact(m);
     }},
    {"packed data longer than the cells",
     [](XmSong& s) {
         // 16 empty cells, then a full cell and two stray bytes past the pattern's cells.
         std::vector<uint8_t> data(24, 0x80);
         // Four rows of four channels give 16 cells, which the 16 bytes of 0x80 fill. Mask 0x9F, a
         // six-byte cell, and the stray bytes all lie past the pattern.
         const uint8_t tail[8] = {0x9F, 1, 2, 3, 4, 5, 0x01, 0x02};
         std::copy(tail, tail + 8, data.begin() + 16);
         s.patterns[0].rawData = data;
     },
     nullptr, true,
     [](const Module* m) {
         // The pattern's last cell is still empty, so the extra bytes were not written into any
         // cell.
         EXPECT_EQ(CellAt(m, 0, 3, 3).note, 0);
         ExpectSecondPatternIntact(m);
     }},
    {"note 120 and 98",
     [](XmSong& s) {
         // cells[0] and cells[2] are row 0, channels 0 and 2.
         s.patterns[0].cells[0].note = 120;
         s.patterns[0].cells[2].note = 98;
     },
     nullptr, true,
     [](const Module* m) {
         // Notes above key-off are cleared, but the cell's instrument is kept.
         EXPECT_EQ(CellAt(m, 0, 0, 0).note, 0);
         EXPECT_EQ(CellAt(m, 0, 0, 0).instrument, 1);
         EXPECT_EQ(CellAt(m, 0, 0, 2).note, 0);
     }},

    // Instruments and envelopes.
    {"20 envelope points",
     [](XmSong& s) {
         XmEnvelope& e = s.instruments[0].volumeEnvelope;
         e.points.clear();
         // Twelve points are written while the count field claims 20. The count is clamped to 12,
         // and the envelope keeps ValidSong's type 7.
         for (uint16_t i = 0; i < 12; i++)
             e.points.push_back({uint16_t(i * 10), 32});
         e.pointCountField = 20;
     },
     nullptr, true,
     [](const Module* m) {
         EXPECT_EQ(m->instruments[0].volumePointCount, 12);
         EXPECT_EQ(m->instruments[0].volumeType, 7);
     }},
    {"sustain beyond the last point", [](XmSong& s) { s.instruments[0].volumeEnvelope.sustain = 4; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->instruments[0].volumeType, XM_ENV_ON | XM_ENV_LOOP); }},
    {"loop end beyond the last point", [](XmSong& s) { s.instruments[0].volumeEnvelope.loopEnd = 4; }, nullptr, true,
     [](const Module* m) { EXPECT_EQ(m->instruments[0].volumeType, XM_ENV_ON | XM_ENV_SUSTAIN); }},
    {"panning loop start beyond",
     [](XmSong& s) {
         // The panning envelope has two points, so a loop start of 9 removes the loop bit and
         // leaves it on.
         s.instruments[0].panningEnvelope.loopStart = 9;
         s.instruments[0].panningEnvelope.type = XM_ENV_ON | XM_ENV_LOOP;
     },
     nullptr, true, [](const Module* m) { EXPECT_EQ(m->instruments[0].panningType, XM_ENV_ON); }},
    // Found by the fuzzer: a tick that goes back is never reached, and the player's
    // envelope value ran on until it overflowed.
    {"envelope ticks going back", [](XmSong& s) { s.instruments[0].volumeEnvelope.points[2].x = 5; }, nullptr, true,
     [](const Module* m) {
         // Point 2 at tick 5 goes back from point 1 at tick 10, so the envelope keeps two points.
         // Loop end 2 no longer exists and its bit is cleared, while sustain 1 stays valid.
         EXPECT_EQ(m->instruments[0].volumePointCount, 2);
         EXPECT_EQ(m->instruments[0].volumeType, XM_ENV_ON | XM_ENV_SUSTAIN);
     }},
    // Cut to one point, an envelope stays on and holds that point.
    {"envelope ticks equal", [](XmSong& s) { s.instruments[0].panningEnvelope.points[1].x = 0; }, nullptr, true,
     [](const Module* m) {
         // Point 1 repeats tick 0, so only point 0 is kept, and the envelope stays on.
         EXPECT_EQ(m->instruments[0].panningPointCount, 1);
         EXPECT_EQ(m->instruments[0].panningType, XM_ENV_ON);
     }},
    {"envelope cut to one point",
     [](XmSong& s) {
         // The second point repeats tick 0, so the cut keeps only the first point, with value 16.
         s.instruments[0].volumeEnvelope.points = {{0, 16}, {0, 64}, {10, 64}};
         s.instruments[0].volumeEnvelope.type = XM_ENV_ON;
     },
     nullptr, true,
     [](const Module* m) {
         EXPECT_EQ(m->instruments[0].volumePointCount, 1);
         EXPECT_EQ(m->instruments[0].volumeType, XM_ENV_ON);
         EXPECT_EQ(m->instruments[0].volumeEnvelope[0].y, 16);
     }},
    {"envelope of one point off",
     [](XmSong& s) {
         // Unlike the cut above, an envelope written with one point is turned off.
         s.instruments[0].volumeEnvelope.points = {{0, 16}};
         s.instruments[0].volumeEnvelope.type = XM_ENV_ON;
     },
     nullptr, true, [](const Module* m) { EXPECT_EQ(m->instruments[0].volumeType, 0); }},
    {"envelope value 200", [](XmSong& s) { s.instruments[0].volumeEnvelope.points[1].y = 200; }, nullptr, true,
     [](const Module* m) {
         // A value of 200 is clamped to 64, and all four points are kept.
         EXPECT_EQ(m->instruments[0].volumeEnvelope[1].y, 64);
         EXPECT_EQ(m->instruments[0].volumePointCount, 4);
     }},
    // Samples.
    {"loop beyond the sample", [](XmSong& s) { s.instruments[0].samples[0].loopLengthField = 100; }, nullptr, true,
     [](const Module* m) {
         // The loop starts at 4 in 12 values, so a length of 100 is cut to 8. The guard at 12
         // repeats data[4].
         EXPECT_EQ(SampleA(m)->loopType, LOOP_FORWARD);
         EXPECT_EQ(SampleA(m)->loopStart, 4u);
         EXPECT_EQ(SampleA(m)->loopLength, 8u);
         EXPECT_EQ(SampleA(m)->data[12], SampleA(m)->data[4]);
     }},
    {"loop start beyond the sample", [](XmSong& s) { s.instruments[0].samples[0].loopStartField = 50; }, nullptr, true,
     [](const Module* m) {
         // A start past the 12 values drops the loop, leaving the whole sample unlooped.
         EXPECT_EQ(SampleA(m)->loopType, LOOP_NONE);
         EXPECT_EQ(SampleA(m)->loopStart, 0u);
         EXPECT_EQ(SampleA(m)->loopLength, 12u);
     }},
    {"loop fields 0xFFFFFFFF",
     [](XmSong& s) {
         // B is 16-bit, so the start field of 4 bytes becomes sample 2. The huge length is cut to
         // the 6 samples that remain, and the ping-pong guard at 8 repeats data[7].
         s.instruments[0].samples[1].loopStartField = 4;
         s.instruments[0].samples[1].loopLengthField = 0xFFFFFFFF;
     },
     nullptr, true,
     [](const Module* m) {
         EXPECT_EQ(SampleB(m)->loopStart, 2u);
         EXPECT_EQ(SampleB(m)->loopLength, 6u);
         EXPECT_EQ(SampleB(m)->data[8], SampleB(m)->data[7]);
     }},
    {"16-bit sample cut mid-value", nullptr,
     [](std::vector<uint8_t>& b, const XmLayout&) { b.resize(b.size() - 29 - 5); }, true,
     [](const Module* m) {
         // Removing the second instrument's 29 bytes and 5 of B's 16 leaves 11 bytes. That is 5
         // whole values with the odd byte dropped, and the loop is cut to 5 - 2 = 3. The second
         // instrument is gone, so it has no samples.
         EXPECT_EQ(SampleB(m)->length, 5u); // 11 of its 16 bytes remain
         EXPECT_EQ(SampleB(m)->loopStart, 2u);
         EXPECT_EQ(SampleB(m)->loopLength, 3u);
         EXPECT_EQ(SampleB(m)->data[4], 3000);
         EXPECT_EQ(m->instruments[1].sampleCount, 0);
     }},
    {"sample length 0xFFFFFFFF", [](XmSong& s) { s.instruments[0].samples[0].lengthField = 0xFFFFFFFF; }, nullptr, true,
     [](const Module* m) {
         // Everything after its data start: its 12 bytes, 16 of sample B, 29 of the
         // second instrument.
         EXPECT_EQ(SampleA(m)->length, 57u);
         // A takes every byte left in the file, so B gets none.
         EXPECT_EQ(SampleB(m)->length, 0u);
     }},
    {"odd 16-bit byte length", [](XmSong& s) { s.instruments[0].samples[1].lengthField = 15; }, nullptr, true,
     [](const Module* m) {
         // 15 bytes hold 7 whole 16-bit values. The second instrument then loads with no samples.
         EXPECT_EQ(SampleB(m)->length, 7u);
         EXPECT_EQ(m->instruments[1].sampleCount, 0);
     }},
};

class LoaderDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(LoaderDamage, RejectsOrClamps)
{
    // Song edits run before WriteXm so the layout records their offsets. Byte patches run
    // afterwards, using those offsets.
    const DamageCase& c = GetParam();
    XmSong song = ValidSong();
    if (c.song)
        c.song(song);
    XmLayout layout;
    std::vector<uint8_t> bytes = WriteXm(song, &layout);
    if (c.bytes)
        c.bytes(bytes, layout);
    Module* m = LoadImage(bytes);
    if (!c.loads) {
        EXPECT_EQ(m, nullptr);
        EXPECT_STRNE(LastLoadError(), ""); // a reason for the user
        return;
    }
    ASSERT_NE(m, nullptr);
    // Every module that loads, clamped or not, must pass the fixture's consistency check before
    // its own check runs.
    ExpectSoundModule(m);
    if (c.check)
        c.check(m);
    ReleaseSong(m);
}

// gtest names accept only letters, digits and underscores, so every other character becomes '_'.
// The uint8_t cast keeps isalnum's argument non-negative.
INSTANTIATE_TEST_SUITE_P(Table, LoaderDamage, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum(uint8_t(*p)) ? *p : '_';
                             return name;
                         });

// Every prefix of the valid file, and every byte of its headers set to 0xFF in turn,
// either loads into a sound Module or is rejected.
TEST(LoaderDamageSweep, PrefixesAndSaturatedBytes)
{
    XmLayout layout;
    const std::vector<uint8_t> bytes = WriteXm(ValidSong(), &layout);
    // Prefixes run up to and including the whole file. Those shorter than 17 bytes must be
    // rejected, and longer ones may load whatever they still hold.
    for (size_t n = 0; n <= bytes.size(); n++) {
        SCOPED_TRACE(testing::Message() << "prefix " << n);
        Module* m = LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
        if (n < 17) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        if (m)
            ExpectSoundModule(m);
        // ReleaseSong also takes the null of a rejected prefix and simply returns false.
        ReleaseSong(m);
    }
    // Each byte from 17 up to the first sample's data, which covers every header, is set to 0xFF
    // on its own.
    for (size_t at = 17; at < layout.sampleData[0][0]; at++) {
        SCOPED_TRACE(testing::Message() << "byte " << at);
        std::vector<uint8_t> bad = bytes;
        bad[at] = 0xFF;
        Module* m = LoadImage(bad);
        if (m)
            ExpectSoundModule(m);
        ReleaseSong(m);
    }
}

} // namespace
