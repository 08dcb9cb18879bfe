// "Pixel Parade": a chiptune in C major on the Amiga frequency table, 180 beats a
// minute. The hook is two bars that ask (repeated E, a leap up a sixth, ending on the
// leading tone over G) and two that answer (the leap an octave, down to C). It comes
// back note for note three times and once a tone higher, in D; between, the bridge
// turns its rhythm upside down and the drop sequences its first bar down the scale.
// Chords are fast arpeggios (0xy) of a band-limited pulse with a slowly swinging
// width, a triangle bass, chip-noise drums on their own channels.
#include <string>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { SQUARE = 1, PULSE, TRIANGLE, KICK, SNARE, HAT, OPEN_HAT, ECHO };
enum { C_LEAD, C_ECHO, C_ARP, C_BASS, C_KICK, C_SNARE, C_HAT, CHANNELS };

// Half a bar of harmony: the arpeggio's root (the bass plays it an octave down), its
// 0xy intervals, and, when not 0, the intervals it resolves to three rows in (a sus4
// falling to the third).
struct Half {
    const char* root;
    uint8_t arp;
    uint8_t resolve;
};

// The hook's harmony: C  Em/B | F  Gsus4-G | C/E  F | G  C
const Half HOOK_CHORDS[8] = {{"C-4", 0x47, 0}, {"B-3", 0x58, 0}, {"F-3", 0x47, 0}, {"G-3", 0x57, 0x47},
                             {"E-3", 0x38, 0}, {"F-3", 0x47, 0}, {"G-3", 0x47, 0}, {"C-4", 0x47, 0}};
// The same melody over new ground: Am  Em | Dm  Gsus4-G | Am  Dm | Em  C
const Half HOOK_MINOR[8] = {{"A-3", 0x37, 0}, {"E-3", 0x37, 0}, {"D-4", 0x37, 0}, {"G-3", 0x57, 0x47},
                            {"A-3", 0x37, 0}, {"D-4", 0x37, 0}, {"E-3", 0x37, 0}, {"C-4", 0x47, 0}};
// Bridge: Dm  C | C/E  G | C/G  Bb | Dm  G7 (the bass walks D C E G G Bb D G)
const Half BRIDGE[8] = {{"D-4", 0x37, 0}, {"C-4", 0x47, 0}, {"E-3", 0x38, 0}, {"G-3", 0x47, 0},
                        {"G-3", 0x59, 0}, {"A#3", 0x47, 0}, {"D-4", 0x37, 0}, {"G-3", 0x4A, 0}};
// The bridge turned towards D: the same until the last bar, Asus4-A  A7.
const Half BRIDGE_LIFT[8] = {{"D-4", 0x37, 0}, {"C-4", 0x47, 0}, {"E-3", 0x38, 0},    {"G-3", 0x47, 0},
                             {"G-3", 0x59, 0}, {"A#3", 0x47, 0}, {"A-3", 0x57, 0x47}, {"A-3", 0x4A, 0}};
// The drop: F  F | Em  Em | Dm  Dm | Gsus4-G  G7
const Half DROP[8] = {{"F-3", 0x47, 0}, {"F-3", 0x47, 0}, {"E-3", 0x37, 0},    {"E-3", 0x37, 0},
                      {"D-4", 0x37, 0}, {"D-4", 0x37, 0}, {"G-3", 0x57, 0x47}, {"G-3", 0x4A, 0}};
// The way home from D: D  D | Dm7  Dm7 | G7  G7 (two rows short of ...) and C again.
const Half TURN[8] = {{"D-4", 0x47, 0}, {"D-4", 0x47, 0}, {"D-4", 0x3A, 0},    {"D-4", 0x3A, 0},
                      {"G-3", 0x4A, 0}, {"G-3", 0x4A, 0}, {"G-3", 0x57, 0x4A}, {"G-3", 0x4A, 0}};

