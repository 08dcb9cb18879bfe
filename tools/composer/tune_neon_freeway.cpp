// "Neon Freeway": driving electro in A minor at 128 BPM, 16 rows to the bar. The hook
// is one rhythm a bar (3 + 3 + 2 + 2 + 3 + 3 sixteenths): a repeated note that pushes
// across the beat, a leap up a fourth and a step back. Two bars ask (over Am F, ending
// on B against F), two answer (over C G, down to A). It returns note for note three
// times; between, the same rhythm runs over Dm Bb F E, an octave up over C F Em G,
// and turned upside down in the breakdown. A saw bass, a pulse arpeggio in sixteenths,
// pads, a kit whose hats change every bar, a drop and a stop before the last hook.
#include <string>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tune_parts.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, HAT, OPEN_HAT, BASS, ARP, LEAD, PAD };
enum { C_KICK, C_SNARE, C_HAT, C_BASS, C_ARP, C_LEAD, C_PAD_A, C_PAD_B, CHANNELS };

struct Chord {
    const char* low;  // bass root
    const char* high; // its octave
    const char* fifth;
    const char* tones[4]; // arpeggio, low to high
    const char* padA;
    const char* padB;
};

const Chord AM = {"A-2", "A-3", "E-3", {"A-4", "C-5", "E-5", "A-5"}, "C-4", "E-4"};
const Chord F = {"F-2", "F-3", "C-3", {"F-4", "A-4", "C-5", "F-5"}, "A-3", "C-4"};
const Chord C = {"C-3", "C-4", "G-2", {"C-5", "E-5", "G-5", "C-6"}, "G-3", "E-4"};
const Chord G = {"G-2", "G-3", "D-3", {"G-4", "B-4", "D-5", "G-5"}, "B-3", "D-4"};
const Chord E = {"E-2", "E-3", "B-2", {"E-4", "G#4", "B-4", "E-5"}, "G#3", "B-3"};
const Chord EM = {"E-2", "E-3", "B-2", {"E-4", "G-4", "B-4", "E-5"}, "G-3", "B-3"};
const Chord DM = {"D-2", "D-3", "A-2", {"D-5", "F-5", "A-5", "D-6"}, "A-3", "F-4"};
const Chord BB = {"A#1", "A#2", "F-2", {"D-5", "F-5", "A#5", "D-6"}, "A#3", "D-4"};
const Chord GM = {"G-2", "G-3", "D-3", {"G-4", "A#4", "D-5", "G-5"}, "A#3", "D-4"};
const Chord A = {"A-2", "A-3", "E-3", {"A-4", "C#5", "E-5", "A-5"}, "C#4", "E-4"};

const Chord* const HOME[4] = {&AM, &F, &C, &G};
const Chord* const HOME_E[4] = {&AM, &F, &C, &E};
const Chord* const ANSWER[4] = {&DM, &BB, &F, &E};
const Chord* const HIGH[4] = {&C, &F, &EM, &G};
const Chord* const DRIVE[4] = {&DM, &BB, &F, &C};
const Chord* const DRIVE_2[4] = {&DM, &BB, &GM, &A};

// Lead lines, one token a row. The hook:
const char* HOOK = "E-5 . . E-5 . . D-5 . E-5 . A-5 . . G-5 . . | F-5 . . F-5 . . E-5 . F-5 . C-6 . . B-5 . . | "
                   "E-5 . . E-5 . . D-5 . E-5 . G-5 . . E-5 . . | D-5 . . D-5 . . C-5 . B-4 . G-4 . . A-4 . . |";
// ... its answer turned to E major, so the tune can go on to D minor.
const char* HOOK_E = "E-5 . . E-5 . . D-5 . E-5 . A-5 . . G-5 . . | F-5 . . F-5 . . E-5 . F-5 . C-6 . . B-5 . . | "
                     "E-5 . . E-5 . . D-5 . E-5 . G-5 . . E-5 . . | B-4 . . B-4 . . C-5 . B-4 . G#4 . . B-4 . . |";
// The rhythm over Dm Bb F E, the figure sequenced down.
const char* THEME_B = "F-5 . . F-5 . . E-5 . F-5 . D-6 . . C-6 . . | D-5 . . D-5 . . C-5 . D-5 . A#5 . . A-5 . . | "
                      "C-5 . . C-5 . . A#4 . C-5 . A-5 . . G-5 . . | G#5 . . G#5 . . F-5 . E-5 . . . B-4 . . . |";
