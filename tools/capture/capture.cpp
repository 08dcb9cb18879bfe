// orvanel-capture: the real presentation (EntryPoint: the same start-up, loop, effects
// and music) on the headless platform, with a virtual clock that moves one frame per
// Present. Writes the chosen frames as 640x480 PNG files and the sound the output
// device played as a WAV file, and/or every frame with that sound as a video file. Same
// arguments, same bytes (the video: the same decoded frames): nothing but the progress
// line depends on the wall clock, and the audio writer is stepped in lock with the frames.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_frame.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_window.h"
#include "tools/capture/progress_line.h"
#include "tools/capture/video_out.h"
#include "tools/capture/wav_out.h"
#include "tools/outfile/output_file.h"
#include "tools/outfile/stop_signals.h"
#include "tools/pngfile/png_file.h"

namespace {

constexpr uint64_t COUNTER_HZ = 10000000; // the virtual performance counter
constexpr uint32_t SAMPLE_RATE = 44100;
constexpr int32_t WIDTH = 640, HEIGHT = 480;
constexpr int32_t TUNES = 6;

const char USAGE[] = "usage: orvanel-capture --out DIR [--frames LIST|all] | --video FILE.mp4|.webm|.mkv "
                     "[--scale 1|2|3] [--crf Q]\n"
                     "       (one or both) [--seconds S] [--fps F] [--start-tune N] [--right-click-at T1,T2,...] "
                     "[--quiet]\n";

struct Capture {
    std::string out;       // PNG frames and the WAV; empty: none
    std::string videoPath; // empty: no video
    int32_t scale = 1;
    int32_t crf = -1;
    bool quiet = false;
    double seconds = 10;
    int32_t fps = 60;
    int32_t startTune = 0;
    bool allFrames = false;
    bool framesGiven = false;
    std::vector<int64_t> frames; // frame numbers to write, as given
    std::vector<double> clicks;  // right clicks, seconds
    int64_t frameCount = 0;      // frames simulated: those drawn before S
    uint64_t audioFrames = 0;    // S x 44100
    std::vector<uint8_t> wanted; // per frame: write it
    int64_t presented = 0;       // frames drawn so far
    uint64_t counterBase = 0;
    uint64_t audioDone = 0;
    size_t nextClick = 0;
    std::vector<uint8_t> rgb;
    VideoOut* video = nullptr;
    // Every file of the run waits under its temporary name until the run has succeeded,
    // so that a run that fails or is stopped changes no file.
    WavOut wav;                         // open while the run goes, with --out
    std::vector<OutputFile> frameFiles; // the PNG frames written so far
    OutputFile videoFile;               // the finished video
    ProgressLine progress;
};

Capture g_capture;

void StopProgress(ProgressLine* p)
{
    EndProgress(p);
    g_stopLineOpen.store(0);
}

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    Capture& c = g_capture;
    StopProgress(&c.progress);
    if (c.video != nullptr)
        VideoAbandon(c.video);
    c.video = nullptr;
    DiscardOutput(&c.wav.file);
    DiscardOutput(&c.videoFile);
    for (OutputFile& f : c.frameFiles)
        DiscardOutput(&f);
    std::fprintf(stderr, "orvanel-capture: %s%s\n", what, detail.c_str());
    std::fflush(stderr);
    _exit(1);
}

// ---- arguments ----------------------------------------------------------------------

