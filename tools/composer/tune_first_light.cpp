// "First Light": the ambient opener, D major at 80 BPM, one chord a bar. The bell's
// hook is four bars: a long A that falls to F# and leaps back a sixteenth early, a
// repeated D that climbs to a C# left hanging over Bm (the question), then the same
// shapes over G and A, landing on D a sixteenth before the bar (the answer). It comes
// back note for note three times; between, its rhythm carries a new line over Em F#m G
// A, and the wander turns it upside down with the drums gone. Pads breathe, a pluck
// arpeggio runs, wind comes and goes, a shaker keeps the pulse.
#include <string>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tune_parts.h"
#include "tools/composer/tunes.h"

namespace {

enum { PAD = 1, BELL, SUB, WIND, PLUCK, SHAKER, BELL_ECHO };
enum { C_PAD_LOW, C_PAD_HIGH, C_BELL, C_ECHO, C_BASS, C_PLUCK, C_AIR, C_SHAKER, CHANNELS };

struct Progression {
    const char* padLow;
    const char* padHigh;
    const char* bass;
    const char* plucks;
};

// D  Bm  G  A, the pads in open triads.
const Progression HOME = {"F#3 F#3 G-3 E-3", "A-3 B-3 B-3 A-3",
                          "D-2 . . . . . . A-2 B-1 . . . . . F#2 . G-1 . . . . . . D-2 A-1 . . . E-2 . C#2 .",
                          "D-4 A-4 D-5 F#5 A-4 D-5 F#5 A-4 | B-3 F#4 B-4 D-5 F#4 B-4 D-5 F#4 | "
                          "G-3 D-4 G-4 B-4 D-4 G-4 B-4 D-4 | A-3 E-4 A-4 C#5 E-4 A-4 C#5 E-4 |"};
// D/F#  Bm  Em  A: the home chords over a bass that walks F# B E A.
const Progression HOME2 = {"F#3 F#3 G-3 E-3", "A-3 B-3 B-3 A-3",
                           "F#1 . . . . . . A-1 B-1 . . . . . F#2 . E-2 . . . . . . B-1 A-1 . . . E-2 . C#2 .",
                           "F#3 A-4 D-5 F#5 A-4 D-5 F#5 A-4 | B-3 F#4 B-4 D-5 F#4 B-4 D-5 F#4 | "
                           "E-3 B-3 E-4 G-4 B-3 E-4 G-4 B-3 | A-3 E-4 A-4 C#5 E-4 A-4 C#5 E-4 |"};
// Em  F#m  G  A
const Progression WANDER = {"G-3 A-3 B-3 C#4", "B-3 C#4 D-4 E-4",
                            "E-2 . . . . . B-1 . F#2 . . . . . C#2 . G-1 . . . . . D-2 . A-1 . . . . . . .",
                            "E-4 B-4 E-5 G-5 B-4 E-5 G-5 B-4 | F#4 C#5 F#5 A-5 C#5 F#5 A-5 C#5 | "
                            "G-3 D-4 G-4 B-4 D-4 G-4 B-4 D-4 | A-3 E-4 A-4 C#5 E-4 A-4 C#5 E-4 |"};

// Bell lines, one token a row (16 to the bar).
const char* HOOK = "A-5 . . . . . F#5 A-5 . . . . D-5 . . F#5 | D-5 . . D-5 . . B-4 . . . F#5 . . C#5 . . | "
                   "B-5 . . . . . G-5 B-5 . . . . D-5 . . G-5 | E-5 . . E-5 . . C#5 . . . A-4 . . D-5 . . |";
// The hook's rhythm over the wander's chords.
const char* ANSWER = "B-5 . . . . . G-5 B-5 . . . . E-5 . . G-5 | C#5 . . C#5 . . A-4 . . . E-5 . . F#5 . . | "
                     "D-6 . . . . . B-5 D-6 . . . . G-5 . . B-5 | A-5 . . A-5 . . E-5 . . . C#5 . . E-5 . . |";
// The same, ornamented on its return.
const char* ANSWER_ORNATE =
    "B-5 . . . . . G-5 B-5 . . A-5 . E-5 . . G-5 | C#5 . . C#5 . . A-4 . . . E-5 D-5 . F#5 . . | "
    "D-6 . . . . . B-5 D-6 . . C#6 . G-5 . . B-5 | A-5 . . A-5 . . E-5 . . . C#5 . . D-5x308 . . |";
// The hook upside down, low, over the wander.
const char* INVERTED = "B-4 . . . . . D-5 B-4 . . . . G-5 . . E-5 | C#5 . . C#5 . . E-5 . . . A-4 . . C#5 . . | "
                       "D-5 . . . . . B-4 D-5 . . . . G-5 . . B-4 | E-5 . . E-5 . . C#5 . . . E-5 . . . . . |";
// The hook with passing notes, for the octave above, over D/F# Bm Em A.
const char* HOOK_HIGH = "A-5 . . . B-5 . F#5 A-5 . . . . D-5 . . F#5 | D-5 . . D-5 . C#5 B-4 . . . F#5 . . C#5 . . | "
                        "B-5 . . . C#6 . G-5 B-5 . . . . E-5 . . G-5 | E-5 . . E-5 . . C#5 . . . A-4 . . D-5 . . |";

// Shaker bars: s a shake, S an accent, r a short roll, '.' rest.
const char* const SHAKES[8] = {"..s...s...s...s.", "..s.s.s...s.s.sS", "s.s.s.s.s.s.s.s.", "..s..ss...s..ss.",
                               "......s.......sS", "..s...s...s.ssss", "s...............", "..s...s...r....."};

// The bell's echo, a row and a half later (row + ED3 at speed 6) on the other side,
// quieter; a gliding bell note glides in the echo too.
void Echo(Sheet* s, int volume)
{
    for (int r = 0; r + 1 < s->rows; ++r) {
        XmCell bell = At(s, r, C_BELL);
        if (bell.note == 0) {
            continue;
        }
        XmCell& e = At(s, r + 1, C_ECHO);
        if (bell.note == XM_NOTE_KEY_OFF) {
            e = Cell("===");
            continue;
        }
        bool glide = bell.effect == FX_TONE_PORTA;
        e = Cell("...", BELL_ECHO, (uint8_t)(0x10 + volume), glide ? FX_TONE_PORTA : FX_EXT, glide ? bell.param : 0xD3);
        e.note = bell.note;
    }
}

// Pads with a swell across each bar; `suspend` holds the upper voice a step high over
// the A chord's first half (D over A) and lets it fall to C#.
void Pads(Sheet* s, const Progression& p, int volume, bool swell, bool suspend, bool tremolo)
{
    Notes(s, C_PAD_LOW, PAD, 16, p.padLow);
    Notes(s, C_PAD_HIGH, PAD, 16, p.padHigh);
    for (int r = 0; r < 64; r += 16) {
        Vol(s, r, C_PAD_LOW, (uint8_t)(volume + (r / 16) % 2 * 2));
        Vol(s, r, C_PAD_HIGH, (uint8_t)(volume - 4 - (r / 16) % 2 * 3));
        if (swell) {
            Fx(s, r + 2, C_PAD_HIGH, FX_VOL_SLIDE, 0x10);
            Fx(s, r + 10, C_PAD_HIGH, FX_VOL_SLIDE, 0x01);
        }
        if (tremolo) {
            Fx(s, r + 4, C_PAD_LOW, FX_TREMOLO, 0x34);
            for (int k = 5; k < 12; ++k) {
                Fx(s, r + k, C_PAD_LOW, FX_TREMOLO, 0);
            }
        }
    }
    if (suspend && &p != &WANDER) {
        At(s, 48, C_PAD_HIGH).note = (uint8_t)NoteNumber("D-4");
        At(s, 56, C_PAD_HIGH) = Cell("C#4", 0, 0, FX_TONE_PORTA, 0x08);
    }
}

void Bass(Sheet* s, const Progression& p, int volume, uint32_t seed)
{
    Notes(s, C_BASS, SUB, 2, p.bass);
    Dynamics(s, C_BASS, volume, 6, seed);
}

// The pluck: eighths, the off-beats a tick late (swing), the pan drifting per bar.
void Plucks(Sheet* s, const Progression& p, int volume, int transpose, uint32_t seed)
{
    Notes(s, C_PLUCK, PLUCK, 2, p.plucks);
    for (int r = 0; r < 64; r += 2) {
        XmCell& c = At(s, r, C_PLUCK);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + transpose);
        }
        if (r % 4 == 2) {
            Fx(s, r, C_PLUCK, FX_EXT, 0xD1);
        }
    }
    Dynamics(s, C_PLUCK, volume, 8, seed);
    for (int r = 0; r < 64; r += 16) {
        Fx(s, r, C_PLUCK, FX_PAN, (uint8_t)((r / 16) % 2 ? 0x70 : 0x38));
    }
}

