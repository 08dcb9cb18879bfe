#pragma once
// Writes an 8-bit PNG: `channels` 3 (R, G, B) or 4 (R, G, B, A) bytes a pixel, rows packed
// top to bottom. The same pixels always give the same file bytes. False when the file
// cannot be written.
#include <cstdint>

bool WritePng(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels);