// Lead lines, one token a row (16 to the bar). The hook: question, then answer.
const char* HOOK = "E-5 . E-5 G-5 . C-6 . . B-5 . G-5 A-5 . . G-5 . | F-5 . F-5 A-5 . D-6 . . C-6 . . B-5 . . . . | "
                   "E-5 . E-5 G-5 . E-6 . . D-6 . C-6 B-5 . . A-5 . | G-5 . A-5 G-5 . E-5 . . D-5 . . C-5 . . === . |";
// The answer's last bar climbing instead, so the tune runs on.
const char* HOOK_ON =
    "E-5 . E-5 G-5 . C-6 . . B-5 . G-5 A-5 . . G-5 . | F-5 . F-5 A-5 . D-6 . . C-6 . . B-5 . . . . | "
    "E-5 . E-5 G-5 . E-6 . . D-6 . C-6 B-5 . . A-5 . | G-5 . A-5 G-5 . B-5 . . C-6 . D-6 E-6 . . G-6 . |";
// The bridge: the hook's rhythm with its contour turned over, then sequenced down.
const char* BRIDGE_LINE =
    "A-5 . A-5 F-5 . D-5 . . E-5 . G-5 F-5 . . E-5 . | G-5 . G-5 E-5 . C-5 . . D-5 . . B-4 . . . . | "
    "G-5 . G-5 E-5 . C-5 . . D-5 . F-5 E-5 . . D-5 . | F-5 . F-5 D-5 . A-4 . . B-4 . . D-5 . . G-5 . |";
const char* BRIDGE_LIFT_LINE =
    "A-5 . A-5 F-5 . D-5 . . E-5 . G-5 F-5 . . E-5 . | G-5 . G-5 E-5 . C-5 . . D-5 . . B-4 . . . . | "
    "G-5 . G-5 E-5 . C-5 . . D-5 . F-5 E-5 . . D-5 . | E-5 . E-5 D-5 . A-4 . . C#5 . . E-5 . . A-5x320 . |";
// The drop: the hook's first half-bar down the chords, answered by a falling run.
const char* DROP_LINE = "A-5 . A-5 C-6 . F-6 . . . . . . . . . . | G-5 . G-5 B-5 . E-6 . . D-6 . B-5 . A-5 . G-5 . | "
                        "F-5 . F-5 A-5 . D-6 . . . . . . . . . . | D-6 . . C-6 . . B-5 . . . F-5 . G-5 . . . |";
const char* DROP_LINE_2 =
    "C-6 . C-6 A-5 . E-5 . . F-5 . G-5 A-5 . . . . | B-5 . B-5 G-5 . D-5 . . E-5 . G-5 B-5 . . . . | "
    "A-5 . A-5 F-5 . C-5 . . D-5 . F-5 A-5 . . C-6 . | B-5 . . . . . G-5 . . . . . === . . . |";
const char* TURN_LINE = "F#5 . F#5 A-5 . D-6 . . . . . . . . . . | F-5 . F-5 A-5 . D-6 . . . . . . . . . . | "
                        "B-5 . . A-5 . . G-5 . . F-5 . . D-5 . . . | G-5 . A-5 B-5 . D-6 . . === . . . . . . . |";

// Hat bars (one character a row): closed h, accented H, open o, rest '.'.
const char* const HATS[8] = {"h.h.h.h.h.h.h.h.", "hhHhhhHhhhHhhhHh", "h.hhh.hhh.hhh.ho", "..h...h...h...h.",
                             "h.h.o...h.h.o...", "hh.hhh.hhh.hhho.", "o.......o.......", "h.h.h.h.hhhhHhHh"};
// Kick and snare bars: a plain bar, two pushes, three fills, half time.
struct DrumBar {
    const char* kick;
    const char* snare;
};
const DrumBar DRUMS[7] = {
    {"k.....k...k.....", "....s.......s..."}, {"k.....k...k...k.", "....s.......s..g"},
    {"k..k..k...k.....", "....s..g....s..."}, {"k.....k...k.....", "....s.......ssss"},
    {"k.....k...k.k.k.", "....s...s.s.s.ss"}, {"k.......k.......", "........s......."},
    {"k.......k.......", "........s...s.ss"},
};

