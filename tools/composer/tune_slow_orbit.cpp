// "Slow Orbit": a slow melodic piece in F major at 72 BPM, sixteenths on the rows. A
// breathy flute carries a two-bar hook: a question that climbs a sixth and hangs on E
// over A minor, and an answer that turns and settles on the seventh of C, leaning
// back home. The hook returns four times, under Fmaj7 and under Dm9; between, it is
// sequenced a step down, inverted in the middle section and played by the piano. An FM
// electric piano breaks the chords, strings with a slow chorus hold the inner voice,
// the bass syncopates, and brushes, a long brush sweep and a rim keep time. The middle
// section stops dead for the flute alone; a drop leaves piano and strings by
// themselves before the last hook.
#include <string>

#include "tools/composer/bar_text.h"
#include "tools/composer/breath_sounds.h"
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/synth.h"
#include "tools/composer/tunes.h"

namespace {

enum { EPIANO = 1, STRINGS, FLUTE, BASS, BRUSH, RIM, SWISH };
enum { C_PIANO, C_STRINGS, C_FLUTE, C_BASS, C_BRUSH, C_RIM, C_SWISH, CHANNELS };

// Four chord tones, low to high, for each half bar; eight halves a section.
struct Half {
    const char* tones[4];
};
using Progression = Half[8];

const Progression INTRO = {
    {{"F-3", "C-4", "E-4", "A-4"}}, {{"F-3", "C-4", "E-4", "G-4"}}, // Fmaj9
    {{"F-3", "A-3", "C-4", "E-4"}}, {{"F-3", "A-3", "C-4", "E-4"}}, // Fmaj7
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"A#2", "F-3", "A-3", "C-4"}}, // Bbmaj7 Bb6
    {{"C-3", "F-3", "G-3", "A#3"}}, {{"C-3", "E-3", "G-3", "A#3"}}, // C7sus4 C7
};
// The hook's first harmony, then its sequence and a half cadence on C.
const Progression VERSE_A = {
    {{"F-3", "C-4", "E-4", "A-4"}}, {{"E-3", "A-3", "C-4", "G-4"}}, // Fmaj7 Am7/E
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"C-3", "F-3", "G-3", "A#3"}}, // Bbmaj7 C7sus4
    {{"G-2", "D-3", "F-3", "A#3"}}, {{"D-3", "A-3", "C-4", "F-4"}}, // Gm7 Dm7
    {{"C-3", "A#3", "D-4", "F-4"}}, {{"C-3", "G-3", "A#3", "E-4"}}, // Bb/C C7
};
// The same hook over Dm9, a borrowed Bbm6, and home.
const Progression VERSE_B = {
    {{"D-3", "A-3", "C-4", "E-4"}}, {{"A-2", "E-3", "G-3", "C-4"}}, // Dm9 Am7
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"C-3", "F-3", "G-3", "A#3"}}, // Bbmaj7 C7sus4
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"A#2", "F-3", "G-3", "C#4"}}, // Bbmaj7 Bbm6
    {{"C-3", "G-3", "A#3", "E-4"}}, {{"F-3", "A-3", "C-4", "G-4"}}, // C7 F(add9)
};
const Progression MIDDLE_A = {
    {{"G-2", "D-3", "F-3", "A#3"}}, {{"G-2", "D-3", "F-3", "A-3"}}, // Gm7 Gm9
    {{"C-3", "G-3", "A#3", "D-4"}}, {{"C-3", "E-3", "A#3", "D-4"}}, // C9
    {{"A-2", "E-3", "G-3", "C-4"}}, {{"D-3", "F#3", "C-4", "D#4"}}, // Am7 D7b9
    {{"G-2", "D-3", "F-3", "A#3"}}, {{"C-3", "G-3", "A#3", "E-4"}}, // Gm7 C7
};
const Progression MIDDLE_B = {
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"A#2", "F-3", "A-3", "C-4"}}, // Bbmaj7 Bb6
    {{"A-2", "E-3", "G-3", "C-4"}}, {{"A-2", "E-3", "G-3", "D-4"}}, // Am7 Am7(11)
    {{"G-2", "D-3", "F-3", "A#3"}}, {{"F-2", "D-3", "F-3", "A#3"}}, // Gm7 Gm7/F
    {{"C-3", "F-3", "G-3", "A#3"}}, {{"C-3", "E-3", "G-3", "A#3"}}, // C7sus4 C7
};

