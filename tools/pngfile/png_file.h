#pragma once
// Writes an 8-bit PNG: `channels` 3 (R, G, B) or 4 (R, G, B, A) bytes a pixel, rows packed
// top to bottom. The same pixels always give the same file bytes. The file appears whole
// or not at all (output_file.h). False when it cannot be written, with the target and the
// system's reason in `error` when one is given.
#include <cstdint>
#include <string>

#include "tools/outfile/output_file.h"

bool WritePng(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
              std::string* error = nullptr);
// The PNG's bytes into an open output file, which the caller then finishes and places
// (or discards). False when a write failed (the reason is in file->error) or the shape
// is not one of the above.
bool WritePngTo(OutputFile* file, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels);
