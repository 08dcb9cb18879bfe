#pragma once
// The six embedded tunes: complete XM images (read-only, compiled in) and their titles,
// "Zik: name/composer". g_tuneIndex selects the tune the memory stream opens; the shell
// selects it (SelectTune) before every load.
#include <cstdint>

constexpr int TUNE_COUNT = 6;

struct SongTableEntries {
    uint32_t size[TUNE_COUNT];
    const char* title[TUNE_COUNT];
    const uint8_t* data[TUNE_COUNT];
};

extern const SongTableEntries SongTable;
extern int32_t g_tuneIndex; // 0..5

// The tune the next load opens, 0..TUNE_COUNT - 1.
void SelectTune(int32_t index);
