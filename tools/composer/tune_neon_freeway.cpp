// "Neon Freeway": driving electro in A minor at 128 BPM, 16 rows to the bar. Am F C G
// under a two-part lead (theme and answer), then a second progression, Dm Bb F C, with
// a lead of its own; a syncopated saw bass, a pulse arpeggio in sixteenths, a
// breakdown and a build with a noise riser and a retriggered snare roll. Every pass of
// the theme changes something: ornaments, the octave, the fill, the arpeggio's shape.
#include <cstdio>
#include <string>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, HAT, OPEN_HAT, BASS, ARP, LEAD, PAD, RISER };
enum { C_KICK, C_SNARE, C_HAT, C_BASS, C_ARP, C_LEAD, C_PAD_A, C_PAD_B, CHANNELS };

struct Chord {
    const char* low;  // bass root
    const char* high; // its octave
    const char* fifth;
    const char* tones[4]; // arpeggio, low to high
    const char* padA;
    const char* padB;
};

const Chord HOME[4] = {
    {"A-2", "A-3", "E-3", {"A-4", "C-5", "E-5", "A-5"}, "C-4", "E-4"},
    {"F-2", "F-3", "C-3", {"F-4", "A-4", "C-5", "F-5"}, "A-3", "C-4"},
    {"C-3", "C-4", "G-2", {"C-5", "E-5", "G-5", "C-6"}, "G-3", "E-4"},
    {"G-2", "G-3", "D-3", {"G-4", "B-4", "D-5", "G-5"}, "B-3", "D-4"},
};
const Chord DRIVE[4] = {
    {"D-2", "D-3", "A-2", {"D-5", "F-5", "A-5", "D-6"}, "A-3", "F-4"},
    {"A#1", "A#2", "F-2", {"D-5", "F-5", "A#5", "D-6"}, "A#3", "D-4"},
    {"F-2", "F-3", "C-3", {"C-5", "F-5", "A-5", "C-6"}, "A-3", "C-4"},
    {"C-3", "C-4", "G-2", {"C-5", "E-5", "G-5", "C-6"}, "G-3", "E-4"},
};

// Bass rhythms, one bar each: L root, H octave, F fifth, '.' rest. The last is a fill.
const char* const BASS_RHYTHMS[4] = {"L.HL.LH.L.HL.FH.", "L..LH.L.L.H.LFHL", "L.L.H..LL.HL.F.H",
                                     "L.HLH.LHL.HLFHLH"};

void Bass(Sheet* s, const Chord* chords, int variation, uint32_t seed)
{
    for (int bar = 0; bar < 4; ++bar) {
        const char* rhythm = BASS_RHYTHMS[bar == 3 ? 3 - (variation % 2) * 2 : (bar + variation) % 3];
        for (int r = 0; r < 16; ++r) {
            const char* note = rhythm[r] == 'L' ? chords[bar].low
                             : rhythm[r] == 'H' ? chords[bar].high
                             : rhythm[r] == 'F' ? chords[bar].fifth : nullptr;
            if (note) {
                At(s, bar * 16 + r, C_BASS) = Cell(note, BASS);
            }
        }
    }
    Dynamics(s, C_BASS, 48, 14, seed);
}

// Sixteenth arpeggio; shape 0 climbs, 1 climbs and falls, 2 skips about.
void Arps(Sheet* s, const Chord* chords, int shape, int volume, uint32_t seed)
{
    static const int ORDER[3][16] = {{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3},
                                     {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3},
                                     {0, 2, 1, 3, 0, 2, 1, 3, 2, 0, 3, 1, 2, 0, 3, 1}};
    for (int bar = 0; bar < 4; ++bar) {
        for (int r = 0; r < 16; ++r) {
            At(s, bar * 16 + r, C_ARP) = Cell(chords[bar].tones[ORDER[shape][r]], ARP);
        }
        Fx(s, bar * 16, C_ARP, FX_PAN_SLIDE, bar % 2 ? 0x03 : 0x30);
    }
    Dynamics(s, C_ARP, volume, 12, seed);
}

