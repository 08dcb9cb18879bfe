// tunestat [--png DIR] FILE.xm...: for each song, the figures of tune_measure.h, the
// listening faults of tune_faults.h, and with --png a picture DIR/NAME.png of its piano
// roll and spectrogram. Exit status 1 when a song does not load or has a fault.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "music/xm_loader.h"
#include "tools/tunestat/tune_faults.h"
#include "tools/tunestat/tune_measure.h"
#include "tools/tunestat/tune_trace.h"
#include "tools/xmrender/render.h"

namespace {

constexpr int32_t RATE = 44100;

// Seconds during which two melodic channels (more than three distinct pitches) both
// sound clearly a minor second, major seventh or minor ninth apart: where a wrong note
// shows.
double ClashSeconds(const TuneTrace& trace)
{
    int32_t n = trace.channels;
    std::vector<bool> melodic(n);
    for (int32_t ch = 0; ch < n; ++ch) {
        std::vector<float> pitches;
        for (size_t t = 0; t < trace.tickStart.size(); ++t) {
            const ChannelTick& c = trace.ticks[t * n + ch];
            if (c.onset && c.pitch >= 0) {
                bool seen = false;
                for (float p : pitches) {
                    seen = seen || p == c.pitch;
                }
                if (!seen) {
                    pitches.push_back(c.pitch);
                }
            }
        }
        melodic[ch] = pitches.size() > 3;
    }
    double seconds = 0;
    std::vector<double> run(n * n, 0.0);
    for (size_t t = 0; t < trace.tickStart.size(); ++t) {
        bool clash = false;
        for (int32_t a = 0; a < n; ++a) {
            for (int32_t b = a + 1; b < n; ++b) {
                const ChannelTick& x = trace.ticks[t * n + a];
                const ChannelTick& y = trace.ticks[t * n + b];
                if (!melodic[a] || !melodic[b] || x.level < 0.15f || y.level < 0.15f || x.pitch < 0 || y.pitch < 0) {
                    continue;
                }
                int d = (int)(x.pitch > y.pitch ? x.pitch - y.pitch + 0.5f : y.pitch - x.pitch + 0.5f);
                bool bad = d == 1 || d == 11 || d == 13;
                clash = clash || bad;
                double& r = run[a * n + b];
                r = bad ? r + trace.tickLength[t] : 0;
                if (bad && r >= 0.4 && r - trace.tickLength[t] < 0.4) {
                    std::printf("    clash: order %d row %d, channels %d and %d at %.0f and %.0f\n", trace.order[t],
                                trace.row[t], a, b, x.pitch, y.pitch);
                }
            }
        }
        seconds += clash ? trace.tickLength[t] : 0;
    }
    return seconds;
}

int Measure(const char* path, const char* pngDir)
{
    const char* reason = "";
    std::vector<uint8_t> wav;
    if (!RenderXmFileToMemory(path, RATE, 0, &wav, &reason)) {
        std::fprintf(stderr, "tunestat: %s: %s\n", path, reason);
        return 1;
    }
    Module* module = LoadSongFile(path, &reason);
    if (!module) {
        std::fprintf(stderr, "tunestat: %s: %s\n", path, reason);
        return 1;
    }
    TuneTrace trace = TraceSong(module, RATE, RENDER_MAX_SECONDS);
    const int16_t* pcm = reinterpret_cast<const int16_t*>(wav.data() + WAV_HEADER_BYTES);
    size_t frames = (wav.size() - WAV_HEADER_BYTES) / 4;
    PatternFigures p = MeasurePatterns(module, trace);
    SoundFigures s = MeasureSound(pcm, frames, RATE);
    std::printf("%s: %.1f s, %.1f LUFS, peak %.1f dBFS, L/R correlation %.2f, below 60 Hz %.1f dB\n", path, s.seconds,
                s.loudness, s.peak, s.correlation, s.lowShare);
    std::printf("  repeated bars %.0f %% (%.0f %% without volumes), patterns %d, effect cells %.1f %% (%d kinds), "
                "volume values %d\n",
                p.repeatedBars * 100, p.repeatedNotes * 100, p.patterns, p.effectCells * 100, p.effectKinds, p.volumeValues);
    std::printf("  seconds of clashing seconds and sevenths between melodic parts: %.1f\n", ClashSeconds(trace));
    std::printf("  onset entropy by channel:");
    for (double h : p.onsetEntropy) {
        std::printf(" %.2f", h);
    }
    std::printf("\n");
    std::vector<std::string> faults = FindFaults(module, trace, {15.0f, 0.3, 1.0, 1.0f / 64});
    for (const std::string& f : faults) {
        std::printf("  FAULT %s\n", f.c_str());
    }
    if (pngDir) {
        std::string name = path;
        size_t slash = name.find_last_of('/');
        name = name.substr(slash == std::string::npos ? 0 : slash + 1);
        name = name.substr(0, name.find_last_of('.'));
        std::string out = std::string(pngDir) + "/" + name + ".png";
        if (!WriteSongPicture(out.c_str(), trace, pcm, frames, RATE)) {
            std::fprintf(stderr, "tunestat: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    ReleaseSong(module);
    return faults.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* pngDir = nullptr;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--png") == 0) {
        pngDir = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: tunestat [--png DIR] FILE.xm...\n");
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        status |= Measure(argv[i], pngDir);
    }
    return status;
}