void Bell(Sheet* s, const char* melody, int transpose, int volume, uint32_t seed)
{
    Notes(s, C_BELL, BELL, 1, melody);
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(s, r, C_BELL);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + transpose);
        }
    }
    Dynamics(s, C_BELL, volume, 6, seed);
    HoldVibrato(s, C_BELL, 6, 3, 0x23);
    Echo(s, volume / 2);
}

void Shaker(Sheet* s, const char* bars, int volume)
{
    const std::vector<Hit> kit = {{'s', SHAKER, "C-4", (uint8_t)volume},
                                  {'S', SHAKER, "C-4", (uint8_t)(volume + 10)},
                                  {'r', SHAKER, "C-4", (uint8_t)(volume - 6)}};
    for (int bar = 0; bar < 4; ++bar) {
        if (bars[bar] == '-') {
            continue;
        }
        Hits(s, C_SHAKER, 1, SHAKES[bars[bar] - '0'], kit, bar * 16);
        for (int r = 0; r < 16; ++r) {
            if (SHAKES[bars[bar] - '0'][r] == 'r') {
                Fx(s, bar * 16 + r, C_SHAKER, FX_EXT, 0x92); // a shake rolled in sixteenths
            }
        }
    }
}

// One section of the body: its progression, levels (0 leaves a part out) and lines.
struct Section {
    int progression; // 0 home, 1 wander, 2 home over the walking bass
    int pads;
    bool swell, suspend, tremolo;
    const char* melody;
    int bellTranspose, bell;
    int pluck, pluckTranspose;
    const char* shaker; // four SHAKES indices, '-' for none
    int shakerVolume;
    const char* wind;
    uint32_t seed;
};

