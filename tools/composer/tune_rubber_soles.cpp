// "Rubber Soles": bass-led funk in E dorian at 108 BPM, sixteenths on the rows.
// The horn's hook is two bars: a pickup, E pushed across the beat, a leap up a fifth
// and a fall; the answer lands on C#, dorian's sixth. It returns four times, is
// sequenced a fourth down over A7, and its rhythm carries the chorus (Am7 D7 Gmaj7
// B7). Under it a slap-style FM bass with ghost notes, octave pops and slides, a
// two-octave clav comping on the off-beats, stabs, an organ with tremolo, a shaker,
// and a kit whose hats change every bar or two (open hats choked by the closed ones).
// A drum break drops everything but the kit; before it, the band stops dead.
#include <string>

#include "tools/composer/bar_text.h"
#include "tools/composer/breath_sounds.h"
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/synth.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, HAT, BASS, CLAV, BRASS, ORGAN, OPEN_HAT, SHAKER, STAB = BRASS };
enum { C_KICK, C_SNARE, C_HAT, C_BASS, C_CLAV, C_LEAD, C_LEAD2, C_ORGAN, C_STAB, C_SHAKER, CHANNELS };

// Em7 - A7 vamp, two bars each figure; "v" ghost notes keep the line moving.
const char* BASS_VAMP = "E-2 . E-2v18 E-3 . . E-2 . G-2 . A-2 . E-3x120 . D-3 B-2 | "
                        "E-2 . . E-2v18 . E-2 G-2v20 A-2 . A-2 . . A-3 . G-3 E-3 | "
                        "A-1 . A-2 . . A-1 . C#3 . A-2 . E-2 . G-2 . G#2x306 | "
                        "A-2 . A-2v18 A-3 . . G-2 . E-2 . . G-2 . A-2 B-2 D-3 |";
const char* BASS_BRIDGE = "C-2 . C-3 . . C-2 G-2 . B-2 . C-3 . E-3 . G-2 . | "
                          "C-2 . . C-2v18 C-3 . B-2 . G-2 . E-2 . G-2 . A-2 . | "
                          "B-1 . B-2 . . B-1 F#2 . A-2 . B-2 . D#3 . F#3 . | "
                          "B-1 . B-2 . A-2 . F#2 . D#2 . B-1 . B-1x210 . === . |";
// The vamp again with other pops and a walk-up instead of the slide.
const char* BASS_VAMP_2 = "E-2 . E-2v18 E-3 . E-2 . . G-2 . A-2 . B-2 . D-3 B-2 | "
                          "E-2 . . E-2v18 E-3 . G-2v20 . A-2 . . G-2 . E-2 F#2 G-2 | "
                          "A-1 . A-2 . . A-1 . C#3 . A-2 . E-2 . G-2 G#2 A-2 | "
                          "A-2 . A-2v18 A-3 . . G-3 . E-3 . C#3 . A-2 . B-2 D-3 |";
// The vamp turning to Cmaj7 and B7 for the last verse.
const char* BASS_TURN = "E-2 . E-2v18 E-3 . E-2 . . G-2 . A-2 . B-2 . D-3 B-2 | "
                        "E-2 . . E-2v18 E-3 . G-2v20 . A-2 . . G-2 . E-2 F#2 G-2 | "
                        "C-2 . C-3 . . C-2 G-2 . B-2 . C-3 . E-3 . G-2 . | "
                        "B-1 . B-2 . A-2 . F#2 . D#2 . B-1 . A-1 . F#1 . |";
// The second vamp with A7 over G for a bar: the seventh in the bass.
const char* BASS_VAMP_G = "E-2 . E-2v18 E-3 . E-2 . . G-2 . A-2 . B-2 . D-3 B-2 | "
                          "E-2 . . E-2v18 E-3 . G-2v20 . A-2 . . G-2 . E-2 F#2 G-2 | "
                          "G-1 . G-2 . . G-1 . C#3 . G-2 . E-2 . A-2 G#2 A-2 | "
                          "A-2 . A-2v18 A-3 . . G-3 . E-3 . C#3 . A-2 . B-2 D-3 |";
