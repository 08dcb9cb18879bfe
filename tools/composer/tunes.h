#pragma once
// One composing function per tune, each in its own file; composer.cpp picks them by
// index. Each returns a complete song description (instruments synthesised, patterns,
// order list and restart position) and is deterministic.
#include "tools/composer/tune_parts.h"
#include "tools/xmwriter/xm_writer.h"

XmSong FirstLight();     // 0: ambient opener
XmSong NeonFreeway();    // 1: driving electro
XmSong PixelParade();    // 2: chiptune with fast arpeggios
XmSong SlowOrbit();      // 3: slow and melodic
XmSong RubberSoles();    // 4: funky, bass-led
XmSong StarfallFinale(); // 5: grand finale

// Each tune's parts, defined at the end of its file beside the channels they name.
TuneLayout FirstLightParts();
TuneLayout NeonFreewayParts();
TuneLayout PixelParadeParts();
TuneLayout SlowOrbitParts();
TuneLayout RubberSolesParts();
TuneLayout StarfallFinaleParts();