void Pads(Sheet* s, const Chord* chords, int volume)
{
    for (int bar = 0; bar < 4; ++bar) {
        At(s, bar * 16, C_PAD_A) = Cell(chords[bar].padA, PAD, (uint8_t)(0x10 + volume), FX_PAN, 0x38);
        At(s, bar * 16, C_PAD_B) = Cell(chords[bar].padB, PAD, (uint8_t)(0x10 + volume - 2), FX_PAN, 0xC8);
    }
}

// The kit; `fill` 0 none, 1 snare run, 2 snare roll with a late kick.
void Beat(Sheet* s, int fill, uint32_t seed)
{
    static const std::vector<Hit> kit = {
        {'k', KICK, "C-4", 64}, {'s', SNARE, "C-4", 52}, {'g', SNARE, "C-4", 20},
        {'h', HAT, "C-4", 34},  {'H', HAT, "C-4", 50},   {'o', OPEN_HAT, "C-4", 34},
    };
    Hits(s, C_KICK, 1, Repeat("k...k...k...k...", 3) + (fill == 2 ? "k...k...k.k.k..." : "k...k...k...k..k"), kit);
    const char* last = fill == 1 ? "....s...s.s.ssss" : fill == 2 ? "....s.......s.s." : "....s.......s...";
    Hits(s, C_SNARE, 1, "....s.......s..g....s.......s..." + std::string("....s.......s..g") + last, kit);
    Hits(s, C_HAT, 1, Repeat("hhHhhhohhhHhhhoh", 3) + (seed % 2 ? "hhHhhhohhhHhohoh" : "hhHhhhohhhHhhhHH"), kit);
    Dynamics(s, C_HAT, 34, 10, seed);
    if (fill == 1) {
        Fx(s, 60, C_SNARE, FX_RETRIG, 0x03);
    } else if (fill == 2) {
        Roll(s, C_SNARE, 60, 60);
        Fx(s, 60, C_SNARE, FX_RETRIG, 0x83);
    }
}

const char* THEME_A = "E-5 . . D-5 C-5 . D-5 E-5 | . . A-4 . C-5 . D-5 . | "
                      "E-5 . G-5 . E-5 . D-5 C-5 | D-5 . . . . . === . |";
const char* THEME_A_HIGH = "E-5 . . D-5 C-5 . D-5 E-5 | G-5 . A-5 . C-6 . A-5 . | "
                           "E-6 . D-6 . C-6 . A-5 G-5 | D-6 . . . B-5 . === . |";
const char* THEME_B = "C-5 . B-4 . A-4 . C-5 . | A-4 . . . F-4 . A-4 . | "
                      "G-4 . C-5 . E-5 . G-5 . | D-5 . G-5x306 . . . === . |";
const char* THEME_B_HIGH = "C-6 . B-5 . A-5 . C-6 . | A-5 . . . F-5 . A-5 C-6 | "
                           "G-5 . C-6 . E-6 . G-6 . | D-6 . . . B-5x308 . . . |";
const char* DRIVE_A = "D-5 . F-5 . A-5 . . G-5 | F-5 . . D-5 . . F-5 . | "
                      "A-5 . . . C-6 . A-5 . | G-5 . . E-5 . . C-5 . |";
const char* DRIVE_B = "A-5 . G-5 . F-5 . E-5 . | D-5 . . . F-5 . . . | "
                      "C-5 . . . F-5 . A-5 . | G-5 . . . . . E-5x306 . |";

void Lead(Sheet* s, const char* line, int volume, uint32_t seed)
{
    Notes(s, C_LEAD, LEAD, 2, line);
    Dynamics(s, C_LEAD, volume, 8, seed);
    HoldVibrato(s, C_LEAD, 6, 3, 0x34);
}

// One full section of the band.
struct Section {
    const Chord* chords;
    const char* lead;
    int fill;
    int arpShape;
    int arpVolume;
    int padVolume;
    uint32_t seed;
};

