// "First Light": the ambient opener, D major at 80 BPM, one chord per 16 rows. The
// home progression Dmaj7 Bm7 Gmaj7 A and a second one, Em7 F#m7 Gmaj7 A, that the
// middle wanders into. A chorused pad rises out of wind, a soft pluck arpeggio and a
// round bass join, then an FM bell sings a phrase and its answer with an echo that
// follows its glides; every return of the phrase is ornamented or voiced anew.
#include <string>

#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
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

const Progression HOME = {
    "F#3 D-3 D-3 C#3", "C#4 A-3 F#3 E-3",
    "D-2 . . . . . . A-2 B-1 . . . . . A-1 . G-1 . . . . . . D-2 A-1 . . . E-2 . C#2 .",
    "D-4 A-4 C#5 F#5 A-4 C#5 F#5 A-4 | B-3 F#4 A-4 D-5 F#4 A-4 D-5 F#4 | "
    "G-3 D-4 F#4 B-4 D-4 F#4 B-4 D-4 | A-3 E-4 A-4 C#5 E-4 A-4 C#5 E-4 |"};
const Progression WANDER = {
    "G-3 A-3 B-3 C#4", "D-4 E-4 F#4 E-4",
    "E-2 . . . . . B-1 . F#2 . . . . . C#2 . G-1 . . . . . D-2 . A-1 . . . . . . .",
    "E-4 B-4 D-5 G-5 B-4 D-5 G-5 B-4 | F#4 C#5 E-5 A-5 C#5 E-5 A-5 C#5 | "
    "G-3 D-4 F#4 B-4 D-4 F#4 B-4 D-4 | A-3 E-4 G-4 C#5 E-4 G-4 C#5 E-4 |"};

const char* MELODY_A = "F#5 . . . E-5 . A-4 . | D-5 . . . C#5 . B-4 . | "
                       "D-5 . . . . . F#5 . | E-5 . . . . . === . |";
const char* MELODY_A_ORNATE = "F#5 . . G-5 F#5 E-5 A-4 . | D-5 . . E-5 C#5 . B-4 A-4 | "
                              "D-5 . . . E-5 . F#5 . | A-5 . . . E-5x308 . . . |";
const char* MELODY_B = "A-5 . . . F#5 . E-5 . | F#5 . D-5 . . . B-4 . | "
                       "G-5 . F#5 . D-5 . B-4 . | C#5 . . . E-5x305 . . . |";
const char* MELODY_B_ORNATE = "A-5 . . B-5 A-5 . F#5 E-5 | F#5 . D-5 . . E-5 D-5 B-4 | "
                              "G-5 . . A-5 F#5 . D-5 . | C#5 . . . . . D-5x306 . |";
const char* MELODY_WANDER = "B-4 . . . D-5 . E-5 . | . . C#5 . E-5 . A-5 . | "
                            "F#5 . . . . . D-5 . | C#5 . . . E-5 . . . |";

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
        e = Cell("...", BELL_ECHO, (uint8_t)(0x10 + volume), glide ? FX_TONE_PORTA : FX_EXT,
                 glide ? bell.param : 0xD3);
        e.note = bell.note;
    }
}

// Pads with a swell across each bar: up a step on the first beats, settling after.
void Pads(Sheet* s, const Progression& p, int volume, bool swell)
{
    Notes(s, C_PAD_LOW, PAD, 16, p.padLow);
    Notes(s, C_PAD_HIGH, PAD, 16, p.padHigh);
    for (int r = 0; r < 64; r += 16) {
        Vol(s, r, C_PAD_LOW, (uint8_t)(volume + (r / 16) % 2 * 2));
        Vol(s, r, C_PAD_HIGH, (uint8_t)(volume - 6 - (r / 16) % 2 * 3));
        if (swell) {
            Fx(s, r + 2, C_PAD_HIGH, FX_VOL_SLIDE, 0x10);
            Fx(s, r + 10, C_PAD_HIGH, FX_VOL_SLIDE, 0x01);
        }
    }
}

void Bass(Sheet* s, const Progression& p, uint32_t seed)
{
    Notes(s, C_BASS, SUB, 2, p.bass);
    Dynamics(s, C_BASS, 28, 8, seed);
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
    Dynamics(s, C_PLUCK, volume, 10, seed);
    for (int r = 0; r < 64; r += 16) {
        Fx(s, r, C_PLUCK, FX_PAN, (uint8_t)((r / 16) % 2 ? 0xB0 : 0x50));
    }
}