// The drive: longer notes and glides for contrast.
const char* DRIVE_A = "D-5 . . F-5 . . A-5 . . . G-5 . F-5 . . . | F-5 . . . D-5 . . A#4 . . . . D-5 . F-5 . | "
                      "A-5 . . . C-6 . . A-5 . . . F-5 . C-5 . . | E-5 . . . G-5 . . . C-6x310 . . . . . . . |";
const char* DRIVE_B = "A-5 . . A-5 . . G-5 . F-5 . D-6 . . A-5 . . | F-5 . . F-5 . . E-5 . D-5 . A#5 . . F-5 . . | "
                      "D-5 . . D-5 . . C-5 . A#4 . G-5 . . D-5 . . | C#5 . . E-5 . . A-5 . G-5 . E-5 . . C#5 . . |";
// The breakdown: the hook upside down, an octave lower.
const char* INVERTED = "A-4 . . A-4 . . B-4 . A-4 . E-4 . . F-4 . . | F-4 . . F-4 . . G-4 . F-4 . D-4 . . D-4 . . | "
                       "A-4 . . A-4 . . G-4 . A-4 . C-5 . . F-4 . . | G-4 . . . . . E-4 . . . C-4 . . . . . |";

// Drum bars, one character a row.
const char* const KICKS[5] = {"k...k...k...k...", "k...k...k...k..k", "k...k...k.k.k...", "k.......k.......",
                              "k...k...k.k.kkkk"};
const char* const SNARES[6] = {"....s.......s...", "....s.......s..g", "....s..g....s...",
                               "....s...s.s.ssss", "....s.......s.s.", "........s......."};
// h closed, H accented, o open, c crash (the open hat low), '.' rest.
const char* const HATS[8] = {"hhHhhhohhhHhhhoh", "h.h.h.h.h.h.h.h.", "..h...h...h...h.", "hhhhhhhhhhhhhhhh",
                             "c.h.h.h.o.h.h.h.", "hh.hhh.hhh.hhho.", "o...o...o...o...", "c..............."};

// Bass rhythms, one bar each: L root, H octave, F fifth, '.' rest. The last is a fill.
const char* const BASS_RHYTHMS[4] = {"L.HL.LH.L.HL.FH.", "L..LH.L.L.H.LFHL", "L.L.H..LL.HL.F.H", "L.HLH.LHL.HLFHLH"};

void Bass(Sheet* s, const Chord* const* chords, int variation, int volume, uint32_t seed)
{
    for (int bar = 0; bar < 4; ++bar) {
        const char* rhythm = BASS_RHYTHMS[bar == 3 ? 3 - (variation % 2) * 2 : (bar + variation) % 3];
        for (int r = 0; r < 16; ++r) {
            const char* note = rhythm[r] == 'L'   ? chords[bar]->low
                               : rhythm[r] == 'H' ? chords[bar]->high
                               : rhythm[r] == 'F' ? chords[bar]->fifth
                                                  : nullptr;
            if (note) {
                At(s, bar * 16 + r, C_BASS) = Cell(note, BASS);
            }
        }
    }
    Dynamics(s, C_BASS, volume, 10, seed);
}

// Sixteenth arpeggio; shape 0 climbs, 1 climbs and falls, 2 skips about; `shift`
// moves it out of the lead's way.
void Arps(Sheet* s, const Chord* const* chords, int shape, int volume, uint32_t seed, int shift = 0)
{
    static const int ORDER[3][16] = {{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3},
                                     {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3},
                                     {0, 2, 1, 3, 0, 2, 1, 3, 2, 0, 3, 1, 2, 0, 3, 1}};
    for (int bar = 0; bar < 4; ++bar) {
        for (int r = 0; r < 16; ++r) {
            At(s, bar * 16 + r, C_ARP) = Cell(chords[bar]->tones[ORDER[shape][r]], ARP);
            At(s, bar * 16 + r, C_ARP).note = (uint8_t)(At(s, bar * 16 + r, C_ARP).note + shift);
        }
        Fx(s, bar * 16, C_ARP, FX_PAN_SLIDE, bar % 2 ? 0x03 : 0x30);
    }
    Dynamics(s, C_ARP, volume, 10, seed);
}

