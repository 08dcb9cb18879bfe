// "Pixel Parade": a chiptune in C major on the Amiga frequency table. Square lead with
// a delayed echo on the other side, chords as fast three-note arpeggios (effect 0xy),
// a triangle bass, and a noise-channel kit. Verse C Am F G, bridge Dm G Em Am, every
// repeat twisted or moved an octave, then a drop on A and the last choruses a tone
// higher, in D, before the loop.
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"
#include "tools/composer/synth.h"

namespace {

enum { SQUARE = 1, PULSE, TRIANGLE, NOISE, KICK, ECHO };
enum { C_LEAD, C_ARP, C_BASS, C_DRUM, C_ECHO, CHANNELS };

struct Chord {
    const char* root;
    uint8_t arp; // 0xy: x and y semitones above the root
};

const Chord VERSE[4] = {{"C-4", 0x47}, {"A-3", 0x37}, {"F-3", 0x47}, {"G-3", 0x47}};
const Chord BRIDGE[4] = {{"D-4", 0x37}, {"G-3", 0x47}, {"E-4", 0x37}, {"A-3", 0x37}};

// One bar of 16 rows per chord: the root on the first row, the arpeggio on every row,
// a short volume dip on the off-beats for a pumping feel.
void Arps(Sheet* s, const Chord* chords, int key)
{
    for (int bar = 0; bar < 4; ++bar) {
        for (int r = 0; r < 16; ++r) {
            int row = bar * 16 + r;
            XmCell& c = At(s, row, C_ARP);
            if (r == 0 || r == 8) {
                c.note = (uint8_t)(NoteNumber(chords[bar].root) + key);
                c.instrument = PULSE;
            }
            c.effect = FX_ARP;
            c.param = chords[bar].arp;
            c.volume = (uint8_t)(0x10 + (r % 4 == 0 ? 34 + bar : 24 + (r % 3)));
        }
    }
}

void Drums(Sheet* s, bool fill)
{
    static const std::vector<Hit> kit = {
        {'k', KICK, "C-4", 60}, {'s', NOISE, "C-5", 46}, {'h', NOISE, "C-7", 20}, {'H', NOISE, "G-6", 28}};
    Hits(s, C_DRUM, 1, Repeat("k.h.s.h.k.kHs.h.", 3) + (fill ? "k.h.s.h.s.s.ssss" : "k.h.s.h.k.kHs.hH"), kit);
    if (fill) {
        Fx(s, 60, C_DRUM, FX_RETRIG, 0x02); // a buzz roll into the next section
    }
}

// The echo: the lead's notes three ticks late, quieter, on the other side. A glide is
// echoed a row late as a glide of its own, and a dive as a dive.
void Echo(Sheet* s)
{
    for (int r = 0; r < s->rows; ++r) {
        XmCell lead = At(s, r, C_LEAD);
        if (lead.note == 0) {
            continue;
        }
        bool slide = lead.effect == FX_TONE_PORTA || lead.effect == FX_PORTA_UP || lead.effect == FX_PORTA_DOWN;
        int at = slide && r + 1 < s->rows ? r + 1 : r;
        XmCell& e = At(s, at, C_ECHO);
        if (lead.note == XM_NOTE_KEY_OFF) {
            e = Cell("==="); // a release needs no delay
            continue;
        }
        e.note = lead.note;
        e.instrument = ECHO;
        e.volume = (uint8_t)(0x10 + 16 + (lead.volume > 0x10 ? (lead.volume - 0x10) / 8 : 6));
        e.effect = slide ? (uint8_t)lead.effect : (uint8_t)FX_EXT;
        e.param = slide ? lead.param : 0xD3;
    }
}

const char* MELODY_A = "G-5 . E-5 . C-5 . E-5 G-5 | A-5 . . G-5 E-5 . C-5 . | "
                       "F-5 . A-5 . C-6 . A-5 F-5 | G-5 . . . D-5 . B-4 . |";
const char* MELODY_A_TWIST = "G-5 . E-5 G-5 C-6 . B-5 G-5 | A-5 . . G-5 E-5 . C-5 D-5 | "
                             "F-5 . A-5 . C-6 . D-6 C-6 | B-5 . . . G-5 . D-5 . |";
const char* MELODY_B = "E-5 . G-5 . C-6 . B-5 . | A-5 . E-5 . C-5 . E-5 . | "
                       "F-5 . E-5 . D-5 . C-5 . | B-4 . D-5 . C-5 . === . |";
const char* MELODY_B_TWIST = "E-5 . G-5 . C-6 . D-6 C-6 | A-5 . E-5 . . C-5 E-5 . | "
                             "F-5 A-5 G-5 F-5 E-5 . D-5 . | B-4 . D-5 G-5 C-6 . === . |";
const char* MELODY_BRIDGE = "D-5 . F-5 . A-5 . F-5 . | G-5 . . . B-5x210 . G-5 . | "
                            "G-5 . E-5 . B-4 . E-5 . | A-5 . . . . . C-5x120 === |";
const char* MELODY_BRIDGE_TWIST = "A-5 . F-5 . D-5 . F-5 A-5 | B-5 . . . D-6 . B-5 . | "
                                  "G-5 . B-5 . E-6 . B-5 . | C-6 . . . A-5 . E-5 . |";
// Bass rhythms, one bar of sixteenths each: R root, O octave up, F fifth, '.' rest.
const char* const BASS_RHYTHMS[4] = {"R.R.O..RF.R.O.R.", "R..RO.F.R.RO..F.", "R.O.R.F.R..OR.FO", "R.RORFO.R.ROFORO"};

struct Bar {
    const char* root; // the bass's octave
    int fifth;        // semitones from root to the fifth used (7, or 6 for B dim)
};

const Bar VERSE_BASS[4] = {{"C-3", 7}, {"A-2", 7}, {"F-2", 7}, {"G-2", 7}};
const Bar BRIDGE_BASS[4] = {{"D-3", 7}, {"G-2", 7}, {"E-2", 7}, {"A-2", 7}};

void Bass(Sheet* s, const Bar* bars, int variation, int key, uint32_t seed)
{
    for (int bar = 0; bar < 4; ++bar) {
        const char* rhythm = BASS_RHYTHMS[bar == 3 && variation % 2 ? 3 : (bar + variation) % 3];
        int root = NoteNumber(bars[bar].root) + key;
        for (int r = 0; r < 16; ++r) {
            int note = rhythm[r] == 'R' ? root : rhythm[r] == 'O' ? root + 12 : rhythm[r] == 'F' ? root + bars[bar].fifth : 0;
            if (note) {
                At(s, bar * 16 + r, C_BASS) = XmCell{(uint8_t)note, TRIANGLE, 0, 0, 0};
            }
        }
    }
    Dynamics(s, C_BASS, 44, 12, seed);
}

void Lead(Sheet* s, const char* melody, int transpose, uint32_t seed)
{
    Notes(s, C_LEAD, SQUARE, 2, melody);
    for (int r = 0; r < s->rows; ++r) {
        XmCell& c = At(s, r, C_LEAD);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + transpose);
        }
    }
    Dynamics(s, C_LEAD, 44, 10, seed);
    HoldVibrato(s, C_LEAD, 4, 2, 0x43);
    Echo(s);
}