void Bell(Sheet* s, const char* melody, int transpose, int volume, uint32_t seed)
{
    Notes(s, C_BELL, BELL, 2, melody);
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(s, r, C_BELL);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + transpose);
        }
    }
    Dynamics(s, C_BELL, volume, 8, seed);
    HoldVibrato(s, C_BELL, 6, 3, 0x23);
    Echo(s, volume / 2 + 2);
}

// One section of the body: its progression, levels (0 leaves a part out) and lines.
struct Section {
    bool wander;
    int pads;
    bool swell;
    const char* melody;
    int bellTranspose, bell;
    int pluck, pluckTranspose;
    const char* shaker;
    int shakerVolume;
    const char* wind;
    uint32_t seed;
};

const Section SECTIONS[] = {
    // morning: pad, bass and the pluck arpeggio; the wind thins out
    {false, 42, true, nullptr, 0, 0, 22, 0, nullptr, 0, "C-4v20 C-4v14", 0x10},
    // the bell's phrase and its answer
    {false, 38, false, MELODY_A, 0, 40, 0, 0, "........ ........ ........ ....s.s.", 12, nullptr, 0x20},
    {false, 38, false, MELODY_B, 0, 40, 0, 0, "..s...s...s...s...s...s...s...sS", 14, nullptr, 0x30},
    // morning again, the pluck an octave up and softer (the bell's few notes added below)
    {false, 40, true, nullptr, 0, 0, 18, 12, "..s...s...s...s...s...s.s.s.s.sS", 12, nullptr, 0x40},
    // the phrase an octave up over the pluck
    {false, 34, false, MELODY_A, 12, 34, 16, 0, "..s...s...s...s...s...s...s.s.sS", 14, nullptr, 0x50},
    // the wander: the second progression, the bell lower and freer, wind back
    {true, 40, true, MELODY_WANDER, 0, 36, 0, 0, "........s.......s.......s.....s.", 12, "C-4v18 .", 0x60},
    {true, 42, false, MELODY_WANDER, 12, 30, 20, 0, "..s...s...s...s...s...s...s.ssss", 13, nullptr, 0x70},
    // home again: the phrase and answer ornamented
    {false, 40, true, MELODY_A_ORNATE, 0, 42, 16, 0, "..s...s...s...s...s...s...s...sS", 15, nullptr, 0x80},
    {false, 40, false, MELODY_B_ORNATE, 0, 42, 14, 12, "..s...s...s...s...s.....s.......", 13, nullptr, 0x90},
};

