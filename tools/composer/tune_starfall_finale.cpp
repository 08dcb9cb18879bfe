// "Starfall Finale": the grand finale, C major at 132 BPM, lifting to D for the last
// choruses. Timpani and a string swell open; a brass theme over strings, bass and a full
// kit; bells answer; a hushed bridge builds with snare rolls and a quickening tempo;
// the ending broadens with falling tempo onto a held D chord before the loop. Every
// chorus is voiced or ornamented anew, the bass changing its rhythm with them.
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, CRASH, TIMPANI, STRINGS, BRASS, BELLS, BASS, HAT };
enum { C_KICK, C_SNARE, C_CYMBAL, C_BASS, C_STR_A, C_STR_B, C_BRASS, C_BELLS, CHANNELS };

const char* THEME_A = "E-5 . . . G-5 . C-6 . | B-5 . . . A-5 . G-5 . | "
                      "A-5 . . . E-5 . C-5 . | F-5 . A-5 . C-6 . A-5 . |";
const char* THEME_B = "D-5 . F-5 . A-5 . . . | G-5 . B-5 . D-6 . C-6 B-5 | "
                      "C-6x424 . . . . . . . | . . G-5 . E-5 . G-5x305 . |";
const char* THEME_A2 = "E-5 . . D-5 E-5 G-5 C-6 . | B-5 . . . A-5 . G-5 A-5 | "
                       "A-5 . . . E-5 . C-5 E-5 | F-5 . A-5 . C-6 . D-6 C-6 |";
const char* THEME_B2 = "D-5 . F-5 . A-5 . D-6 . | G-5 . B-5 . D-6 . C-6 B-5 | "
                       "C-6 . . . . . G-5 . | E-5 . G-5 . C-6x303 . . . |";
const char* BELLS_B = "C-6 . E-6 . G-6 . E-6 . | B-5 . D-6 . G-6 . D-6 . | A-5 . C-6 . E-6 . C-6 . | "
                      "A-5 . C-6 . F-6 . C-6 . |";
const char* BELLS_B_SECOND = "D-6 . F-6 . A-6 . F-6 . | B-5 . D-6 . G-6 . D-6 . | C-6 . E-6 . G-6 . E-6 . | "
                             "E-6 . G-6 . C-7 . G-6 . |";
const char* BELLS_A_SECOND = "A-6 . . . . . . . F-6 . . . . . . . | G-6 . . . . . . . D-6 . . . . . . . | "
                             "E-6 . . . . . . . G-6 . . . . . . . | C-6 . . . . . . . E-6 . . . . . . . |";
const char* STR_A_A = "C-4 B-3 C-4 C-4";
const char* STR_B_A = "E-4 D-4 E-4 F-4";
const char* STR_A_B = "D-4 D-4 E-4 E-4";
const char* STR_B_B = "F-4 G-4 G-4 G-4";
// Bass roots of the two halves' bars, and rhythms of one bar each: R root, O octave,
// F fifth, '.' rest; the last rhythm is a fill.
const char* const ROOTS_A[4] = {"C-2", "B-1", "A-1", "F-1"};
const char* const ROOTS_B[4] = {"D-2", "G-1", "C-2", "C-2"};
const char* const BASS_RHYTHMS[4] = {"R..RO.F.R..R.OF.", "R.O..RF.R.OR.F.O", "R..R..O.R.F.O.R.",
                                     "R.ROF.OFR.FORFOR"};

void Bass(Sheet* s, bool second, int variation, int transpose, uint32_t seed)
{
    for (int bar = 0; bar < 4; ++bar) {
        const char* rhythm = BASS_RHYTHMS[bar == 3 && variation % 2 ? 3 : (bar + variation) % 3];
        int root = NoteNumber((second ? ROOTS_B : ROOTS_A)[bar]) + transpose;
        for (int r = 0; r < 16; ++r) {
            int note = rhythm[r] == 'R' ? root : rhythm[r] == 'O' ? root + 12 : rhythm[r] == 'F' ? root + 7 : 0;
            if (note) {
                At(s, bar * 16 + r, C_BASS) = XmCell{(uint8_t)note, BASS, 0, 0, 0};
            }
        }
    }
    Dynamics(s, C_BASS, 46, 12, seed);
}
const char* BELLS_A = "G-6 . . . . . . . E-6 . . . . . . . | D-6 . . . . . . . B-5 . . . . . . . | "
                      "C-6 . . . . . . . E-6 . . . . . . . | A-5 . . . . . . . C-6 . . . . . . . |";

