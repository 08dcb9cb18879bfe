// "Starfall Finale": the grand finale, C major at 132 BPM, lifting to D for the last
// choruses. Timpani and a string swell open. The brass hook is two bars: a dotted
// fanfare that drops to G and leaps a sixth to a repeated E, a question hanging on G
// over G/B, and an answer that leaps the same sixth and falls home. It returns four
// times; its rhythm carries the second chorus over F, G/F, Em7 and Am7, and the lift to
// D inverts it. A second horn doubles an octave below, bells answer, strings hold,
// the bass changes its rhythm with every chorus, hats change every bar or two, and a
// crash rings out for over a second. A hushed bridge builds with snare rolls and a
// quickening tempo; the band stops dead before the key change; the ending broadens
// onto a held D chord before the loop.
#include <string>

#include "tools/composer/bar_text.h"
#include "tools/composer/breath_sounds.h"
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, CRASH, TIMPANI, STRINGS, BRASS, BELLS, BASS, HAT, OPEN_HAT };
enum { C_KICK, C_SNARE, C_CYMBAL, C_BASS, C_STR_A, C_STR_B, C_BRASS, C_BELLS, C_HAT, C_TIMP, C_BRASS2, CHANNELS };

// The hook, question and answer: off-beat sixteenths at rows 3 and 11.
const char* HOOK = "0:C-5 3:G-4 4:E-5 6:E-5 8:D-5 11:B-4 12:D-5 14:G-5 | "
                   "0:G-5 2:E-5 3:C-5 4:A-5 8:G-5 11:F-5 12:E-5";
// First chorus, after the hook: a climb over Dm7 and a half close on G7.
const char* TAIL_A = "0:F-5 3:E-5 4:F-5 6:A-5 8:D-6 11:C-6 12:A-5 | 0:G-5 6:F-5 8:D-5 11:B-4 12:D-5 14:G-5";
// The ornamented tail for the later choruses.
const char* TAIL_A2 = "0:F-5 2:G-5 3:E-5 4:F-5 6:A-5 8:D-6 10:E-6 11:C-6 12:A-5 | 0:G-5 3:A-5 4:G-5 6:F-5 8:D-5 "
                      "11:B-4 12:D-5 14:G-5";
// Second chorus: the hook's rhythm over F G/F | Em7 Am7, then home.
const char* CHORUS_B = "0:C-5 3:A-4 4:F-5 6:F-5 8:D-5 11:B-4 12:D-5 14:G-5 | 0:G-5 2:E-5 3:B-4 4:G-5 8:A-5 11:G-5 "
                       "12:E-5 | 0:F-5 3:E-5 4:F-5 6:A-5 8:G-5 11:F-5 12:E-5 14:D-5 | 0:C-5x304 8:C-5 12:===";
const char* CHORUS_B2 = "0:C-5 3:A-4 4:F-5 6:F-5 8:D-5 11:B-4 12:D-5 14:G-5 | 0:G-5 2:E-5 3:B-4 4:G-5 8:A-5 11:B-5 "
                        "12:C-6 | 0:D-6 3:C-6 4:A-5 6:F-5 8:G-5 11:F-5 12:E-5 14:D-5 | 0:E-5x304 6:D-5 8:C-5 12:===";
// The hook inverted: the sixth falls instead of rising.
const char* HOOK_INVERTED = "0:C-6 3:G-5 4:B-4 6:B-4 8:D-5 11:F-5 12:D-5 14:B-4 | 0:C-5 2:E-5 3:G-5 4:C-5 8:E-5 "
                            "11:F-5 12:G-5 | 0:F-5 3:E-5 4:F-5 6:A-5 8:D-6 11:C-6 12:A-5 | 0:G-5 6:F-5 8:D-5 11:B-4 "
                            "12:D-5 14:G-5";

