// The XM writer: note names, the text pattern form, and the bytes it lays down for the
// header, the packing scheme and delta-encoded samples, checked against the format.
#include <gtest/gtest.h>

#include "tools/xmwriter/xm_writer.h"

namespace {

// Reads a little-endian 16-bit value at byte offset `at`, widened to 32 bits so U32At can shift it
// left by 16.
uint32_t U16At(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Little-endian 32-bit value made of two 16-bit halves, the low half first.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) { return U16At(b, at) | U16At(b, at + 2) << 16; }

TEST(XmWriter, NoteNames)
{
    struct {
        const char* name;
        int note;
    } cases[] = {
        {"C-0", 1}, {"C#0", 2},  {"B-0", 12}, {"C-4", 49}, {"A-4", 58}, {"B-7", 96}, {"---", 0},
        {"...", 0}, {"===", 97}, {"^^^", 97}, {"C-8", -1}, {"H-4", -1}, {"C", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Notes count from C-0 as 1 and each octave adds 12, so C-4 is 1 + 4 x 12 = 49 and A-4 is
        // 49 + 9 = 58; "===" and "^^^" both give 97, blanks give 0, and out-of-range or malformed
        // names give -1.
        EXPECT_EQ(NoteNumber(c.name), c.note);
    }
}

TEST(XmWriter, PatternText)
{
    bool ok = false;
    // Channels are separated by "|"; the empty row string still yields two blank cells, so row 2's
    // first channel is cells[2 x 2] = cells[4].
    XmPattern p = PatternFromText(2, {"C-4 01 40 A0F | --- .. .. ...", "", "=== .. 00 E61"}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(p.rows, 3);
    ASSERT_EQ(p.cells.size(), 6u);
    EXPECT_EQ(p.cells[0].note, 49);
    EXPECT_EQ(p.cells[0].instrument, 1);
    // The volume column is stored offset by 0x10: "40" becomes 0x50 and "00" becomes 0x10.
    EXPECT_EQ(p.cells[0].volume, 0x50);
    EXPECT_EQ(p.cells[0].effect, 10);
    EXPECT_EQ(p.cells[0].param, 0x0F);
    EXPECT_EQ(p.cells[4].note, 97);
    EXPECT_EQ(p.cells[4].volume, 0x10);
    EXPECT_EQ(p.cells[4].effect, 14);
    EXPECT_EQ(p.cells[4].param, 0x61);
    PatternFromText(1, {"C-4 1 .. ..."}, &ok);
    EXPECT_FALSE(ok);
    PatternFromText(1, {"C-4 01 41 ..."}, &ok); // volume above 0x40
    EXPECT_FALSE(ok);
}

TEST(XmWriter, HeaderPatternAndSampleBytes)
{
    XmSong song;
    song.channels = 2;
    song.speed = 5;
    song.bpm = 130;
    song.restart = 0;
    XmPattern p;
    p.rows = 2;
    p.cells = {XmCell{49, 1, 0, 0, 0}, XmCell{}, XmCell{1, 2, 3, 4, 5}, XmCell{0, 0, 0, 0, 9}};
    song.patterns.push_back(p);
    XmSample s;
    s.values = {10, 15, 10};
    s.loopType = XM_LOOP_PINGPONG;
    s.loopStart = 1;
    s.loopLength = 2;
    song.instruments.push_back(SingleSampleInstrument(s));
    XmLayout layout;
    std::vector<uint8_t> b = WriteXm(song, &layout);

    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(U16At(b, 58), 0x0104u);
    // The header size counts from offset 60, so the first pattern starts at 60 + 276 = 336.
    EXPECT_EQ(U32At(b, 60), 276u);
    EXPECT_EQ(U16At(b, 64), 1u); // song length: one order per pattern
    EXPECT_EQ(U16At(b, 68), 2u);
    EXPECT_EQ(U16At(b, 70), 1u);
    EXPECT_EQ(U16At(b, 72), 1u);
    EXPECT_EQ(U16At(b, 74), 1u); // linear
    EXPECT_EQ(U16At(b, 76), 5u);
    EXPECT_EQ(U16At(b, 78), 130u);
    ASSERT_EQ(layout.patterns[0], 336u);

    // Pattern: header 9, packing 0, 2 rows, then mask bytes; the full cell goes unmasked.
    const std::vector<uint8_t> pattern = {9, 0, 0, 0, 0, 2, 0, 11, 0, 0x83, 49, 1, 0x80, 1, 2, 3, 4, 5, 0x90, 9};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 336, b.begin() + 336 + long(pattern.size())), pattern);

    size_t ins = layout.instruments[0];
    EXPECT_EQ(ins, 336 + pattern.size());
    EXPECT_EQ(U32At(b, ins), 263u);
    EXPECT_EQ(U16At(b, ins + 27), 1u);
    EXPECT_EQ(U32At(b, ins + 29), 40u);
    size_t sh = layout.sampleHeaders[0][0];
    EXPECT_EQ(sh, ins + 263);
    EXPECT_EQ(U32At(b, sh), 3u);
    EXPECT_EQ(U32At(b, sh + 4), 1u);
    EXPECT_EQ(U32At(b, sh + 8), 2u);
    EXPECT_EQ(b[sh + 12], 64);
    EXPECT_EQ(b[sh + 14], 2); // ping-pong, 8-bit
    EXPECT_EQ(b[sh + 15], 128);
    size_t data = layout.sampleData[0][0];
    EXPECT_EQ(data, sh + 40);
    ASSERT_EQ(b.size(), data + 3);
    // Samples are stored as deltas: 10, then 15 - 10 = 5, then 10 - 15 = -5, which is 251 as a
    // byte.
    EXPECT_EQ(b[data], 10);
    EXPECT_EQ(b[data + 1], 5);
    EXPECT_EQ(b[data + 2], 251); // -5
}

} // namespace
