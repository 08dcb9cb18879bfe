// Envelopes (points, sustain, release, panning), auto-vibrato and the vibrato and
// auto-vibrato waveforms.
#include <vector>

#include "music/modulation.h"
#include "tests/music/player_fixture.h"

namespace {

XmSong EnvelopeSong(const std::vector<XmCell>& cells, const std::vector<XmEnvelopePoint>& points, uint8_t type,
                    uint8_t sustain = 0)
{
    XmSong s = OneChannelSong(cells, 6);
    s.instruments[0].volumeEnvelope.points = points;
    s.instruments[0].volumeEnvelope.type = type;
    s.instruments[0].volumeEnvelope.sustain = sustain;
    return s;
}

TEST_F(PlayerTest, VolumeEnvelopeMeetsEveryPointExactly)
{
    // Step -64 * 65536 / 10 truncated: 64, 57.6, 51.2, ... floored, and exactly 0 at x 10.
    Start(EnvelopeSong({Cell("C-4", 1), XmCell{}}, {{0, 64}, {10, 0}}, XM_ENV_ON));
    std::vector<int> out;
    for (int t = 0; t < 12; t++) {
        Tick();
        out.push_back(VolEnv().out);
    }
    EXPECT_EQ(out, (std::vector<int>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0}));
    EXPECT_EQ(VolEnv().done, 1);
}

TEST_F(PlayerTest, SustainHoldsUntilKeyOffAndMovesOnThatTick)
{
    Start(EnvelopeSong({Cell("C-4", 1), XmCell{}, Cell("===", 0)}, {{0, 64}, {4, 32}, {8, 0}},
                       XM_ENV_ON | XM_ENV_SUSTAIN, 1));
    std::vector<int> out;
    for (int t = 0; t < 18; t++) {
        Tick();
        out.push_back(VolEnv().out);
    }
    EXPECT_EQ(out, (std::vector<int>{64, 56, 48, 40, 32, 32, /* held */ 32, 32, 32, 32, 32, 32,
                                     /* released on tick 0 */ 32, 24, 16, 8, 0, 0}));
}

TEST_F(PlayerTest, EnvelopeLoopRepeatsAfterRelease)
{
    // Loop from point 1 (x 2) to point 2 (x 4): 64, 48, 32, 16, 0 -> back to 32 at x 2.
    XmSong s =
        EnvelopeSong({Cell("C-4", 1), Cell("===", 0)}, {{0, 64}, {2, 32}, {4, 0}, {6, 64}}, XM_ENV_ON | XM_ENV_LOOP);
    s.instruments[0].volumeEnvelope.loopStart = 1;
    s.instruments[0].volumeEnvelope.loopEnd = 2;
    Start(s);
    std::vector<int> out;
    for (int t = 0; t < 10; t++) {
        Tick();
        out.push_back(VolEnv().out);
    }
    EXPECT_EQ(out, (std::vector<int>{64, 48, 32, 16, 32, 16, 32, 16, 32, 16}));
}

TEST_F(PlayerTest, SustainOnTheLoopEndDoesNotHold)
{
    // The loop is tested first: reaching point 2 jumps back to point 1 before the
    // sustain point is looked at, so the envelope loops with the note still held.
    XmSong s = EnvelopeSong({Cell("C-4", 1), XmCell{}}, {{0, 64}, {2, 32}, {4, 0}, {6, 64}},
                            XM_ENV_ON | XM_ENV_SUSTAIN | XM_ENV_LOOP, 2);
    s.instruments[0].volumeEnvelope.loopStart = 1;
    s.instruments[0].volumeEnvelope.loopEnd = 2;
    Start(s);
    std::vector<int> out;
    for (int t = 0; t < 8; t++) {
        Tick();
        out.push_back(VolEnv().out);
    }
    EXPECT_EQ(out, (std::vector<int>{64, 48, 32, 16, 32, 16, 32, 16}));
    EXPECT_EQ(Ch().keyOff, 0);
}

struct PanEnvelopeCase {
    const char* name;
    uint8_t samplePan, envelopeY;
    int32_t voicePan;
};

const PanEnvelopeCase PAN_ENVELOPE_CASES[] = {
    {"centre_envelope_0", 128, 0, 0},     // fully to 0
    {"centre_envelope_64", 128, 64, 255}, // 128 + 4 * 32, clamped
    {"centre_envelope_32", 128, 32, 128}, // 32 is no change
    {"pan_16_envelope_0", 16, 0, 16},     // within 32 of an edge the envelope does nothing
    {"pan_240_envelope_64", 240, 64, 240},
};