// Harmony by half bar: the bass note, the chord's fifth for the bass (over a slash
// chord, the fifth of the chord, not of the bass note), and two string voices.
struct Half {
    const char* root;
    const char* fifth;
    const char* strA;
    const char* strB;
};
using Harmony = Half[8];
const Harmony CHORUS_A_CHORDS = {
    {"C-2", "G-2", "E-4", "G-4"}, {"B-1", "D-2", "D-4", "G-4"}, // C G/B
    {"A-1", "E-2", "C-4", "E-4"}, {"E-1", "G-1", "C-4", "G-4"}, // Am C/E
    {"D-2", "A-2", "D-4", "F-4"}, {"C-2", "A-2", "C-4", "F-4"}, // Dm7 Dm7/C
    {"G-1", "D-2", "C-4", "F-4"}, {"G-1", "D-2", "B-3", "F-4"}, // G7sus4 G7
};
const Harmony CHORUS_B_CHORDS = {
    {"F-1", "C-2", "C-4", "A-4"}, {"F-1", "D-2", "B-3", "G-4"}, // F G/F
    {"E-2", "B-2", "B-3", "G-4"}, {"A-1", "E-2", "C-4", "G-4"}, // Em7 Am7
    {"D-2", "A-2", "C-4", "E-4"}, {"G-1", "D-2", "B-3", "E-4"}, // Dm9 G13
    {"C-2", "G-2", "C-4", "E-4"}, {"C-2", "G-2", "C-4", "F-4"}, // C Csus4
};
// Bass rhythms of one bar each: R the bass note, O its octave, F the chord's fifth,
// '.' rest; the last a fill.
const char* const BASS_RHYTHMS[4] = {"R..RO.F.R..R.OF.", "R.O..RF.R.OR.F.O", "R..R..O.R.F.O.R.", "R.ROF.OFR.FORFOR"};
// Hat bars: h closed, H accent, o open (choked by the next closed hat).
const char* const HAT_BARS[] = {
    "h.h.h.h.h.h.h.h.", // 0 eighths
    "h.h.h.h.h.h.h.ho", // 1 an open hat into the next bar
    "hhHhhhHhhhHhhhHh", // 2 sixteens
    "o...o...o...o...", // 3 open on the beats
    "h.hHh.hHh.hHh.ho", // 4
    "................", // 5 none
    "H.h.o.h.H.h.o.hh", // 6
};
const char* const SNARE_BARS[] = {
    "....s.......s...", "....s.......s..g",
    "....s...s.s.ssss", // 2 fill
    "....s..g....sgss", // 3 fill
};
const char* const KICK_BARS[] = {"k.....k.k.......", "k.....k.k.k.k.k.", "k.....k.k.....k."};

struct Drums {
    int hats[4], snares[4], kicks[4];
    bool crash;
};

void Kit(Sheet* s, const Drums& d)
{
    static const std::vector<Hit> kit = {{'k', KICK, "C-4", 42}, {'s', SNARE, "C-4", 64}, {'g', SNARE, "C-4", 24},
                                         {'h', HAT, "C-4", 40},  {'H', HAT, "C-4", 56},   {'o', OPEN_HAT, "C-4", 44},
                                         {'c', CRASH, "C-4", 50}};
    std::string hat, snare, kick;
    for (int b = 0; b < 4; ++b) {
        hat += HAT_BARS[d.hats[b]];
        snare += SNARE_BARS[d.snares[b]];
        kick += KICK_BARS[d.kicks[b]];
    }
    Hits(s, C_KICK, 1, kick, kit);
    Hits(s, C_SNARE, 1, snare, kit);
    Hits(s, C_HAT, 1, hat, kit);
    if (d.crash) {
        Hits(s, C_CYMBAL, 1, "c", kit);
    }
    for (int b = 0; b < 4; ++b) {
        if (d.snares[b] == 2) {
            Fx(s, b * 16 + 12, C_SNARE, FX_RETRIG, 0x82); // the roll, every second tick
        }
    }
    // The hats drift a little from side to side over each beat.
    for (int r = 0; r < 64; ++r) {
        if (At(s, r, C_HAT).note && At(s, r, C_HAT).effect == 0) {
            Fx(s, r, C_HAT, FX_PAN, (uint8_t)(0x50 + (r % 4) * 0x10));
        }
    }
}