const Section SECTIONS[] = {
    {HOME, nullptr, 0, 0, 24, 32, 0x10},        // 1 groove
    {HOME, THEME_A, 0, 0, 22, 30, 0x20},        // 2 theme
    {HOME, THEME_B, 1, 1, 22, 30, 0x30},        // 3 answer with a fill
    {HOME, THEME_A_HIGH, 0, 2, 20, 30, 0x40},   // 4 theme, higher
    {HOME, THEME_B, 2, 0, 22, 32, 0x50},        // 5 answer, a roll
    {DRIVE, DRIVE_A, 0, 1, 24, 34, 0x60},       // 6 the second progression
    {DRIVE, DRIVE_B, 1, 2, 24, 34, 0x70},       // 7
};
const Section LATE[] = {
    {HOME, THEME_A_HIGH, 0, 1, 22, 30, 0xA0},   // 10 after the build, higher at once
    {HOME, THEME_B_HIGH, 1, 2, 22, 30, 0xB0},   // 11
    {DRIVE, DRIVE_A, 0, 0, 24, 34, 0xC0},       // 12
    {DRIVE, DRIVE_B, 2, 1, 24, 34, 0xD0},       // 13 back to the theme at the loop
};

Sheet Band(const Section& sec)
{
    Sheet s = NewSheet(CHANNELS);
    Beat(&s, sec.fill, sec.seed);
    Bass(&s, sec.chords, (int)(sec.seed >> 4), sec.seed + 1);
    Arps(&s, sec.chords, sec.arpShape, sec.arpVolume, sec.seed + 2);
    Pads(&s, sec.chords, sec.padVolume);
    if (sec.lead) {
        Lead(&s, sec.lead, 52, sec.seed + 3);
    }
    return s;
}

} // namespace