// One section: chords, bass, drums, lead; the variation picks rhythms and fills.
struct Section {
    bool bridge;
    const char* melody;
    int transpose;
    bool fill;
    int variation;
    uint32_t seed;
    int key = 0; // semitones up from C major
};

const Section SECTIONS[] = {
    {false, MELODY_A, 0, false, 0, 0x10},         // 1 verse
    {false, MELODY_B, 0, true, 1, 0x20},          // 2 its answer, a fill
    {false, MELODY_A_TWIST, 0, false, 2, 0x30},   // 3 the verse twisted
    {false, MELODY_B_TWIST, 0, true, 3, 0x40},    // 4
    {true, MELODY_BRIDGE, 0, false, 0, 0x50},     // 5 bridge
    {true, MELODY_BRIDGE_TWIST, 0, true, 1, 0x60},// 6
    {false, MELODY_A, 12, false, 2, 0x80},        // 8 an octave up
    {false, MELODY_B_TWIST, 0, true, 1, 0x90},    // 9
    {true, MELODY_BRIDGE_TWIST, -12, false, 3, 0xA0}, // 10 the bridge low
    {false, MELODY_A_TWIST, 12, false, 0, 0xB0},  // 11 last chorus, high
    {false, MELODY_B_TWIST, 12, true, 3, 0xC0},   // 12
    {false, MELODY_A_TWIST, 2, false, 2, 0xD0, 2}, // 14 after the drop, up a tone to D
    {false, MELODY_B_TWIST, 2, true, 1, 0xE0, 2},  // 15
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

    XmInstrument square = CycleVoice("square", 32, {1, 0, 0.333, 0, 0.2, 0, 0.143, 0, 0.111, 0, 0.09, 0, 0.077}, false, 0.7);
    square.volumeEnvelope = {{{0, 64}, {6, 48}, {30, 40}, {60, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    square.fadeout = 1600;
    SetAutoVibrato(&square, 0, 30, 4, 20);
    square.samples[0].panning = 100;
    song.instruments.push_back(square);
    XmInstrument pulse = CycleVoice("pulse 25%", 32, {0.9, 0.64, 0.3, 0, 0.18, 0.21, 0.13, 0, 0.1, 0.13, 0.08}, false, 0.6);
    pulse.samples[0].panning = 170;
    song.instruments.push_back(pulse);
    XmInstrument triangle = CycleVoice("triangle", 32, {1, 0, -0.111, 0, 0.04, 0, -0.02}, false, 0.9);
    triangle.volumeEnvelope = {{{0, 64}, {8, 52}, {12, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    triangle.fadeout = 4096;
    song.instruments.push_back(triangle);
    song.instruments.push_back(NoiseInstrument("noise", 512, 300, 8000, 0xC0DEu, {{0, 64}, {2, 30}, {8, 0}}, -1, 0));
    song.instruments.push_back(KickDrum(0.12, 220, 55, 0.2));
    XmInstrument echo = square;
    echo.name = "square echo";
    echo.samples[0].panning = 200;
    song.instruments.push_back(echo);

    // 0 intro: arpeggios alone, then the bass; a pattern break after three bars.
    Sheet intro = NewSheet(CHANNELS);
    Arps(&intro, VERSE, 0);
    Notes(&intro, C_BASS, TRIANGLE, 8, ". . C-3 C-3 A-2 A-2");
    Hits(&intro, C_DRUM, 2, "................h.h.h.h.h.hhhhhh", {{'h', NOISE, "C-7", 20}});
    Fx(&intro, 47, C_LEAD, FX_BREAK, 0);
    Fx(&intro, 0, C_BASS, FX_SPEED, 5);
    Fx(&intro, 0, C_DRUM, FX_GLOBAL, 0x36);
    Dynamics(&intro, C_BASS, 40, 10, 0x01u);

    std::vector<Sheet> sheets;
    sheets.push_back(intro);
    for (const Section& sec : SECTIONS) {
        Sheet s = NewSheet(CHANNELS);
        Arps(&s, sec.bridge ? BRIDGE : VERSE, sec.key);
        Drums(&s, sec.fill);
        Bass(&s, sec.bridge ? BRIDGE_BASS : VERSE_BASS, sec.variation, sec.key, sec.seed + 1);
        Lead(&s, sec.melody, sec.transpose, sec.seed + 2);
        if (sec.bridge) {
            // Tremolo on the held chord of the third bar: a shimmer before the turn.
            for (int r = 32; r < 48; ++r) {
                if (At(&s, r, C_ARP).note == 0) {
                    Fx(&s, r, C_ARP, FX_TREMOLO, 0x68);
                }
            }
        }
        sheets.push_back(s);
    }

    // A half-time bar: bass and lead alone, the lead sliding with tone portamento.
    Sheet breath = NewSheet(CHANNELS, 32);
    Notes(&breath, C_BASS, TRIANGLE, 8, "F-2 . G-2 .");
    Notes(&breath, C_LEAD, SQUARE, 4, "C-5 . E-5x304 . D-5 . G-5x306 .");
    Notes(&breath, C_ARP, PULSE, 16, "F-3x047 G-3x047");
    for (int r = 1; r < 32; ++r) {
        if (At(&breath, r, C_ARP).effect == 0 && At(&breath, r, C_ARP).note == 0) {
            Fx(&breath, r, C_ARP, FX_ARP, r < 16 ? 0x47 : 0x47);
        }
    }
    Echo(&breath);

    // The breath goes after the first bridge and again before the last chorus.
    sheets.insert(sheets.begin() + 7, breath);
    // The drop: two bars on A, drums and bass with the chord pulsing, to turn the last
    // choruses up to D.
    Sheet drop = NewSheet(CHANNELS, 32);
    Hits(&drop, C_DRUM, 1, "k...s...k.k.s...k...s.k.s.s.ssss",
         {{'k', KICK, "C-4", 60}, {'s', NOISE, "C-5", 40}});
    Fx(&drop, 28, C_DRUM, FX_RETRIG, 0x02);
    Notes(&drop, C_BASS, TRIANGLE, 2, "A-2 . A-2 A-3 . A-2 E-3 . A-2 . A-2 A-3 C#3 E-3 G-3 A-3");
    Dynamics(&drop, C_BASS, 40, 12, 0xF1u);
    for (int r = 0; r < 32; ++r) {
        At(&drop, r, C_ARP) = XmCell{(uint8_t)(r % 8 == 0 ? NoteNumber("A-3") : 0), (uint8_t)(r % 8 == 0 ? PULSE : 0),
                                     (uint8_t)(0x10 + 12 + r), FX_ARP, 0x47};
    }
    sheets.push_back(drop);
    for (const Sheet& s : sheets) {
        song.patterns.push_back(ToPattern(s));
    }
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 11, 12, 15, 13, 14};
    song.restart = 1;
    AddKeyOffs(&song, 4);
    return song;
}

TuneLayout PixelParadeParts()
{
    return {4, 4,
            {{"square lead", PartRole::Lead, {C_LEAD, C_ECHO}, {}},
             {"arpeggio", PartRole::Chords, {C_ARP}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"noise kit", PartRole::Percussion, {C_DRUM}, {}},
             // The snare shares the noise instrument (C-5 against C-7 and G-6).
             {"hats", PartRole::Hat, {C_DRUM}, {NOISE}}}};
}