// Pads breathing across the bar: the upper voice swells over the second beat, the lower
// one eases off over the second half.
void Pads(Sheet* s, const Chord* const* chords, int volume)
{
    for (int bar = 0; bar < 4; ++bar) {
        At(s, bar * 16, C_PAD_A) = Cell(chords[bar]->padA, PAD, (uint8_t)(0x10 + volume), FX_PAN, 0x40);
        At(s, bar * 16, C_PAD_B) = Cell(chords[bar]->padB, PAD, (uint8_t)(0x10 + volume - 6), FX_PAN, 0xC0);
        for (int r = 4; r < 8; ++r) {
            Fx(s, bar * 16 + r, C_PAD_B, FX_VOL_SLIDE, 0x10);
        }
        for (int r = 10; r < 16; ++r) {
            Fx(s, bar * 16 + r, C_PAD_A, FX_VOL_SLIDE, 0x01);
        }
    }
}

// Four bars of the kit from the tables; `kicks`, `snares` and `hats` pick a bar each
// ('-' for none).
void Beat(Sheet* s, const char* kicks, const char* snares, const char* hats, uint32_t seed)
{
    static const std::vector<Hit> kit = {
        {'k', KICK, "C-4", 46}, {'s', SNARE, "C-4", 64},    {'g', SNARE, "C-4", 26},    {'h', HAT, "C-4", 40},
        {'H', HAT, "C-4", 54},  {'o', OPEN_HAT, "C-4", 32}, {'c', OPEN_HAT, "G-3", 40},
    };
    for (int bar = 0; bar < 4; ++bar) {
        if (kicks[bar] != '-') {
            Hits(s, C_KICK, 1, KICKS[kicks[bar] - '0'], kit, bar * 16);
        }
        if (snares[bar] != '-') {
            Hits(s, C_SNARE, 1, SNARES[snares[bar] - '0'], kit, bar * 16);
            if (snares[bar] == '4') {
                Fx(s, bar * 16 + 14, C_SNARE, FX_RETRIG, 0x83);
            }
        }
        if (hats[bar] != '-') {
            Hits(s, C_HAT, 1, HATS[hats[bar] - '0'], kit, bar * 16);
        }
    }
    for (int r = 0; r < 64; ++r) {
        XmCell& sn = At(s, r, C_SNARE);
        if (sn.volume == 0x10 + 26) {
            Fx(s, r, C_SNARE, 0x9, 0x06); // a ghost starts into the sample: thinner
        }
        XmCell& h = At(s, r, C_HAT);
        if (h.instrument == OPEN_HAT && h.note == NoteNumber("C-4") && r + 3 < 64 && At(s, r + 3, C_HAT).note == 0) {
            Fx(s, r + 3, C_HAT, FX_EXT, 0xC3); // choked like a closing pedal
        }
        if (h.instrument == HAT && r % 4 == 2 && seed % 3 == 0) {
            Fx(s, r, C_HAT, FX_EXT, 0xD1); // a little swing on the off-eighths
        }
    }
}

void Lead(Sheet* s, const char* line, int shift, int volume, uint32_t seed)
{
    Notes(s, C_LEAD, LEAD, 1, line);
    for (int r = 0; r < s->rows; ++r) {
        XmCell& c = At(s, r, C_LEAD);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + shift);
        }
    }
    Dynamics(s, C_LEAD, volume, 6, seed);
    // The first of a repeated pair clipped short, so the push across the beat speaks.
    for (int r = 0; r + 3 < s->rows; ++r) {
        XmCell& c = At(s, r, C_LEAD);
        if (c.note && c.note != XM_NOTE_KEY_OFF && At(s, r + 3, C_LEAD).note == c.note && c.effect == 0) {
            Fx(s, r + 2, C_LEAD, FX_EXT, 0xC4);
        }
    }
    HoldVibrato(s, C_LEAD, 3, 2, 0x34);
}

struct Section {
    const Chord* const* chords;
    const char* lead;
    int shift;
    const char* kicks;
    const char* snares;
    const char* hats;
    int arpShape;
    int arpVolume;
    int padVolume;
    int bassVolume;
    uint32_t seed;
};