// A timpani fill at the end of a chorus, tonic and fifth.
void TimpaniFill(Sheet* s, const char* tonic, const char* fifth)
{
    At(s, 56, C_TIMP) = Cell(fifth, TIMPANI, 0x10 + 36);
    At(s, 59, C_TIMP) = Cell(fifth, TIMPANI, 0x10 + 40);
    At(s, 60, C_TIMP) = Cell(tonic, TIMPANI, 0x10 + 44);
    At(s, 62, C_TIMP) = Cell(tonic, TIMPANI, 0x10 + 48, FX_RETRIG, 0x01);
}

void Bass(Sheet* s, const Harmony& chords, int variation, uint32_t seed)
{
    for (int bar = 0; bar < 4; ++bar) {
        const char* rhythm = BASS_RHYTHMS[bar == 3 && variation % 2 ? 3 : (bar + variation) % 3];
        for (int r = 0; r < 16; ++r) {
            const Half& half = chords[bar * 2 + r / 8];
            int root = NoteNumber(half.root);
            int note = rhythm[r] == 'R'   ? root
                       : rhythm[r] == 'O' ? root + 12
                       : rhythm[r] == 'F' ? NoteNumber(half.fifth)
                                          : 0;
            if (note) {
                At(s, bar * 16 + r, C_BASS) = XmCell{(uint8_t)note, BASS, 0, 0, 0};
            }
        }
    }
    Dynamics(s, C_BASS, 40, 10, seed);
}

// Brass line on the lead channel and, an octave lower and softer, on the second horn.
void Horns(Sheet* s, const std::string& line, int volume, uint32_t seed)
{
    Notes(s, C_BRASS, BRASS, 1, line);
    Dynamics(s, C_BRASS, volume, 8, seed);
    HoldVibrato(s, C_BRASS, 4, 2, 0x34);
    for (int r = 0; r < s->rows; ++r) {
        XmCell c = At(s, r, C_BRASS);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note - 12);
            c.volume = (uint8_t)(c.volume - 12);
            c.effect = c.effect == FX_VIBRATO ? c.effect : 0;
            c.param = c.effect == FX_VIBRATO ? c.param : 0;
        }
        if (c.note) {
            At(s, r, C_BRASS2) = c;
        }
    }
}

struct ChorusSpec {
    bool second;
    std::string line;
    Drums drums;
    int variation, bells;
    uint32_t seed;
};

// One chorus; `bells` 0 none, 1 long notes, 2 arpeggios.
void Chorus(Sheet* s, const ChorusSpec& c)
{
    const Harmony& chords = c.second ? CHORUS_B_CHORDS : CHORUS_A_CHORDS;
    Kit(s, c.drums);
    Bass(s, chords, c.variation, c.seed);
    for (int h = 0; h < 8; ++h) {
        At(s, h * 8, C_STR_A) = Cell(chords[h].strA, STRINGS, 0x10 + 34);
        At(s, h * 8, C_STR_B) = Cell(chords[h].strB, STRINGS, 0x10 + 30);
    }
    for (int r = 0; r < 64; r += 16) {
        Fx(s, r, C_STR_A, FX_PAN, 0x38);
        Fx(s, r, C_STR_B, FX_PAN, 0xC8);
        Fx(s, r + 4, C_STR_B, FX_VOL_SLIDE, 0x20);
        Fx(s, r + 10, C_STR_A, FX_TREMOLO, 0x34);
        Fx(s, r + 11, C_STR_A, FX_TREMOLO, 0x00);
    }
    HoldVibrato(s, C_STR_A, 4, 3, 0x22);
    HoldVibrato(s, C_STR_B, 4, 5, 0x23);
    Horns(s, c.line, 40, c.seed + 1);
    if (c.bells == 1) {
        for (int h = 0; h < 8; ++h) {
            XmCell b = Cell(chords[h].strB, BELLS, 0x10 + 22);
            b.note = (uint8_t)(b.note + 24);
            At(s, h * 8 + 4, C_BELLS) = b; // on the off-beat of each half bar, above the horns
        }
    } else if (c.bells == 2) {
        for (int h = 0; h < 8; ++h) {
            for (int k = 0; k < 4; ++k) {
                const char* tones[3] = {chords[h].strA, chords[h].strB, chords[h].strA};
                XmCell b = Cell(tones[k % 3], BELLS);
                b.note = (uint8_t)(b.note + (k == 2 ? 24 : 12));
                At(s, h * 8 + k * 2, C_BELLS) = b;
            }
        }
        Dynamics(s, C_BELLS, 18, 8, c.seed + 2);
    }
}

