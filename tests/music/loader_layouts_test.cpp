// Layouts beyond the plain 0x0104 file: the older 0x0102/0x0103 order (instruments,
// patterns, then all sample data), instruments of up to 32 samples, 4-bit ADPCM sample
// data, unknown versions, and a one-point envelope as it plays.
#include <string>

#include "music/mixer.h"
#include "tests/music/player_fixture.h"

namespace {

// Two patterns at the row-count extremes of a one-byte field, and two instruments with
// an 8-bit forward loop, a 16-bit ping-pong loop and an unlooped 8-bit sample.
XmSong LayoutSong(uint16_t version)
{
    XmSong song = ValidSong();
    song.version = version;
    song.patterns[1].rows = 256;
    song.patterns[1].cells.resize(256 * 4);
    song.patterns[1].cells[255 * 4 + 2] = Cell("A-4", 2, 0x30);
    XmPattern one = PatternFromText(4, {"C-1 02 .. ... | --- .. .. ... | --- .. .. ... | D-2 01 .. 000"});
    song.patterns.push_back(one);
    song.orders = {0, 1, 2};
    XmSample plain;
    plain.values = {5, -5, 10, -10, 127, -128};
    song.instruments[1].samples.push_back(plain);
    return song;
}

void ExpectSameSong(const Module* a, const Module* b)
{
    ASSERT_EQ(a->patternCount, b->patternCount);
    for (int p = 0; p < a->patternCount; p++) {
        SCOPED_TRACE(p);
        ASSERT_EQ(a->patterns[p].rows, b->patterns[p].rows);
        for (int i = 0; i < a->patterns[p].rows * a->channelCount; i++) {
            const PatternCell& x = a->patterns[p].cells[i];
            const PatternCell& y = b->patterns[p].cells[i];
            EXPECT_TRUE(x.note == y.note && x.instrument == y.instrument && x.volume == y.volume &&
                        x.effect == y.effect && x.param == y.param)
                << "cell " << i;
        }
    }
    ASSERT_EQ(a->instrumentCount, b->instrumentCount);
    for (int i = 0; i < a->instrumentCount; i++) {
        const Instrument& x = a->instruments[i];
        const Instrument& y = b->instruments[i];
        ASSERT_EQ(x.sampleCount, y.sampleCount);
        EXPECT_EQ(x.volumeType, y.volumeType);
        EXPECT_EQ(x.fadeout, y.fadeout);
        for (int k = 0; k < x.sampleCount; k++) {
            const Sample* s = x.samples[k];
            const Sample* t = y.samples[k];
            ASSERT_EQ(s->length, t->length);
            EXPECT_EQ(s->loopType, t->loopType);
            EXPECT_EQ(s->loopStart, t->loopStart);
            EXPECT_EQ(s->loopLength, t->loopLength);
            for (uint32_t v = 0; v < s->length + SAMPLE_GUARD_VALUES; v++)
                EXPECT_EQ(s->data[v], t->data[v]) << "instrument " << i << " sample " << k << " value " << v;
        }
    }
}

TEST(LoaderLayouts, OldVersionsLoadAsTheCurrentOne)
{
    Module* current = LoadXmSong(LayoutSong(0x0104));
    ASSERT_NE(current, nullptr);
    for (uint16_t version : {uint16_t(0x0102), uint16_t(0x0103)}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        XmLayout layout;
        std::vector<uint8_t> bytes = WriteXm(LayoutSong(version), &layout);
        // The old order: instruments first, the patterns after them, the data last.
        ASSERT_LT(layout.instruments[1], layout.patterns[0]);
        ASSERT_LT(layout.patterns[2], layout.sampleData[0][0]);
        Module* m = LoadImage(bytes);
        ASSERT_NE(m, nullptr) << LastLoadError();
        ExpectSoundModule(m);
        EXPECT_EQ(m->patterns[1].rows, 256); // 0x0102: the byte 255
        EXPECT_EQ(m->patterns[2].rows, 1);   // 0x0102: the byte 0
        EXPECT_EQ(CellAt(m, 1, 255, 2).note, 58);
        EXPECT_EQ(CellAt(m, 2, 0, 3).note, 27);
        EXPECT_EQ(m->instruments[1].samples[0]->data[4], 127 * 256);
        EXPECT_EQ(m->instruments[1].samples[0]->data[5], -128 * 256);
        ExpectSameSong(m, current);
        ReleaseSong(m);
    }
    ReleaseSong(current);
}

TEST(LoaderLayouts, OldVersionBytesAtTheirPlaces)
{
    XmLayout layout;
    std::vector<uint8_t> bytes = WriteXm(LayoutSong(0x0102), &layout);
    // An 8-byte pattern header whose sixth byte holds rows - 1.
    EXPECT_EQ(bytes[layout.patterns[1]], 8);
    EXPECT_EQ(bytes[layout.patterns[1] + 5], 255);
    EXPECT_EQ(layout.patterns[1] + 8 + (bytes[layout.patterns[1] + 6] | bytes[layout.patterns[1] + 7] << 8),
              layout.patterns[2]);
    // Sample headers follow their instrument's header directly; no data between.
    EXPECT_EQ(layout.sampleHeaders[0][1] + 40, layout.instruments[1]);
}

TEST(LoaderLayouts, UnknownVersionsRefusedByName)
{
    for (uint16_t version : {uint16_t(0x0000), uint16_t(0x0101), uint16_t(0x0105), uint16_t(0x0401)}) {
        SCOPED_TRACE(version);
        XmSong song = ValidSong();
        song.version = version;
        EXPECT_EQ(LoadXmSong(song), nullptr);
        char expected[80];
        std::snprintf(expected, sizeof expected, "unsupported XM version 0x%04X (0x0102 to 0x0104 load)", version);
        EXPECT_STREQ(LastLoadError(), expected);
    }
}

// 23 samples; notes from C-4 go to samples 16..22, and sample 20 holds 4 KB of sound.
XmSong WideInstrumentSong(uint16_t version)
{
    XmSong song = OneChannelSong({Cell("C-4", 1), XmCell{}, Cell("C#4", 1), XmCell{}, Cell("D-4", 2)});
    song.version = version;
    XmInstrument ins;
    for (int k = 0; k < 23; k++) {
        XmSample s;
        s.values = {int32_t(k), int32_t(-k)};
        s.volume = 64;
        ins.samples.push_back(s);
    }
    ins.samples[20].values = SineWave(64, 64, 100);
    ins.samples[20].loopType = XM_LOOP_FORWARD;
    ins.samples[20].loopLength = 4096;
    ins.sampleMap[48] = 20; // C-4
    ins.sampleMap[49] = 25; // C#4: a sample the instrument does not have
    for (int n = 50; n < 56; n++)
        ins.sampleMap[n] = uint8_t(16 + (n - 50));
    song.instruments[0] = ins;
    song.instruments.push_back(SingleSampleInstrument(LoopedSample()));
    return song;
}

class WideInstrument : public PlayerTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(WideInstrument, SampleTwentyPlaysAndTheFileStaysInStep)
{
    Start(WideInstrumentSong(GetParam()));
    ExpectSoundModule(song);
    const Instrument& ins = song->instruments[0];
    ASSERT_EQ(ins.sampleCount, 23);
    EXPECT_EQ(ins.samples[20]->length, 4096u);
    EXPECT_EQ(ins.samples[22]->data[1], -22 * 256);
    for (int k = 23; k < MAX_SAMPLES_PER_INSTRUMENT; k++)
        EXPECT_EQ(ins.samples[k], &g_emptySample);
    // The instrument after it was read from the right place.
    EXPECT_EQ(song->instruments[1].samples[0]->length, 1024u);