const char* BASS_CHORUS = "A-1 . A-2 . . A-1 E-2 . G-2 . A-2 . C-3 . E-2 G-2 | "
                          "D-2 . D-3 . . D-2 A-2 . C-3 . D-3 . F#2 . A-2 . | "
                          "G-1 . G-2 . . G-1 D-2 . F#2 . G-2 . B-2 . D-3 . | "
                          "B-1 . B-2 . A-2 . F#2 . D#2 . B-1 . A-1 . F#1 . |";
// Clav on the off-beats: chord tones, short.
const char* CLAV_VAMP = ". . G-4 . . B-4 . D-5 . . G-4 . . B-4 . . | . . G-4 . . B-4 . . D-5 . B-4 . . G-4 . . | "
                        ". . G-4 . . C#5 . E-5 . . G-4 . . C#5 . . | . . G-4 . . C#5 . . E-5 . C#5 . . G-4 . . |";
const char* CLAV_CHORUS = ". . G-4 . . C-5 . E-5 . . G-4 . . C-5 . . | . . F#4 . . A-4 . C-5 . . F#4 . . A-4 . . | "
                          ". . F#4 . . B-4 . D-5 . . F#4 . . B-4 . . | . . F#4 . . A-4 . D#5 . A-4 . . F#4 . . |";
const char* CLAV_TURN = ". . G-4 . . B-4 . D-5 . . G-4 . . B-4 . . | . . G-4 . . B-4 . . D-5 . B-4 . . G-4 . . | "
                        ". . E-4 . . G-4 . B-4 . . E-4 . . G-4 . . | . . D#4 . . F#4 . . A-4 . F#4 . . B-4 . . |";
const char* CLAV_BRIDGE = ". . E-4 . . G-4 . B-4 . . E-4 . . G-4 . . | . . E-4 . . G-4 . . B-4 . G-4 . . E-4 . . | "
                          ". . D#4 . . F#4 . A-4 . . D#4 . . F#4 . . | . . D#4 . . F#4 . . A-4 . F#4 . . B-4 . . |";

// Hat bar rhythms: H accent, h closed, o open (choked by the next closed hat), '.' rest.
const char* const HAT_BARS[] = {
    "HhhhHhhoHhhhHhho", // 0 the groove
    "H.h.H.h.H.h.H.ho", // 1 eighths
    "HhHhHhHhHhHhHhHo", // 2 driving
    "o...o...o...o.hh", // 3 open on the beats
    "H.hhH.hoH.hhH.ho", // 4 skipping
    "Hh.hHh.hHh.hHhoo", // 5 pushing into the next bar
    "HhhhHhhhHhhhHhhh", // 6 straight sixteenths
    "h.......h.......", // 7 almost nothing
};
// Snare bars: s back beat, g ghost; the fills roll into the next bar.
const char* const SNARE_BARS[] = {
    "....s..g.g..s..g", "....s..g.g..s.g.",
    "....s..g.gssssss", // 2 fill
    "....s...s.s.sgss", // 3 fill
    "..g.s..g.g..s..g",
};
const char* const KICK_BARS[] = {
    "k..k..k...k..k..",
    "k..k..k...k.....",
    "k.k...k..k.k....",
};

// Four bars of kit: hat, snare and kick rhythms by index.
void Kit(Sheet* s, const int hats[4], const int snares[4], const int kicks[4])
{
    static const std::vector<Hit> kit = {
        {'k', KICK, "C-4", 40}, {'s', SNARE, "C-4", 64}, {'g', SNARE, "C-4", 20},
        {'h', HAT, "C-4", 36},  {'H', HAT, "C-4", 52},   {'o', OPEN_HAT, "C-4", 38},
    };
    std::string hat, snare, kick;
    for (int b = 0; b < 4; ++b) {
        hat += HAT_BARS[hats[b]];
        snare += SNARE_BARS[snares[b]];
        kick += KICK_BARS[kicks[b]];
    }
    Hits(s, C_KICK, 1, kick, kit);
    Hits(s, C_SNARE, 1, snare, kit);
    Hits(s, C_HAT, 1, hat, kit);
    for (int b = 0; b < 4; ++b) {
        if (snares[b] == 2 || snares[b] == 3) {
            for (int r = 10; r < 16; ++r) {
                if (At(s, b * 16 + r, C_SNARE).note) {
                    Vol(s, b * 16 + r, C_SNARE, (uint8_t)(28 + (r - 10) * 6)); // the roll swells
                }
            }
        }
    }
    // The off sixteenths a tick late: the swing of the groove.
    for (int r = 1; r < 64; r += 2) {
        if (At(s, r, C_HAT).note && At(s, r, C_HAT).effect == 0) {
            Fx(s, r, C_HAT, FX_EXT, 0xD1);
        }
    }
}