// The lift to D: every pitched channel up a whole tone.
void Transpose(Sheet* s, int semitones)
{
    for (int ch : {C_BASS, C_STR_A, C_STR_B, C_BRASS, C_BRASS2, C_BELLS, C_TIMP}) {
        for (int r = 0; r < s->rows; ++r) {
            XmCell& c = At(s, r, ch);
            if (c.note && c.note != XM_NOTE_KEY_OFF) {
                c.note = (uint8_t)(c.note + semitones);
            }
        }
    }
}

// Everything but the horns cuts out from `row` to the end: a stop.
void Stop(Sheet* s, int row)
{
    for (int ch : {C_KICK, C_SNARE, C_CYMBAL, C_BASS, C_STR_A, C_STR_B, C_BELLS, C_HAT, C_TIMP}) {
        for (int r = row; r < s->rows; ++r) {
            At(s, r, ch) = XmCell{};
        }
    }
    for (int ch : {C_BASS, C_STR_A, C_STR_B}) {
        At(s, row, ch) = Cell("===", 0, 0);
    }
    At(s, row, C_CYMBAL) = Cell("...", 0, 0, FX_VOLUME, 0);
    At(s, row, C_BELLS) = Cell("...", 0, 0, FX_VOLUME, 0);
}

} // namespace