    std::vector<float> mix(2 * 600, 0.0f);
    Tick();
    EXPECT_EQ(g_voices[0].sample, ins.samples[20]);
    MixVoices(mix.data(), 600);
    float peak = 0.0f;
    for (float x : mix)
        peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 50.0f * 256 * 0.3f);

    Tick(12); // row 2: C#4 names sample 25, which is not there: silence
    Voice* now = Ch().voice;
    ASSERT_NE(now, &g_voices[0]); // the C-4 fades out on voice 0
    EXPECT_TRUE(now->sample == nullptr || now->sample->data == nullptr);
    g_voices[0].sample = nullptr;
    std::fill(mix.begin(), mix.end(), 0.0f);
    MixVoices(mix.data(), 600);
    for (float x : mix)
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(now->sample, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, WideInstrument, testing::Values(uint16_t(0x0103), uint16_t(0x0104)));

TEST(LoaderLayouts, AdpcmSampleDecodesToKnownValues)
{
    for (uint16_t version : {uint16_t(0x0102), uint16_t(0x0104)}) {
        SCOPED_TRACE(version);
        XmSong song = ValidSong();
        song.version = version;
        XmSample packed;
        packed.adpcm = true;
        const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
        std::copy(table, table + 16, packed.adpcmTable);
        packed.adpcmIndices = {1, 3, 7, 7, 15, 8, 0}; // odd: the last byte's high nibble is unused
        packed.loopType = XM_LOOP_FORWARD;
        packed.loopStart = 2;
        packed.loopLength = 5;
        XmSample after;
        after.values = {3, 6, 9};
        song.instruments[1].samples = {packed, after};
        Module* m = LoadXmSong(song);
        ASSERT_NE(m, nullptr) << LastLoadError();
        ExpectSoundModule(m);
        const Sample* s = m->instruments[1].samples[0];
        ASSERT_EQ(s->length, 7u);
        // 0+1, +4, +64, +64 wraps to -123, -128 wraps to 5, -1, +0.
        const int expected[7] = {1, 5, 69, -123, 5, 4, 4};
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(s->data[i], expected[i] * 256) << i;
        EXPECT_EQ(s->data[7], 69 * 256); // forward guard: the loop start's value
        // 16 table bytes and 4 packed bytes later, the next sample is read in step.
        const Sample* t = m->instruments[1].samples[1];
        ASSERT_EQ(t->length, 3u);
        EXPECT_EQ(t->data[2], 9 * 256);
        ReleaseSong(m);
    }
}

TEST(LoaderLayouts, AdpcmMarkOnSixteenBitDataIgnored)
{
    XmSong song = ValidSong();
    song.instruments[0].samples[1].reservedField = 0xAD; // the 16-bit ping-pong sample
    Module* m = LoadXmSong(song);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->instruments[0].samples[1]->data[7], -4000);
    ReleaseSong(m);
}