// The hook: a question over Em7 (a pickup, E repeated across the beat, the leap E - B,
// falling to F#) and an answer that lands on C#, dorian's sixth. Off-beat sixteenths
// at rows 3, 7 and 11 of a bar.
const char* HOOK = "0:B-4 3:D-5 4:E-5 6:E-5 8:B-5 11:A-5 12:G-5 14:F#5 | 2:G-5 3:E-5 4:D-5 7:E-5 8:C#5 13:===";
// The hook a fourth down over A7, answered onto A.
const char* HOOK_DOWN = "0:F#4 3:A-4 4:B-4 6:B-4 8:F#5 11:E-5 12:D-5 14:C#5 | 2:E-5 3:C#5 4:B-4 7:C#5 8:A-4 12:===";
// Its rhythm over the chorus chords.
const char* HOOK_CHORUS = "0:A-4 3:C-5 4:E-5 6:E-5 8:B-5 11:A-5 12:G-5 14:F#5 | 2:A-5 3:F#5 4:E-5 7:F#5 8:D-5 13:=== | "
                          "0:B-4 3:D-5 4:F#5 6:F#5 8:B-5 11:A-5 12:F#5 14:D#5 | 2:A-5 3:F#5 4:D#5 7:F#5 8:B-4 12:===";
// Where verse two goes after the hook: up to A and a fall with a shake.
const char* TAIL = "0:B-4 3:D-5 4:E-5 6:G-5 8:A-5 10:G-5 11:E-5 12:D-5 | 0:E-5x306 8:D-5 9:B-4 11:A-4 12:B-4 14:===";
// The bridge: long notes over Cmaj7 - B7, a fall at the end.
const char* BRIDGE_LINE = "0:G-5 | 8:E-5 11:F#5 | 0:D#5 6:E-5 | 0:F#5 8:D#5 12:===";

// The lead over the band: two horns in octaves, the lower one softer and panned
// apart from the upper, as a horn section doubles a line.
void Lead(Sheet* s, const std::string& line, int volume, uint32_t seed)
{
    Notes(s, C_LEAD, BRASS, 1, line);
    Dynamics(s, C_LEAD, volume, 6, seed);
    HoldVibrato(s, C_LEAD, 4, 2, 0x34);
    for (int r = 0; r < 64; ++r) {
        XmCell c = At(s, r, C_LEAD);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note - 12);
            c.effect = 0;
            c.param = 0;
            c.volume = (uint8_t)(c.volume - 10);
            At(s, r, C_LEAD2) = c;
        } else if (c.note) {
            At(s, r, C_LEAD2) = c;
        }
    }
    Fx(s, 0, C_LEAD2, FX_PAN, 0xA8);
    if (At(s, 0, C_LEAD).effect == 0) {
        Fx(s, 0, C_LEAD, FX_PAN, 0x58);
    }
}

// An organ holding under the lead with tremolo, chords given one a bar.
void Organ(Sheet* s, const char* chords)
{
    Notes(s, C_ORGAN, ORGAN, 16, chords);
    for (int r = 0; r < 64; ++r) {
        if (At(s, r, C_ORGAN).note == 0) {
            Fx(s, r, C_ORGAN, FX_TREMOLO, 0x46);
        } else {
            Vol(s, r, C_ORGAN, 30);
            Fx(s, r, C_ORGAN, FX_PAN, 0x30);
        }
    }
}

// Two-note horn stabs, short, spread left and right.
void Stabs(Sheet* s, const char* a, const char* b, int row)
{
    At(s, row, C_STAB) = Cell(a, STAB, 0x10 + 44, FX_PAN, 0xB0);
    At(s, row, C_ORGAN) = Cell(b, STAB, 0x10 + 40, FX_PAN, 0x50);
    At(s, row + 3, C_STAB) = Cell("===", 0, 0);
    At(s, row + 3, C_ORGAN) = Cell("===", 0, 0);
}