// Piano figures over a half bar (8 rows): chord-tone index per row, -1 nothing; 4 and
// up are the lower tones an octave higher.
const int FIGURES[4][8] = {
    {0, -1, -1, -1, 1, -1, -1, -1}, // one note a beat
    {0, -1, 1, -1, 2, -1, 3, -1},   // eighths rising
    {0, -1, -1, 2, 1, -1, 3, -1},   // a dotted figure
    {0, -1, 2, 3, -1, 5, 3, -1},    // a syncopated turn above
};

// The hook: question (over the first bar), answer (the second). Off-beat sixteenths at
// rows 3, 9 and 11 of a bar; C5 repeated across the beat; the sixth C5 - A5.
const char* HOOK = "0:A-4 3:C-5 4:C-5 8:A-5 11:G-5 14:E-5 | 0:F-5 3:E-5 4:D-5 8:C-5 9:D-5 11:C-5 12:A#4";
// Continuations: the question a step down over Gm7 and a half cadence; or the
// question inverted over Bb and Bbm6, and the answer coming home.
const char* VERSE_A_TAIL = "0:G-4 3:A#4 4:A#4 8:G-5 11:F-5 14:D-5 | 0:E-5 3:F-5 4:E-5 6:D-5 8:C-5";
const char* VERSE_B_TAIL = "0:D-5 3:F-5 4:F-5 8:A#4 11:C-5 14:C#5 | 0:C-5 3:A#4 4:A-4 7:G-4 8:F-4 14:===";
const char* VERSE_B_ORNATE = "0:D-5 3:F-5 4:F-5 6:G-5 8:A#4 11:C-5 14:C#5 | 0:C-5 3:A#4 4:A-4 5:A#4 7:G-4 8:F-4 "
                             "13:===";
// The middle: the hook's rhythm on Gm7 and C9, the flat ninth over D7; then the
// question inverted (falling a sixth), its answer, and a long climb into the stop.
const char* MIDDLE_A_LINE = "0:A#4 3:D-5 4:D-5 8:A#5 11:A-5 14:F-5 | 0:E-5 3:D-5 4:C-5 8:A#4 9:C-5 11:A#4 12:G-4 | "
                            "0:E-5 8:F#5 11:D#5 14:C-5 | 0:D-5 5:A#4 8:C-5 15:===";
const char* MIDDLE_B_LINE = "0:F-5 3:D-5 4:D-5 8:F-4 11:G-4 14:A#4 | 0:E-5 3:D-5 4:C-5 8:A-4 9:B-4 11:A-4 12:G-4 | "
                            "0:A#4 6:D-5 9:F-5 | 0:E-5x308 4:G-5 11:F-5 12:E-5";
// After the drop: long notes over the piano alone, the flute far back.
const char* DROP_LINE = "0:C-5 | 8:A-4 | 0:A#4 | 0:C-5 12:===";
// The coda: the question twice, the second time left hanging on the sixth.
const char* CODA_LINE = "0:A-4 3:C-5 4:C-5 8:A-5 11:G-5 14:E-5 | 0:F-5 8:E-5 | "
                        "0:A-4 3:C-5 4:C-5 8:A-5 | 0:G-5x304 6:F-5 12:===";

const char* BASS_INTRO = "0:F-2 | 0:F-2 8:F-2 | 0:A#1 8:A#1 | 0:C-2 8:C-2";
const char* BASS_VERSE_A = "0:F-2 6:F-2 8:E-2 14:A-2 | 0:A#1 7:A#1 8:C-2 12:C-2 | 0:G-1 6:D-2 8:D-2 11:F-2 | "
                           "0:C-2 8:C-2 12:E-2 14:G-2";
const char* BASS_VERSE_B = "0:D-2 6:A-2 8:A-1 14:C-2 | 0:A#1 7:A#1 8:C-2 12:C-2 | 0:A#1 6:F-2 8:A#1 14:A#1 | "
                           "0:C-2 4:C-2 8:F-1 14:F-2";
const char* BASS_MIDDLE_A = "0:G-1 8:D-2 14:F-2 | 0:C-2 6:C-2 8:G-1 12:A#1 | 0:A-1 8:D-2 12:F#2 | "
                            "0:G-1 8:C-2 12:A#1 14:E-2";
