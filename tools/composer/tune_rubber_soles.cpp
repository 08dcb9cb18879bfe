// "Rubber Soles": bass-led funk in E dorian at 108 BPM, sixteenths on the rows.
// A slap-style FM bass with ghost notes, octave pops and slides; a clavinet-like
// pulse comping on the off-beats; brass stabs; a tight kit with ghost snares and a
// light sixteenth swing. A chorus turns to Am7 D7 Gmaj7 B7, the bridge to Cmaj7 - B7,
// and a one-bar drum break repeats by pattern loop.
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, HAT, BASS, CLAV, BRASS, ORGAN };
enum { C_KICK, C_SNARE, C_HAT, C_BASS, C_CLAV, C_BRASS_A, C_BRASS_B, CHANNELS };

// Em7 - A7 vamp, two bars each figure; "v" ghost notes keep the line moving.
const char* BASS_VAMP =
    "E-2 . E-2v18 E-3 . . E-2 . G-2 . A-2 . E-3x120 . D-3 B-2 | "
    "E-2 . . E-2v18 . E-2 G-2v20 A-2 . A-2 . . A-3 . G-3 E-3 | "
    "A-1 . A-2 . . A-1 . C#3 . A-2 . E-2 . G-2 . G#2x306 | "
    "A-2 . A-2v18 A-3 . . G-2 . E-2 . . G-2 . A-2 B-2 D-3 |";
const char* BASS_BRIDGE =
    "C-2 . C-3 . . C-2 G-2 . B-2 . C-3 . E-3 . G-2 . | "
    "C-2 . . C-2v18 C-3 . B-2 . G-2 . E-2 . G-2 . A-2 . | "
    "B-1 . B-2 . . B-1 F#2 . A-2 . B-2 . D#3 . F#3 . | "
    "B-1 . B-2 . A-2 . F#2 . D#2 . B-1 . B-1x210 . === . |";
// The vamp again with other pops and a walk-up instead of the slide.
const char* BASS_VAMP_2 =
    "E-2 . E-2v18 E-3 . E-2 . . G-2 . A-2 . B-2 . D-3 B-2 | "
    "E-2 . . E-2v18 E-3 . G-2v20 . A-2 . . G-2 . E-2 F#2 G-2 | "
    "A-1 . A-2 . . A-1 . C#3 . A-2 . E-2 . G-2 G#2 A-2 | "
    "A-2 . A-2v18 A-3 . . G-3 . E-3 . C#3 . A-2 . B-2 D-3 |";
const char* BASS_CHORUS =
    "A-1 . A-2 . . A-1 E-2 . G-2 . A-2 . C-3 . E-2 G-2 | "
    "D-2 . D-3 . . D-2 A-2 . C-3 . D-3 . F#2 . A-2 . | "
    "G-1 . G-2 . . G-1 D-2 . F#2 . G-2 . B-2 . D-3 . | "
    "B-1 . B-2 . A-2 . F#2 . D#2 . B-1 . A-1 . F#1 . |";
// Clav on the off-beats: chord tones, short.
const char* CLAV_VAMP = ". . G-4 . . B-4 . D-5 . . G-4 . . B-4 . . | . . G-4 . . B-4 . . D-5 . B-4 . . G-4 . . | "
                        ". . G-4 . . C#5 . E-5 . . G-4 . . C#5 . . | . . G-4 . . C#5 . . E-5 . C#5 . . G-4 . . |";
const char* CLAV_CHORUS = ". . G-4 . . C-5 . E-5 . . G-4 . . C-5 . . | . . F#4 . . A-4 . C-5 . . F#4 . . A-4 . . | "
                          ". . F#4 . . B-4 . D-5 . . F#4 . . B-4 . . | . . F#4 . . A-4 . D#5 . A-4 . . F#4 . . |";