// A shaker on the eighths or sixteenths, its accents moving.
void Shaker(Sheet* s, const char* bar)
{
    Hits(s, C_SHAKER, 1, Repeat(bar, 4), {{'x', SHAKER, "C-4", 30}, {'X', SHAKER, "C-4", 44}});
    // Swaying: each hit a little further across, back at every beat.
    for (int r = 0; r < 64; ++r) {
        if (At(s, r, C_SHAKER).note) {
            Fx(s, r, C_SHAKER, FX_PAN, (uint8_t)(0x90 + (r % 4) * 0x14));
        }
    }
}

// A pulse clav as two samples: the upper octaves with half the harmonics.
XmInstrument Clav()
{
    XmSample low =
        MakeSample("clav", To16Bit(FilteredSynth(true, 0.2, 64, 700, Rate(12), 4000, 1200, 0.02, 2.5), 0.98), true, 12);
    LoopTail(&low, 64);
    XmSample high =
        MakeSample("clav", To16Bit(FilteredSynth(true, 0.2, 32, 350, Rate(0), 4000, 1200, 0.02, 2.5), 0.98), true, 0);
    LoopTail(&high, 32);
    XmInstrument clav = MakeInstrument(low);
    clav.samples.push_back(high);
    for (int n = NoteNumber("C-5") - 1; n < 96; ++n) {
        clav.sampleMap[n] = 1;
    }
    clav.volumeEnvelope = {{{0, 64}, {2, 36}, {4, 0}}, 0, 0, 0, XM_ENV_ON};
    for (XmSample& sm : clav.samples) {
        sm.panning = 48;
    }
    return clav;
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
    hat.samples[0].panning = 176;
    song.instruments.push_back(hat);
    XmInstrument bass = FmVoice("slap bass", 64, 1800, 1.0, 4.5, 0.8, 0.02, true);
    bass.volumeEnvelope = {{{0, 64}, {3, 50}, {12, 40}, {16, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 3000;
    song.instruments.push_back(bass);
    song.instruments.push_back(Clav());
    // The horn: a saw whose partials drift, with a rasp of breath; its upper octaves
    // from a copy with half the harmonics.
    std::vector<double> horn = SawAmps(24);
    for (size_t h = 8; h < horn.size(); ++h) {
        horn[h] *= 0.6; // a darker top
    }
    XmInstrument brass = BreathVoice("brass", 128, 64, horn, 0.04, 1200.0, 2500.0, 2.2, NoteNumber("C-5"), 0xB2A5u);
    brass.volumeEnvelope = {{{0, 24}, {2, 64}, {4, 54}, {30, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    brass.fadeout = 2500;
    for (XmSample& sm : brass.samples) {
        sm.panning = 136;
    }
    SetAutoVibrato(&brass, 0, 24, 5, 14);
    song.instruments.push_back(brass);
    XmInstrument organ = CycleVoice("organ", 64, {1, 0.8, 0.6, 0.4, 0, 0.3, 0, 0.25}, true, 0.6);
    organ.volumeEnvelope = {{{0, 64}, {40, 56}, {60, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    organ.fadeout = 800;
    song.instruments.push_back(organ);
    // An open hat that rings for most of a second unless a closed one chokes it.
    XmInstrument open = NoiseShot("open hat", 0.9, 0.002, 0.16, 3000.0, 0.0, 0.25, 0x0BE7u);
    open.samples[0].panning = 176;
    song.instruments.push_back(open);
    XmInstrument shaker = NoiseShot("shaker", 0.8, 0.012, 0.05, 2500.0, 0.0, 0.0, 0x5A4Bu);
    shaker.samples[0].panning = 200;
    song.instruments.push_back(shaker);

    // 0 count-in: bass alone for two bars, hats joining, then the first stab.
    Sheet intro = NewSheet(CHANNELS);
    Notes(&intro, C_BASS, BASS, 1, BASS_VAMP);
    Dynamics(&intro, C_BASS, 34, 8, 0x01);
    Hits(&intro, C_HAT, 1, std::string(32, '.') + "h.h.h.h.h.h.h.hh" + "h.h.h.o.h.h.o.o.",
         {{'h', HAT, "C-4", 28}, {'o', OPEN_HAT, "C-4", 26}});
    Fx(&intro, 0, C_KICK, FX_GLOBAL, 0x30);
    Fx(&intro, 0, C_SNARE, FX_SPEED, 6);
    Fx(&intro, 0, C_HAT, FX_SPEED, 108);
    for (int r = 32; r < 64; r += 4) {
        Fx(&intro, r, C_KICK, 0x11, 0x10); // the count-in grows
    }
    Stabs(&intro, "B-4", "G-4", 60);

    struct Band {
        int hats[4], snares[4], kicks[4];
        const char* bass;
        const char* clav;
        const char* shaker;
        uint32_t seed;
    };
    auto band = [&](const Band& b) {
        Sheet s = NewSheet(CHANNELS);
        Kit(&s, b.hats, b.snares, b.kicks);
        Notes(&s, C_BASS, BASS, 1, b.bass);
        Dynamics(&s, C_BASS, 33, 8, b.seed);
        if (b.clav) {
            Notes(&s, C_CLAV, CLAV, 1, b.clav);
            Dynamics(&s, C_CLAV, 36, 10, b.seed + 1);
            // Each chord stab a little elsewhere on the left.
            for (int r = 0; r < 64; ++r) {
                if (At(&s, r, C_CLAV).note && At(&s, r, C_CLAV).effect == 0) {
                    Fx(&s, r, C_CLAV, FX_PAN, (uint8_t)(0x28 + (r % 8) * 0x06));
                }
            }
        }
        if (b.shaker) {
            Shaker(&s, b.shaker);
        }
        return s;
    };

    std::vector<Sheet> sheets = {intro};
    // 1 the groove with stabs.
    Sheet groove = band({{0, 0, 4, 0}, {0, 0, 0, 3}, {0, 0, 0, 1}, BASS_VAMP, CLAV_VAMP, nullptr, 0x10});
    Stabs(&groove, "D-5", "B-4", 6);
    Stabs(&groove, "E-5", "C#5", 38);
    sheets.push_back(groove);

    // 2 the hook, and the hook a fourth down over A7.
    Sheet verse = band({{1, 1, 4, 5}, {0, 0, 1, 2}, {0, 0, 0, 1}, BASS_VAMP, CLAV_VAMP, "x.x.X.x.x.x.X.x.", 0x20});
    Lead(&verse, BarsByRow(std::string(HOOK) + " | " + HOOK_DOWN), 46, 0x21);
    sheets.push_back(verse);
    // 3 the hook again and where it goes; the organ under it.
    Sheet verse2 = band({{0, 0, 0, 5}, {0, 4, 0, 3}, {0, 0, 0, 1}, BASS_VAMP_2, nullptr, "x.xxX.xxx.xxX.xx", 0x30});
    Lead(&verse2, BarsByRow(std::string(HOOK) + " | " + TAIL), 46, 0x31);
    Organ(&verse2, "E-4 E-4 G-4 G-4");
    sheets.push_back(verse2);

    // 4 bridge: Cmaj7 - B7, the horn long, stabs answering.
    Sheet bridge = band({{3, 1, 3, 5}, {0, 0, 4, 2}, {0, 1, 0, 1}, BASS_BRIDGE, CLAV_BRIDGE, "x.x.X.x.x.x.X.x.", 0x40});
    Lead(&bridge, BarsByRow(BRIDGE_LINE), 46, 0x41);
    Stabs(&bridge, "E-5", "B-4", 14);
    Stabs(&bridge, "D#5", "A-4", 46);
    sheets.push_back(bridge);

    // 5 chorus: the hook's rhythm over Am7 D7 Gmaj7 B7.
    Sheet chorus = band({{2, 2, 2, 5}, {0, 0, 0, 2}, {0, 0, 0, 1}, BASS_CHORUS, CLAV_CHORUS, "XxxxXxxxXxxxXxxx", 0x50});
    Lead(&chorus, BarsByRow(HOOK_CHORUS), 46, 0x51);
    Organ(&chorus, "C-4 C-4 B-3 A-3");
    At(&chorus, 0, C_CLAV) = XmCell{};
    sheets.push_back(chorus);

    // 6 the groove with the other bass, stabs, and a stop: the band cuts out for the
    // last two beats, the bass alone leading into the break with three sixteenths.
    Sheet groove2 = band({{4, 0, 4, 7}, {0, 1, 0, 1}, {0, 0, 0, 1}, BASS_VAMP_G, CLAV_VAMP, nullptr, 0x60});
    Stabs(&groove2, "B-4", "G-4", 14);
    Stabs(&groove2, "C#5", "A-4", 46);
    for (int ch : {C_KICK, C_SNARE, C_HAT, C_CLAV, C_ORGAN, C_STAB, C_BASS, C_SHAKER, C_LEAD, C_LEAD2}) {
        for (int r = 56; r < 64; ++r) {
            At(&groove2, r, ch) = XmCell{};
        }
        At(&groove2, 56, ch) = Cell("...", 0, 0, FX_VOLUME, 0); // cut dead
    }
    Notes(&groove2, C_BASS, BASS, 1, "E-3 D-3 B-2", 61);
    sheets.push_back(groove2);

    // 7 drum break: one bar played four times by a pattern loop, the bass answering.
    Sheet brk = NewSheet(CHANNELS, 16);
    Hits(&brk, C_KICK, 1, "k.k...k..k.k....", {{'k', KICK, "C-4", 52}});
    Hits(&brk, C_SNARE, 1, "....s..g.g..s.gg", {{'s', SNARE, "C-4", 60}, {'g', SNARE, "C-4", 18}});
    Hits(&brk, C_HAT, 1, "hhHhhhHhhhHhhhHo",
         {{'h', HAT, "C-4", 24}, {'H', HAT, "C-4", 40}, {'o', OPEN_HAT, "C-4", 30}});
    Notes(&brk, C_BASS, BASS, 1, "=== . . . . . . . . . . . E-3 D-3 B-2 G-2");
    Dynamics(&brk, C_BASS, 36, 6, 0x70);
    Fx(&brk, 0, C_CLAV, FX_EXT, 0x60);
    Fx(&brk, 15, C_CLAV, FX_EXT, 0x63);
    Fx(&brk, 8, C_SHAKER, FX_RETRIG, 0x00);
    sheets.push_back(brk);

    // 8 .. 11 after the break: the hook as it first came, the chorus, the bridge with
    // the horn silent, and the hook once more, its tail now over Cmaj7 and B7.
    Sheet verse3 = band({{6, 1, 6, 5}, {0, 0, 1, 2}, {0, 0, 2, 1}, BASS_VAMP, CLAV_VAMP, "x.x.X.x.x.x.X.x.", 0x80});
    Lead(&verse3, BarsByRow(std::string(HOOK) + " | " + HOOK_DOWN), 46, 0x21);
    At(&verse3, 0, C_CLAV) = XmCell{};
    sheets.push_back(verse3);
    Sheet chorus2 = band({{2, 2, 2, 3}, {0, 0, 0, 3}, {0, 0, 0, 1}, BASS_CHORUS, nullptr, "XxxxXxxxXxxxXxxx", 0x90});
    Lead(&chorus2, BarsByRow(HOOK_CHORUS), 46, 0x91);
    Organ(&chorus2, "E-4 F#4 D-4 D#4");
    sheets.push_back(chorus2);
    Sheet bridge2 = band({{3, 4, 3, 5}, {0, 0, 4, 2}, {0, 1, 0, 1}, BASS_BRIDGE, CLAV_BRIDGE, nullptr, 0xA0});
    Stabs(&bridge2, "G-5", "E-5", 14);
    Stabs(&bridge2, "F#5", "D#5", 46);
    Stabs(&bridge2, "F#5", "D#5", 58);
    sheets.push_back(bridge2);
    Sheet outro = band({{0, 1, 0, 5}, {0, 0, 1, 2}, {0, 0, 0, 1}, BASS_TURN, CLAV_TURN, "x.xxX.xxx.xxX.xx", 0xB0});
    Lead(&outro, BarsByRow(std::string(HOOK) + " | " + TAIL), 46, 0xB1);
    sheets.push_back(outro);

    // The bass slides into the chorus and the bridge; the break loops its bar.
    Fx(&sheets[7], 0, C_KICK, FX_EXT, 0x60);
    Fx(&sheets[7], 15, C_KICK, FX_EXT, 0x63);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    song.restart = 1;
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout RubberSolesParts()
{
    return {4,
            4,
            {{"brass", PartRole::Lead, {C_LEAD, C_LEAD2}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"hats", PartRole::Hat, {C_HAT}, {}},
             {"shaker", PartRole::Percussion, {C_SHAKER}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"clav", PartRole::Chords, {C_CLAV}, {}},
             {"organ", PartRole::Pad, {C_ORGAN}, {}},
             {"stabs", PartRole::Other, {C_STAB}, {}}}};
}
