/*
 * LoadImage wraps a byte vector in a MemoryImage and hands it, with the memory stream callbacks,
 * to LoadSongFrom; LoadXmSong first serialises an XmSong with WriteXm. ExpectSoundModule then
 * walks a loaded Module from the order table through patterns and cells to instruments, envelopes
 * and samples. It uses ASSERT where later loops index by a count or dereference a pointer, so one
 * bad field ends the check before any out-of-range read. ValidSong builds the baseline file that
 * tests alter before loading.
 */
#pragma once
// Loader test helpers: load an XM image held in a byte vector through the memory
// stream, and check the promises every loaded Module keeps whatever the file
// held (counts in range, cells and samples inside their allocations, loops inside
// samples). Used by the loader tests and the damage table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "music/memory_stream.h"
#include "music/song.h"
#include "music/xm_loader.h"
#include "tools/xmwriter/xm_writer.h"

inline Module* LoadImage(const std::vector<uint8_t>& bytes)
{
    // The image borrows the vector's storage, so the vector must stay alive for the whole load
    // call; the size is cut to 32 bits.
    const MemoryImage image = {bytes.data(), uint32_t(bytes.size())};
    return LoadSongFrom(&MEMORY_IMAGE_STREAM, &image);
}

inline Module* LoadXmSong(const XmSong& song) { return LoadImage(WriteXm(song)); }

inline const PatternCell& CellAt(const Module* m, int pattern, int row, int channel)
{
    // Cells are stored row by row, one per channel, with no bounds check: with 4 channels, row 2
    // channel 3 is cell 2 * 4 + 3 = 11.
    return m->patterns[pattern].cells[row * m->channelCount + channel];
}

inline void ExpectEnvelopeSound(const EnvelopePoint* points, uint8_t count, uint8_t sustain, uint8_t loopStart,
                                uint8_t loopEnd, uint8_t type)
{
    EXPECT_LE(count, MAX_ENVELOPE_POINTS);
    for (int i = 1; i < count; i++) {
        EXPECT_GT(points[i].x, points[i - 1].x);
    }
    // All of the first 20 entries are checked, not just the first count, so unused slots must also
    // hold y values no higher than 64.
    for (int i = 0; i < 20; i++) {
        EXPECT_LE(points[i].y, 64);
    }
    // An empty envelope may have no flag set, so neither sustain nor loop can name a point that is
    // not there.
    if (count == 0) {
        EXPECT_EQ(type, 0);
    }
    // With bit value 2 set, the sustain index must name an existing point, and with bit value 4
    // set, so must both loop ends.
    if (type & 2) {
        EXPECT_LT(sustain, count);
    }
    if (type & 4) {
        EXPECT_LT(loopStart, count);
        EXPECT_LT(loopEnd, count);
    }
}

// Everything the player and the mixer rely on without checking.
inline void ExpectSoundModule(const Module* m)
{
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->songLength, 1);
    EXPECT_LE(m->songLength, 256);
    EXPECT_GE(m->restartPosition, 0);
    EXPECT_LT(m->restartPosition, m->songLength);
    // These are ASSERTs because the cell loops below use channelCount as a stride.
    ASSERT_GE(m->channelCount, 1);
    ASSERT_LE(m->channelCount, MAX_CHANNELS);
    EXPECT_GT(m->defaultBpm, 0);
    EXPECT_GE(m->patternCount, m->usedPatternCount);
    EXPECT_LE(m->patternCount, MAX_PATTERNS);
    for (int i = 0; i < m->songLength; i++) {
        // Only the played part of the order table, songLength entries, must name loaded patterns.
        EXPECT_LT(m->orderTable[i], m->patternCount);
    }
    for (int p = 0; p < m->patternCount; p++) {
        const Pattern& pat = m->patterns[p];
        ASSERT_GE(pat.rows, 1);
        ASSERT_LE(pat.rows, 256);
        ASSERT_NE(pat.cells, nullptr);
        // Each pattern holds rows * channelCount cells, matching the indexing in CellAt.
        for (int i = 0; i < pat.rows * m->channelCount; i++) {
            const PatternCell& c = pat.cells[i];
            // A note is 0 to 96 or the key-off value, and an instrument number is at most 128.
            EXPECT_TRUE(c.note <= 96 || c.note == NOTE_KEY_OFF) << int(c.note);
            EXPECT_LE(c.instrument, 128);
        }
    }
    EXPECT_LE(m->instrumentCount, MAX_INSTRUMENTS);
    for (int i = 0; i < m->instrumentCount; i++) {
        const Instrument& ins = m->instruments[i];
        ASSERT_LE(ins.sampleCount, MAX_SAMPLES_PER_INSTRUMENT);
        ExpectEnvelopeSound(ins.volumeEnvelope, ins.volumePointCount, ins.volumeSustain, ins.volumeLoopStart,
                            ins.volumeLoopEnd, ins.volumeType);
        ExpectEnvelopeSound(ins.panningEnvelope, ins.panningPointCount, ins.panningSustain, ins.panningLoopStart,
                            ins.panningLoopEnd, ins.panningType);
        // Every slot up to the maximum must be non-null, not just the first sampleCount; slots
        // past the count share g_emptySample.
        for (int k = 0; k < MAX_SAMPLES_PER_INSTRUMENT; k++) {
            const Sample* s = ins.samples[k];
            ASSERT_NE(s, nullptr);
            if (k >= ins.sampleCount) {
                EXPECT_EQ(s, &g_emptySample);
                continue;
            }
            if (s->length == 0) {
                EXPECT_EQ(s->data, nullptr);
                continue;
            }
            ASSERT_NE(s->data, nullptr);
            // Loaded data is always 16-bit, whatever the file stored; 8-bit values are widened by
            // 256, as the layout tests check.
            EXPECT_EQ(s->bits, 16);
            EXPECT_TRUE(s->loopType == LOOP_NONE || s->loopType == LOOP_FORWARD || s->loopType == LOOP_PINGPONG);
            // Even an unlooped sample has a loop length of at least 1. The sum is taken in 64 bits
            // so that start plus length cannot wrap.
            EXPECT_GE(s->loopLength, 1u);
            EXPECT_LE(uint64_t(s->loopStart) + s->loopLength, s->length);
            // The guard values must be inside the block (a sanitizer build checks that).
            int sum = 0;
            // The guard values past the end are read for every sample. Their contents are checked
            // only for unlooped samples, where all of them must be zero.
            for (int g = 0; g < SAMPLE_GUARD_VALUES; g++)
                sum += s->data[s->length + g] == 0 ? 0 : 1;
            if (s->loopType == LOOP_NONE) {
                EXPECT_EQ(sum, 0);
            }
        }
    }
}

