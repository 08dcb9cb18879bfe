/*
 * Defines three tune functions, each returning a default-constructed, empty song.
 */
#include "tools/composer/tunes.h"
XmSong SlowOrbit() { return {}; }
XmSong RubberSoles() { return {}; }
XmSong StarfallFinale() { return {}; }