Sheet Band(const Section& sec)
{
    Sheet s = NewSheet(CHANNELS);
    Beat(&s, sec.kicks, sec.snares, sec.hats, sec.seed);
    Bass(&s, sec.chords, (int)(sec.seed >> 4), sec.bassVolume, sec.seed + 1);
    Arps(&s, sec.chords, sec.arpShape, sec.arpVolume, sec.seed + 2, sec.lead && sec.shift == 0 ? -12 : 0);
    Pads(&s, sec.chords, sec.padVolume);
    if (sec.lead) {
        Lead(&s, sec.lead, sec.shift, 60, sec.seed + 3);
    }
    return s;
}

// The body, patterns 1..; the order list below brings the hook (2) back.
const Section SECTIONS[] = {
    {HOME, nullptr, 0, "0001", "0001", "1104", 0, 30, 34, 52, 0x10},    // 1 groove
    {HOME, HOOK, 0, "0002", "0103", "4050", 0, 26, 28, 48, 0x20},       // 2 the hook
    {ANSWER, THEME_B, 0, "0001", "0204", "1316", 1, 26, 28, 48, 0x30},  // 3 its rhythm on new chords
    {DRIVE, DRIVE_A, 0, "0202", "0101", "2252", 1, 28, 30, 50, 0x40},   // 4 the drive
    {DRIVE_2, DRIVE_B, 0, "0204", "0203", "5256", 2, 28, 30, 50, 0x50}, // 5
    {HIGH, HOOK, 12, "0002", "0104", "4030", 2, 26, 28, 48, 0x60},      // 6 the hook high on C F Em G
    {HOME_E, HOOK_E, 0, "0004", "0103", "0005", 0, 26, 28, 48, 0x70},   // 7 the hook, turning to E
};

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
    hat.samples[0].panning = 160;
    song.instruments.push_back(hat);
    // The open hat rings out unlooped for most of a second (a crash when played low).
    XmInstrument open = ClosedHat(0.8, 0.2, 0x0BE7u);
    open.name = "open hat";
    open.samples[0].name = "open hat";
    open.samples[0].volume = 48;
    open.samples[0].panning = 100;
    song.instruments.push_back(open);
    XmInstrument bass = FilteredVoice("saw bass", false, 0, 64, 1600, 2400, 500, 0.05, 2.0, false);
    bass.volumeEnvelope = {{{0, 64}, {4, 48}, {20, 36}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 2048;
    song.instruments.push_back(bass);
    XmInstrument arp = BandLimitedPulse("pulse arp", 0.25, 128, 1, {1, 61, 73}, 12000.0, false, 0.8);
    // A short pluck whose tail falls slowly enough to keep its pitch clean.
    arp.volumeEnvelope = {{{0, 64}, {6, 40}, {40, 24}, {90, 0}}, 0, 0, 0, XM_ENV_ON};
    for (XmSample& smp : arp.samples) {
        smp.panning = 100;
    }
    song.instruments.push_back(arp);
    // The lead: a band-limited saw over the keyboard with a slow detune shimmer.
    XmInstrument lead = BandLimitedSaw("saw lead", 128, 40, {1, 61, 73, 85}, 14000.0, false, 0.95);
    lead.volumeEnvelope = {{{0, 58}, {2, 64}, {10, 58}, {40, 54}}, 3, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    lead.fadeout = 1024;
    for (XmSample& smp : lead.samples) {
        smp.panning = 128;
    }
    song.instruments.push_back(lead);
    XmInstrument pad = ChorusPad("pad", 64, 48, {1, 0.6, 0.45, 0.3, 0.22, 0.16, 0.1, 0.07, 0.05, 0.03}, 0xBEEFu, false);
    pad.volumeEnvelope = {{{0, 0}, {10, 44}, {40, 46}, {80, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    pad.fadeout = 400;
    SetPanning(&pad, {{0, 24}, {60, 40}, {120, 24}}, -1, 0, 2);
    song.instruments.push_back(pad);

    std::vector<Sheet> sheets;

    // 0 intro: pads and the arpeggio swelling, hats coming in, the bass's pickup.
    Sheet intro = NewSheet(CHANNELS);
    Pads(&intro, HOME, 30);
    Arps(&intro, HOME, 0, 12, 0x01u);
    for (int r = 0; r < 64; r += 4) {
        At(&intro, r, C_ARP).volume = (uint8_t)(0x10 + 10 + r / 3); // crescendo
    }
    Fx(&intro, 0, C_KICK, FX_GLOBAL, 0x40);
    Fx(&intro, 0, C_SNARE, FX_SPEED, 6);
    Hits(&intro, C_HAT, 2, "........h.h.h.h.h.h.h.h.h.hhhhhh", {{'h', HAT, "C-4", 26}});
    Dynamics(&intro, C_HAT, 20, 10, 0x02u);
    Fx(&intro, 0, C_HAT, FX_SPEED, 128);
    Notes(&intro, C_BASS, BASS, 2, ". . . . . . . . . . . . . . . . . . . . . . . . G-2 . . G-2 . G-3 D-3 F-3");
    sheets.push_back(intro);

    for (const Section& sec : SECTIONS) {
        sheets.push_back(Band(sec));
    }

    // 8 breakdown: no drums, the hook upside down and low, pings panning.
    Sheet breakdown = NewSheet(CHANNELS);
    Pads(&breakdown, DRIVE, 24);
    Notes(&breakdown, C_BASS, BASS, 16, "D-2v1C A#1v1C F-2v1C C-2v1C");
    Lead(&breakdown, INVERTED, 0, 60, 0x81u);
    for (int r = 0; r < 64; r += 2) {
        // Pings on the beat, the pan sliding right then left every half bar.
        if (r % 4 == 0) {
            At(&breakdown, r, C_ARP) =
                Cell(r % 8 == 0 ? DRIVE[r / 16]->tones[3] : DRIVE[r / 16]->tones[1], ARP,
                     (uint8_t)(0x10 + 14 + (r % 16 == 0 ? 6 : 0)), FX_PAN_SLIDE, r % 16 < 8 ? 0x40 : 0x04);
        } else {
            Fx(&breakdown, r, C_ARP, FX_PAN_SLIDE, 0);
        }
    }
    for (int r = 32; r < 64; r += 8) {
        Fx(&breakdown, r, C_PAD_A, FX_TREMOLO, 0x46); // the pads begin to pulse
    }
    sheets.push_back(breakdown);

    // 9 build: kick in quarters then eighths, a snare roll retriggering faster, the
    // global volume dipping and climbing back, and a beat of silence before the hook.
    Sheet build = NewSheet(CHANNELS);
    Pads(&build, HOME, 24);
    Arps(&build, HOME, 0, 16, 0x91u);
    Hits(&build, C_KICK, 4, "k.k.k.k.kkkkkkk.", {{'k', KICK, "C-4", 46}});
    Notes(&build, C_SNARE, SNARE, 16, "C-4v10xR93 C-4v18xR93 C-4v20xR92 C-4v28xR91");
    Roll(&build, C_SNARE, 0, 59);
    Hits(&build, C_HAT, 4, "c.......c.......", {{'c', OPEN_HAT, "G-3", 30}});
    Notes(&build, C_BASS, BASS, 4, "A-2 A-2 A-2 A-2 F-2 F-2 F-2 F-2 C-3 C-3 C-3 C-3 G-2 G-2 G-2 . ");
    Dynamics(&build, C_BASS, 30, 10, 0x92u);
    Fx(&build, 0, C_LEAD, FX_GLOBAL, 0x30);
    for (int r = 44; r < 58; ++r) {
        Fx(&build, r, C_LEAD, 0x11, r == 44 ? 0x10 : 0x00); // the global volume climbs back
    }
    for (int ch = 0; ch < CHANNELS; ++ch) {
        for (int r = 58; r < 64; ++r) {
            At(&build, r, ch) = XmCell{};
        }
        Fx(&build, 58, ch, FX_EXT, 0xC1); // the stop: a beat and a half of nothing
    }
    Fx(&build, 63, C_LEAD, FX_GLOBAL, 0x40);
    sheets.push_back(build);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    // The hook (2) comes back note for note after the answer, after the build and at
    // the end; the last section turns to E and the loop falls back onto A minor.
    song.orders = {0, 1, 2, 3, 2, 4, 5, 8, 9, 2, 6, 3, 7};
    song.restart = 1;
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout NeonFreewayParts()
{
    return {4,
            4,
            {{"lead", PartRole::Lead, {C_LEAD}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"hats", PartRole::Hat, {C_HAT}, {HAT, OPEN_HAT}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"arpeggio", PartRole::Chords, {C_ARP}, {}},
             {"pad", PartRole::Pad, {C_PAD_A, C_PAD_B}, {}}}};
}
