#pragma once
// What the parts play, from the patterns as the trace played them and the composer's
// layout of the tune (tune_parts.h): where the lead's notes start within the beat, how
// many different bars the hats play, how much of the song one four-chord loop covers,
// how long the lead sounds a second or seventh against the harmony, and where the music
// stops or the drums drop out.
#include <cstdint>

#include "music/song.h"
#include "tools/composer/tune_parts.h"
#include "tools/tunestat/tune_trace.h"

struct LineFigures {
    int32_t leadNotes = 0;
    double leadOffBeat = 0;   // share of the lead's notes starting on the second or fourth 16th of a beat
    int32_t bars = 0;         // bars played
    int32_t hatRhythms = 0;   // distinct bars of hat onsets (positions, instrument, note), empty bars left out
    double chordLoop = 0;     // share of bars in the most played four-bar run of bass roots (bar-aligned)
    double dissonantTime = 0; // share of the time the lead's note makes a second or seventh (1, 2,
                              // 10 or 11 semitones modulo the octave) with a melodic part under it
    int32_t stops = 0;        // a beat or more of silence from every channel, inside the song
    int32_t drops = 0;        // runs of bars without a drum onset between bars with some
};

// The lead's notes are counted on its part's first channel (the others may echo it).
LineFigures MeasureLines(const Module* module, const TuneTrace& trace, const TuneLayout& layout);