const Section SECTIONS[] = {
    // 1 morning: pad, bass and the pluck arpeggio; the wind thins out
    {0, 40, true, false, false, nullptr, 0, 0, 30, 0, "---6", 34, "C-4v1C C-4v14", 0x10},
    // 2 the hook
    {0, 36, false, false, true, HOOK, 0, 38, 22, 0, "0014", 38, nullptr, 0x20},
    // 3 its rhythm over the wander's chords
    {1, 36, true, false, true, ANSWER, 0, 36, 22, 0, "1215", 38, nullptr, 0x30},
    // 4 the wander: the hook upside down, no shaker (a drop), the wind back
    {1, 38, true, false, true, INVERTED, 0, 38, 0, 0, "----", 0, "C-4v20 .", 0x40},
    // 5 the wander again, the pluck high; a stop at its end
    {1, 36, false, true, false, ANSWER_ORNATE, 0, 36, 20, 12, "3237", 38, nullptr, 0x50},
    // 6 the hook higher and ornamented over home
    {2, 36, true, false, false, HOOK_HIGH, 12, 32, 22, 0, "1012", 38, nullptr, 0x60},
    // 7 morning again, the pluck an octave up, the bell's fragments
    {2, 38, true, false, true, nullptr, 0, 0, 26, 12, "0306", 36, "C-4v14 .", 0x70},
    // 8 the hook again over a brighter accompaniment, the wind under it
    {2, 36, true, false, true, HOOK, 0, 38, 22, 12, "2120", 36, "C-4v10 .", 0x80},
};

} // namespace

