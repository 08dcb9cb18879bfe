#pragma once
// The capture's sound file: 16-bit stereo PCM in a RIFF/WAVE file whose length is known
// before the run starts, so the header goes first and the sound follows as the device
// plays it: memory stays flat however long the run. The file appears whole or not at
// all (tools/outfile). A RIFF file's sizes are 32-bit: at most WAV_MAX_FRAMES frames.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/outfile/output_file.h"

constexpr size_t WAV_OUT_HEADER_BYTES = 44;
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;

struct WavOut {
    OutputFile file;             // may carry a WriteCall into the open
    uint32_t rate;               // Hz
    uint64_t frames;             // the length the header states
    uint64_t written;            // frames so far
    std::vector<uint8_t> little; // samples as little-endian bytes, reused
};

// Opens the file and writes the header for `frames` frames (at most WAV_MAX_FRAMES).
bool OpenWav(WavOut* wav, const std::string& path, uint32_t rate, uint64_t frames, std::string* error);
// Interleaved left/right frames that follow those before; any past the stated length are
// dropped. False once a write failed (the reason is in wav->file.error).
bool WriteWavFrames(WavOut* wav, const int16_t* stereo, uint64_t frames);
// Silence up to the stated length, then the file finished under its temporary name for
// PlaceOutputs. On failure nothing is left of it.
bool FinishWav(WavOut* wav, std::string* error);
