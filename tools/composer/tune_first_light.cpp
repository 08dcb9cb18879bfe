// "First Light": the ambient opener, D major at 80 BPM, one chord per 16 rows:
// Dmaj7 Bm7 Gmaj7 A. A chorused pad rises out of wind, a soft pluck arpeggio and a
// sine bass join, then an FM bell sings a phrase and its answer with an echo.
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

namespace {

enum { PAD = 1, BELL, SUB, WIND, PLUCK, SHAKER, BELL_ECHO };
enum { C_PAD_LOW, C_PAD_HIGH, C_BELL, C_ECHO, C_BASS, C_AIR, CHANNELS };

const char* PAD_LOW = "F#3 D-3 D-3 C#3";
const char* PAD_HIGH = "C#4 A-3 F#3 E-3";
const char* BASS = "D-2 . . . . . . . B-1 . . . . . A-1 . G-1 . . . . . . . A-1 . . . E-2 . . .";
const char* PLUCKS = "D-4 A-4 C#5 F#5 A-4 C#5 F#5 A-4 | B-3 F#4 A-4 D-5 F#4 A-4 D-5 F#4 | "
                     "G-3 D-4 F#4 B-4 D-4 F#4 B-4 D-4 | A-3 E-4 A-4 C#5 E-4 A-4 C#5 E-4 |";
const char* MELODY_A = "F#5 . . . E-5 . A-4 . | D-5 . . . C#5 . B-4 . | "
                       "D-5x424 . . . . . F#5 . | E-5x424 . . . . . === . |";
const char* MELODY_B = "A-5 . . . F#5 . E-5 . | F#5 . D-5 . . . B-4 . | "
                       "G-5 . F#5 . D-5 . B-4 . | C#5x424 . . . E-5x305 . . . |";

// The bell's echo: its notes a row and a half later (row + ED3 at speed 6), quieter.
void Echo(Sheet* s)
{
    for (int r = 0; r + 1 < s->rows; ++r) {
        XmCell bell = At(s, r, C_BELL);
        if (bell.note == 0 || bell.note == XM_NOTE_KEY_OFF) {
            continue;
        }
        At(s, r + 1, C_ECHO) = Cell("...", BELL_ECHO, 0x10 + 24, FX_EXT, 0xD3);
        At(s, r + 1, C_ECHO).note = bell.note;
    }
}

void Pads(Sheet* s, int volume)
{
    Notes(s, C_PAD_LOW, PAD, 16, PAD_LOW);
    Notes(s, C_PAD_HIGH, PAD, 16, PAD_HIGH);
    for (int r = 0; r < 64; r += 16) {
        Vol(s, r, C_PAD_LOW, (uint8_t)volume);
        Vol(s, r, C_PAD_HIGH, (uint8_t)(volume - 6));
    }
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
    pad.volumeEnvelope = {{{0, 0}, {40, 56}, {70, 48}, {160, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    pad.fadeout = 160;
    SetPanning(&pad, {{0, 24}, {90, 40}, {180, 24}}, -1, 0, 2);
    song.instruments.push_back(pad);
    XmInstrument bell = FmVoice("fm bell", 64, 2600, 4.0, 3.0, 0.4, 0.08, true);
    bell.volumeEnvelope = {{{0, 64}, {10, 40}, {60, 20}, {200, 0}}, 0, 0, 0, XM_ENV_ON};
    SetAutoVibrato(&bell, 0, 40, 3, 10);
    bell.samples[0].panning = 110;
    song.instruments.push_back(bell);
    XmInstrument sub = CycleVoice("sine bass", 64, {1, 0.15, 0.05}, true);
    sub.volumeEnvelope = {{{0, 0}, {6, 64}, {30, 52}, {60, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    sub.fadeout = 600;
    song.instruments.push_back(sub);
    XmInstrument wind = NoiseInstrument("wind", 2048, 300, 1800, 0x3A1Du, {{0, 0}, {60, 40}, {120, 16}, {180, 40}}, -1, 300);
    SetVolumeLoop(&wind, 1, 3);
    SetPanning(&wind, {{0, 8}, {96, 56}, {192, 8}}, -1, 0, 2);
    song.instruments.push_back(wind);
    XmInstrument pluck = FilteredVoice("soft pluck", true, 0.4, 64, 900, 1800, 500, 0.05, 1.5, false);
    pluck.volumeEnvelope = {{{0, 64}, {4, 30}, {24, 0}}, 0, 0, 0, XM_ENV_ON};
    pluck.samples[0].panning = 170;
    song.instruments.push_back(pluck);
    song.instruments.push_back(ClosedHat(0.05, 0.02, 0x5A5Au));
    XmInstrument echo = bell;
    echo.name = "fm bell echo";
    echo.samples[0].panning = 190;
    song.instruments.push_back(echo);

    // 0 dawn: wind, then the pad.
    Sheet dawn = NewSheet(CHANNELS);
    Notes(&dawn, C_AIR, WIND, 64, "C-4v28");
    Notes(&dawn, C_PAD_LOW, PAD, 16, ". . D-3 C#3");
    Notes(&dawn, C_PAD_HIGH, PAD, 16, ". . F#3 E-3");
    Fx(&dawn, 0, C_BELL, FX_GLOBAL, 0x40);
    Fx(&dawn, 0, C_ECHO, FX_SPEED, 6);
    Fx(&dawn, 0, C_BASS, FX_SPEED, 80);

    // 1 morning: pad, bass and the pluck arpeggio, panning slowly across.
    Sheet morning = NewSheet(CHANNELS);
    Pads(&morning, 44);
    Notes(&morning, C_BASS, SUB, 2, BASS);
    Notes(&morning, C_ECHO, PLUCK, 2, PLUCKS);
    for (int r = 0; r < 64; r += 2) {
        Vol(&morning, r, C_ECHO, (uint8_t)(20 + (r % 16 == 0 ? 10 : 0)));
    }
    Fx(&morning, 0, C_AIR, FX_PAN_SLIDE, 0x02);

    // 2 and 3: the bell's phrase and answer.
    Sheet phrase = NewSheet(CHANNELS);
    Pads(&phrase, 40);
    Notes(&phrase, C_BASS, SUB, 2, BASS);
    Notes(&phrase, C_BELL, BELL, 2, MELODY_A);
    Echo(&phrase);
    Sheet answer = NewSheet(CHANNELS);
    Pads(&answer, 40);
    Notes(&answer, C_BASS, SUB, 2, BASS);
    Notes(&answer, C_BELL, BELL, 2, MELODY_B);
    Echo(&answer);
    Hits(&answer, C_AIR, 2, Repeat("..s.", 7) + "..ss", {{'s', SHAKER, "C-4", 18}});

    // 4 the phrase again an octave up over the pluck, the shaker ticking.
    Sheet high = NewSheet(CHANNELS);
    Pads(&high, 36);
    Notes(&high, C_BASS, SUB, 2, BASS);
    Notes(&high, C_BELL, BELL, 2, MELODY_A);
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(&high, r, C_BELL);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + 12);
            c.volume = 0x10 + 40;
        }
    }
    Notes(&high, C_ECHO, PLUCK, 2, PLUCKS);
    for (int r = 0; r < 64; r += 2) {
        Vol(&high, r, C_ECHO, 18);
    }
    Hits(&high, C_AIR, 2, Repeat("..s.", 8), {{'s', SHAKER, "C-4", 16}});

    // 5 dusk: pads only with the last bell note fading (volume slide), wind returns.
    Sheet dusk = NewSheet(CHANNELS);
    Pads(&dusk, 40);
    Notes(&dusk, C_BASS, SUB, 16, "D-2 B-1 G-1 A-1");
    Notes(&dusk, C_BELL, BELL, 16, "A-4 . D-5 C#5");
    Notes(&dusk, C_AIR, WIND, 32, ". C-4v20");
    for (int r = 33; r < 64; ++r) {
        Fx(&dusk, r, C_PAD_HIGH, FX_VOL_SLIDE, 0x01);
    }

    song.patterns = {ToPattern(dawn), ToPattern(morning), ToPattern(phrase), ToPattern(answer), ToPattern(high),
                     ToPattern(dusk)};
    song.orders = {0, 1, 2, 3, 1, 4, 3, 5};
    song.restart = 1;
    return song;
}