XmSong StarfallFinale()
{
    XmSong song;
    song.name = "Starfall Finale";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 132;

    song.instruments.push_back(KickDrum(0.22, 170, 45, 0.5));
    song.instruments.push_back(SnareDrum(0.18, 180, 0.75, 0xF1A5u));
    // The crash rings for a second and a half, its partials dying before its hiss.
    XmInstrument crash = NoiseShot("crash", 1.2, 0.001, 0.42, 2600.0, 0.0, 0.3, 0xC4A5u);
    crash.samples[0].panning = 168;
    song.instruments.push_back(crash);
    XmInstrument timp = TomDrum(0.32, 98, 0x7117u);
    timp.samples[0].panning = 150;
    song.instruments.push_back(timp);
    XmInstrument strings =
        ChorusPad("strings", 64, 48, {1, 0.55, 0.4, 0.3, 0.24, 0.2, 0.16, 0.13, 0.1, 0.08, 0.06, 0.05}, 0x5ABu, false);
    strings.volumeEnvelope = {{{0, 0}, {12, 50}, {30, 44}, {70, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    strings.fadeout = 500;
    strings.samples[0].panning = 60;
    song.instruments.push_back(strings);
    // The horns: a bright saw with breath, drifting partials, soft-saturated; a copy
    // with half the harmonics from C5 up.
    XmInstrument brass =
        BreathVoice("brass lead", 128, 64, SawAmps(24), 0.04, 1400.0, 2500.0, 2.0, NoteNumber("C-5"), 0xB7A5u);
    brass.volumeEnvelope = {{{0, 30}, {2, 64}, {5, 54}, {40, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    brass.fadeout = 1200;
    for (XmSample& sm : brass.samples) {
        sm.panning = 128;
    }
    SetAutoVibrato(&brass, 0, 30, 6, 12);
    song.instruments.push_back(brass);
    XmInstrument bells = FmVoice("bells", 64, 1800, 3.0, 2.5, 0.3, 0.05, false);
    bells.volumeEnvelope = {{{0, 64}, {6, 36}, {50, 12}, {120, 0}}, 0, 0, 0, XM_ENV_ON};
    bells.samples[0].panning = 200;
    bells.fadeout = 1500;
    song.instruments.push_back(bells);
    XmInstrument bass = FilteredVoice("bass", false, 0, 64, 1400, 1600, 400, 0.06, 1.8, false);
    bass.volumeEnvelope = {{{0, 64}, {6, 50}, {20, 44}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 2000;
    song.instruments.push_back(bass);
    XmInstrument hat = ClosedHat(0.05, 0.014, 0x8642u);
    hat.samples[0].panning = 92;
    song.instruments.push_back(hat);
    XmInstrument open = NoiseShot("open hat", 0.6, 0.002, 0.14, 3200.0, 0.0, 0.2, 0x0FE2u);
    open.samples[0].panning = 92;
    song.instruments.push_back(open);

    // 0 overture: timpani rolls (retrigger), strings swelling from nothing, a crash.
    Sheet overture = NewSheet(CHANNELS);
    Notes(&overture, C_STR_A, STRINGS, 32, "C-4v08 G-3v18");
    Notes(&overture, C_STR_B, STRINGS, 32, "G-4v08 B-3v18");
    for (int r = 1; r < 64; ++r) {
        if (r != 32) {
            Fx(&overture, r, C_STR_A, FX_EXT, 0xA1); // one step louder every row
            Fx(&overture, r, C_STR_B, FX_EXT, 0xA1);
        }
    }
    Notes(&overture, C_TIMP, TIMPANI, 16, "C-4v14xR93 C-4v1CxR93 G-3v24xR92 G-3v2CxR91");
    Roll(&overture, C_TIMP, 0, 63);
    Notes(&overture, C_BASS, BASS, 32, "C-2 G-1");
    At(&overture, 0, C_KICK) = Cell("...", 0, 0, FX_GLOBAL, 0x2E);
    At(&overture, 0, C_SNARE) = Cell("...", 0, 0, FX_SPEED, 6);
    At(&overture, 0, C_CYMBAL) = Cell("C-4", CRASH, 0x10 + 40, FX_SPEED, 132);
    Horns(&overture, BarsByRow(" | | | 0:G-4 8:B-4 12:D-5"), 48, 0x05);
    Fx(&overture, 0, C_STR_B, FX_PAN, 0xC8);
    Fx(&overture, 0, C_STR_A, FX_PAN, 0x38);
    At(&overture, 1, C_KICK) = Cell("...", 0, 0, 0x11, 0x10); // global volume back up over the overture
    At(&overture, 40, C_KICK) = Cell("...", 0, 0, 0x11, 0x10);

    std::vector<Sheet> sheets = {overture};
    const Drums PLAIN = {{0, 0, 2, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}, true};
    const Drums FILLED = {{0, 4, 0, 2}, {0, 1, 0, 2}, {0, 0, 0, 1}, false};
    const Drums OPEN = {{3, 6, 3, 1}, {0, 0, 0, 3}, {0, 2, 0, 1}, true};
    const Drums DRIVE = {{2, 2, 4, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, false};
    // 1 .. 4 the choruses, bells joining on the second round.
    const ChorusSpec FIRST[] = {
        {false, BarsByRow(std::string(HOOK) + " | " + TAIL_A), PLAIN, 0, 0, 0x10},
        {true, BarsByRow(CHORUS_B), FILLED, 0, 0, 0x20},
        {false, BarsByRow(std::string(HOOK) + " | " + TAIL_A2), OPEN, 1, 1, 0x30},
        {true, BarsByRow(CHORUS_B2), DRIVE, 1, 2, 0x40},
    };
    for (const ChorusSpec& c : FIRST) {
        Sheet s = NewSheet(CHANNELS);
        Chorus(&s, c);
        sheets.push_back(s);
    }
    TimpaniFill(&sheets[1], "C-4", "G-3");
    Fx(&sheets[1], 0, C_BELLS, FX_SPEED, 132); // the main tempo again after a build
    Fx(&sheets[1], 0, C_TIMP, FX_GLOBAL, 0x3C);

    // 5 and 6 bridge: Am F C G, hushed; strings and bells, kick on the beat only, the
    // brass coming back softly in the second half.
    for (int half = 0; half < 2; ++half) {
        Sheet bridge = NewSheet(CHANNELS);
        Notes(&bridge, C_STR_A, STRINGS, 16, "A-3v1C A-3v1C G-3v1C G-3v1E");
        Notes(&bridge, C_STR_B, STRINGS, 16, half ? "C-5v14 C-5v14 C-5v16 B-4v18" : "E-4v1C F-4v1C E-4v1C D-4v1E");
        for (int r = 2; r < 64; r += 16) {
            Fx(&bridge, r, C_STR_B, FX_TREMOLO, 0x22);
        }
        Notes(&bridge, C_BASS, BASS, 8,
              half ? "A-1v20 . F-1v20 . C-2v20 E-2v1C G-1v24 B-1v24" : "A-1v20 . F-1v20 . C-2v20 . G-1v22 .");
        Notes(&bridge, C_BELLS, BELLS, 4,
              half ? "A-5 C-6 E-6 C-6 | A-5 C-6 F-6 C-6 | G-5 C-6 E-6 G-6 | B-5 D-6 G-6 D-6 |"
                   : "E-5 A-5 C-6 A-5 | F-5 A-5 C-6 F-6 | E-6 C-6 G-5 E-5 | D-5 G-5 B-5 D-6 |");
        Dynamics(&bridge, C_BELLS, 16, 8, 0x50u + half);
        Hits(&bridge, C_KICK, 4, half ? "k.k.k.k.k.k.k.kk" : "k.......k.......", {{'k', KICK, "C-4", 26}});
        if (half) {
            Horns(&bridge, BarsByRow(" | | 0:C-5v20 14:B-4v20 | 0:D-5v24 6:E-5v28 8:F-5v2C 12:G-5v30"), 28, 0x58);
            Hits(&bridge, C_HAT, 2, "........ ........ ........ h.h.hhhh", {{'h', HAT, "C-4", 16}});
            Hits(&bridge, C_TIMP, 2, "........ ........ ........ ....t.tt", {{'t', TIMPANI, "G-3", 30}});
        } else {
            Hits(&bridge, C_HAT, 4, "o... .... o... ....", {{'o', OPEN_HAT, "C-4", 18}});
        }
        sheets.push_back(bridge);
    }
    // The hush: the whole band quieter under the bridge's first half.
    Fx(&sheets[5], 0, C_TIMP, FX_GLOBAL, 0x2A);
    Fx(&sheets[6], 32, C_TIMP, 0x11, 0x10);
    Fx(&sheets[6], 48, C_TIMP, 0x11, 0x10);

    // 7 and 8 the choruses again, full; the second ends in a stop for the horns.
    const ChorusSpec SECOND[] = {
        {false,
         BarsByRow(std::string(HOOK) + " | " + TAIL_A2),
         {{1, 0, 1, 6}, {0, 0, 0, 3}, {0, 1, 0, 1}, true},
         3,
         2,
         0x70},
        {true, BarsByRow(CHORUS_B2), {{2, 4, 2, 4}, {0, 1, 0, 1}, {0, 2, 0, 1}, false}, 2, 1, 0x80},
    };
    for (const ChorusSpec& c : SECOND) {
        Sheet s = NewSheet(CHANNELS);
        Chorus(&s, c);
        sheets.push_back(s);
    }
    Stop(&sheets[8], 56);
    Fx(&sheets[7], 0, C_TIMP, FX_GLOBAL, 0x3C);

    // 9 build: snare roll accelerating, the tempo pressing forward, up to D.
    Sheet build = NewSheet(CHANNELS, 32);
    Notes(&build, C_SNARE, SNARE, 8, "C-4v18xR04 C-4v20xR03 C-4v28xR02 C-4v30xR01");
    Notes(&build, C_BASS, BASS, 4, "A-1 A-1 A-1 A-1 A-1 A-1 A-1 A-1");
    Notes(&build, C_STR_A, STRINGS, 16, "A-3v28 C#4");
    Notes(&build, C_STR_B, STRINGS, 16, "E-4v28 G-4");
    Fx(&build, 1, C_STR_A, FX_VOL_SLIDE, 0x20);
    Fx(&build, 16, C_KICK, FX_SPEED, 136);
    Fx(&build, 24, C_KICK, FX_SPEED, 140);
    Notes(&build, C_TIMP, TIMPANI, 8, ". . A-3v40xR02 A-3v30xR01");
    Hits(&build, C_HAT, 1, "................hhhhhhhhHhHhHHHH", {{'h', HAT, "C-4", 20}, {'H', HAT, "C-4", 34}});
    sheets.push_back(build);

    // 10 .. 13 up a tone to D: the hook, the second chorus, the hook inverted, and the
    // second chorus once more.
    const ChorusSpec LIFT[] = {
        {false,
         BarsByRow(std::string(HOOK) + " | " + TAIL_A),
         {{0, 0, 2, 1}, {0, 0, 0, 3}, {0, 0, 0, 2}, true},
         0,
         2,
         0xA0},
        {true, BarsByRow(CHORUS_B), {{4, 4, 2, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, false}, 1, 0, 0xB0},
        {false, BarsByRow(HOOK_INVERTED), {{3, 6, 3, 1}, {0, 0, 0, 3}, {0, 2, 0, 1}, true}, 3, 2, 0xC0},
        {true, BarsByRow(CHORUS_B2), {{2, 2, 4, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, false}, 2, 1, 0xD0},
    };
    for (const ChorusSpec& c : LIFT) {
        Sheet s = NewSheet(CHANNELS);
        Chorus(&s, c);
        Transpose(&s, 2);
        sheets.push_back(s);
    }
    Fx(&sheets[10], 0, C_TIMP, FX_SPEED, 132);
    TimpaniFill(&sheets[10], "D-4", "A-3");
    TimpaniFill(&sheets[12], "D-4", "A-3");

    // 14 ending: the tempo broadens over a held D chord, timpani and a last crash.
    Sheet ending = NewSheet(CHANNELS, 32);
    Notes(&ending, C_STR_A, STRINGS, 32, "D-4v24");
    Notes(&ending, C_STR_B, STRINGS, 32, "F#4v24");
    Fx(&ending, 0, C_STR_B, FX_PAN, 0xC8);
    Notes(&ending, C_BRASS, BRASS, 32, "A-5v3C");
    Notes(&ending, C_BRASS2, BRASS, 32, "D-5v2C");
    Fx(&ending, 4, C_BRASS, FX_VIBRATO, 0x46);
    Notes(&ending, C_BASS, BASS, 32, "D-2");
    Notes(&ending, C_TIMP, TIMPANI, 8, "D-4v30 . D-4v28xR03 D-4v30xR02");
    Roll(&ending, C_TIMP, 16, 31);
    Notes(&ending, C_CYMBAL, CRASH, 32, "C-4v40");
    Notes(&ending, C_KICK, KICK, 32, "C-4");
    for (int r = 8; r < 32; r += 4) {
        Fx(&ending, r, C_KICK, FX_SPEED, (uint8_t)(136 - (r - 8) * 3)); // broadening
    }
    for (int r = 24; r < 32; ++r) {
        Fx(&ending, r, C_STR_A, FX_VOL_SLIDE, 0x04);
        Fx(&ending, r, C_BASS, FX_VOL_SLIDE, 0x04);
        Fx(&ending, r, C_BRASS2, FX_VOL_SLIDE, 0x04);
    }
    sheets.push_back(ending);

    for (const Sheet& sh : sheets) {
        song.patterns.push_back(ToPattern(sh));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    song.restart = 0; // the overture resets tempo and volume for the next round
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout StarfallFinaleParts()
{
    return {4,
            4,
            {{"brass", PartRole::Lead, {C_BRASS, C_BRASS2}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"crash", PartRole::Noise, {C_CYMBAL}, {}},
             {"hats", PartRole::Hat, {C_HAT}, {}},
             {"timpani", PartRole::Percussion, {C_TIMP}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"strings", PartRole::Pad, {C_STR_A, C_STR_B}, {}},
             {"bells", PartRole::Other, {C_BELLS}, {}}}};
}