// Bass bars: R root, O its octave, F its fifth (rarely: it rubs against the tunes'
// passing notes), '.' rest; the harmony moves at the half.
const char* const BASS[4] = {"R.RO..R.R.RO..O.", "R..RO.R.R..RO.F.", "R.O.R.O.R.O.R.O.", "R.......R......."};

struct Section {
    const Half* chords;
    const char* line;
    int octave;        // lead octave shift
    int key;           // semitones up from C
    const char* drums; // four DRUMS indices, '-' for none
    const char* hats;  // four HATS indices, '-' for none
    const char* bass;  // four BASS indices
    int arpVolume;
    bool tremolo;
    bool broken;    // chords in eighths, not arpeggios
    uint8_t global; // the global volume the section plays at
};

void Harmony(Sheet* s, const Half* chords, int key, int volume, int halves = 8, bool broken = false)
{
    for (int half = 0; half < halves; ++half) {
        const Half& h = chords[half];
        for (int r = 0; r < 8; ++r) {
            int row = half * 8 + r;
            XmCell& c = At(s, row, C_ARP);
            if (broken) {
                // The chord spelled out in eighths instead of the buzzing arpeggio.
                static const int SHIFT[4] = {0, 4, 0, 8};
                uint8_t arp = h.resolve && r >= 3 ? h.resolve : h.arp;
                int up = r % 2 ? -1 : (int)((arp >> SHIFT[r / 2]) & 0xF) * (r == 0 || r == 4 ? 0 : 1);
                if (up >= 0) {
                    c.note = (uint8_t)(NoteNumber(h.root) + key + up + (r == 6 ? 12 : 0));
                    c.instrument = PULSE;
                    c.volume = (uint8_t)(0x10 + volume + (r == 0 ? 6 : 0));
                }
                continue;
            }
            if (r == 0) {
                c.note = (uint8_t)(NoteNumber(h.root) + key);
                c.instrument = PULSE;
            }
            c.effect = FX_ARP;
            c.param = h.resolve && r >= 3 ? h.resolve : h.arp;
            c.volume = (uint8_t)(0x10 + (r % 4 == 0 ? volume + 6 : volume + (r % 3)));
        }
    }
}

void Bass(Sheet* s, const Half* chords, const char* pick, int key, uint32_t seed)
{
    for (int bar = 0; bar < 4; ++bar) {
        const char* rhythm = BASS[pick[bar] - '0'];
        for (int r = 0; r < 16; ++r) {
            int root = NoteNumber(chords[bar * 2 + r / 8].root) - 12 + key;
            int fifth = (chords[bar * 2 + r / 8].arp & 0xF) == 6 ? 6 : 7;
            int note = rhythm[r] == 'R' ? root : rhythm[r] == 'O' ? root + 12 : rhythm[r] == 'F' ? root + fifth : 0;
            if (note) {
                At(s, bar * 16 + r, C_BASS) = XmCell{(uint8_t)note, TRIANGLE, 0, 0, 0};
            }
        }
    }
    Dynamics(s, C_BASS, 25, 8, seed);
}