// The one valid file the damage table starts from: 4 channels, two patterns played as
// 0 1 0, an instrument with an 8-bit forward-looped and a 16-bit ping-pong sample and
// a looped volume envelope, and an instrument without samples.
inline XmSong ValidSong()
{
    XmSong song;
    song.channels = 4;
    song.speed = 3;
    song.bpm = 140;
    // Restart position 1 stays below the three entries in the order table.
    song.restart = 1;
    song.orders = {0, 1, 0};
    // The empty string is a row with no events, so the first pattern has 4 rows.
    song.patterns.push_back(PatternFromText(4, {
                                                   "C-4 01 40 ... | --- .. .. ... | E-4 01 .. 104 | === .. .. ...",
                                                   "",
                                                   "D#5 02 20 A0F | G-3 01 .. C30 | --- .. .. F06 | --- .. .. ...",
                                                   "--- .. .. ... | --- .. .. ... | --- .. .. ... | B-7 01 00 ...",
                                               }));
    XmPattern second = PatternFromText(4, {"C-2 01 .. ... | C-3 01 .. ... | C-4 01 .. ... | C-5 01 .. ..."});
    second.rows = 16;
    // Resizing to 16 * 4 cells fills rows 1 to 15 with empty cells behind the single text row.
    second.cells.resize(16 * 4);
    song.patterns.push_back(second);

    XmInstrument ins;
    ins.name = "lead";
    XmSample a;
    a.values = {0, 20, 40, 60, 40, 20, 0, -20, -40, -60, -40, -20};
    a.loopType = XM_LOOP_FORWARD;
    // The loop from 4 for 8 values ends at 12, exactly the sample's length.
    a.loopStart = 4;
    a.loopLength = 8;
    a.volume = 50;
    a.finetune = -16;
    a.panning = 96;
    a.relativeNote = 12;
    XmSample b;
    b.sixteenBit = true;
    b.values = {1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000};
    b.loopType = XM_LOOP_PINGPONG;
    // The ping-pong loop covers values 2 to 5 of the 8.
    b.loopStart = 2;
    b.loopLength = 4;
    ins.samples = {a, b};
    for (int n = 48; n < 96; n++)
        ins.sampleMap[n] = 1;
    ins.volumeEnvelope.points = {{0, 64}, {10, 32}, {20, 48}, {40, 0}};
    ins.volumeEnvelope.sustain = 1;
    // Sustain at point 1 and a loop over points 1 to 2 both lie within the 4 points, so they pass
    // ExpectEnvelopeSound.
    ins.volumeEnvelope.loopStart = 1;
    ins.volumeEnvelope.loopEnd = 2;
    ins.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN | XM_ENV_LOOP;
    ins.panningEnvelope.points = {{0, 0}, {30, 64}};
    ins.panningEnvelope.type = XM_ENV_ON;
    ins.vibratoType = 1;
    ins.vibratoSweep = 2;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 4;
    ins.fadeout = 300;
    song.instruments.push_back(ins);
    // An instrument with no samples, so every one of its slots must come back as g_emptySample.
    XmInstrument silent;
    silent.name = "silent";
    song.instruments.push_back(silent);
    return song;
}
