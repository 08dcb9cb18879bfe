/*
 * Holds the current tune selection and the read-only table that pairs each embedded XM image with
 * its size and title.
 */
#include "audio/song_table.h"

#include "data/embedded.h"

int32_t g_tuneIndex = 0;

// One title per tune, in tune order: "Zik: " + the tune's name + "/" + its composer.
static const char* const TUNE_TITLES[TUNE_COUNT] = {
    "Zik: First Light/Orvanel", "Zik: Neon Freeway/Orvanel", "Zik: Pixel Parade/Orvanel",
    "Zik: Slow Orbit/Orvanel",  "Zik: Rubber Soles/Orvanel", "Zik: Starfall Finale/Orvanel",
};

// The three arrays share one tune order: index i in size, title and data describes the same tune.
const SongTableEntries SongTable = {
    {data_tune0_xm_size, data_tune1_xm_size, data_tune2_xm_size, data_tune3_xm_size, data_tune4_xm_size,
     data_tune5_xm_size},
    {TUNE_TITLES[0], TUNE_TITLES[1], TUNE_TITLES[2], TUNE_TITLES[3], TUNE_TITLES[4], TUNE_TITLES[5]},
    {data_tune0_xm, data_tune1_xm, data_tune2_xm, data_tune3_xm, data_tune4_xm, data_tune5_xm},
};

// No range check here; MemStreamOpen falls back to tune 0 for an index outside 0..TUNE_COUNT - 1.
void SelectTune(int32_t index) { g_tuneIndex = index; }
