/*
 * Maps an index to its composing function and serialises the result. Any index other than 0..4
 * falls to StarfallFinale, so BuildTune checks the range itself.
 */
#include "tools/composer/composer.h"

#include "tools/composer/score.h"
#include "tools/composer/tunes.h"

XmSong ComposeTune(int index)
{
    switch (index) {
    case 0:
        return FirstLight();
    case 1:
        return NeonFreeway();
    case 2:
        return PixelParade();
    case 3:
        return SlowOrbit();
    case 4:
        return RubberSoles();
    default:
        return StarfallFinale();
    }
}

std::vector<uint8_t> BuildTune(int index)
{
    if (index < 0 || index >= COMPOSER_TUNE_COUNT) {
        return {};
    }
    // Reset before composing so the check reflects only this tune's score.
    ResetScoreOk();
    XmSong song = ComposeTune(index);
    if (!ScoreOk()) {
        return {};
    }
    song.tracker = "orvanel composer";
    return WriteXm(song);
}
