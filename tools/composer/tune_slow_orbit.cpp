// "Slow Orbit": a slow melodic piece in F major at 72 BPM. An FM electric piano plays
// broken chords (Fmaj7 | Em7 A7 | Dm7 | Bbmaj7 C7), strings with a ping-pong loop hold
// the harmony, a breathy flute with delayed auto-vibrato carries the tune, and a
// brushed kit keeps time quietly. The second half lifts the tune an octave.
#include "tools/composer/instruments.h"
#include "tools/composer/score.h"
#include "tools/composer/synth.h"
#include "tools/composer/tunes.h"

namespace {

enum { EPIANO = 1, STRINGS, FLUTE, BASS, BRUSH, RIM };
enum { C_PIANO, C_STRINGS, C_FLUTE, C_BASS, C_BRUSH, C_RIM, CHANNELS };

const char* PIANO = "F-3 C-4 E-4 A-4 | E-3 B-3 A-3 C#4 | D-3 A-3 C-4 F-4 | A#2 F-3 C-3 E-3 |";
const char* STRINGS_LINE = "A-3 . G-3 G-3 F-3 . F-3 E-3";
const char* BASS_LINE = "F-2 . . C-3 | E-2 . A-1 . | D-2 . . A-2 | A#1 . C-2 . |";
const char* FLUTE_A = "C-5 . . A-4 | B-4 . C#5 E-5 | F-5 . . E-5 | D-5 . C-5 . |";
const char* FLUTE_B = "A-4 . C-5 . | G-4 . . A-4 | F-4 . A-4 D-5 | C-5 . . === |";

// A strings sample: one filtered saw period repeated, looped forward and back.
XmInstrument Strings()
{
    XmInstrument ins = ChorusPad("strings", 64, 24, {1, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12, 0.1, 0.08, 0.06}, 0x0B17u, false);
    ins.samples[0].loopType = XM_LOOP_PINGPONG;
    ins.volumeEnvelope = {{{0, 0}, {30, 50}, {50, 44}, {100, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    ins.fadeout = 1000;
    ins.samples[0].panning = 80;
    return ins;
}

void Band(Sheet* s, int pianoVolume, bool brushes)
{
    for (int bar = 0; bar < 4; ++bar) {
        Notes(s, C_PIANO, EPIANO, 4, std::string(PIANO).substr((size_t)bar * 18, 16), bar * 16);
    }
    for (int r = 0; r < 64; r += 4) {
        Vol(s, r, C_PIANO, (uint8_t)(pianoVolume - (r % 16 ? 8 : 0)));
    }
    Notes(s, C_STRINGS, STRINGS, 8, STRINGS_LINE);
    Notes(s, C_BASS, BASS, 4, BASS_LINE);
    if (brushes) {
        Hits(s, C_BRUSH, 2, Repeat("b.bbb.bb", 4), {{'b', BRUSH, "C-4", 22}});
        Hits(s, C_RIM, 8, "..r...r.", {{'r', RIM, "C-4", 34}});
    }
}

} // namespace

XmSong SlowOrbit()
{
    XmSong song;
    song.name = "Slow Orbit";
    song.channels = CHANNELS;
    song.linear = true;
    song.speed = 6;
    song.bpm = 72;

    XmInstrument piano = FmVoice("fm piano", 64, 2400, 1.0, 2.2, 0.35, 0.15, true);
    piano.volumeEnvelope = {{{0, 64}, {8, 44}, {60, 24}, {140, 0}}, 0, 0, 0, XM_ENV_ON};
    piano.samples[0].panning = 150;
    song.instruments.push_back(piano);
    song.instruments.push_back(Strings());
    XmInstrument flute = CycleVoice("flute", 64, {1, 0.25, 0.08, 0.03}, true, 0.9);
    flute.volumeEnvelope = {{{0, 0}, {4, 60}, {12, 52}, {24, 0}}, 2, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    flute.fadeout = 1200;
    SetAutoVibrato(&flute, 0, 60, 6, 9);
    flute.samples[0].panning = 120;
    song.instruments.push_back(flute);
    XmInstrument bass = CycleVoice("round bass", 64, {1, 0.4, 0.12, 0.05}, false);
    bass.volumeEnvelope = {{{0, 64}, {20, 48}, {60, 0}}, 1, 0, 0, XM_ENV_ON | XM_ENV_SUSTAIN};
    bass.fadeout = 900;
    song.instruments.push_back(bass);
    XmInstrument brush = NoiseInstrument("brush", 1024, 2000, 7000, 0xB5B5u, {{0, 40}, {4, 20}, {14, 0}}, -1, 0);
    brush.samples[0].panning = 180;
    song.instruments.push_back(brush);
    song.instruments.push_back(SnareDrum(0.1, 400, 0.3, 0x2468u));

    // 0 the piano alone, strings entering on the third chord.
    Sheet intro = NewSheet(CHANNELS);
    Band(&intro, 40, false);
    for (int r = 0; r < 32; ++r) {
        At(&intro, r, C_STRINGS) = XmCell{};
        At(&intro, r, C_BASS) = XmCell{};
    }
    Fx(&intro, 0, C_BRUSH, FX_GLOBAL, 0x34);
    Fx(&intro, 0, C_RIM, FX_SPEED, 72);

    Sheet verseA = NewSheet(CHANNELS);
    Band(&verseA, 36, true);
    Notes(&verseA, C_FLUTE, FLUTE, 4, FLUTE_A);
    Sheet verseB = NewSheet(CHANNELS);
    Band(&verseB, 36, true);
    Notes(&verseB, C_FLUTE, FLUTE, 4, FLUTE_B);
    // The flute bends into its phrase with a slide and leans on held notes.
    Fx(&verseB, 4, C_FLUTE, FX_TONE_PORTA, 0x08);
    Fx(&verseA, 48, C_FLUTE, FX_VIBRATO, 0x34);
    Fx(&verseA, 50, C_FLUTE, FX_VIBRATO, 0x00);

    // 3 the lift: the tune an octave higher, strings swelling with volume slides.
    Sheet lift = verseA;
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(&lift, r, C_FLUTE);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + 12);
        }
        if (r % 8 == 1) {
            Fx(&lift, r, C_STRINGS, FX_VOL_SLIDE, r % 16 == 1 ? 0x10 : 0x01);
        }
    }
    Sheet liftB = verseB;
    for (int r = 0; r < 64; ++r) {
        XmCell& c = At(&liftB, r, C_FLUTE);
        if (c.note && c.note != XM_NOTE_KEY_OFF) {
            c.note = (uint8_t)(c.note + 12);
        }
    }
    Fx(&liftB, 60, C_PIANO, FX_EXT, 0xC3);

    song.patterns = {ToPattern(intro), ToPattern(verseA), ToPattern(verseB), ToPattern(lift), ToPattern(liftB)};
    song.orders = {0, 1, 2, 0, 3, 4, 1, 2};
    song.restart = 1;
    AddKeyOffs(&song, 8);
    return song;
}