const char* CLAV_BRIDGE = ". . E-4 . . G-4 . B-4 . . E-4 . . G-4 . . | . . E-4 . . G-4 . . B-4 . G-4 . . E-4 . . | "
                          ". . D#4 . . F#4 . A-4 . . D#4 . . F#4 . . | . . D#4 . . F#4 . . A-4 . F#4 . . B-4 . . |";

void Kit(Sheet* s, bool fill)
{
    static const std::vector<Hit> kit = {
        {'k', KICK, "C-4", 64}, {'s', SNARE, "C-4", 56}, {'g', SNARE, "C-4", 14}, {'h', HAT, "C-4", 30},
        {'H', HAT, "C-4", 46},  {'o', HAT, "A-3", 40},
    };
    Hits(s, C_KICK, 1, Repeat("k..k..k...k..k..", 3) + "k..k..k...k.....", kit);
    Hits(s, C_SNARE, 1, Repeat("....s..g.g..s..g", 3) + (fill ? "....s..g.gssssss" : "....s..g.g..s.g."), kit);
    Hits(s, C_HAT, 1, Repeat("HhhhHhhoHhhhHhho", 4), kit);
    if (fill) {
        for (int r = 58; r < 64; ++r) {
            Vol(s, r, C_SNARE, (uint8_t)(24 + (r - 58) * 6)); // the roll swells
        }
    }
    // The off sixteenths a tick late: the swing of the groove.
    for (int r = 1; r < 64; r += 2) {
        if (At(s, r, C_HAT).note && At(s, r, C_HAT).effect == 0) {
            Fx(s, r, C_HAT, FX_EXT, 0xD1);
        }
    }
}

const char* TUNE_A = "B-4 . D-5 . E-5 . . D-5 | E-5 . . . G-5 . E-5 . | "
                     "C#5 . E-5 . . . A-5x308 . | G-5 . E-5 . C#5 . === . |";
const char* TUNE_B = "B-4 . D-5 E-5 . G-5 . E-5 | D-5 . B-4 . . . A-4 . | "
                     "C#5 . E-5 . G-5 . A-5 . | B-5 . A-5 . G-5 E-5 === . |";
const char* TUNE_CHORUS = "E-5 . . G-5 . A-5 . . | F#5 . . A-5 . C-6 . . | "
                          "B-5 . . . A-5 . G-5 . | F#5 . . . D#5 . === . |";

// The brass tune over the vamp (or the chorus), an organ holding with tremolo.
void BrassTune(Sheet* s, const char* line, int transpose, const char* organ, uint32_t seed)
{
    Notes(s, C_BRASS_A, BRASS, 2, line);
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(s, r, C_BRASS_A);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + transpose);
        }
    }
    Dynamics(s, C_BRASS_A, 48, 10, seed);
    HoldVibrato(s, C_BRASS_A, 4, 2, 0x34);
    Notes(s, C_BRASS_B, ORGAN, 16, organ);
    for (int r = 0; r < 64; ++r) {
        if (At(s, r, C_BRASS_B).note == 0) {
            Fx(s, r, C_BRASS_B, FX_TREMOLO, 0x46);
        } else {
            Vol(s, r, C_BRASS_B, 28);
            Fx(s, r, C_BRASS_B, FX_PAN, 0x30);
        }
    }
}

void Stabs(Sheet* s, const char* a, const char* b, int row)
{
    At(s, row, C_BRASS_A) = Cell(a, BRASS, 0x10 + 46, FX_PAN, 0xC0);
    At(s, row, C_BRASS_B) = Cell(b, BRASS, 0x10 + 42, FX_PAN, 0x40);
    At(s, row + 3, C_BRASS_A) = Cell("===", 0, 0);
    At(s, row + 3, C_BRASS_B) = Cell("===", 0, 0);
}

} // namespace

