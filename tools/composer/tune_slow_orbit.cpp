// "Slow Orbit": a slow melodic piece in F major at 72 BPM. An FM electric piano plays
// broken chords (Fmaj7 | Em7 A7 | Dm7 | Bbmaj7 C7) in three figures, strings with a
// ping-pong loop hold the harmony, a breathy flute with delayed vibrato carries the
// tune, and a brushed kit keeps time quietly with a lazy swing. A middle section
// turns to Bbmaj7 Am7 | Gm7 C7 | Fmaj7 Dm7 | Gm7 C7; the second half lifts the tune
// an octave, and its return is ornamented.
#include <string>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/synth.h"
#include "tools/composer/tunes.h"

namespace {

enum { EPIANO = 1, STRINGS, FLUTE, BASS, BRUSH, RIM };
enum { C_PIANO, C_STRINGS, C_FLUTE, C_BASS, C_BRUSH, C_RIM, CHANNELS };

// Four chord tones, low to high, for each half bar.
struct Half {
    const char* tones[4];
};

const Half VERSE[8] = {
    {{"F-3", "C-4", "E-4", "A-4"}}, {{"F-3", "C-4", "E-4", "A-4"}}, // Fmaj7
    {{"E-3", "B-3", "D-4", "G-4"}}, {{"A-2", "E-3", "G-3", "C#4"}}, // Em7 A7
    {{"D-3", "A-3", "C-4", "F-4"}}, {{"D-3", "A-3", "C-4", "F-4"}}, // Dm7
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"C-3", "G-3", "A#3", "E-4"}}, // Bbmaj7 C7
};
const Half MIDDLE[8] = {
    {{"A#2", "F-3", "A-3", "D-4"}}, {{"A-2", "E-3", "G-3", "C-4"}}, // Bbmaj7 Am7
    {{"G-2", "D-3", "F-3", "A#3"}}, {{"C-3", "G-3", "A#3", "E-4"}}, // Gm7 C7
    {{"F-3", "C-4", "E-4", "A-4"}}, {{"D-3", "A-3", "C-4", "F-4"}}, // Fmaj7 Dm7
    {{"G-2", "D-3", "F-3", "A#3"}}, {{"C-3", "G-3", "A#3", "E-4"}}, // Gm7 C7
};

// Piano figures over a half bar (8 rows): chord-tone index per row, -1 nothing.
const int FIGURES[3][8] = {
    {0, -1, -1, -1, 1, -1, -1, -1}, // one note a beat, rising over the bar
    {0, -1, 1, -1, 2, -1, 3, -1},   // eighths
    {0, -1, -1, 2, 1, -1, 3, -1},   // a dotted figure
};

const char* STRINGS_VERSE = "A-3 . G-3 . F-3 . . E-3";
const char* STRINGS_MIDDLE = "D-4 C-4 A#3 . A-3 . A#3 .";
const char* BASS_VERSE = "F-2 . . C-3 | E-2 . A-1 . | D-2 . . A-2 | A#1 . C-2 . |";
const char* BASS_MIDDLE = "A#1 . A-1 . | G-1 . C-2 . | F-2 . D-2 . | G-1 . C-2 G-1 |";
const char* BASS_WALK = "F-2 . A-2 C-3 | E-2 . A-1 C#2 | D-2 . F-2 A-2 | A#1 . C-2 E-2 |";

const char* FLUTE_A = "C-5 . . . . . A-4 . | B-4 . . . C#5 . E-5 . | F-5 . . . . . E-5 . | D-5 . . . C-5 . . . |";
const char* FLUTE_A_ORN = "C-5 . . . D-5 C-5 A-4 . | B-4 . . . C#5 . E-5 . | F-5 . G-5 F-5 . . E-5 . | "
                          "D-5 . . . C-5 . . . |";
const char* FLUTE_B = "A-4 . . . C-5 . . . | G-4 . . . . . A-4 . | F-4 . . . A-4 . D-5 . | C-5 . . . . . === . |";
const char* FLUTE_B_ORN = "A-4 . . . C-5 . D-5 . | G-4 . . . . . A-4 . | F-4 . A-4 . D-5 . F-5 . | "
                          "E-5 . C-5 . . . === . |";
