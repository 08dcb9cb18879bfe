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
#include "tools/outfile/output_file.h"
#include "tools/outfile/stop_signals.h"
#include "tools/xmrender/render.h"
#include "tools/xmrender/wav_file.h"

namespace {

// Number of timed renders. The reported figures are the medians, and an odd count gives a single
// middle value.
constexpr int BENCH_PASSES = 5;

// CPU time of this thread: on a machine shared with other work, the wall clock counts
// the time other processes ran.
double ThreadCpuNs()
{
    // Seconds and nanoseconds are combined into one nanosecond count. Only the difference of two
    // readings is used.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Returns 2, the exit status main gives for every refused command line.
int Usage()
{
    std::fprintf(stderr, "usage: xmrender [--seconds S] [--rate R] [--gain DB] [--stems DIR] IN.xm OUT.wav|-\n"
                         "       xmrender --bench [--rate R] IN.xm\n"
                         "  --gain DB    scale the mix by DB decibels before the 16-bit conversion (default 0)\n"
                         "  --stems DIR  also write DIR/channel-01.wav ...: each channel alone, the rest silent\n"
                         "  Standard error gets the count of clipped samples and the peak in dBFS.\n");
    return 2;
}

// The usage, then what was wrong.
int Refuse(const std::string& why)
{
    Usage();
    std::fprintf(stderr, "xmrender: %s\n", why.c_str());
    return 2;
}

// Accepts only text that strtod consumes entirely into a finite value without a range error, so
// "12x", "", "1e999" and "nan" all fail. On failure *value is left as it was.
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

// The pass length is measured once by a dry run capped at RENDER_MAX_SECONDS. Each timed pass
// reloads the song because both the dry run and a render change it.
int Bench(const char* path, int32_t rate)
{
    const char* reason = nullptr;
    Module* module = LoadSongFile(path, &reason);
    if (!module) {
        std::fprintf(stderr, "xmrender: %s: %s\n", path, reason);
        return 1;
    }
    int64_t frames = OnePassFrames(module, rate, (int64_t)RENDER_MAX_SECONDS * rate);
    // OnePassFrames leaves the song played, so this copy is released rather than rendered.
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
        // Whole blocks are mixed until the pass is covered. For example, 1000 frames with a
        // 256-frame block take 4 blocks.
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
    // With five passes this is the third smallest time.
    double median = times[times.size() / 2];
    // Rounds up to the whole blocks the loop mixed, e.g. 1000 frames with 256-frame blocks gives
    // 1024.
    int64_t rendered = (frames + g_blockFrames - 1) / g_blockFrames * g_blockFrames;
    double nsPerFrame = rendered > 0 ? median / (double)rendered : 0.0;
    double cpuNsPerFrame = rendered > 0 ? cpuTimes[cpuTimes.size() / 2] / (double)rendered : 0.0;
    // Seconds of audio made per second of rendering. At 100 ns per frame and 44100 Hz this is 1e9
    // / 4.41e6, about 226.8.
    double realtime = nsPerFrame > 0 ? 1e9 / ((double)rate * nsPerFrame) : 0.0;
    std::printf("ns_per_frame=%.2f cpu_ns_per_frame=%.2f frames=%lld realtime_factor=%.1f\n", nsPerFrame, cpuNsPerFrame,
                (long long)rendered, realtime);
    return 0;
}

// Renders into outPath ("-": standard output). The file stays under its temporary name
// in `finished` until the whole run has succeeded, so that a run that fails or is
// stopped part way changes no file. Reports failures.
bool WriteWav(const char* in, const char* outPath, int32_t rate, int64_t frames, const RenderOptions& options,
              std::vector<OutputFile>* finished)
{
    // The slot is added before rendering so that RenderWavFile can fill it in place. It is removed
    // again when the render fails, since nothing of that file is left.
    finished->emplace_back();
    std::string error;
    if (!RenderWavFile(in, outPath, rate, frames, options, isatty(2) != 0, &finished->back(), &error)) {
        finished->pop_back();
        std::fprintf(stderr, "xmrender: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Puts every finished file in place, or (after a failure) removes them all.
bool PlaceAll(std::vector<OutputFile>* finished, bool ok)
{
    // PlaceOutputs takes an array of pointers, so one is gathered for each element.
    std::vector<OutputFile*> files;
    for (OutputFile& f : *finished) {
        files.push_back(&f);
    }
    std::string error;
    if (ok && !PlaceOutputs(files.data(), files.size(), &error)) {
        std::fprintf(stderr, "xmrender: %s\n", error.c_str());
        ok = false;
    }
    // Runs for every file whether or not placing succeeded or was attempted.
    for (OutputFile* f : files) {
        DiscardOutput(f);
    }
    return ok;
}

// What a number option takes, for the message that refuses it.
std::string Refused(const char* option, const char* range, const char* value)
{
    // For example, Refused("--gain", "decibels from -96 to 96", "x") gives "--gain takes decibels
    // from -96 to 96, not 'x'".
    return std::string(option) + " takes " + range + ", not '" + value + "'";
}

} // namespace

int main(int argc, char** argv)
{
    // Zero means no length was given, so one pass of the song is rendered.
    double seconds = 0.0;
    double rate = 44100.0;
    bool bench = false;
    double gainDb = 0.0;
    const char* stemsDir = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const bool takesValue = std::strcmp(arg, "--seconds") == 0 || std::strcmp(arg, "--rate") == 0 ||
                                std::strcmp(arg, "--gain") == 0 || std::strcmp(arg, "--stems") == 0;
        // Checked before the option is matched, so an option that ends the command line is
        // reported as missing its value instead of being read past the end of argv.
        if (takesValue && i + 1 >= argc) {
            return Refuse(std::string(arg) + " needs a value");
        }
        if (std::strcmp(arg, "--seconds") == 0) {
            const char* value = argv[++i];
            if (!ParseNumber(value, &seconds) || seconds <= 0.0 || seconds > RENDER_MAX_SECONDS) {
                return Refuse(Refused("--seconds", "a number above 0 and up to 1800", value));
            }
        } else if (std::strcmp(arg, "--rate") == 0) {
            const char* value = argv[++i];
            // The rate must be whole because it is cast to int32_t further on, so 44100.5 is
            // refused.
            if (!ParseNumber(value, &rate) || rate != std::floor(rate) || rate < RENDER_MIN_RATE ||
                rate > RENDER_MAX_RATE) {
                return Refuse(Refused("--rate", "a whole number of Hz from 8000 to 192000", value));
            }
        } else if (std::strcmp(arg, "--gain") == 0) {
            const char* value = argv[++i];
            if (!ParseNumber(value, &gainDb) || gainDb < -96.0 || gainDb > 96.0) {
                return Refuse(Refused("--gain", "decibels from -96 to 96", value));
            }
        } else if (std::strcmp(arg, "--stems") == 0) {
            stemsDir = argv[++i];
        } else if (std::strcmp(arg, "--bench") == 0) {
            bench = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Refuse(std::string("unknown option ") + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (bench) {
        // Bench uses only the rate; --seconds, --gain and --stems are ignored.
        return files.size() == 1 ? Bench(files[0], (int32_t)rate) : Refuse("--bench takes one IN.xm and no OUT.wav");
    }
    if (files.size() != 2) {
        return Refuse("give one IN.xm and one OUT.wav (or - for standard output)");
    }
    if (stemsDir && std::strcmp(files[1], "-") == 0) {
        return Refuse("--stems writes files beside the mix, which cannot go to standard output");
    }
    // Installed only once the command line has been accepted.
    InstallStopSignals("xmrender");
    const char* in = files[0];
    const char* outPath = files[1];
    // For example, --seconds 2.5 at 44100 Hz gives 110250 frames. Zero is passed on and resolved
    // to one pass inside RenderXmFile.
    int64_t frames = seconds > 0.0 ? (int64_t)std::llround(seconds * rate) : 0;
    RenderOptions options;
    options.gain = GainFromDb(gainDb);
    ClipReport clip = {};
    options.clip = &clip;
    // Every file of the run appears, or none changes.
    std::vector<OutputFile> finished;
    // Room for the mix plus up to MAX_CHANNELS stems.
    finished.reserve(1 + MAX_CHANNELS);
    if (!WriteWav(in, outPath, (int32_t)rate, frames, options, &finished)) {
        PlaceAll(&finished, false);
        return 1;
    }
    // The report covers the mix only; the stems below clear options.clip.
    std::fprintf(stderr, "xmrender: %lld samples clipped, peak %.1f dBFS%s\n", (long long)clip.clipped,
                 PeakDbfs(clip.peak), clip.clipped > 0 ? " (try --gain with a negative value)" : "");
    if (stemsDir) {
        const char* reason = nullptr;
        // Loaded only to read the channel count.
        Module* module = LoadSongFile(in, &reason);
        if (!module) {
            std::fprintf(stderr, "xmrender: %s: %s\n", in, reason);
            PlaceAll(&finished, false);
            return 1;
        }
        int32_t channels = module->channelCount;
        ReleaseSong(module);
        // Without --seconds each stem gets the mix's one-pass length from a separate dry run, so
        // that every file has the same length.
        if (frames <= 0) { // every stem as long as the mix
            frames = OnePassFramesOfFile(in, (int32_t)rate, &reason);
        }
        // Stems keep the mix's gain but make no clip report.
        options.clip = nullptr;
        for (int32_t c = 0; c < channels; c++) {
            char name[32];
            // Channel index 0 is written as channel-01.wav.
            std::snprintf(name, sizeof name, "/channel-%02d.wav", (int)c + 1);
            // A mask with bit c alone, so only channel c is heard.
            options.channels = 1u << c;
            if (!WriteWav(in, (std::string(stemsDir) + name).c_str(), (int32_t)rate, frames, options, &finished)) {
                PlaceAll(&finished, false);
                return 1;
            }
        }
    }
    // Exits with 1 if putting the files in place fails even after every render succeeded.
    return PlaceAll(&finished, true) ? 0 : 1;
}
