#pragma once
// One composing function per tune; composer.cpp picks them by index.
#include "tools/xmwriter/xm_writer.h"

XmSong FirstLight();     // 0: ambient opener
XmSong NeonFreeway();    // 1: driving electro
XmSong PixelParade();    // 2: chiptune with fast arpeggios
XmSong SlowOrbit();      // 3: slow and melodic
XmSong RubberSoles();    // 4: funky, bass-led
XmSong StarfallFinale(); // 5: grand finale