const char* BASS_MIDDLE_B = "0:A#1 8:F-2 | 0:A-1 8:E-2 11:A-1 | 0:G-1 8:F-1 | 0:C-2 6:C-2 8:===";

// Strings: one note a half bar, the chords' inner voice, chosen to sit a third,
// fourth or fifth from the flute rather than a second from it.
const char* STR_INTRO = ". . A-3 . A-3 . G-3 .";
const char* STR_VERSE_A = "A-3 E-4 A-3 G-3 A#3 D-4 A#3 G-3";
const char* STR_VERSE_B = "A-3 E-4 A-3 G-3 A-3 G-3 E-4 A-3";
const char* STR_MIDDLE_A = "A#3 D-4 G-3 G-3 C-4 C-4 A#3 E-4";
const char* STR_MIDDLE_B = "D-4 D-4 A-3 D-4 A#3 A#3 A#3 C-4";

// Brush bar rhythms (B accent, b soft, g a ghost) and rim bars (r on two and four).
const char* const BRUSH_BARS[] = {
    "B.b.B.bbB.b.B.bb", // 0 the basic shuffle
    "B.bbB.b.B.bbB.b.", // 1 pushed
    "B...B.b.B...B.bb", // 2 open
    "B.b.B.b.B.bbBbbb", // 3 fill
    "B...g...B...g...", // 4 sparse
    "B.bbB.bbB.bbBbbb", // 5 busy fill
    "b.b.b.b.b.b.b.g.", // 6 eighths, light
};
const char* const RIM_BARS[] = {
    "....r.......r...",
    "....r.......r..g",
    "....r..g.g..rgrr", // fill
    "............r...",
};

