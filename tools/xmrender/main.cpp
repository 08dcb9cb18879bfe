// xmrender IN.xm OUT.wav: renders an XM file to a 16-bit stereo WAV file through the
// player, mixer and song clock of the presentation. See Usage() for the options.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "music/song.h"
#include "music/song_clock.h"
#include "music/xm_loader.h"
#include "tools/xmrender/render.h"

namespace {

constexpr int BENCH_PASSES = 5;

// CPU time of this thread: on a machine shared with other work, the wall clock counts
// the time other processes ran.
double ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: xmrender [--seconds S] [--rate R] [--gain DB] [--stems DIR] IN.xm OUT.wav|-\n"
                 "       xmrender --bench [--rate R] IN.xm\n"
                 "  --gain DB    scale the mix by DB decibels before the 16-bit conversion (default 0)\n"
                 "  --stems DIR  also write DIR/channel-01.wav ...: each channel alone, the rest silent\n"
                 "  Standard error gets the count of clipped samples and the peak in dBFS.\n");
    return 2;
}

struct Output {
    FILE* file;
    bool progress;
    int lastPercent;
};

bool WriteFile(const void* bytes, size_t count, void* context)
{
    Output* out = static_cast<Output*>(context);
    return std::fwrite(bytes, 1, count, out->file) == count;
}

void ShowProgress(int64_t done, int64_t total, void* context)
{
    Output* out = static_cast<Output*>(context);
    if (!out->progress || total <= 0) {
        return;
    }
    int percent = (int)(done * 100 / total);
    if (percent != out->lastPercent) {
        out->lastPercent = percent;
        std::fprintf(stderr, "\rxmrender: %3d%%", percent);
        if (done >= total) {
            std::fputc('\n', stderr);
        }
    }
}

