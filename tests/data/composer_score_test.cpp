// The composer's guards against the two listening faults: a tone portamento keeps
// sliding until the channel's next event, and sustained notes get a key-off before a
// section that leaves their channel silent (one-shots and channels taken over at once
// do not).
#include <gtest/gtest.h>

#include "tools/composer/score.h"

namespace {

TEST(ComposerScore, ASlideWrittenOnOneRowSlidesOnToTheNextEvent)
{
    Sheet s = NewSheet(1, 16);
    Notes(&s, 0, 1, 1, "C-4 . E-4x308 . . . . G-4 . . x400 . . . . .");
    XmPattern p = ToPattern(s);
    for (int r = 0; r < 16; ++r) {
        SCOPED_TRACE(r);
        const XmCell& c = p.cells[r];
        if (r == 2) {
            EXPECT_EQ(FX_TONE_PORTA, c.effect);
            EXPECT_EQ(0x08, c.param);
        } else if (r > 2 && r < 7) {
            EXPECT_EQ(FX_TONE_PORTA, c.effect); // memory: 3-00
            EXPECT_EQ(0, c.param);
        } else if (r != 10) {
            EXPECT_EQ(0, c.effect) << "the slide ends at the next note";
        }
    }
    // 5 semitones (320 linear units) in 2 rows of 5 moving ticks: 32 a tick, speed 8.
    EXPECT_EQ(8, GlideSpeed(NoteNumber("C-5"), NoteNumber("F-5"), 2, 6));
    EXPECT_EQ(1, GlideSpeed(NoteNumber("C-5"), NoteNumber("C#5"), 8, 6));
}

TEST(ComposerScore, KeyOffsGoBeforeRestsForSustainedInstrumentsOnly)
{
    XmSong song;
    song.channels = 3;
    XmInstrument held = SingleSampleInstrument(MakeSample("held", {0, 1, 0, -1}, false, 0));
    held.volumeEnvelope = {{{0, 64}, {10, 48}, {20, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    XmInstrument shot = SingleSampleInstrument(MakeSample("shot", {0, 1, 0, -1}, false, 0));
    song.instruments = {held, shot};
    Sheet a = NewSheet(3, 16);
    Notes(&a, 0, 1, 4, "C-4 . E-4 ."); // sustained, next section rests: released
    Notes(&a, 1, 2, 4, "C-4 . E-4 ."); // one-shot: left alone
    Notes(&a, 2, 1, 4, "C-4 . E-4 ."); // sustained, next section plays at once: left alone
    Sheet b = NewSheet(3, 16);
    Notes(&b, 0, 1, 8, ". C-4");
    Notes(&b, 1, 2, 8, ". C-4");
    Notes(&b, 2, 1, 8, "C-4 .");
    song.patterns = {ToPattern(a), ToPattern(b)};
    song.orders = {0, 1};
    song.restart = 1; // pattern 1 follows itself: channel 0 rests at its start, its C-4 rings
    AddKeyOffs(&song, 4);
    auto note = [&](int pattern, int row, int ch) { return song.patterns[pattern].cells[row * 3 + ch].note; };
    EXPECT_EQ(XM_NOTE_KEY_OFF, note(0, 12, 0));
    EXPECT_EQ(XM_NOTE_KEY_OFF, note(1, 12, 0));
    for (int r = 0; r < 16; ++r) {
        EXPECT_NE(XM_NOTE_KEY_OFF, note(0, r, 1)) << r;
        EXPECT_NE(XM_NOTE_KEY_OFF, note(0, r, 2)) << r;
    }
}

} // namespace