XmSong FirstLight()
{
    XmSong song;
    song.name = "First Light";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 80;

    XmInstrument pad = ChorusPad("dawn pad", 64, 48, {1, 0.5, 0.35, 0.2, 0.12, 0.08, 0.05}, 0xDA7Au, true);
    // A quick rise and a slow swell: chord changes join without a hole.
    pad.volumeEnvelope = {{{0, 0}, {14, 48}, {50, 56}, {80, 50}, {120, 0}}, 3, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    pad.fadeout = 400;
    SetPanning(&pad, {{0, 20}, {90, 44}, {180, 20}}, -1, 0, 2);
    pad.samples[0].panning = 128;
    song.instruments.push_back(pad);
    // The bell: FM whose timbre turns over once a loop of 48 cycles, with a breath of
    // noise at the strike.
    XmInstrument bell = FmMovingVoice("fm bell", 64, 48, 2600 + 64 * 48, 4.0, 3.0, 0.5, 0.08, 0.04, 0xBE11u, true);
    bell.volumeEnvelope = {{{0, 64}, {10, 44}, {60, 26}, {200, 0}}, 0, 0, 0, XM_ENV_ON};
    bell.fadeout = 1200;
    SetAutoVibrato(&bell, 0, 40, 3, 10);
    bell.samples[0].panning = 120;
    song.instruments.push_back(bell);
    // Second and third harmonics carry the bass on small speakers; the fundamental stays
    // below the pads.
    XmInstrument sub = CycleVoice("round bass", 64, {1, 0.55, 0.3, 0.12, 0.05}, true, 0.85);
    sub.volumeEnvelope = {{{0, 0}, {6, 64}, {30, 52}, {50, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    sub.fadeout = 1200;
    song.instruments.push_back(sub);
    // Wind: a third of a second of noise before it repeats, drifting across.
    XmInstrument wind =
        NoiseInstrument("wind", 8192, 300, 1800, 0x3A1Du, {{0, 0}, {60, 40}, {120, 16}, {180, 40}}, -1, 1200);
    SetVolumeLoop(&wind, 1, 3);
    SetPanning(&wind, {{0, 12}, {96, 52}, {192, 12}}, -1, 0, 2);
    song.instruments.push_back(wind);
    XmInstrument pluck = FilteredVoice("soft pluck", true, 0.4, 64, 900, 1800, 500, 0.05, 1.5, true);
    pluck.volumeEnvelope = {{{0, 64}, {4, 30}, {24, 0}}, 0, 0, 0, XM_ENV_ON};
    pluck.samples[0].panning = 80;
    song.instruments.push_back(pluck);
    // The shaker: a short burst of bright noise, unlooped.
    XmInstrument shaker = ClosedHat(0.14, 0.035, 0x5A5Au);
    shaker.name = "shaker";
    shaker.samples[0].panning = 168;
    song.instruments.push_back(shaker);
    XmInstrument echo = bell;
    echo.name = "fm bell echo";
    echo.samples[0].panning = 176;
    song.instruments.push_back(echo);

    std::vector<Sheet> sheets;

    // 0 dawn: wind, then the pad, the hook's first notes as a hint.
    Sheet dawn = NewSheet(CHANNELS);
    Notes(&dawn, C_AIR, WIND, 32, "C-4v2C C-4v24");
    Notes(&dawn, C_PAD_LOW, PAD, 16, ". . F#3v1C E-3v22");
    Notes(&dawn, C_PAD_HIGH, PAD, 16, ". . A-3v16 A-3v1C");
    Fx(&dawn, 0, C_BELL, FX_GLOBAL, 0x40);
    Fx(&dawn, 0, C_ECHO, FX_SPEED, 6);
    Fx(&dawn, 0, C_BASS, FX_SPEED, 80);
    Fx(&dawn, 8, C_AIR, FX_PAN_SLIDE, 0x02);
    Fx(&dawn, 32, C_AIR, 0x9, 0x10); // the second gust starts elsewhere in the noise
    Notes(&dawn, C_BELL, BELL, 1, "A-5v18 . . . . . F#5v16 A-5v1C", 48);
    Echo(&dawn, 10);
    sheets.push_back(dawn);

    // 1 .. 8: the body of the piece, one row of the table a section.
    for (const Section& sec : SECTIONS) {
        Sheet s = NewSheet(CHANNELS);
        const Progression& p = sec.progression == 1 ? WANDER : sec.progression == 2 ? HOME2 : HOME;
        Pads(&s, p, sec.pads, sec.swell, sec.suspend, sec.tremolo);
        Bass(&s, p, 36, sec.seed + 1);
        if (sec.melody) {
            Bell(&s, sec.melody, sec.bellTranspose, sec.bell, sec.seed + 2);
        }
        if (sec.pluck) {
            Plucks(&s, p, sec.pluck, sec.pluckTranspose, sec.seed + 3);
        }
        if (sec.shakerVolume) {
            Shaker(&s, sec.shaker, sec.shakerVolume);
        }
        if (sec.wind) {
            Notes(&s, C_AIR, WIND, 32, sec.wind);
        }
        sheets.push_back(s);
    }
    // The stop at the end of the second wander: every channel cut for a beat and a half.
    for (int ch = 0; ch < CHANNELS; ++ch) {
        for (int r = 58; r < 64; ++r) {
            At(&sheets[5], r, ch) = XmCell{};
        }
        Fx(&sheets[5], 58, ch, FX_EXT, 0xC1);
    }

    // 9 dusk: pads only with the last bell notes, the wind returns and the pads fade.
    Sheet dusk = NewSheet(CHANNELS);
    Pads(&dusk, HOME, 34, false, false, false);
    Notes(&dusk, C_BASS, SUB, 16, "D-2v1E B-1v1C G-1v1A A-1v18");
    Notes(&dusk, C_BELL, BELL, 8, "A-4v28 . F#4v24 . D-5v24 . C#5v20 .");
    HoldVibrato(&dusk, C_BELL, 6, 3, 0x22);
    Echo(&dusk, 12);
    Notes(&dusk, C_AIR, WIND, 32, ". C-4v16");
    Shaker(&dusk, "66--", 26);
    for (int r = 33; r < 64; ++r) {
        Fx(&dusk, r, C_PAD_HIGH, FX_VOL_SLIDE, 0x01);
        if (At(&dusk, r, C_PAD_LOW).note == 0) {
            Fx(&dusk, r, C_PAD_LOW, FX_VOL_SLIDE, 0x01);
        }
    }
    sheets.push_back(dusk);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    // The hook (2) returns note for note after the stop and before dusk, and once more
    // over new accompaniment (8).
    song.orders = {0, 1, 2, 3, 8, 4, 5, 2, 6, 7, 2, 9};
    song.restart = 1;
    AddKeyOffs(&song, 6);
    return song;
}

TuneLayout FirstLightParts()
{
    return {4,
            4,
            {{"bell", PartRole::Lead, {C_BELL, C_ECHO}, {}},
             {"pad", PartRole::Pad, {C_PAD_LOW, C_PAD_HIGH}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"pluck", PartRole::Chords, {C_PLUCK}, {}},
             {"wind", PartRole::Noise, {C_AIR}, {}},
             {"shaker", PartRole::Hat, {C_SHAKER}, {}}}};
}