void Drums(Sheet* s, const char* drums, const char* hats, uint32_t seed)
{
    static const std::vector<Hit> kit = {{'k', KICK, "C-4", 46}, {'s', SNARE, "C-4", 44}, {'g', SNARE, "C-4", 20},
                                         {'h', HAT, "C-4", 24},  {'H', HAT, "C-4", 34},   {'o', OPEN_HAT, "C-4", 24}};
    for (int bar = 0; bar < 4; ++bar) {
        if (drums[bar] != '-') {
            const DrumBar& d = DRUMS[drums[bar] - '0'];
            Hits(s, C_KICK, 1, d.kick, kit, bar * 16);
            Hits(s, C_SNARE, 1, d.snare, kit, bar * 16);
            if (drums[bar] == '4') {
                Fx(s, bar * 16 + 14, C_SNARE, FX_RETRIG, 0x82); // a buzz into the next bar
            }
            if (drums[bar] == '3' || drums[bar] == '6') {
                Vol(s, bar * 16 + 12, C_SNARE, 40);
                Vol(s, bar * 16 + 13, C_SNARE, 46);
            }
        }
        if (hats[bar] != '-') {
            Hits(s, C_HAT, 1, HATS[hats[bar] - '0'], kit, bar * 16);
        }
    }
    // Ghost notes start into the sample: a thinner, shorter hit.
    for (int r = 0; r < 64; ++r) {
        if (At(s, r, C_SNARE).volume == 0x10 + 20) {
            Fx(s, r, C_SNARE, 0x9, 0x08);
        }
        XmCell& o = At(s, r, C_HAT);
        if (o.instrument == OPEN_HAT && r + 4 < 64 && At(s, r + 4, C_HAT).note == 0) {
            Fx(s, r + 4, C_HAT, FX_EXT, 0xC0 | 2); // choke the open hat like a chip channel
        }
    }
    Dynamics(s, C_HAT, 20, 8, seed);
}

// The echo: the lead's notes two ticks late, quieter, on the other side.
void Echo(Sheet* s)
{
    for (int r = 0; r < s->rows; ++r) {
        XmCell lead = At(s, r, C_LEAD);
        if (lead.note == 0) {
            continue;
        }
        XmCell& e = At(s, r, C_ECHO);
        if (lead.note == XM_NOTE_KEY_OFF) {
            e = Cell("===");
            continue;
        }
        bool slide = lead.effect == FX_TONE_PORTA;
        e.note = lead.note;
        e.instrument = ECHO;
        e.volume = (uint8_t)(0x10 + 14);
        e.effect = slide ? (uint8_t)FX_TONE_PORTA : (uint8_t)FX_EXT;
        e.param = slide ? lead.param : 0xD2;
    }
}

void Lead(Sheet* s, const char* line, int shift, uint32_t seed)
{
    Notes(s, C_LEAD, SQUARE, 1, line);
    for (int r = 0; r < s->rows; ++r) {
        XmCell& c = At(s, r, C_LEAD);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + shift);
        }
    }
    Dynamics(s, C_LEAD, 58, 6, seed);
    // The repeated note of the hook clipped short, so the pair ticks.
    for (int r = 0; r + 2 < s->rows; ++r) {
        XmCell& c = At(s, r, C_LEAD);
        if (c.note && c.note != XM_NOTE_KEY_OFF && At(s, r + 2, C_LEAD).note == c.note && c.effect == 0) {
            Fx(s, r, C_LEAD, FX_EXT, 0xC3);
        }
    }
    HoldVibrato(s, C_LEAD, 4, 2, 0x33);
    Echo(s);
}

Sheet Build(const Section& sec, uint32_t seed)
{
    Sheet s = NewSheet(CHANNELS);
    Harmony(&s, sec.chords, sec.key, sec.arpVolume, 8, sec.broken);
    Fx(&s, 0, C_KICK, FX_GLOBAL, sec.global);
    Bass(&s, sec.chords, sec.bass, sec.key, seed + 1);
    Drums(&s, sec.drums, sec.hats, seed + 2);
    if (sec.line) {
        Lead(&s, sec.line, sec.octave + sec.key, seed + 3);
    }
    if (sec.tremolo) {
        // The bridge's held notes pulse in level instead of pitch.
        for (int r = 0; r < 64; ++r) {
            XmCell& c = At(&s, r, C_LEAD);
            if (c.effect == FX_VIBRATO) {
                c.effect = FX_TREMOLO;
                c.param = c.param ? 0x56 : 0;
            }
        }
    }
    return s;
}

