#pragma once
// What each channel of a tune plays, as the composer states it: the parts the mix rules
// and the tune measures name (the lead, kick, snare, hats, ...), each a set of 0-based XM
// channels and, where a channel carries several drums, the 1-based instruments that
// belong to the part. Stems are rendered per part from its channels, so two parts that
// share a channel share one stem. Pure functions of the tune index (0..5).
#include <vector>

enum class PartRole { Lead, Kick, Snare, Hat, Bass, Chords, Pad, Percussion, Noise, Other };

struct TunePart {
    const char* name;
    PartRole role;
    std::vector<int> channels;    // 0-based XM channels; the first carries the part's own line
                                  // (the lead's notes are counted there, not on its echoes)
    std::vector<int> instruments; // 1-based XM instruments; empty: every one on the channels
};

struct TuneLayout {
    int rowsPerBeat = 4; // rows of one beat (a quarter note) at the song's speed
    int beatsPerBar = 4;
    std::vector<TunePart> parts;
};

// An empty layout for an index out of range.
TuneLayout TuneParts(int index);
const char* PartRoleName(PartRole role);