void Kit(Sheet* s, bool fill, bool crash)
{
    static const std::vector<Hit> kit = {{'k', KICK, "C-4", 64}, {'s', SNARE, "C-4", 54}, {'g', SNARE, "C-4", 18},
                                         {'h', HAT, "C-4", 30},  {'c', CRASH, "C-4", 50}, {'t', TIMPANI, "C-4", 50},
                                         {'T', TIMPANI, "G-3", 50}};
    Hits(s, C_KICK, 1, Repeat("k.....k.k.......", 3) + (fill ? "k.....k.k.k.k.k." : "k.....k.k......."), kit);
    Hits(s, C_SNARE, 1, Repeat("....s.......s...", 3) + (fill ? "....s...s.s.ssss" : "....s.......s..g"), kit);
    std::string cymbals(32, 'h');
    cymbals[0] = crash ? 'c' : 'h';
    Hits(s, C_CYMBAL, 2, cymbals, kit);
    if (fill) {
        Fx(s, 60, C_SNARE, FX_RETRIG, 0x82); // the roll, unchanged in volume every second tick
    }
}

// One chorus; `variation` picks the bass rhythms, the ornamented theme (odd) and the
// bells' part (0 none, 1 long notes, 2 arpeggios).
void Chorus(Sheet* s, bool second, bool fill, bool crash, int variation, int bells, uint32_t seed)
{
    Kit(s, fill, crash);
    Bass(s, second, variation, 0, seed);
    Notes(s, C_STR_A, STRINGS, 16, second ? STR_A_B : STR_A_A);
    Notes(s, C_STR_B, STRINGS, 16, second ? STR_B_B : STR_B_A);
    for (int r = 0; r < 64; r += 16) {
        Fx(s, r, C_STR_A, FX_PAN, 0x38);
        Fx(s, r, C_STR_B, FX_PAN, 0xC8);
        Fx(s, r + 4, C_STR_B, FX_VOL_SLIDE, 0x20);
    }
    const char* theme = variation % 2 ? (second ? THEME_B2 : THEME_A2) : (second ? THEME_B : THEME_A);
    Notes(s, C_BRASS, BRASS, 2, theme);
    Dynamics(s, C_BRASS, 48, 10, seed + 1);
    HoldVibrato(s, C_BRASS, 6, 3, 0x34);
    if (bells == 1) {
        Notes(s, C_BELLS, BELLS, 1, second ? BELLS_A_SECOND : BELLS_A);
    } else if (bells == 2) {
        Notes(s, C_BELLS, BELLS, 2, second ? BELLS_B_SECOND : BELLS_B);
        Dynamics(s, C_BELLS, 30, 10, seed + 2);
    }
}