// The body. Patterns 1.. in this order; the order list below reuses the hook.
const Section SECTIONS[] = {
    {HOOK_CHORDS, HOOK, 0, 0, "0103", "0102", "0120", 20, false, false, 0x31},           // 1 the hook
    {HOOK_MINOR, HOOK_ON, 0, 0, "0214", "2424", "1021", 20, false, false, 0x31},         // 2 over new chords
    {BRIDGE, BRIDGE_LINE, 0, 0, "0106", "3353", "2102", 20, true, true, 0x2D},           // 3 bridge
    {DROP, DROP_LINE, 0, 0, "----", "----", "3333", 22, false, true, 0x19},              // 4 the drop: no drums
    {DROP, DROP_LINE_2, 0, 0, "5556", "6464", "3332", 22, false, true, 0x1F},            // 5 half time
    {BRIDGE_LIFT, BRIDGE_LIFT_LINE, 0, 0, "0104", "5557", "2102", 20, true, true, 0x2D}, // 6 bridge, to D
    {HOOK_CHORDS, HOOK, 0, 2, "0103", "1151", "0120", 20, false, false, 0x32},           // 7 the hook in D
    {HOOK_MINOR, HOOK_ON, 0, 2, "0214", "5157", "1021", 20, false, false, 0x32},         // 8
};

} // namespace