const char* FLUTE_C = "D-5 . . . F-5 . E-5 . | D-5 . . . C-5 . A#4 . | A-4 . . . C-5 . F-5x308 . | "
                      "A#4 . . . G-4 . E-4 . |";
const char* FLUTE_D = "F-5 . . . E-5 . D-5 . | C-5 . . . E-5 . G-5 . | A-5 . . . G-5 . F-5 . | "
                      "E-5 . . . D-5 . === . |";

XmInstrument Strings()
{
    XmInstrument ins = ChorusPad("strings", 64, 24, {1, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12, 0.1, 0.08, 0.06}, 0x0B17u, true);
    ins.samples[0].loopType = XM_LOOP_PINGPONG;
    ins.volumeEnvelope = {{{0, 0}, {14, 46}, {40, 50}, {90, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    ins.fadeout = 1000;
    ins.samples[0].panning = 196;
    return ins;
}

void Piano(Sheet* s, const Half* halves, int figure, int volume, int transpose, uint32_t seed)
{
    for (int h = 0; h < 8; ++h) {
        for (int r = 0; r < 8; ++r) {
            int tone = FIGURES[figure][r];
            if (tone < 0) {
                continue;
            }
            // The second half of a bar climbs on from the first when the chord stays.
            if (figure == 0 && h % 2 == 1) {
                tone += 2;
            }
            XmCell c = Cell(halves[h].tones[tone % 4], EPIANO);
            c.note = (uint8_t)(c.note + transpose + (tone >= 4 ? 12 : 0));
            At(s, h * 8 + r, C_PIANO) = c;
        }
    }
    Dynamics(s, C_PIANO, volume, 8, seed);
}

// Brushes with the off-beat sixteenths a little late, and a rim on two and four.
void Brushes(Sheet* s, bool busy)
{
    Hits(s, C_BRUSH, 2, Repeat(busy ? "B.bbB.bb" : "B.b.B.bb", 4), {{'b', BRUSH, "C-4", 18}, {'B', BRUSH, "C-4", 26}});
    for (int r = 2; r < 64; r += 4) {
        if (At(s, r, C_BRUSH).note) {
            Fx(s, r, C_BRUSH, FX_EXT, 0xD2);
        }
    }
    Hits(s, C_RIM, 8, "..r...r.", {{'r', RIM, "C-4", 30}});
    if (busy) {
        Hits(s, C_RIM, 2, "......g.", {{'g', RIM, "C-4", 14}}, 48);
    }
}

void Flute(Sheet* s, const char* line, int transpose, int volume, uint32_t seed)
{
    Notes(s, C_FLUTE, FLUTE, 2, line);
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(s, r, C_FLUTE);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + transpose);
        }
    }
    Dynamics(s, C_FLUTE, volume, 6, seed);
    HoldVibrato(s, C_FLUTE, 6, 3, 0x24);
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
    }
}

struct Section {
    bool middle;
    int figure;
    const char* flute;
    int fluteTranspose;
    const char* bass;
    bool brushes, busy;
    int strings;
    uint32_t seed;
};