XmSong NeonFreeway()
{
    XmSong song;
    song.name = "Neon Freeway";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 128;

    song.instruments.push_back(KickDrum(0.24, 190, 48, 0.5));
    song.instruments.push_back(SnareDrum(0.22, 190, 0.7, 0x5151u));
    XmInstrument hat = ClosedHat(0.06, 0.015, 0x4444u);
    hat.samples[0].panning = 185;
    song.instruments.push_back(hat);
    song.instruments.push_back(NoiseInstrument("open hat", 1024, 5000, 7000, 0x777u, {{0, 50}, {6, 20}, {16, 0}}, -1, 0));
    XmInstrument bass = FilteredVoice("saw bass", false, 0, 64, 1600, 2400, 500, 0.05, 2.0, false);
    bass.volumeEnvelope = {{{0, 64}, {4, 48}, {20, 36}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 2048;
    song.instruments.push_back(bass);
    XmInstrument arp = FilteredVoice("pulse arp", true, 0.25, 64, 900, 3500, 1400, 0.04, 3.0, false);
    arp.volumeEnvelope = {{{0, 64}, {3, 30}, {10, 0}}, 0, 0, 0, XM_ENV_ON};
    song.instruments.push_back(arp);
    XmInstrument lead = FilteredVoice("saw lead", false, 0, 64, 1400, 5000, 2600, 0.08, 1.5, true);
    lead.volumeEnvelope = {{{0, 56}, {2, 64}, {10, 48}, {40, 40}}, 3, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    lead.fadeout = 1024;
    SetAutoVibrato(&lead, 0, 24, 6, 12);
    song.instruments.push_back(lead);
    XmInstrument pad = ChorusPad("pad", 64, 48, {1, 0.6, 0.45, 0.3, 0.22, 0.16, 0.1, 0.07, 0.05, 0.03}, 0xBEEFu, false);
    pad.volumeEnvelope = {{{0, 0}, {10, 44}, {40, 46}, {80, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    pad.fadeout = 400;
    SetPanning(&pad, {{0, 20}, {60, 44}, {120, 20}}, -1, 0, 2);
    song.instruments.push_back(pad);
    song.instruments.push_back(NoiseInstrument("riser", 2048, 800, 6000, 0x9999u, {{0, 8}, {200, 48}, {240, 64}}, -1, 0));
    song.instruments[OPEN_HAT - 1].samples[0].volume = 48;
    song.instruments[OPEN_HAT - 1].samples[0].panning = 170;
    song.instruments[ARP - 1].samples[0].panning = 96;
    song.instruments[LEAD - 1].samples[0].panning = 100;

    std::vector<Sheet> sheets;

    // 0 intro: pads and the arpeggio swelling, hats coming in, the bass's pickup.
    Sheet intro = NewSheet(CHANNELS);
    Pads(&intro, HOME, 40);
    Arps(&intro, HOME, 0, 16, 0x01u);
    for (int r = 0; r < 64; r += 4) {
        At(&intro, r, C_ARP).volume = (uint8_t)(0x10 + 14 + r / 2); // crescendo
    }
    Fx(&intro, 0, C_KICK, FX_GLOBAL, 0x40);
    Fx(&intro, 0, C_SNARE, FX_SPEED, 6);
    Hits(&intro, C_HAT, 2, "........h.h.h.h.h.h.h.h.h.hhhhhh", {{'h', HAT, "C-4", 30}});
    Dynamics(&intro, C_HAT, 22, 10, 0x02u);
    Fx(&intro, 0, C_HAT, FX_SPEED, 128);
    Notes(&intro, C_BASS, BASS, 2, ". . . . . . . . . . . . . . . . . . . . . . . . G-2 . . G-2 . G-3 D-3 F-3");
    sheets.push_back(intro);

    for (const Section& sec : SECTIONS) {
        sheets.push_back(Band(sec));
    }

    // 8 breakdown: no drums, the lead an octave down with vibrato, pings panning.
    Sheet breakdown = NewSheet(CHANNELS);
    Pads(&breakdown, DRIVE, 44);
    Notes(&breakdown, C_BASS, BASS, 16, "D-2v30 A#1v30 F-2v30 C-2v30");
    Notes(&breakdown, C_LEAD, LEAD, 4, "D-4v30 . F-4 A-4 | D-4v28 . . F-4 | C-4 . F-4 A-4 | G-4v34 . . E-4 |");
    HoldVibrato(&breakdown, C_LEAD, 6, 2, 0x44);
    for (int r = 0; r < 64; r += 2) {
        // Pings on the beat, the pan sliding right then left every half bar.
        if (r % 4 == 0) {
            At(&breakdown, r, C_ARP) = Cell(r % 8 == 0 ? DRIVE[r / 16].tones[3] : DRIVE[r / 16].tones[1], ARP,
                                             (uint8_t)(0x10 + 16 + (r % 16 == 0 ? 6 : 0)), FX_PAN_SLIDE,
                                             r % 16 < 8 ? 0x40 : 0x04);
        } else {
            Fx(&breakdown, r, C_ARP, FX_PAN_SLIDE, 0);
        }
    }
    sheets.push_back(breakdown);

    // 9 build: kick in quarters then eighths, snare roll retriggering faster, riser on
    // the hat's channel, the bass pushing in eighths and gliding up into the theme.
    Sheet build = NewSheet(CHANNELS);
    Pads(&build, HOME, 36);
    Arps(&build, HOME, 0, 18, 0x91u);
    Hits(&build, C_KICK, 4, "k.k.k.k.kkkkkkkk", {{'k', KICK, "C-4", 56}});
    Notes(&build, C_SNARE, SNARE, 16, "C-4v10xR93 C-4v18xR93 C-4v20xR92 C-4v28xR91");
    Roll(&build, C_SNARE, 0, 63);
    At(&build, 0, C_HAT) = Cell("C-3", RISER, 0x10 + 40, FX_PORTA_UP, 0x01);
    for (int r = 1; r < 64; ++r) {
        Fx(&build, r, C_HAT, FX_PORTA_UP, 0); // memory keeps the climb going
    }
    Notes(&build, C_BASS, BASS, 4, "A-2 A-2 A-2 A-2 F-2 F-2 F-2 F-2 C-3 C-3 C-3 C-3 G-2 G-2 G-2 . ");
    At(&build, 60, C_BASS) = Cell("A-2", 0, 0, FX_TONE_PORTA, GlideSpeed(NoteNumber("G-2"), NoteNumber("A-2"), 3, 6));
    Dynamics(&build, C_BASS, 36, 12, 0x92u);
    sheets.push_back(build);

    for (const Section& sec : LATE) {
        sheets.push_back(Band(sec));
    }

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    song.restart = 2; // the theme, with the full band
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout NeonFreewayParts()
{
    return {4, 4,
            {{"lead", PartRole::Lead, {C_LEAD}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"hats", PartRole::Hat, {C_HAT}, {HAT, OPEN_HAT}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"arpeggio", PartRole::Chords, {C_ARP}, {}},
             {"pad", PartRole::Pad, {C_PAD_A, C_PAD_B}, {}}}};
}
