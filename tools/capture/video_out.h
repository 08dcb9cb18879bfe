#pragma once
// The capture's video file: the presentation's XRGB frames scaled up by a whole factor
// (see yuv_scale.h) and its 16-bit stereo sound, encoded with libavcodec and muxed with
// libavformat. The extension picks the container: .mp4 holds H.264 + AAC at the sound's
// own rate, .webm and .mkv hold VP9 + Opus at 48000 Hz (Opus takes no other rate; the
// sound is resampled). Frame k is stamped k / fps and sample n n / rate, so picture and
// sound stay in step as long as the caller hands over, with each frame, the samples of
// the same span. Called from one thread; frames and sound are copied and encoded in
// order on a thread of the module's own (the encoders keep more), so that drawing the
// next frame overlaps encoding this one. Failures come back as false with a message,
// from the call that met them or a later one. The file is written under a temporary
// name (tools/outfile): a run that fails or is stopped leaves an existing file as it was.
#include <cstdint>
#include <string>

#include "tools/outfile/output_file.h"

enum VideoKind : uint8_t { VIDEO_NONE, VIDEO_H264_AAC, VIDEO_VP9_OPUS };

constexpr int32_t VIDEO_MAX_SCALE = 3;

struct VideoSettings {
    int32_t width, height; // of the frames handed over, pixels (even)
    int32_t scale;         // 1..VIDEO_MAX_SCALE
    int32_t fps;
    int32_t crf;         // the encoder's constant-quality level; -1 for our default
    uint32_t sampleRate; // of the sound handed over, Hz
};

// From the file name's extension (case blind); VIDEO_NONE when we have no encoder for it.
VideoKind VideoKindForPath(const std::string& path);
// Highest quality level the kind's video encoder takes (lower is better; 0 is lossless).
int32_t VideoMaxCrf(VideoKind kind);

struct VideoOut;

// Creates the file's temporary and sets up both encoders. Null with a message when the
// file cannot be written (or is no regular file) or this libavcodec lacks an encoder.
VideoOut* VideoOpen(const std::string& path, const VideoSettings& settings, std::string* error);
// One frame: width x height XRGB8888 pixels, rows packed.
bool VideoWriteFrame(VideoOut* video, const uint32_t* xrgb, std::string* error);
// Interleaved left/right samples that follow those handed over before.
bool VideoWriteSound(VideoOut* video, const int16_t* stereo, uint32_t frames, std::string* error);
// Drains the encoders and finishes the file, which then waits under its temporary name
// in `finished` for PlaceOutputs. Frees `video` either way.
bool VideoClose(VideoOut* video, OutputFile* finished, std::string* error);
// Gives up: closes and removes the temporary, frees `video`.
void VideoAbandon(VideoOut* video);
