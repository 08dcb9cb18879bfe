// "Neon Freeway": driving electro in A minor at 128 BPM, 16 rows to the bar.
// Am F C G under a two-part lead (theme and answer), saw bass in octaves, a pulse
// arpeggio in sixteenths, a breakdown with a noise riser and a retriggered snare roll.
#include <cstdio>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { KICK = 1, SNARE, HAT, OPEN_HAT, BASS, ARP, LEAD, PAD, RISER };
enum { C_KICK, C_SNARE, C_HAT, C_BASS, C_ARP, C_LEAD, C_PAD_A, C_PAD_B, CHANNELS };

// Eighth-note octave bass on one root, one bar.
std::string BassBar(const char* low, const char* high)
{
    std::string l = low, h = high;
    return l + " " + h + " " + l + " " + l + " " + h + " " + l + " " + h + " " + l + " ";
}

// Sixteenth arpeggio, one bar: the four chord tones up, four times.
std::string ArpBar(const char* a, const char* b, const char* c, const char* d)
{
    std::string f = std::string(a) + " " + b + " " + c + " " + d + " ";
    return f + f + f + f;
}

const std::string BASS_LINE = BassBar("A-2", "A-3") + BassBar("F-2", "F-3") + BassBar("C-3", "C-4") + BassBar("G-2", "G-3");
const std::string ARPS = ArpBar("A-4", "C-5", "E-5", "A-5") + ArpBar("F-4", "A-4", "C-5", "F-5") +
                         ArpBar("C-5", "E-5", "G-5", "C-6") + ArpBar("G-4", "B-4", "D-5", "G-5");

void Pads(Sheet* s, int volume)
{
    char vol[8];
    std::snprintf(vol, sizeof vol, "v%02X", volume);
    Notes(s, C_PAD_A, PAD, 16, std::string("C-4") + vol + " A-3" + vol + " G-3" + vol + " B-3" + vol);
    Notes(s, C_PAD_B, PAD, 16, std::string("E-4") + vol + " C-4" + vol + " E-4" + vol + " D-4" + vol);
}

void Beat(Sheet* s, bool fill)
{
    static const std::vector<Hit> kit = {
        {'k', KICK, "C-4", 64}, {'s', SNARE, "C-4", 52}, {'g', SNARE, "C-4", 20},
        {'h', HAT, "C-4", 36},  {'H', HAT, "C-4", 52},   {'o', OPEN_HAT, "C-4", 34},
    };
    Hits(s, C_KICK, 1, Repeat("k...k...k...k...", 4), kit);
    Hits(s, C_SNARE, 1, Repeat("....s.......s..g", 3) + (fill ? "....s...s.s.ssss" : "....s.......s..."), kit);
    Hits(s, C_HAT, 1, Repeat("hhHhhhohhhHhhhoh", 4), kit);
    if (fill) {
        Fx(s, 60, C_SNARE, FX_RETRIG, 0x03);
        Fx(s, 62, C_KICK, FX_EXT, 0xD3); // a late kick pushing into the next bar
        At(s, 62, C_KICK) = Cell("C-4", KICK, 0x10 + 48, FX_EXT, 0xD3);
    }
}

const std::string THEME_A = "E-5 . . D-5 C-5 . D-5 E-5 | . . A-4 . C-5 . D-5x443 . | "
                            "E-5 . G-5 . E-5 . D-5 C-5 | D-5x444 . . . . . === . |";
const std::string THEME_B = "C-5 . B-4 . A-4 . C-5 . | A-4x444 . . . F-4 . A-4 . | "
                            "G-4 . C-5 . E-5 . G-5 . | D-5 . G-5x306 . . . === . |";

} // namespace