XmInstrument Strings()
{
    XmInstrument ins =
        ChorusPad("strings", 64, 24, {1, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12, 0.1, 0.08, 0.06}, 0x0B17u, true);
    ins.samples[0].loopType = XM_LOOP_PINGPONG;
    ins.volumeEnvelope = {{{0, 0}, {14, 46}, {40, 50}, {90, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    ins.fadeout = 1000;
    ins.samples[0].panning = 176;
    return ins;
}

void Piano(Sheet* s, const Progression& halves, int figure, int volume, int transpose, uint32_t seed)
{
    for (int h = 0; h < 8; ++h) {
        for (int r = 0; r < 8; ++r) {
            int tone = FIGURES[figure][r];
            if (tone < 0) {
                continue;
            }
            if (figure == 0 && h % 2 == 1) {
                tone += 2; // the second half of a bar climbs on from the first
            }
            XmCell c = Cell(halves[h].tones[tone % 4], EPIANO);
            c.note = (uint8_t)(c.note + transpose + (tone >= 4 ? 12 : 0));
            At(s, h * 8 + r, C_PIANO) = c;
        }
    }
    Dynamics(s, C_PIANO, volume, 8, seed);
    // A little spread: every other bar a touch left of centre, the others right.
    for (int r = 0; r < 64; r += 16) {
        Fx(s, r, C_PIANO, FX_PAN, r % 32 ? 0x88 : 0x70);
    }
}

// The hook's notes on the piano, over its own broken chords.
void PianoHook(Sheet* s, int volume)
{
    Sheet hook = NewSheet(CHANNELS);
    Notes(&hook, C_PIANO, EPIANO, 1, BarsByRow(HOOK));
    for (int r = 0; r < 32; ++r) {
        XmCell c = At(&hook, r, C_PIANO);
        if (c.note) {
            c.volume = (uint8_t)(0x10 + volume);
            At(s, r, C_PIANO) = c;
            At(s, r + 32, C_PIANO) = c;
        }
    }
}

void Brushes(Sheet* s, const int bars[4], const int rims[4])
{
    static const std::vector<Hit> kit = {{'b', BRUSH, "C-4", 44}, {'B', BRUSH, "C-4", 60}, {'g', BRUSH, "C-4", 30}};
    std::string line, rim;
    for (int b = 0; b < 4; ++b) {
        line += bars[b] < 0 ? std::string(16, '.') : BRUSH_BARS[bars[b]];
        rim += rims[b] < 0 ? std::string(16, '.') : RIM_BARS[rims[b]];
    }
    Hits(s, C_BRUSH, 1, line, kit);
    Hits(s, C_RIM, 1, rim, {{'r', RIM, "C-4", 54}, {'g', RIM, "C-4", 28}});
    // The off-beat sixteenths a little late: the lazy swing.
    for (int r = 2; r < 64; r += 4) {
        if (At(s, r, C_BRUSH).note && At(s, r, C_BRUSH).effect == 0) {
            Fx(s, r, C_BRUSH, FX_EXT, 0xD2);
        }
    }
    for (int r = 1; r < 64; r += 2) {
        if (At(s, r, C_BRUSH).note && At(s, r, C_BRUSH).effect == 0) {
            Fx(s, r, C_BRUSH, FX_EXT, 0xD1);
        }
    }
}

// A long sweep of the brush across the head on the given rows, drifting across.
void Sweeps(Sheet* s, const std::string& rows, int volume)
{
    Hits(s, C_SWISH, 2, rows, {{'w', SWISH, "C-4", (uint8_t)volume}, {'W', SWISH, "D-4", (uint8_t)(volume + 8)}});
    for (int r = 0; r < 64; r += 2) {
        if (At(s, r, C_SWISH).note) {
            Fx(s, r, C_SWISH, FX_PAN, r % 16 ? 0xA0 : 0x60);
            if (r + 1 < 64 && At(s, r + 1, C_SWISH).note == 0) {
                Fx(s, r + 1, C_SWISH, FX_PAN_SLIDE, r % 16 ? 0x02 : 0x20);
            }
        }
    }
}

void Flute(Sheet* s, const std::string& line, int volume, uint32_t seed)
{
    Notes(s, C_FLUTE, FLUTE, 1, line);
    Dynamics(s, C_FLUTE, volume, 6, seed);
    HoldVibrato(s, C_FLUTE, 4, 2, 0x23);
}

// Strings swelling into each chord and easing off.
void Strings(Sheet* s, const char* line, int volume)
{
    Notes(s, C_STRINGS, STRINGS, 8, line);
    for (int r = 0; r < 64; r += 8) {
        if (At(s, r, C_STRINGS).note) {
            Vol(s, r, C_STRINGS, (uint8_t)volume);
        }
        Fx(s, r + 2, C_STRINGS, FX_VOL_SLIDE, r % 16 ? 0x01 : 0x10);
        Fx(s, r + 5, C_STRINGS, FX_VIBRATO, 0x32);
        Fx(s, r + 6, C_STRINGS, FX_VIBRATO, 0x00);
    }
}

struct Section {
    const Progression* harmony;
    int figure;
    std::string flute; // empty: the flute rests
    const char* bass;
    const char* strings;
    int brush[4], rim[4];
    const char* sweeps;
    int pianoVolume, fluteVolume, stringVolume;
    uint32_t seed;
};

} // namespace

XmSong SlowOrbit()
{
    XmSong song;
    song.name = "Slow Orbit";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 72;

    // A brighter tine: more modulation at the strike, settling to a warm tone.
    XmInstrument piano = FmVoice("fm piano", 64, 2400, 1.0, 3.6, 0.5, 0.12, true);
    piano.volumeEnvelope = {{{0, 64}, {8, 44}, {60, 24}, {140, 0}}, 0, 0, 0, XM_ENV_ON};
    piano.samples[0].panning = 96;
    song.instruments.push_back(piano);
    song.instruments.push_back(Strings());
    // The flute: a soft tone whose partials drift, with breath noise puffing each cycle.
    XmInstrument flute =
        BreathVoice("flute", 128, 128, {1, 0.5, 0.3, 0.16, 0.08, 0.04, 0.02}, 0.06, 900.0, 2500.0, 1.4, 0, 0xF17Eu);
    // Level from the second tick on: a held note's tone is steady, its life in the loop.
    flute.volumeEnvelope = {{{0, 0}, {2, 56}, {3, 56}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    flute.fadeout = 1400;
    SetAutoVibrato(&flute, 0, 80, 5, 9);
    flute.samples[0].panning = 128;
    song.instruments.push_back(flute);
    XmInstrument bass = CycleVoice("round bass", 64, {1, 0.55, 0.22, 0.08}, true);
    bass.volumeEnvelope = {{{0, 64}, {20, 48}, {60, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 900;
    song.instruments.push_back(bass);
    // Brush taps: a short swish of band noise that still dies away over 0.8 s.
    XmInstrument brush = NoiseShot("brush", 0.8, 0.004, 0.07, 1800.0, 3500.0, 0.0, 0xB5B5u);
    brush.samples[0].panning = 168;
    song.instruments.push_back(brush);
    XmInstrument rim = SnareDrum(0.1, 400, 0.3, 0x2468u);
    rim.samples[0].panning = 100;
    song.instruments.push_back(rim);
    // The sweep: the brush drawn round the head, swelling in and fading over a second.
    XmInstrument swish = NoiseShot("sweep", 1.3, 0.22, 0.3, 1200.0, 3200.0, 0.0, 0x5E5Eu);
    song.instruments.push_back(swish);

    std::vector<Sheet> sheets;

    const Section SECTIONS[] = {
        // 1 the hook, then its sequence and a half cadence
        {&VERSE_A,
         0,
         BarsByRow(std::string(HOOK) + " | " + VERSE_A_TAIL),
         BASS_VERSE_A,
         STR_VERSE_A,
         {4, 0, 4, 3},
         {3, 0, 3, 1},
         "w... .... w... .... w... .... w... ....",
         19,
         62,
         34,
         0x10},
        // 2 the hook again over Dm9, and home
        {&VERSE_B,
         2,
         BarsByRow(std::string(HOOK) + " | " + VERSE_B_TAIL),
         BASS_VERSE_B,
         STR_VERSE_B,
         {0, 1, 0, 3},
         {0, 0, 0, 2},
         "w... .... .... .... w... .... .... ..w.",
         19,
         62,
         36,
         0x20},
        // 3 the piano's turn: it plays the hook; the strings louder
        {&VERSE_A,
         1,
         "",
         BASS_VERSE_A,
         STR_VERSE_A,
         {2, 2, 6, 5},
         {0, 0, 1, 2},
         "w... .... w... .... w... .... w.w.",
         36,
         0,
         40,
         0x30},
        // 4 the middle: the hook's rhythm on other chords
        {&MIDDLE_A,
         2,
         BarsByRow(MIDDLE_A_LINE),
         BASS_MIDDLE_A,
         STR_MIDDLE_A,
         {0, 1, 0, 5},
         {0, 0, 0, 2},
         ".... w... .... w... .... w... .... w...",
         19,
         62,
         36,
         0x40},
        // 5 the inversion, ending in a stop for the flute alone
        {&MIDDLE_B,
         3,
         BarsByRow(MIDDLE_B_LINE),
         BASS_MIDDLE_B,
         STR_MIDDLE_B,
         {1, 0, 1, 4},
         {0, 0, 1, 3},
         "w... .... w... .... w... .... w... ....",
         19,
         64,
         36,
         0x50},
        // 6 the hook back as it first came, the last bar a fuller fill
        {&VERSE_A,
         0,
         BarsByRow(std::string(HOOK) + " | " + VERSE_A_TAIL),
         BASS_VERSE_A,
         STR_VERSE_A,
         {4, 0, 4, 5},
         {3, 0, 3, 2},
         "w... .... w... .... w... .... w... w.w.",
         19,
         62,
         34,
         0x10},
        // 7 and over Dm9, ornamented
        {&VERSE_B,
         1,
         BarsByRow(std::string(HOOK) + " | " + VERSE_B_ORNATE),
         BASS_VERSE_B,
         STR_VERSE_B,
         {1, 0, 1, 3},
         {0, 1, 0, 2},
         "w... .... w... .... w... .... w... w...",
         21,
         64,
         38,
         0x70},
        // 8 the drop: piano and strings, the flute far off, no drums
        {&MIDDLE_B,
         0,
         BarsByRow(DROP_LINE),
         nullptr,
         STR_MIDDLE_B,
         {-1, -1, -1, -1},
         {-1, -1, -1, -1},
         ".... .... .... .... .... .... .... w...",
         18,
         44,
         24,
         0x80},
        // 9 the coda: the question twice over the first harmony
        {&VERSE_A,
         2,
         BarsByRow(CODA_LINE),
         BASS_VERSE_A,
         STR_VERSE_A,
         {6, 0, 4, 3},
         {3, 0, 3, 2},
         "w... .... .... .... w... .... .... ....",
         19,
         62,
         34,
         0x90},
    };

    // 0 the piano alone, a sweep, strings and bass entering; the song fades in.
    Sheet intro = NewSheet(CHANNELS);
    Piano(&intro, INTRO, 0, 34, 0, 0x01u);
    Strings(&intro, STR_INTRO, 30);
    Notes(&intro, C_BASS, BASS, 1, BarsByRow(BASS_INTRO));
    Dynamics(&intro, C_BASS, 30, 6, 0x02u);
    Sweeps(&intro, "w... .... .... .... w... .... w... w.w.", 30);
    Fx(&intro, 0, C_BRUSH, FX_GLOBAL, 0x1C);
    for (int r = 2; r < 48; r += 8) {
        Fx(&intro, r, C_BRUSH, 0x11, 0x10); // global volume up, slowly
    }
    Fx(&intro, 0, C_RIM, FX_SPEED, 72);
    Hits(&intro, C_RIM, 1, std::string(48, '.') + RIM_BARS[2], {{'r', RIM, "C-4", 30}, {'g', RIM, "C-4", 16}});
    sheets.push_back(intro);

    for (const Section& sec : SECTIONS) {
        Sheet s = NewSheet(CHANNELS);
        Piano(&s, *sec.harmony, sec.figure, sec.pianoVolume, 0, sec.seed);
        Strings(&s, sec.strings, sec.stringVolume);
        if (sec.bass) {
            Notes(&s, C_BASS, BASS, 1, BarsByRow(sec.bass));
            Dynamics(&s, C_BASS, 28, 6, sec.seed + 1);
        }
        Brushes(&s, sec.brush, sec.rim);
        Sweeps(&s, sec.sweeps, 34);
        if (!sec.flute.empty()) {
            Flute(&s, sec.flute, sec.fluteVolume, sec.seed + 2);
        }
        sheets.push_back(s);
    }
    // The piano's turn carries the hook in its top voice.
    PianoHook(&sheets[3], 40);
    // The stop: everything but the flute cuts out for the last two beats of the middle.
    Sheet& stop = sheets[5];
    for (int ch : {C_PIANO, C_STRINGS, C_BASS, C_BRUSH, C_RIM, C_SWISH}) {
        for (int r = 56; r < 64; ++r) {
            At(&stop, r, ch) = XmCell{};
        }
    }
    At(&stop, 56, C_PIANO) = Cell("...", 0, 0, FX_EXT, 0xC0);
    At(&stop, 56, C_STRINGS) = Cell("===", 0, 0);
    At(&stop, 56, C_SWISH) = Cell("...", 0, 0, FX_VOLUME, 0);
    // The drop fades the piano down a little each row of its last bar.
    for (int r = 49; r < 64; ++r) {
        if (At(&sheets[8], r, C_PIANO).note == 0) {
            Fx(&sheets[8], r, C_PIANO, FX_EXT, 0xB1);
        }
    }
    // The drop is quieter as a whole; the coda comes back at full level.
    Fx(&sheets[8], 0, C_BRUSH, FX_GLOBAL, 0x22);
    Fx(&sheets[9], 0, C_BRUSH, FX_GLOBAL, 0x3A);
    Fx(&sheets[1], 0, C_SWISH, FX_GLOBAL, 0x3A);
    // The last bar of the piano's turn and of the coda slow a touch before the change.
    Fx(&sheets[3], 63, C_PIANO, FX_EXT, 0xE1);
    Fx(&sheets[9], 60, C_PIANO, FX_EXT, 0xE2);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    song.restart = 1;
    AddKeyOffs(&song, 8);
    return song;
}

TuneLayout SlowOrbitParts()
{
    return {4,
            4,
            {{"flute", PartRole::Lead, {C_FLUTE}, {}},
             {"e-piano", PartRole::Chords, {C_PIANO}, {}},
             {"strings", PartRole::Pad, {C_STRINGS}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"brushes", PartRole::Hat, {C_BRUSH}, {}},
             {"rim", PartRole::Percussion, {C_RIM}, {}},
             {"brush sweep", PartRole::Noise, {C_SWISH}, {}}}};
}