bool ParseNumber(const char* text, double* value)
{
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

int Bench(const char* path, int32_t rate)
{
    const char* reason = nullptr;
    Module* module = LoadSongFile(path, &reason);
    if (!module) {
        std::fprintf(stderr, "xmrender: %s: %s\n", path, reason);
        return 1;
    }
    int64_t frames = OnePassFrames(module, rate, (int64_t)RENDER_MAX_SECONDS * rate);
    ReleaseSong(module);
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int pass = 0; pass < BENCH_PASSES; pass++) {
        module = LoadSongFile(path, &reason);
        if (!module || !BeginRender(module, rate)) {
            std::fprintf(stderr, "xmrender: %s: %s\n", path, reason ? reason : "out of memory");
            return 1;
        }
        uint32_t checksum = 0;
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadCpuNs();
        for (int64_t done = 0; done < frames; done += g_blockFrames) {
            const int16_t* pcm = RenderNextBlock();
            checksum += (uint16_t)pcm[0]; // keeps the work observable
        }
        cpuTimes.push_back(ThreadCpuNs() - cpuStart);
        auto end = std::chrono::steady_clock::now();
        EndRender();
        ReleaseSong(module);
        times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        std::printf("pass %d: %.3f ms (%08x)\n", pass + 1, times.back() / 1e6, checksum);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    double median = times[times.size() / 2];
    int64_t rendered = (frames + g_blockFrames - 1) / g_blockFrames * g_blockFrames;
    double nsPerFrame = rendered > 0 ? median / (double)rendered : 0.0;
    double cpuNsPerFrame = rendered > 0 ? cpuTimes[cpuTimes.size() / 2] / (double)rendered : 0.0;
    double realtime = nsPerFrame > 0 ? 1e9 / ((double)rate * nsPerFrame) : 0.0;
    std::printf("ns_per_frame=%.2f cpu_ns_per_frame=%.2f frames=%lld realtime_factor=%.1f\n", nsPerFrame,
                cpuNsPerFrame, (long long)rendered, realtime);
    return 0;
}

// Renders into outPath ("-": standard output) under a temporary name renamed at the
// end, so that a failed render leaves no partial file behind. Reports failures.
bool WriteWav(const char* in, const char* outPath, int32_t rate, int64_t frames, const RenderOptions& options)
{
    bool toStdout = std::strcmp(outPath, "-") == 0;
    std::string temporary = std::string(outPath) + ".tmp" + std::to_string((long long)getpid());
    Output out = {nullptr, isatty(2) != 0, -1};
    if (toStdout) {
        out.file = stdout;
    } else {
        out.file = std::fopen(temporary.c_str(), "wb");
        if (!out.file) {
            std::fprintf(stderr, "xmrender: %s: %s\n", outPath, std::strerror(errno));
            return false;
        }
    }
    const char* reason = nullptr;
    bool ok = RenderXmFile(in, rate, frames, WriteFile, &out, ShowProgress, &reason, &options);
    const char* failedFile = in;
    if (ok && std::fflush(out.file) != 0) {
        ok = false;
        reason = std::strerror(errno);
        failedFile = outPath;
    } else if (!ok && reason && std::strcmp(reason, "write failed") == 0) {
        failedFile = outPath;
    }
    if (!toStdout) {
        if (std::fclose(out.file) != 0 && ok) {
            ok = false;
            reason = std::strerror(errno);
            failedFile = outPath;
        }
        if (ok && std::rename(temporary.c_str(), outPath) != 0) {
            ok = false;
            reason = std::strerror(errno);
            failedFile = outPath;
        }
        if (!ok) {
            std::remove(temporary.c_str());
        }
    }
    if (!ok) {
        std::fprintf(stderr, "xmrender: %s: %s\n", failedFile, reason ? reason : "failed");
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 0.0;
    double rate = 44100.0;
    bool bench = false;
    double gainDb = 0.0;
    const char* stemsDir = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--seconds") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &seconds) || seconds <= 0.0 || seconds > RENDER_MAX_SECONDS) {
                return Usage();
            }
        } else if (std::strcmp(arg, "--rate") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &rate) || rate != std::floor(rate) || rate < RENDER_MIN_RATE ||
                rate > RENDER_MAX_RATE) {
                return Usage();
            }
        } else if (std::strcmp(arg, "--gain") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &gainDb) || gainDb < -96.0 || gainDb > 96.0) {
                return Usage();
            }
        } else if (std::strcmp(arg, "--stems") == 0 && i + 1 < argc) {
            stemsDir = argv[++i];
        } else if (std::strcmp(arg, "--bench") == 0) {
            bench = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (bench) {
        return files.size() == 1 ? Bench(files[0], (int32_t)rate) : Usage();
    }
    if (files.size() != 2 || (stemsDir && std::strcmp(files[1], "-") == 0)) {
        return Usage();
    }
    const char* in = files[0];
    const char* outPath = files[1];
    int64_t frames = seconds > 0.0 ? (int64_t)std::llround(seconds * rate) : 0;
    RenderOptions options;
    options.gain = GainFromDb(gainDb);
    ClipReport clip = {};
    options.clip = &clip;
    if (!WriteWav(in, outPath, (int32_t)rate, frames, options)) {
        return 1;
    }
    std::fprintf(stderr, "xmrender: %lld samples clipped, peak %.1f dBFS%s\n", (long long)clip.clipped,
                 PeakDbfs(clip.peak), clip.clipped > 0 ? " (try --gain with a negative value)" : "");
    if (stemsDir) {
        const char* reason = nullptr;
        Module* module = LoadSongFile(in, &reason);
        if (!module) {
            std::fprintf(stderr, "xmrender: %s: %s\n", in, reason);
            return 1;
        }
        int32_t channels = module->channelCount;
        ReleaseSong(module);
        if (frames <= 0) { // every stem as long as the mix
            frames = OnePassFramesOfFile(in, (int32_t)rate, &reason);
        }
        options.clip = nullptr;
        for (int32_t c = 0; c < channels; c++) {
            char name[32];
            std::snprintf(name, sizeof name, "/channel-%02d.wav", (int)c + 1);
            options.channels = 1u << c;
            if (!WriteWav(in, (std::string(stemsDir) + name).c_str(), (int32_t)rate, frames, options)) {
                return 1;
            }
        }
    }
    return 0;
}