class PanningEnvelope : public PlayerTableTest<PanEnvelopeCase> {};

TEST_P(PanningEnvelope, Extremes)
{
    const PanEnvelopeCase& c = GetParam();
    XmSong s = OneChannelSong({Cell("C-4", 1)});
    s.instruments[0].samples[0].panning = c.samplePan;
    s.instruments[0].panningEnvelope.points = {{0, c.envelopeY}, {10, c.envelopeY}};
    s.instruments[0].panningEnvelope.type = XM_ENV_ON;
    Start(s);
    Tick();
    EXPECT_EQ(Ch().voice->pan, c.voicePan);
}

INSTANTIATE_TEST_SUITE_P(Table, PanningEnvelope, ::testing::ValuesIn(PAN_ENVELOPE_CASES), NameOfCase());

TEST_F(PlayerTest, AutoVibratoSweepFadesIn)
{
    // Square (64 while the phase is below 128), depth 8, rate 1: full offset 8 * 64 >> 6.
    XmSong s = OneChannelSong({Cell("C-4", 1), XmCell{}, XmCell{}});
    s.instruments[0].vibratoType = 1;
    s.instruments[0].vibratoDepth = 8;
    s.instruments[0].vibratoSweep = 10;
    s.instruments[0].vibratoRate = 1;
    Start(s);
    std::vector<int> delta;
    for (int t = 0; t < 13; t++) {
        Tick();
        delta.push_back(Ch().periodDelta);
    }
    // (k * 512 / 10) >> 6 on tick k.
    EXPECT_EQ(delta, (std::vector<int>{0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 8, 8}));
}

TEST_F(PlayerTest, UndefinedAutoVibratoTypePlaysAsSine)
{
    for (int q : {0, 1, 32, 64, 100, 192, 255})
        EXPECT_EQ(AutoVibratoValue(7, q), AutoVibratoValue(0, q)) << q;
}

TEST_F(PlayerTest, AutoVibratoWaveforms)
{
    const int q[12] = {0, 1, 32, 64, 96, 127, 128, 129, 160, 192, 224, 255};
    const int v[4][12] = {
        {0, 2, 45, 64, 45, 2, 0, -2, -45, -64, -45, -2},
        {64, 64, 64, 64, 64, 64, -64, -64, -64, -64, -64, -64},
        {0, -1, -16, -32, -48, -64, 64, 63, 48, 32, 16, 0},
        {0, 0, 16, 32, 48, 63, 64, -64, -48, -32, -16, -1},
    };
    for (int type = 0; type < 4; type++)
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(AutoVibratoValue(uint8_t(type), q[i]), v[type][i]) << "type " << type << " q " << q[i];
}

TEST_F(PlayerTest, VibratoAmplitudesAndOffsets)
{
    const int sinePhase[] = {0, 1, -1, 2, 4, 8, 12, 15, 16, -16, 17, 24, 31, -32};
    const int sine[] = {0, 25, 25, 50, 98, 181, 237, 255, 256, 256, 255, 181, 25, 0};
    for (size_t i = 0; i < sizeof sine / sizeof sine[0]; i++)
        EXPECT_EQ(SineAmplitude(sinePhase[i]), sine[i]) << "phase " << sinePhase[i];

    // Ramp amplitudes 0, 8, 128, 248, 255, 247, 127, 7; depth 15: (15 a >> 5) & ~3,
    // negated for phases >= 0.
    struct Case {
        uint8_t waveform;
        int8_t phase;
        int expected;
    };
    const Case cases[] = {
        {0, 16, -120}, {0, -16, 120}, // the largest offset
        {1, 0, 0},     {1, 1, 0},     {1, 16, -60}, {1, 31, -116}, {1, -32, 116},
        {1, -31, 112}, {1, -16, 56},  {1, -1, 0},   {2, 5, -116},  {3, -5, 116}, // square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "waveform " << int(c.waveform) << " phase " << int(c.phase));
        Channel ch = {};
        ch.waveforms = c.waveform;
        ch.vibratoPos = c.phase;
        ch.vibratoDepth = 15;
        ApplyVibrato(&ch);
        EXPECT_EQ(ch.periodDelta, c.expected);
        EXPECT_TRUE(ch.flags & FLAG_FREQUENCY);
    }
}