XmSong RubberSoles()
{
    XmSong song;
    song.name = "Rubber Soles";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 108;

    song.instruments.push_back(KickDrum(0.2, 160, 50, 0.6));
    song.instruments.push_back(SnareDrum(0.16, 220, 0.6, 0x7A7Au));
    XmInstrument hat = ClosedHat(0.05, 0.012, 0x1357u);
    hat.samples[0].panning = 204;
    song.instruments.push_back(hat);
    XmInstrument bass = FmVoice("slap bass", 64, 1800, 1.0, 4.5, 0.8, 0.02, true);
    bass.volumeEnvelope = {{{0, 64}, {3, 50}, {12, 40}, {16, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 3000;
    song.instruments.push_back(bass);
    XmInstrument clav = FilteredVoice("clav", true, 0.2, 64, 700, 4000, 1200, 0.02, 2.5, true);
    clav.volumeEnvelope = {{{0, 64}, {2, 40}, {6, 0}}, 0, 0, 0, XM_ENV_ON};
    clav.samples[0].panning = 36;
    song.instruments.push_back(clav);
    XmInstrument brass = MovingVoice("brass", false, 0, 64, 24, 2600, 600, 2800, 0.06, 1.2, true);
    brass.volumeEnvelope = {{{0, 30}, {3, 64}, {8, 52}, {30, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    brass.fadeout = 2500;
    brass.samples[0].panning = 200;
    SetAutoVibrato(&brass, 0, 10, 5, 14);
    // Each stab swings a little left while held and settles right when released.
    SetPanning(&brass, {{0, 32}, {6, 22}, {12, 40}, {30, 36}}, 1, -1, -1);
    song.instruments.push_back(brass);
    XmInstrument organ = CycleVoice("organ", 64, {1, 0.8, 0.6, 0.4, 0, 0.3, 0, 0.25}, true, 0.6);
    organ.volumeEnvelope = {{{0, 64}, {40, 56}, {60, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    organ.fadeout = 800;
    song.instruments.push_back(organ);

    // 0 count-in: bass alone for two bars, hats joining, then the first stab.
    Sheet intro = NewSheet(CHANNELS);
    Notes(&intro, C_BASS, BASS, 1, BASS_VAMP);
    Hits(&intro, C_HAT, 1, std::string(32, '.') + Repeat("h.h.h.h.h.h.h.hh", 2), {{'h', HAT, "C-4", 28}});
    Fx(&intro, 0, C_KICK, FX_GLOBAL, 0x40);
    Fx(&intro, 0, C_SNARE, FX_SPEED, 6);
    Fx(&intro, 0, C_HAT, FX_SPEED, 108);
    Stabs(&intro, "B-4", "G-4", 60);

    std::vector<Sheet> sheets = {intro};
    // A section of the band: kit, bass, clav, and what the horns do.
    auto band = [&](bool fill, const char* bass, const char* clav, uint32_t seed) {
        Sheet s = NewSheet(CHANNELS);
        Kit(&s, fill);
        Notes(&s, C_BASS, BASS, 1, bass);
        Dynamics(&s, C_BASS, 54, 8, seed);
        if (clav) {
            Notes(&s, C_CLAV, CLAV, 1, clav);
            Dynamics(&s, C_CLAV, 34, 10, seed + 1);
        }
        return s;
    };

    // 1 groove, 2 groove with stabs and a fill.
    sheets.push_back(band(false, BASS_VAMP, CLAV_VAMP, 0x10));
    Sheet stabs = band(true, BASS_VAMP, CLAV_VAMP, 0x20);
    Stabs(&stabs, "D-5", "B-4", 6);
    Stabs(&stabs, "D-5", "B-4", 22);
    Stabs(&stabs, "E-5", "C#5", 38);
    Stabs(&stabs, "G-5", "E-5", 54);
    sheets.push_back(stabs);

    // 3 and 4 the brass tune and its second half.
    Sheet tune = band(false, BASS_VAMP, nullptr, 0x30);
    BrassTune(&tune, TUNE_A, 0, "E-4 C#4", 0x31);
    sheets.push_back(tune);
    Sheet tune2 = band(true, BASS_VAMP_2, nullptr, 0x40);
    BrassTune(&tune2, TUNE_B, 0, "G-4 G-4", 0x41);
    sheets.push_back(tune2);

    // 5 bridge: Cmaj7 - B7, the bass walking, clav and stabs.
    Sheet bridge = band(true, BASS_BRIDGE, CLAV_BRIDGE, 0x50);
    Stabs(&bridge, "E-5", "B-4", 14);
    Stabs(&bridge, "D#5", "A-4", 46);
    Notes(&bridge, C_BRASS_A, BRASS, 4, ". . . . . . . . F#5v30 . . . === . . .");
    sheets.push_back(bridge);

    // 6 chorus: Am7 D7 Gmaj7 B7, the horns' second tune.
    Sheet chorus = band(false, BASS_CHORUS, CLAV_CHORUS, 0x60);
    BrassTune(&chorus, TUNE_CHORUS, 0, "C-4 C-4 B-3 A-3", 0x61);
    At(&chorus, 0, C_CLAV) = XmCell{};
    sheets.push_back(chorus);

    // 7 the groove with the other bass and stabs an octave down.
    Sheet groove2 = band(true, BASS_VAMP_2, CLAV_VAMP, 0x70);
    Stabs(&groove2, "B-4", "G-4", 14);
    Stabs(&groove2, "C#5", "A-4", 46);
    sheets.push_back(groove2);

    // 5 drum break: one bar played four times by a pattern loop, the bass answering.
    Sheet brk = NewSheet(CHANNELS, 16);
    Hits(&brk, C_KICK, 1, "k.k...k..k.k....", {{'k', KICK, "C-4", 60}});
    Hits(&brk, C_SNARE, 1, "....s..g.g..s.gg", {{'s', SNARE, "C-4", 52}, {'g', SNARE, "C-4", 16}});
    Hits(&brk, C_HAT, 1, "hhHhhhHhhhHhhhHh", {{'h', HAT, "C-4", 24}, {'H', HAT, "C-4", 40}});
    Notes(&brk, C_BASS, BASS, 1, "=== . . . . . . . . . . . E-3 D-3 B-2 G-2");
    Fx(&brk, 0, C_CLAV, FX_EXT, 0x60);
    Fx(&brk, 15, C_CLAV, FX_EXT, 0x63);

    sheets.push_back(brk);

    // 9 .. 12 after the break: the tune higher, the chorus again, the bridge, stabs.
    Sheet tune3 = band(false, BASS_VAMP, CLAV_VAMP, 0x90);
    BrassTune(&tune3, TUNE_A, 12, "E-4 C#4", 0x91);
    At(&tune3, 0, C_CLAV) = XmCell{};
    sheets.push_back(tune3);
    Sheet chorus2 = band(true, BASS_CHORUS, nullptr, 0xA0);
    BrassTune(&chorus2, TUNE_CHORUS, 0, "E-4 F#4 D-4 D#4", 0xA1);
    sheets.push_back(chorus2);
    Sheet bridge2 = band(false, BASS_BRIDGE, CLAV_BRIDGE, 0xB0);
    Stabs(&bridge2, "G-5", "E-5", 14);
    Stabs(&bridge2, "F#5", "D#5", 46);
    sheets.push_back(bridge2);
    Sheet outro = band(true, BASS_VAMP_2, CLAV_VAMP, 0xC0);
    Stabs(&outro, "D-5", "B-4", 6);
    Stabs(&outro, "E-5", "B-4", 22);
    Stabs(&outro, "G-5", "C#5", 38);
    Stabs(&outro, "A-5", "E-5", 54);
    sheets.push_back(outro);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    song.restart = 1;
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout RubberSolesParts()
{
    return {4, 4,
            {{"brass", PartRole::Lead, {C_BRASS_A}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"hats", PartRole::Hat, {C_HAT}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"clav", PartRole::Chords, {C_CLAV}, {}},
             {"organ", PartRole::Pad, {C_BRASS_B}, {}}}};
}