XmSong NeonFreeway()
{
    XmSong song;
    song.name = "Neon Freeway";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 128;

    song.instruments.push_back(KickDrum(0.28, 190, 48, 0.5));
    song.instruments.push_back(SnareDrum(0.22, 190, 0.7, 0x5151u));
    song.instruments.push_back(ClosedHat(0.06, 0.015, 0x4444u));
    song.instruments.push_back(NoiseInstrument("open hat", 1024, 5000, 7000, 0x777u, {{0, 50}, {6, 20}, {16, 0}}, -1, 0));
    XmInstrument bass = FilteredVoice("saw bass", false, 0, 64, 1600, 2400, 500, 0.05, 2.0, false);
    bass.volumeEnvelope = {{{0, 64}, {4, 48}, {20, 36}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 2048;
    song.instruments.push_back(bass);
    XmInstrument arp = FilteredVoice("pulse arp", true, 0.25, 64, 900, 3500, 1400, 0.04, 3.0, false);
    arp.volumeEnvelope = {{{0, 64}, {3, 30}, {10, 0}}, 0, 0, 0, XM_ENV_ON};
    song.instruments.push_back(arp);
    XmInstrument lead = FilteredVoice("saw lead", false, 0, 64, 1400, 5000, 2600, 0.08, 1.5, false);
    lead.volumeEnvelope = {{{0, 56}, {2, 64}, {10, 48}, {40, 40}}, 3, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    lead.fadeout = 1024;
    SetAutoVibrato(&lead, 0, 24, 6, 12);
    song.instruments.push_back(lead);
    XmInstrument pad = ChorusPad("pad", 64, 48, {1, 0.6, 0.45, 0.3, 0.22, 0.16, 0.1, 0.07, 0.05, 0.03}, 0xBEEFu, false);
    pad.volumeEnvelope = {{{0, 0}, {24, 48}, {40, 40}, {80, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    pad.fadeout = 400;
    SetPanning(&pad, {{0, 20}, {60, 44}, {120, 20}}, -1, 0, 2);
    song.instruments.push_back(pad);
    song.instruments.push_back(NoiseInstrument("riser", 2048, 800, 6000, 0x9999u, {{0, 8}, {200, 48}, {240, 64}}, -1, 0));
    song.instruments[OPEN_HAT - 1].samples[0].volume = 48;
    song.instruments[ARP - 1].samples[0].panning = 96;
    song.instruments[LEAD - 1].samples[0].panning = 150;

    // 0 intro: pads and the arpeggio swelling, hats coming in.
    Sheet intro = NewSheet(CHANNELS);
    Pads(&intro, 40);
    Notes(&intro, C_ARP, ARP, 1, ARPS);
    Fx(&intro, 0, C_KICK, FX_GLOBAL, 0x30);
    Fx(&intro, 0, C_SNARE, FX_SPEED, 6);
    Fx(&intro, 0, C_HAT, FX_SPEED, 128);
    for (int r = 0; r < 64; r += 4) {
        At(&intro, r, C_ARP).volume = (uint8_t)(0x10 + 16 + r / 2); // crescendo
    }
    Hits(&intro, C_HAT, 2, "........h.h.h.h.h.h.h.h.h.hhhhhh", {{'h', HAT, "C-4", 30}});
    Notes(&intro, C_BASS, BASS, 16, ". . . G-2");

    // 1 groove, 2 theme, 3 answer with a fill.
    Sheet groove = NewSheet(CHANNELS);
    Beat(&groove, false);
    Notes(&groove, C_BASS, BASS, 2, BASS_LINE);
    Notes(&groove, C_ARP, ARP, 1, ARPS);
    Pads(&groove, 32);

    Sheet themeA = groove;
    Notes(&themeA, C_LEAD, LEAD, 2, THEME_A);
    Sheet themeB = NewSheet(CHANNELS);
    Beat(&themeB, true);
    Notes(&themeB, C_BASS, BASS, 2, BASS_LINE);
    Notes(&themeB, C_ARP, ARP, 1, ARPS);
    Pads(&themeB, 32);
    Notes(&themeB, C_LEAD, LEAD, 2, THEME_B);

    // 4 breakdown: no drums, the lead an octave down with vibrato, pads panning.
    Sheet breakdown = NewSheet(CHANNELS);
    Pads(&breakdown, 44);
    Notes(&breakdown, C_BASS, BASS, 16, "A-2 F-2 C-3 G-2");
    Notes(&breakdown, C_LEAD, LEAD, 4, "E-4x424 . D-4 C-4 | A-3x424 . . C-4 | E-4 . G-4 E-4 | D-4x434 . . === |");
    for (int r = 0; r < 64; r += 2) {
        // Bell-like pings on the beat, the pan sliding right then left every half bar.
        if (r % 4 == 0) {
            At(&breakdown, r, C_ARP) = Cell(r % 8 == 0 ? "A-5" : "E-5", ARP, 0x10 + 20, FX_PAN_SLIDE,
                                             r % 16 < 8 ? 0x40 : 0x04);
        } else {
            Fx(&breakdown, r, C_ARP, FX_PAN_SLIDE, 0);
        }
    }

    // 5 build: kick in quarters then eighths, snare roll retriggering faster, riser.
    Sheet build = NewSheet(CHANNELS);
    Pads(&build, 36);
    Notes(&build, C_ARP, ARP, 1, ARPS);
    Hits(&build, C_KICK, 4, "k.k.k.k.kkkkkkkk", {{'k', KICK, "C-4", 56}});
    Notes(&build, C_SNARE, SNARE, 16, "C-4v10xR93 C-4v18xR93 C-4v20xR92 C-4v28xR91");
    Roll(&build, C_SNARE, 0, 63);
    At(&build, 0, C_HAT) = Cell("C-3", RISER, 0x10 + 40, FX_PORTA_UP, 0x01);
    for (int r = 1; r < 64; ++r) {
        Fx(&build, r, C_HAT, FX_PORTA_UP, 0); // memory keeps the climb going
    }
    Notes(&build, C_BASS, BASS, 16, "A-2 F-2 C-3 G-2");

    song.patterns = {ToPattern(intro), ToPattern(groove), ToPattern(themeA), ToPattern(themeB),
                     ToPattern(breakdown), ToPattern(build)};
    song.orders = {0, 1, 2, 3, 2, 3, 4, 5, 2, 3, 2, 3, 1};
    song.restart = 2;
    AddKeyOffs(&song, 4);
    return song;
}