bool ParseNumber(const char* text, double* value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ParseInteger(const char* text, int64_t* value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *value = v;
    return true;
}

// Comma-separated items, each parsed by `item`; an empty item is an error.
template <typename T, typename F>
bool ParseList(const char* text, std::vector<T>* out, F item)
{
    std::string s = text;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        std::string piece = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        T value;
        if (!item(piece.c_str(), &value))
            return false;
        out->push_back(value);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// A number as a user would write it (%g: 0.5, 10, 3.25).
std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// What an option takes, for the message that refuses its value.
std::string Refused(const char* option, const std::string& range, const char* value)
{
    return std::string(option) + " takes " + range + ", not '" + value + "'";
}

bool ParseArguments(int argc, char** argv, Capture* c, std::string* why)
{
    for (int i = 1; i < argc; i++) {
        std::string flag = argv[i];
        if (flag == "--quiet") {
            c->quiet = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            *why = flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown option " + flag;
            return false;
        }
        i++;
        if (flag == "--out") {
            c->out = value;
            if (c->out.empty()) {
                *why = "--out takes the name of a folder";
                return false;
            }
        } else if (flag == "--seconds") {
            if (!ParseNumber(value, &c->seconds) || c->seconds <= 0 || c->seconds > 24 * 3600) {
                *why = Refused("--seconds", "a number above 0 and up to 86400", value);
                return false;
            }
        } else if (flag == "--fps") {
            int64_t fps = 0;
            if (!ParseInteger(value, &fps) || fps < 1 || fps > 1000) {
                *why = Refused("--fps", "a whole number from 1 to 1000", value);
                return false;
            }
            c->fps = (int32_t)fps;
        } else if (flag == "--frames") {
            c->framesGiven = true;
            c->frames.clear();
            if (std::strcmp(value, "all") == 0) {
                c->allFrames = true;
            } else if (!ParseList(value, &c->frames, ParseInteger)) {
                *why = Refused("--frames", "frame numbers separated by commas, or all", value);
                return false;
            }
        } else if (flag == "--start-tune") {
            int64_t tune = 0;
            if (!ParseInteger(value, &tune) || tune < 0 || tune >= TUNES) {
                *why = Refused("--start-tune", "a tune from 0 to " + std::to_string(TUNES - 1), value);
                return false;
            }
            c->startTune = (int32_t)tune;
        } else if (flag == "--right-click-at") {
            if (!ParseList(value, &c->clicks, ParseNumber)) {
                *why = Refused("--right-click-at", "times in seconds separated by commas", value);
                return false;
            }
        } else if (flag == "--video") {
            c->videoPath = value;
            if (VideoKindForPath(c->videoPath) == VIDEO_NONE) {
                *why = "no video encoder for '" + c->videoPath + "': the name must end in .mp4, .webm or .mkv";
                return false;
            }
        } else if (flag == "--scale") {
            int64_t scale = 0;
            if (!ParseInteger(value, &scale) || scale < 1 || scale > VIDEO_MAX_SCALE) {
                *why = std::string("--scale takes 1, 2 or 3, not '") + value + "'";
                return false;
            }
            c->scale = (int32_t)scale;
        } else if (flag == "--crf") {
            int64_t crf = 0;
            if (!ParseInteger(value, &crf) || crf < 0 || crf > 1000) {
                *why = std::string("--crf takes a whole number from 0 (best) up, not '") + value + "'";
                return false;
            }
            c->crf = (int32_t)crf;
        } else {
            *why = "unknown option " + flag;
            return false;
        }
    }
    if (c->out.empty() && c->videoPath.empty()) {
        *why = "nothing to write: give --out DIR, --video FILE or both";
        return false;
    }
    if (c->framesGiven && c->out.empty()) {
        *why = "--frames chooses PNG frames and needs --out";
        return false;
    }
    if (c->videoPath.empty() && (c->scale != 1 || c->crf >= 0)) {
        *why = "--scale and --crf shape the video and need --video";
        return false;
    }
    const VideoKind kind = VideoKindForPath(c->videoPath);
    if (c->crf > VideoMaxCrf(kind)) {
        *why = "--crf goes up to " + std::to_string(VideoMaxCrf(kind)) +
               (kind == VIDEO_H264_AAC ? " for H.264" : " for VP9");
        return false;
    }

    // Frame k is drawn after k/F seconds; the frames drawn before S are simulated, and S
    // must hold a whole number of them so that the sound and the pictures end together.
    double frames = c->seconds * c->fps;
    c->frameCount = std::llround(frames);
    if (c->frameCount < 1 || std::fabs(frames - (double)c->frameCount) > 1e-6) {
        *why = "--seconds " + FormatNumber(c->seconds) + " at --fps " + std::to_string(c->fps) +
               " is not a whole number of frames";
        return false;
    }
    c->audioFrames = (uint64_t)std::llround(c->seconds * SAMPLE_RATE);
    // Known now rather than after hours of work.
    if (!c->out.empty() && c->audioFrames > WAV_MAX_FRAMES) {
        *why = "--seconds goes up to " + std::to_string(WAV_MAX_FRAMES / SAMPLE_RATE) +
               " with --out (a WAV file holds at most 4 GiB); --video alone runs up to 86400";
        return false;
    }

    c->wanted.assign((size_t)c->frameCount, 0);
    if (c->out.empty()) {
        // no PNG frames
    } else if (c->allFrames) {
        c->wanted.assign((size_t)c->frameCount, 1);
    } else if (!c->framesGiven) {
        for (int64_t k = 0; k < c->frameCount; k += c->fps)
            c->wanted[(size_t)k] = 1;
    } else {
        for (int64_t k : c->frames) {
            if (k < 0 || k >= c->frameCount) {
                *why = "--frames takes frame numbers from 0 to " + std::to_string(c->frameCount - 1) +
                       " (the run's --seconds x --fps frames), not " + std::to_string(k);
                return false;
            }
            c->wanted[(size_t)k] = 1;
        }
    }
    for (size_t i = 0; i < c->clicks.size(); i++) {
        if (c->clicks[i] < 0 || c->clicks[i] >= c->seconds) {
            *why = "--right-click-at takes times from 0 up to (not including) the run's " + FormatNumber(c->seconds) +
                   " seconds, not " + FormatNumber(c->clicks[i]);
            return false;
        }
        if (i > 0 && c->clicks[i] < c->clicks[i - 1]) {
            *why = "--right-click-at takes its times in order, not " + FormatNumber(c->clicks[i]) + " after " +
                   FormatNumber(c->clicks[i - 1]);
            return false;
        }
    }
    return true;
}

// ---- output files -------------------------------------------------------------------

std::string FramePath(int64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%06lld.png", (long long)frame);
    return g_capture.out + name;
}

// ---- the hooks that drive the presentation --------------------------------------------

// A wanted frame as a PNG file, finished under its temporary name.
void WriteFrame(int64_t k)
{
    Capture& c = g_capture;
    HeadlessFrameRgb(c.rgb.data());
    c.frameFiles.emplace_back();
    OutputFile* file = &c.frameFiles.back();
    std::string error;
    if (!OpenOutput(file, FramePath(k), &error))
        Fail("", error);
    if (!WritePngTo(file, c.rgb.data(), WIDTH, HEIGHT, 3))
        Fail("", OutputMessage(file));
    if (!FinishOutput(file, &error))
        Fail("", error);
}

// The sound the device played during the frame just drawn: appended to the WAV and
// handed to the video (the same samples), then dropped, so the record never holds more
// than one frame's worth.
void TakePlayedSound()
{
    Capture& c = g_capture;
    const std::vector<int16_t>& played = HeadlessAudioPlayed();
    const uint64_t frames = played.size() / 2;
    std::string error;
    if (!c.out.empty() && !WriteWavFrames(&c.wav, played.data(), frames))
        Fail("", OutputMessage(&c.wav.file));
    if (c.video != nullptr && frames > 0 && !VideoWriteSound(c.video, played.data(), (uint32_t)frames, &error)) {
        Fail("", error);
    }
    HeadlessAudioClearPlayed();
}

// After frame k has been presented, virtual time moves on to (k + 1) / F: the counter
// for the next ClockTick, the sound the device played meanwhile, and the right clicks
// that fell into that interval (handled before the next frame is drawn).
void OnPresent(void*)
{
    Capture& c = g_capture;
    const int64_t k = c.presented++;
    if (k >= c.frameCount)
        return; // the frames after the end are not ours
    if (c.wanted[(size_t)k] || c.video != nullptr) {
        if (HeadlessFrameWidth() != WIDTH || HeadlessFrameHeight() != HEIGHT)
            Fail("no 640x480 frame at ", std::to_string(k));
    }
    if (c.wanted[(size_t)k])
        WriteFrame(k);
    std::string error;
    if (c.video != nullptr && !VideoWriteFrame(c.video, HeadlessFrameXrgb(), &error))
        Fail("", error);
    const int64_t next = k + 1;
    HeadlessSetCounter(c.counterBase + (uint64_t)std::llround((double)next * COUNTER_HZ / c.fps));
    uint64_t audioTarget = (uint64_t)std::llround((double)next * SAMPLE_RATE / c.fps);
    if (audioTarget > c.audioFrames || next == c.frameCount)
        audioTarget = c.audioFrames;
    if (audioTarget > c.audioDone)
        HeadlessAudioAdvance((uint32_t)(audioTarget - c.audioDone));
    TakePlayedSound();
    c.audioDone = audioTarget;
    const double now = (double)next / c.fps;
    while (c.nextClick < c.clicks.size() && c.clicks[c.nextClick] <= now) {
        HeadlessPostMessage(WM_CONTEXTMENU, 0, 0);
        c.nextClick++;
    }
    UpdateProgress(&c.progress, next);
    if (next == c.frameCount)
        HeadlessPostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
}

void OnExit(UINT)
{
    Capture& c = g_capture;
    if (c.presented < c.frameCount) {
        Fail("the presentation ended early, after frame ", std::to_string(c.presented));
    }
    StopProgress(&c.progress);
    std::string error;
    if (!c.out.empty() && !FinishWav(&c.wav, &error))
        Fail("", error);
    if (c.video != nullptr) {
        VideoOut* video = c.video;
        c.video = nullptr; // closing frees it, whatever happens
        if (!VideoClose(video, &c.videoFile, &error))
            Fail("", error);
    }
    // Only now, with every file complete, does any of them replace what was there.
    std::vector<OutputFile*> files;
    for (OutputFile& f : c.frameFiles)
        files.push_back(&f);
    if (!c.out.empty())
        files.push_back(&c.wav.file);
    if (!c.videoPath.empty())
        files.push_back(&c.videoFile);
    if (!PlaceOutputs(files.data(), files.size(), &error))
        Fail("", error);
    if (!c.quiet && !c.out.empty())
        std::fprintf(stderr, "orvanel-capture: wrote %s/audio.wav\n", c.out.c_str());
    if (!c.quiet && !c.videoPath.empty())
        std::fprintf(stderr, "orvanel-capture: wrote %s\n", c.videoPath.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv)
{
    Capture& c = g_capture;
    std::string why;
    if (!ParseArguments(argc, argv, &c, &why)) {
        std::fputs(USAGE, stderr);
        if (!why.empty())
            std::fprintf(stderr, "orvanel-capture: %s\n", why.c_str());
        return 2;
    }
    // Before any other thread starts, so that each inherits the signals' block.
    if (!InstallStopSignals("orvanel-capture"))
        Fail("cannot take the stop signals: ", std::strerror(errno));
    if (!c.out.empty() && mkdir(c.out.c_str(), 0755) != 0 && errno != EEXIST) {
        Fail("cannot create ", c.out + ": " + std::strerror(errno));
    }
    c.rgb.assign((size_t)WIDTH * HEIGHT * 3, 0);
    if (!c.out.empty() && !OpenWav(&c.wav, c.out + "/audio.wav", SAMPLE_RATE, c.audioFrames, &why))
        Fail("", why);
    if (!c.videoPath.empty()) {
        const VideoSettings settings = {WIDTH, HEIGHT, c.scale, c.fps, c.crf, SAMPLE_RATE};
        c.video = VideoOpen(c.videoPath, settings, &why);
        if (c.video == nullptr)
            Fail("", why);
    }
    StartProgress(&c.progress, c.frameCount, c.fps, !c.quiet);
    g_stopLineOpen.store(c.progress.enabled ? 1 : 0);

    InstallHeadlessPlatform();
    HeadlessSetCounterFrequency(COUNTER_HZ);
    // Start-up takes the low 32 bits of the counter modulo 6 as the first tune.
    c.counterBase = (uint64_t)c.startTune;
    HeadlessSetCounter(c.counterBase);
    HeadlessSetPresentHook(OnPresent, nullptr);
    HeadlessSetExitHook(OnExit);
    while (c.nextClick < c.clicks.size() && c.clicks[c.nextClick] <= 0) {
        HeadlessPostMessage(WM_CONTEXTMENU, 0, 0);
        c.nextClick++;
    }
    EntryPoint();
}