TEST(LoaderLayouts, AdpcmDataCutShort)
{
    XmSong song = ValidSong();
    XmSample packed;
    packed.adpcm = true;
    packed.adpcmTable[1] = 3;
    packed.adpcmIndices.assign(40, 1);
    song.instruments[1].samples = {packed};
    std::vector<uint8_t> bytes = WriteXm(song);
    bytes.resize(bytes.size() - 15); // 5 of the 20 packed bytes remain
    Module* m = LoadImage(bytes);
    ASSERT_NE(m, nullptr);
    ExpectSoundModule(m);
    const Sample* s = m->instruments[1].samples[0];
    ASSERT_EQ(s->length, 10u);
    EXPECT_EQ(s->data[9], 30 * 256);
    ReleaseSong(m);
}

// The envelope mend cuts (0,16) (0,64) (10,64) to its first point: the note holds at
// 16 and, after key-off, fades out as usual instead of being cut.
TEST_F(PlayerTest, OnePointEnvelopeHoldsAndFadesAfterKeyOff)
{
    XmSong s = OneChannelSong({Cell("C-4", 1), XmCell{}, Cell("===", 0), XmCell{}}, 3);
    s.instruments[0].volumeEnvelope.points = {{0, 16}, {0, 64}, {10, 64}};
    s.instruments[0].volumeEnvelope.type = XM_ENV_ON;
    s.instruments[0].fadeout = 4096;
    Start(s);
    std::vector<int> env, fade;
    for (int t = 0; t < 12; t++) {
        Tick();
        env.push_back(Ch().volEnv.out);
        fade.push_back(Ch().fadeout);
    }
    EXPECT_EQ(env, std::vector<int>(12, 16));
    // Key-off on tick 6: the fade-out runs 65536 down by 8192 a tick (4096 doubled).
    EXPECT_EQ(fade,
              (std::vector<int>{65536, 65536, 65536, 65536, 65536, 65536, 57344, 49152, 40960, 32768, 24576, 16384}));
    EXPECT_GT(g_voices[0].volume, 0);
}

} // namespace