const Section SECTIONS[] = {
    {false, 0, FLUTE_A, 0, BASS_VERSE, true, false, 40, 0x10},       // 1 the tune
    {false, 0, FLUTE_B, 0, BASS_VERSE, true, false, 40, 0x20},       // 2 its answer
    {false, 1, nullptr, 0, BASS_WALK, false, false, 44, 0x30},       // 3 the piano's turn
    {true, 2, FLUTE_C, 0, BASS_MIDDLE, true, false, 40, 0x40},       // 4 the middle
    {true, 1, FLUTE_D, 0, BASS_MIDDLE, true, true, 42, 0x50},        // 5
    {false, 1, FLUTE_A, 12, BASS_WALK, true, true, 44, 0x60},        // 6 the lift
    {false, 2, FLUTE_B, 12, BASS_VERSE, true, true, 44, 0x70},       // 7
    {true, 0, FLUTE_C, 12, BASS_MIDDLE, true, false, 40, 0x80},      // 8
    {false, 2, FLUTE_A_ORN, 0, BASS_VERSE, true, false, 38, 0x90},   // 9 home, ornamented
    {false, 0, FLUTE_B_ORN, 0, BASS_WALK, true, false, 36, 0xA0},    // 10 and its answer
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
    piano.samples[0].panning = 72;
    song.instruments.push_back(piano);
    song.instruments.push_back(Strings());
    XmInstrument flute = CycleVoice("flute", 64, {1, 0.42, 0.18, 0.1, 0.05, 0.025}, true, 0.9);
    flute.volumeEnvelope = {{{0, 0}, {4, 60}, {12, 52}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    flute.fadeout = 1200;
    SetAutoVibrato(&flute, 0, 60, 6, 9);
    flute.samples[0].panning = 150;
    song.instruments.push_back(flute);
    XmInstrument bass = CycleVoice("round bass", 64, {1, 0.55, 0.22, 0.08}, true);
    bass.volumeEnvelope = {{{0, 64}, {20, 48}, {60, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 900;
    song.instruments.push_back(bass);
    XmInstrument brush = NoiseInstrument("brush", 1024, 2000, 7000, 0xB5B5u, {{0, 40}, {4, 20}, {14, 0}}, -1, 0);
    brush.samples[0].panning = 190;
    song.instruments.push_back(brush);
    XmInstrument rim = SnareDrum(0.1, 400, 0.3, 0x2468u);
    rim.samples[0].panning = 80;
    song.instruments.push_back(rim);

    std::vector<Sheet> sheets;

    // 0 the piano alone, strings and bass entering on the third chord.
    Sheet intro = NewSheet(CHANNELS);
    Piano(&intro, VERSE, 0, 40, 0, 0x01u);
    Notes(&intro, C_STRINGS, STRINGS, 8, ". . . . F-3 . . E-3");
    Notes(&intro, C_BASS, BASS, 4, ". . . . | . . . . | D-2 . . A-2 | A#1 . C-2 . |");
    Fx(&intro, 0, C_BRUSH, FX_GLOBAL, 0x3A);
    Fx(&intro, 0, C_RIM, FX_SPEED, 72);
    sheets.push_back(intro);

    for (const Section& sec : SECTIONS) {
        Sheet s = NewSheet(CHANNELS);
        Piano(&s, sec.middle ? MIDDLE : VERSE, sec.figure, sec.flute ? 34 : 40, sec.flute ? 0 : 12, sec.seed);
        Strings(&s, sec.middle ? STRINGS_MIDDLE : STRINGS_VERSE, sec.strings);
        Notes(&s, C_BASS, BASS, 4, sec.bass);
        Dynamics(&s, C_BASS, 40, 6, sec.seed + 1);
        if (sec.brushes) {
            Brushes(&s, sec.busy);
        }
        if (sec.flute) {
            Flute(&s, sec.flute, sec.fluteTranspose, 46, sec.seed + 2);
        }
        sheets.push_back(s);
    }
    // The last bar of the piano's turn and of the lift slow a touch before the change.
    Fx(&sheets[3], 63, C_PIANO, FX_EXT, 0xE1);
    Fx(&sheets[7], 60, C_PIANO, FX_EXT, 0xC3);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    song.restart = 1;
    AddKeyOffs(&song, 8);
    return song;
}

TuneLayout SlowOrbitParts()
{
    return {4, 4,
            {{"flute", PartRole::Lead, {C_FLUTE}, {}},
             {"e-piano", PartRole::Chords, {C_PIANO}, {}},
             {"strings", PartRole::Pad, {C_STRINGS}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"brushes", PartRole::Hat, {C_BRUSH}, {}},
             {"rim", PartRole::Percussion, {C_RIM}, {}}}};
}