XmSong PixelParade()
{
    XmSong song;
    song.name = "Pixel Parade";
    song.channels = CHANNELS;
    song.linear = false; // the Amiga table: periods, as the old machines had them
    song.speed = 5;
    song.bpm = 150;

    // Four samples up the keyboard (C-5, C-6, C-7 the splits) keep every harmonic
    // under 15 kHz, and cycles of 128 samples keep the resampling's images far from the
    // pitch; the width swings gently over 64 cycles, a shimmer that stays one pitch.
    XmInstrument square = BandLimitedPulse("square", 0.40, 128, 64, {1, 61, 73, 85}, 15000.0, false, 0.97);
    square.volumeEnvelope = {{{0, 64}, {4, 50}, {24, 42}, {60, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    square.fadeout = 1600;
    for (XmSample& smp : square.samples) {
        smp.panning = 112;
    }
    song.instruments.push_back(square);
    XmInstrument pulse = BandLimitedPulse("pulse 25%", 0.25, 128, 1, {1, 61, 73}, 15000.0, false, 0.6);
    for (XmSample& smp : pulse.samples) {
        smp.panning = 150;
    }
    song.instruments.push_back(pulse);
    XmInstrument triangle = CycleVoice("triangle", 32, {1, 0, -0.111, 0, 0.04, 0, -0.02}, false, 0.9);
    triangle.volumeEnvelope = {{{0, 64}, {8, 52}, {12, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    triangle.fadeout = 4096;
    song.instruments.push_back(triangle);
    song.instruments.push_back(KickDrum(0.14, 220, 55, 0.25));
    XmInstrument snare = ChipDrum("chip snare", 0.28, 2, 0.07, 0x5A4Eu);
    snare.samples[0].panning = 120;
    song.instruments.push_back(snare);
    XmInstrument hat = ChipDrum("chip hat", 0.09, 1, 0.018, 0x4A7Bu);
    hat.samples[0].panning = 168;
    song.instruments.push_back(hat);
    XmInstrument open = ChipDrum("chip open hat", 0.85, 1, 0.22, 0x09E1u);
    open.samples[0].panning = 96;
    song.instruments.push_back(open);
    // The echo a plain square: softer, and it keeps the file small.
    XmInstrument echo = BandLimitedPulse("square echo", 0.5, 128, 1, {1, 61, 73, 85}, 15000.0, false, 0.97);
    echo.volumeEnvelope = square.volumeEnvelope;
    echo.fadeout = square.fadeout;
    for (XmSample& smp : echo.samples) {
        smp.panning = 190;
    }
    song.instruments.push_back(echo);

    std::vector<Sheet> sheets;

    // 0 intro: the arpeggio alone, then the bass and a hat run; three bars, then on.
    Sheet intro = NewSheet(CHANNELS);
    Harmony(&intro, HOOK_CHORDS, 0, 16);
    Notes(&intro, C_BASS, TRIANGLE, 8, ". . C-3 B-2 F-2 G-2");
    Hits(&intro, C_HAT, 1, "................................h.h.h.h.h.h.hhhh", {{'h', HAT, "C-4", 26}});
    Dynamics(&intro, C_BASS, 40, 10, 0x01u);
    Notes(&intro, C_LEAD, SQUARE, 1, "G-5v20xEC2 . G-5v28xEC2 . G-5v36", 42);
    Fx(&intro, 47, C_KICK, FX_BREAK, 0);
    Fx(&intro, 0, C_BASS, FX_SPEED, 5);
    Fx(&intro, 0, C_KICK, FX_GLOBAL, 0x22);
    for (int r = 32; r < 47; r += 4) {
        Fx(&intro, r, C_SNARE, FX_PAN, (uint8_t)(0x40 + r * 2));
    }
    sheets.push_back(intro);

    for (size_t i = 0; i < sizeof SECTIONS / sizeof SECTIONS[0]; ++i) {
        sheets.push_back(Build(SECTIONS[i], 0x10u * (uint32_t)(i + 1)));
    }

    // 9 the stop: a bar and a half of the band, then every channel cut for a beat and a
    // half, and a snare pickup with the lead sliding up into the hook.
    Sheet stop = NewSheet(CHANNELS, 32);
    static const Half STOP[4] = {{"G-3", 0x5A, 0x4A}, {"G-3", 0x4A, 0}, {"G-3", 0x4A, 0}, {"G-3", 0x4A, 0}};
    Harmony(&stop, STOP, 0, 18, 4);
    Fx(&stop, 0, C_HAT, FX_GLOBAL, 0x31);
    Hits(&stop, C_KICK, 1, "k.....k...k.....k.....", {{'k', KICK, "C-4", 46}});
    Hits(&stop, C_SNARE, 1, "....s.......s.........", {{'s', SNARE, "C-4", 44}});
    Hits(&stop, C_HAT, 1, "h.h.h.h.h.h.hhhh", {{'h', HAT, "C-4", 22}});
    Notes(&stop, C_BASS, TRIANGLE, 2, "G-2 . G-2 G-3 . G-2 . D-3 . G-2 G-3");
    Notes(&stop, C_LEAD, SQUARE, 1,
          "D-6 . . C-6 . . B-5 . . . F-5 . G-5 . . . | . . . . . . . . . . . . G-5v1E A-5v26 B-5v30 D-6v38");
    Echo(&stop);
    for (int r = 22; r < 32; ++r) {
        for (int ch = 0; ch < CHANNELS; ++ch) {
            XmCell& c = At(&stop, r, ch);
            if (r < 28 && ch != C_KICK) {
                c = XmCell{};
            }
        }
    }
    for (int ch = 0; ch < CHANNELS; ++ch) {
        Fx(&stop, 22, ch, FX_EXT, 0xC1); // the cut, on the first tick after the row starts
    }
    Notes(&stop, C_SNARE, SNARE, 1, "C-4v14 C-4v1E C-4v28 C-4v32", 28);
    Fx(&stop, 28, C_SNARE, FX_GLOBAL, 0x31);
    sheets.push_back(stop);

    // 10 the way home: D, Dm7, G7, the bass stepping down, a fill, then C.
    Section turn = {TURN, TURN_LINE, 0, 0, "0104", "2150", "1023", 18, false, false, 0x2F};
    Sheet home = Build(turn, 0xA0u);
    sheets.push_back(home);

    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    // The hook (1) returns note for note three times, and in D (7) once.
    song.orders = {0, 1, 2, 3, 1, 4, 5, 9, 1, 2, 6, 7, 8, 10};
    song.restart = 1;
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout PixelParadeParts()
{
    return {4,
            4,
            {{"square lead", PartRole::Lead, {C_LEAD, C_ECHO}, {}},
             {"arpeggio", PartRole::Chords, {C_ARP}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"kick", PartRole::Kick, {C_KICK}, {}},
             {"snare", PartRole::Snare, {C_SNARE}, {}},
             {"hats", PartRole::Hat, {C_HAT}, {}}}};
}
