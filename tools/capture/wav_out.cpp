/*
 * Writes a 16-bit stereo PCM WAV file whose length is fixed when it is opened. OpenWav writes a
 * header sized for `frames`. WriteWavFrames appends samples in little-endian order, in blocks, and
 * drops any samples past that count. FinishWav pads with silence up to the count, so the header
 * and the data agree unless a write failed.
 */
#include "tools/capture/wav_out.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t BLOCK_FRAMES = 16384;

void PutLe(uint8_t* at, uint32_t value, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; i++)
        at[i] = (uint8_t)(value >> (8 * i));
}

} // namespace

bool OpenWav(WavOut* wav, const std::string& path, uint32_t rate, uint64_t frames, std::string* error)
{
    wav->rate = rate;
    wav->frames = frames;
    wav->written = 0;
    if (frames > WAV_MAX_FRAMES) {
        wav->file.target = path;
        *error = OutputMessage(&wav->file, EFBIG);
        return false;
    }
    if (!OpenOutput(&wav->file, path, error))
        return false;
    // Four bytes per frame, two 16-bit channels: 48000 frames give 192000 data bytes and a RIFF
    // size of 192036.
    const uint32_t dataBytes = (uint32_t)(frames * 4);
    uint8_t header[WAV_OUT_HEADER_BYTES];
    std::memcpy(header, "RIFF", 4);
    PutLe(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2); // PCM
    PutLe(header + 22, 2, 2);
    PutLe(header + 24, rate, 4);
    PutLe(header + 28, rate * 4, 4);
    PutLe(header + 32, 4, 2);
    PutLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLe(header + 40, dataBytes, 4);
    if (!WriteOutput(&wav->file, header, sizeof(header))) {
        *error = OutputMessage(&wav->file);
        DiscardOutput(&wav->file);
        return false;
    }
    return true;
}

bool WriteWavFrames(WavOut* wav, const int16_t* stereo, uint64_t frames)
{
    // Clamped to the declared length, so the header stays true.
    if (frames > wav->frames - wav->written)
        frames = wav->frames - wav->written;
    while (frames > 0) {
        const uint64_t run = frames < BLOCK_FRAMES ? frames : BLOCK_FRAMES;
        wav->little.resize((size_t)run * 4);
        for (uint64_t i = 0; i < run * 2; i++)
            PutLe(&wav->little[(size_t)i * 2], (uint16_t)stereo[i], 2);
        if (!WriteOutput(&wav->file, wav->little.data(), wav->little.size()))
            return false;
        wav->written += run;
        stereo += run * 2;
        frames -= run;
    }
    // Also reports a failure from an earlier call, even when nothing was left to write.
    return wav->file.error == 0;
}

bool FinishWav(WavOut* wav, std::string* error)
{
    const std::vector<int16_t> silence((size_t)BLOCK_FRAMES * 2, 0);
    // Each pass is clamped to the frames still missing. For example, 20000 short writes 16384 and
    // then 3616.
    while (wav->written < wav->frames && wav->file.error == 0)
        WriteWavFrames(wav, silence.data(), BLOCK_FRAMES);
    return FinishOutput(&wav->file, error);
}