// The lift to D: every pitched channel up a whole tone.
void Transpose(Sheet* s, int semitones)
{
    for (int ch : {C_BASS, C_STR_A, C_STR_B, C_BRASS, C_BELLS}) {
        for (int r = 0; r < s->rows; ++r) {
            XmCell& c = At(s, r, ch);
            if (c.note && c.note != XM_NOTE_KEY_OFF && c.instrument != TIMPANI) {
                c.note = (uint8_t)(c.note + semitones);
            }
        }
    }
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
    XmInstrument crash = NoiseInstrument("crash", 1024, 3000, 7000, 0xC4A5u, {{0, 64}, {10, 40}, {80, 12}, {160, 0}}, -1, 0);
    crash.samples[0].panning = 170;
    song.instruments.push_back(crash);
    song.instruments.push_back(TomDrum(0.32, 98, 0x7117u));
    XmInstrument strings = ChorusPad("strings", 64, 48, {1, 0.55, 0.4, 0.3, 0.24, 0.2, 0.16, 0.13, 0.1, 0.08, 0.06, 0.05}, 0x5ABu, false);
    strings.volumeEnvelope = {{{0, 0}, {12, 50}, {30, 44}, {70, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    strings.fadeout = 500;
    strings.samples[0].panning = 60;
    song.instruments.push_back(strings);
    XmInstrument brass = MovingVoice("brass lead", false, 0, 64, 20, 2480, 800, 4200, 0.05, 1.3, false);
    brass.volumeEnvelope = {{{0, 36}, {3, 64}, {10, 54}, {40, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    brass.fadeout = 1200;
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
    song.instruments.push_back(ClosedHat(0.05, 0.014, 0x8642u));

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
    Notes(&overture, C_BELLS, TIMPANI, 16, "C-4v14xR93 C-4v1CxR93 G-3v24xR92 G-3v2CxR91");
    Roll(&overture, C_BELLS, 0, 63);
    Notes(&overture, C_BASS, BASS, 32, "C-2 G-1");
    At(&overture, 0, C_KICK) = Cell("...", 0, 0, FX_GLOBAL, 0x36);
    At(&overture, 0, C_SNARE) = Cell("...", 0, 0, FX_SPEED, 6);
    At(&overture, 0, C_CYMBAL) = Cell("C-4", CRASH, 0x10 + 40, FX_SPEED, 132);
    Notes(&overture, C_BRASS, BRASS, 4, ". . . . . . . . . . . . G-4 . B-4 D-5");

    std::vector<Sheet> sheets = {overture};
    // 1 .. 4 the choruses, bells joining on the second round.
    static const struct {
        bool second, fill, crash;
        int variation, bells;
    } FIRST[] = {{false, false, true, 0, 0}, {true, true, false, 0, 0}, {false, false, true, 1, 1},
                 {true, true, false, 1, 2}};
    uint32_t seed = 0x10;
    for (const auto& c : FIRST) {
        Sheet s = NewSheet(CHANNELS);
        Chorus(&s, c.second, c.fill, c.crash, c.variation, c.bells, seed);
        seed += 0x10;
        sheets.push_back(s);
    }
    Fx(&sheets[1], 0, C_BELLS, FX_SPEED, 132); // the main tempo again after a build

    // 5 and 6 bridge: Am F C G, hushed; strings and bells, kick on the beat only, the
    // brass coming back softly in the second half.
    for (int half = 0; half < 2; ++half) {
        Sheet bridge = NewSheet(CHANNELS);
        Notes(&bridge, C_STR_A, STRINGS, 16, "A-3v1C A-3v1C G-3v1C G-3v1E");
        Notes(&bridge, C_STR_B, STRINGS, 16, half ? "C-5v14 C-5v14 C-5v16 B-4v18" : "E-4v1C F-4v1C E-4v1C D-4v1E");
        Notes(&bridge, C_BASS, BASS, 8, half ? "A-1v20 . F-1v20 . C-2v20 E-2v1C G-1v24 B-1v24" : "A-1v20 . F-1v20 . C-2v20 . G-1v22 .");
        Notes(&bridge, C_BELLS, BELLS, 4, half ? "A-5 C-6 E-6 C-6 | A-5 C-6 F-6 C-6 | G-5 C-6 E-6 G-6 | B-5 D-6 G-6 D-6 |"
                                               : "E-5 A-5 C-6 A-5 | F-5 A-5 C-6 F-6 | E-6 C-6 G-5 E-5 | D-5 G-5 B-5 D-6 |");
        Dynamics(&bridge, C_BELLS, 18, 8, 0x50u + half);
        Hits(&bridge, C_KICK, 4, half ? "k.k.k.k.k.k.k.kk" : "k.......k.......", {{'k', KICK, "C-4", 26}});
        if (half) {
            Notes(&bridge, C_BRASS, BRASS, 4, ". . . . . . . . C-5v16 . . . B-4v18 . D-5v1C .");
            HoldVibrato(&bridge, C_BRASS, 6, 2, 0x24);
            Hits(&bridge, C_CYMBAL, 2, "........ ........ ........ h.h.hhhh", {{'h', HAT, "C-4", 16}});
        }
        sheets.push_back(bridge);
    }

    // 7 and 8 the choruses again, full, the theme ornamented and the bass busier.
    for (int k = 0; k < 2; ++k) {
        Sheet s = NewSheet(CHANNELS);
        Chorus(&s, k == 1, k == 1, k == 0, 3 - k, k ? 1 : 2, 0x70u + 0x10u * k);
        sheets.push_back(s);
    }

    // 5 build: snare roll accelerating, the tempo pressing forward, up to D.
    Sheet build = NewSheet(CHANNELS, 32);
    Notes(&build, C_SNARE, SNARE, 8, "C-4v18xR04 C-4v20xR03 C-4v28xR02 C-4v30xR01");
    Notes(&build, C_BASS, BASS, 4, "A-1 A-1 A-1 A-1 A-1 A-1 A-1 A-1");
    Notes(&build, C_STR_A, STRINGS, 16, "A-3v28 C#4");
    Notes(&build, C_STR_B, STRINGS, 16, "E-4v28 G-4");
    Fx(&build, 1, C_STR_A, FX_VOL_SLIDE, 0x20);
    Fx(&build, 16, C_KICK, FX_SPEED, 136);
    Fx(&build, 24, C_KICK, FX_SPEED, 140);
    Notes(&build, C_BELLS, TIMPANI, 8, ". . A-3v40xR02 A-3v30xR01");

    sheets.push_back(build);

    // 10 .. 13 up a tone to D, four choruses each voiced anew.
    for (int k = 0; k < 4; ++k) {
        Sheet s = NewSheet(CHANNELS);
        Chorus(&s, k % 2 == 1, k % 2 == 1, k == 0 || k == 2, k + (k >= 2 ? 1 : 0), k == 1 ? 0 : (k == 3 ? 1 : 2),
               0xA0u + 0x10u * k);
        Transpose(&s, 2);
        sheets.push_back(s);
    }

    // 6 ending: the tempo broadens over a held D chord, timpani and a last crash.
    Sheet ending = NewSheet(CHANNELS, 32);
    Notes(&ending, C_STR_A, STRINGS, 32, "D-4v40");
    Notes(&ending, C_STR_B, STRINGS, 32, "F#4v40");
    Fx(&ending, 0, C_STR_B, FX_PAN, 0xC8);
    Notes(&ending, C_BRASS, BRASS, 32, "A-5v40");
    Fx(&ending, 4, C_BRASS, FX_VIBRATO, 0x46);
    Notes(&ending, C_BASS, BASS, 32, "D-2");
    Notes(&ending, C_BELLS, TIMPANI, 8, "D-4v30 . D-4v28xR03 D-4v30xR02");
    Roll(&ending, C_BELLS, 16, 31);
    Notes(&ending, C_CYMBAL, CRASH, 32, "C-4v40");
    Notes(&ending, C_KICK, KICK, 32, "C-4");
    for (int r = 8; r < 32; r += 4) {
        Fx(&ending, r, C_KICK, FX_SPEED, (uint8_t)(136 - (r - 8) * 3)); // broadening
    }
    for (int r = 24; r < 32; ++r) {
        Fx(&ending, r, C_STR_A, FX_VOL_SLIDE, 0x04);
        Fx(&ending, r, C_BASS, FX_VOL_SLIDE, 0x04);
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
    return {4, 4,
            {{"brass", PartRole::Lead, {C_BRASS}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"cymbals", PartRole::Noise, {C_CYMBAL}, {}},
             {"hats", PartRole::Hat, {C_CYMBAL}, {HAT}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"strings", PartRole::Pad, {C_STR_A, C_STR_B}, {}},
             {"bells", PartRole::Other, {C_BELLS}, {}}}};
}