TEST_F(PlayerTest, EnvelopePositionEffect)
{
    // L05 on (0,64)-(10,0): halfway along the segment, 64 + 5 * step.
    Start(EnvelopeSong({Cell("C-4", 1), Cell("---", 0, 0, 0x15, 0x05)}, {{0, 64}, {10, 0}}, XM_ENV_ON));
    Tick(7);
    EXPECT_EQ(VolEnv().out, 32);
    EXPECT_EQ(VolEnv().tick, 6); // one past the value's tick, as after a step
    Tick();
    EXPECT_EQ(VolEnv().out, 25); // continues from there
}

TEST_F(PlayerTest, EnvelopePositionBeyondTheLastPointEndsTheEnvelope)
{
    Start(EnvelopeSong({Cell("C-4", 1), Cell("---", 0, 0, 0x15, 0x20)}, {{0, 64}, {10, 16}}, XM_ENV_ON));
    Tick(7);
    EXPECT_EQ(VolEnv().out, 16);
    EXPECT_EQ(VolEnv().done, 1);
    Tick();
    EXPECT_EQ(VolEnv().out, 16);
}

// Effect L on row 1 of a 12-point envelope, x = 4i and y = 64 - 5i (a step of -1.25 a
// tick, so tick t has the value 64 - 1.25t, floored). The reference players go on from
// tick n + 1 after an L to tick n and never meet a point twice; past the last point the
// envelope ends there. Loop, sustain and key-off act on a point that L lands on.
struct EnvelopePositionCase {
    const char* name;
    uint8_t param;
    uint8_t type;      // XM_ENV_* besides XM_ENV_ON
    uint8_t sustain;   // point index
    uint8_t loopStart; // point indices
    uint8_t loopEnd;
    std::vector<int> out; // volEnv.out on the six ticks of row 1 and the first of row 2
};

const EnvelopePositionCase ENVELOPE_POSITION_CASES[] = {
    {"L06 inside a segment", 0x06, 0, 0, 0, 0, {56, 55, 54, 52, 51, 50, 49}},
    {"L08 on point 2", 0x08, 0, 0, 0, 0, {54, 52, 51, 50, 49, 47, 46}},
    {"L00 on point 0", 0x00, 0, 0, 0, 0, {64, 62, 61, 60, 59, 57, 56}},
    {"L2B inside the last segment", 0x2B, 0, 0, 0, 0, {10, 9, 9, 9, 9, 9, 9}},
    {"L2C on the 12th point, the last", 0x2C, 0, 0, 0, 0, {9, 9, 9, 9, 9, 9, 9}},
    {"L2D one past the last point", 0x2D, 0, 0, 0, 0, {9, 9, 9, 9, 9, 9, 9}},
    {"LFF far past the last point", 0xFF, 0, 0, 0, 0, {9, 9, 9, 9, 9, 9, 9}},
    {"L0A before the sustain point 3 reaches it and holds",
     0x0A,
     XM_ENV_SUSTAIN,
     3,
     0,
     0,
     {51, 50, 49, 49, 49, 49, 49}},
    {"L0C on the sustain point holds", 0x0C, XM_ENV_SUSTAIN, 3, 0, 0, {49, 49, 49, 49, 49, 49, 49}},
    {"L0C on the loop end 3 goes back to point 1", 0x0C, XM_ENV_LOOP, 0, 1, 3, {59, 57, 56, 55, 54, 52, 51}},
    {"L2C on the last point as loop end loops every 4 ticks",
     0x2C,
     XM_ENV_LOOP,
     0,
     10,
     11,
     {14, 12, 11, 10, 14, 12, 11}},
};

class EnvelopePosition : public PlayerTableTest<EnvelopePositionCase> {};

TEST_P(EnvelopePosition, PerTick)
{
    const EnvelopePositionCase& c = GetParam();
    std::vector<XmEnvelopePoint> points;
    for (int i = 0; i < 12; i++)
        points.push_back({uint16_t(4 * i), uint16_t(64 - 5 * i)});
    XmSong s = EnvelopeSong({Cell("C-4", 1), Cell("---", 0, 0, 0x15, c.param), XmCell{}}, points,
                            uint8_t(XM_ENV_ON | c.type), c.sustain);
    s.instruments[0].volumeEnvelope.loopStart = c.loopStart;
    s.instruments[0].volumeEnvelope.loopEnd = c.loopEnd;
    Start(s);
    Tick(6);
    std::vector<int> out;
    for (size_t t = 0; t < c.out.size(); t++) {
        Tick();
        out.push_back(VolEnv().out);
    }
    EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Table, EnvelopePosition, ::testing::ValuesIn(ENVELOPE_POSITION_CASES), NameOfCase());

} // namespace
