/*
 * Turns a tune index into its part layout by calling one builder from a table, and turns a part
 * role into its lowercase name.
 */
#include "tools/composer/tune_parts.h"

#include "tools/composer/tunes.h"

TuneLayout TuneParts(int index)
{
    static TuneLayout (*const PARTS[])() = {FirstLightParts, NeonFreewayParts, PixelParadeParts,
                                            SlowOrbitParts,  RubberSolesParts, StarfallFinaleParts};
    // The table holds six builders, so index 6 or -1 gets the empty layout.
    if (index < 0 || index >= (int)(sizeof PARTS / sizeof PARTS[0])) {
        return {};
    }
    return PARTS[index]();
}

const char* PartRoleName(PartRole role)
{
    static const char* const NAMES[] = {"lead",   "kick", "snare",      "hat",   "bass",
                                        "chords", "pad",  "percussion", "noise", "other"};
    // NAMES must follow PartRole's declaration order, since the role indexes it directly.
    return NAMES[(int)role];
}