void Shaker(Sheet* s, const std::string& steps, int volume)
{
    Hits(s, C_SHAKER, 2, steps, {{'s', SHAKER, "C-4", (uint8_t)volume}, {'S', SHAKER, "C-4", (uint8_t)(volume + 8)}});
}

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
    SetPanning(&pad, {{0, 24}, {90, 40}, {180, 24}}, -1, 0, 2);
    pad.samples[0].panning = 80;
    song.instruments.push_back(pad);
    XmInstrument bell = FmVoice("fm bell", 64, 2600, 4.0, 3.0, 0.4, 0.08, true);
    bell.volumeEnvelope = {{{0, 64}, {10, 40}, {60, 20}, {200, 0}}, 0, 0, 0, XM_ENV_ON};
    bell.fadeout = 1200;
    SetAutoVibrato(&bell, 0, 40, 3, 10);
    bell.samples[0].panning = 100;
    song.instruments.push_back(bell);
    // Second and third harmonics carry the bass on small speakers; the fundamental stays
    // below the pads.
    XmInstrument sub = CycleVoice("round bass", 64, {1, 0.55, 0.3, 0.12, 0.05}, true, 0.85);
    sub.volumeEnvelope = {{{0, 0}, {6, 64}, {30, 52}, {50, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    sub.fadeout = 1200;
    song.instruments.push_back(sub);
    XmInstrument wind = NoiseInstrument("wind", 2048, 300, 1800, 0x3A1Du, {{0, 0}, {60, 40}, {120, 16}, {180, 40}}, -1, 1200);
    SetVolumeLoop(&wind, 1, 3);
    SetPanning(&wind, {{0, 8}, {96, 56}, {192, 8}}, -1, 0, 2);
    song.instruments.push_back(wind);
    XmInstrument pluck = FilteredVoice("soft pluck", true, 0.4, 64, 900, 1800, 500, 0.05, 1.5, true);
    pluck.volumeEnvelope = {{{0, 64}, {4, 30}, {24, 0}}, 0, 0, 0, XM_ENV_ON};
    pluck.samples[0].panning = 170;
    song.instruments.push_back(pluck);
    XmInstrument shaker = ClosedHat(0.05, 0.02, 0x5A5Au);
    shaker.samples[0].panning = 200;
    song.instruments.push_back(shaker);
    XmInstrument echo = bell;
    echo.name = "fm bell echo";
    echo.samples[0].panning = 190;
    song.instruments.push_back(echo);

    std::vector<Sheet> sheets;

    // 0 dawn: wind, then the pad.
    Sheet dawn = NewSheet(CHANNELS);
    Notes(&dawn, C_AIR, WIND, 32, "C-4v24 C-4v30");
    Notes(&dawn, C_PAD_LOW, PAD, 16, ". . D-3v28 C#3v34");
    Notes(&dawn, C_PAD_HIGH, PAD, 16, ". . F#3v22 E-3v28");
    Fx(&dawn, 0, C_BELL, FX_GLOBAL, 0x3C);
    Fx(&dawn, 0, C_ECHO, FX_SPEED, 6);
    Fx(&dawn, 0, C_BASS, FX_SPEED, 80);
    Fx(&dawn, 8, C_AIR, FX_PAN_SLIDE, 0x02);
    Notes(&dawn, C_BELL, BELL, 4, ". . . . . . . . . . . . A-5v18 . F#5v14 .");
    Echo(&dawn, 10);
    sheets.push_back(dawn);

    // 1 .. 9: the body of the piece, one row of the table a section.
    for (const Section& sec : SECTIONS) {
        Sheet s = NewSheet(CHANNELS);
        const Progression& p = sec.wander ? WANDER : HOME;
        Pads(&s, p, sec.pads, sec.swell);
        Bass(&s, p, sec.seed + 1);
        if (sec.melody) {
            Bell(&s, sec.melody, sec.bellTranspose, sec.bell, sec.seed + 2);
        }
        if (sec.pluck) {
            Plucks(&s, p, sec.pluck, sec.pluckTranspose, sec.seed + 3);
        }
        if (sec.shaker) {
            Shaker(&s, sec.shaker, sec.shakerVolume);
        }
        if (sec.wind) {
            Notes(&s, C_AIR, WIND, 32, sec.wind);
        }
        sheets.push_back(s);
    }
    // The bell's few notes over the second morning.
    Notes(&sheets[4], C_BELL, BELL, 8, ". . . . . . D-6v20 C#6v16");
    Echo(&sheets[4], 10);

    // 10 dusk: pads only with the last bell notes, the wind returns and the pads fade.
    Sheet dusk = NewSheet(CHANNELS);
    Pads(&dusk, HOME, 40, false);
    Notes(&dusk, C_BASS, SUB, 16, "D-2v30 B-1v28 G-1v26 A-1v24");
    Notes(&dusk, C_BELL, BELL, 8, "A-4v30 . . . D-5v26 . C#5v22 .");
    HoldVibrato(&dusk, C_BELL, 6, 3, 0x22);
    Echo(&dusk, 12);
    Notes(&dusk, C_AIR, WIND, 32, ". C-4v20");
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
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    song.restart = 1;
    AddKeyOffs(&song, 6);
    return song;
}

TuneLayout FirstLightParts()
{
    return {4, 4,
            {{"bell", PartRole::Lead, {C_BELL, C_ECHO}, {}},
             {"pad", PartRole::Pad, {C_PAD_LOW, C_PAD_HIGH}, {}},
             {"bass", PartRole::Bass, {C_BASS}, {}},
             {"pluck", PartRole::Chords, {C_PLUCK}, {}},
             {"wind", PartRole::Noise, {C_AIR}, {}},
             {"shaker", PartRole::Hat, {C_SHAKER}, {}}}};
}
