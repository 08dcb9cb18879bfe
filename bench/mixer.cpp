// MixVoices cost per voice and output frame: steady interpolation, short forward and
// ping-pong loops (the forward one unrolled as the loader stores it, the ping-pong one
// with many passes per span), and spans spent entirely inside gain ramps;
// and a whole song like real ones (22 channels of short chip loops at high pitch, a
// new note every few rows, volume slides and envelopes ramping every tick), rendered
// through the player and the song clock, in ns per output frame.
// Ends with "mixer_ns_per_voice_frame=N" (the median of the steady case at 32 voices)
// and "real_song_ns_per_frame=N". `bench_mixer --write-song=PATH` writes that song.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "music/memory_stream.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

constexpr int32_t SPAN = 884;      // one block at 44100 Hz
constexpr int32_t RAMP_SPAN = 128; // one whole ramp

struct BenchSample {
    std::vector<int16_t> storage;
    Sample sample{};
    BenchSample(uint32_t length, uint32_t loopStart, uint32_t loopLength, uint8_t loopType)
    {
        // A short forward loop repeated after itself to 4096 samples or more, as the
        // loader stores it.
        uint32_t unrolled = loopLength;
        if (loopType == LOOP_FORWARD && loopLength < 4096)
            unrolled = (4096 + loopLength - 1) / loopLength * loopLength;
        uint32_t room = loopStart + unrolled + 1 > length ? loopStart + unrolled + 1 : length;
        storage.assign(room + SAMPLE_GUARD_VALUES, 0);
        uint32_t x = 12345;
        for (uint32_t i = 0; i < length; ++i) {
            x = x * 1103515245u + 12345u;
            storage[i] = int16_t(x >> 16);
        }
        sample.data = storage.data();
        sample.length = length;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        sample.loopType = loopType;
        sample.bits = 16;
        for (uint32_t i = loopStart + loopLength; i <= loopStart + unrolled; ++i)
            storage[i] = storage[i - loopLength];
        sample.mixLoopLength = unrolled;
    }
};

void SetUpVoices(Sample* s, int voices)
{
    SetOutputRate(44100);
    ResetVoices();
    for (int k = 0; k < voices; ++k) {
        Voice* v = &g_voices[k];
        v->sample = s;
        v->step = 1;
        v->stepFrac = 0x5E000000u + uint32_t(k) * 0x01234567u; // about 1.37, a little apart
        v->direction = DIRECTION_FORWARD;
        v->position = int32_t(k * 37 % s->loopLength);
        v->gainLeft = 40 + k * 5;
        v->gainRight = 255 - k * 5;
        v->rampGainLeft = v->gainLeft * 256;
        v->rampGainRight = v->gainRight * 256;
    }
}

void Run(benchmark::State& state, Sample* s, int32_t span, bool ramps, int voices)
{
    SetUpVoices(s, voices);
    std::vector<float> mix(size_t(span) * 2 + 8, 0.0f);
    int flip = 0;
    for (auto _ : state) {
        if (ramps) { // new targets every span: every frame is ramped
            flip ^= 1;
            for (int k = 0; k < voices; ++k)
                g_voices[k].gainLeft = flip ? 255 : 30;
        }
        MixVoices(mix.data(), span);
        benchmark::ClobberMemory();
    }
    int64_t voiceFrames = int64_t(state.iterations()) * voices * span;
    state.SetItemsProcessed(voiceFrames);
}

void BM_MixSteady(benchmark::State& state)
{
    static BenchSample s(65536, 0, 65536, LOOP_FORWARD);
    Run(state, &s.sample, SPAN, false, int(state.range(0)));
}

void BM_MixForwardLoop(benchmark::State& state)
{
    static BenchSample s(4096, 4000, 64, LOOP_FORWARD);
    Run(state, &s.sample, SPAN, false, int(state.range(0)));
}

void BM_MixPingPong(benchmark::State& state)
{
    static BenchSample s(4096, 4000, 64, LOOP_PINGPONG);
    Run(state, &s.sample, SPAN, false, int(state.range(0)));
}

void BM_MixRamps(benchmark::State& state)
{
    static BenchSample s(65536, 0, 65536, LOOP_FORWARD);
    Run(state, &s.sample, RAMP_SPAN, true, int(state.range(0)));
}

// 22 channels, 8 instruments: chip waves with forward loops of 8 to 64 samples (8- and
// 16-bit), a ping-pong loop, an unlooped drum and a longer pad; notes in octaves 4 to 7
// every second to fourth row, volume-column slides, vibrato, arpeggio and volume
// envelopes, so that voices start, ramp and wrap all the time.
std::vector<uint8_t> RealSongLike()
{
    constexpr int CHANNELS = 22;
    XmSong song;
    song.channels = CHANNELS;
    song.speed = 3;
    song.bpm = 140;
    const uint8_t effects[][2] = {{0x00, 0x37}, {0x04, 0x38}, {0x00, 0x00}, {0x0A, 0x01},
                                  {0x00, 0x47}, {0x04, 0x24}, {0x00, 0x00}, {0x00, 0x00}};
    for (int p = 0; p < 4; p++) {
        XmPattern pattern;
        pattern.rows = 64;
        pattern.cells.assign(size_t(64 * CHANNELS), XmCell{});
        for (int r = 0; r < 64; r++) {
            for (int c = 0; c < CHANNELS; c++) {
                XmCell& cell = pattern.cells[size_t(r * CHANNELS + c)];
                int every = 2 + c % 3;
                if ((r + c) % every == 0) {
                    cell.note = uint8_t(49 + (r * 5 + c * 7 + p * 2) % 40); // C-4 .. D#7
                    cell.instrument = uint8_t(1 + (c + p) % 8);
                    cell.volume = uint8_t(0x10 + 40 + (r % 6) * 4);
                } else if ((r + c) % 4 == 1) {
                    cell.volume = uint8_t((r % 2 ? 0x60 : 0x70) + 2); // volume slide down / up
                }
                const uint8_t* fx = effects[(c + r / 8) % 8];
                cell.effect = fx[0];
                cell.param = fx[1];
            }
        }
        song.patterns.push_back(pattern);
    }
    song.orders = {0, 1, 2, 3, 0, 1, 2, 3};
    for (int i = 0; i < 8; i++) {
        XmSample s;
        s.sixteenBit = i % 3 == 1;
        int amplitude = s.sixteenBit ? 6000 : 24;
        int period = 8 << (i % 4); // 8, 16, 32, 64
        s.values = i % 2 ? SquareWave(period, 4, amplitude) : SineWave(period, 4, amplitude);
        s.loopType = XM_LOOP_FORWARD;
        s.loopStart = uint32_t(period);
        s.loopLength = uint32_t(period);
        if (i == 5) { // ping-pong
            s.loopType = XM_LOOP_PINGPONG;
            s.loopStart = 0;
            s.loopLength = uint32_t(s.values.size());
        } else if (i == 6) { // drum: unlooped noise
            s.values.clear();
            uint32_t x = 7;
            for (int k = 0; k < 3000; k++) {
                x = x * 1103515245u + 12345u;
                s.values.push_back(int32_t((x >> 16) % 101) - 50);
            }
            s.loopType = XM_LOOP_NONE;
            s.loopStart = s.loopLength = 0;
        } else if (i == 7) { // pad
            s.values = SineWave(1024, 2, amplitude);
            s.loopStart = 0;
            s.loopLength = 2048;
        }
        s.relativeNote = int8_t(-12 * (i % 2));
        XmInstrument ins = SingleSampleInstrument(s);
        if (i % 2 == 0) {
            ins.volumeEnvelope.points = {{0, 64}, {6, 40}, {20, 24}, {60, 0}};
            ins.volumeEnvelope.sustain = 2;
            ins.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN;
            ins.fadeout = 800;
        }
        song.instruments.push_back(ins);
    }
    return WriteXm(song);
}

std::vector<uint8_t> s_songImage;
MixKernel s_bestKernel = MIX_KERNEL_VECTOR4; // set in main
double s_realSongNsPerFrame = -1.0;

// One second of the song per iteration, restarting it when it ends; ns per output frame.
// The argument picks the run kernel (MixKernel).
void BM_RealSongLike(benchmark::State& state)
{
    MixKernel kernel = MixKernel(state.range(0));
    if (!SelectMixKernel(kernel)) {
        state.SkipWithError("kernel not available here");
        return;
    }
    s_songImage = RealSongLike();
    const MemoryImage image = {s_songImage.data(), uint32_t(s_songImage.size())};
    SetOutputRate(44100);
    std::vector<float> mix(size_t(g_ringFrames) * 2 + 64, 0.0f);
    std::vector<int16_t> pcm(size_t(g_ringFrames) * 2, 0);
    Module* song = LoadSongFrom(&MEMORY_IMAGE_STREAM, &image);
    if (!song) {
        state.SkipWithError(LastLoadError());
        return;
    }
    SetMixBuffer(mix.data());
    SetPcmRing(pcm.data());
    RewindRing();
    AttachSong(song);
    const int32_t blocks = g_ringFrames / g_blockFrames / 2; // one second
    for (auto _ : state) {
        for (int32_t b = 0; b < blocks; b++)
            FillBlock();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blocks * g_blockFrames);
    DetachSong();
    SetMixBuffer(nullptr);
    SetPcmRing(nullptr);
    ResetVoices();
    ReleaseSong(song);
    SelectMixKernel(s_bestKernel);
}

// The steady case on each kernel: what the wider ones gain.
void BM_MixSteadyKernel(benchmark::State& state)
{
    static BenchSample s(65536, 0, 65536, LOOP_FORWARD);
    if (!SelectMixKernel(MixKernel(state.range(0)))) {
        state.SkipWithError("kernel not available here");
        return;
    }
    Run(state, &s.sample, SPAN, false, int(state.range(1)));
    SelectMixKernel(s_bestKernel);
}

BENCHMARK(BM_MixSteady)->Arg(8)->Arg(32)->Repetitions(7);
BENCHMARK(BM_MixForwardLoop)->Arg(8)->Arg(32)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixPingPong)->Arg(8)->Arg(32)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixRamps)->Arg(8)->Arg(32)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixSteadyKernel)
    ->ArgNames({"kernel", "voices"})
    ->ArgsProduct({{MIX_KERNEL_SCALAR, MIX_KERNEL_VECTOR4, MIX_KERNEL_VECTOR8}, {32}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RealSongLike)
    ->ArgName("kernel")
    ->DenseRange(MIX_KERNEL_SCALAR, MIX_KERNEL_COUNT - 1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Picks the steady 32-voice median out of the normal console report.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(OutputOptions options) : ConsoleReporter(options) {}
    double nsPerVoiceFrame = -1.0;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.aggregate_name != "median")
                continue;
            auto it = r.counters.find("items_per_second");
            if (it == r.counters.end() || it->second.value <= 0)
                continue;
            if (r.run_name.str() == "BM_MixSteady/32/repeats:7")
                nsPerVoiceFrame = 1e9 / it->second.value;
            if (r.run_name.str() == "BM_RealSongLike/kernel:" + std::to_string(int(s_bestKernel)) + "/repeats:7")
                s_realSongNsPerFrame = 1e9 / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--write-song=", 13) == 0) {
            std::vector<uint8_t> bytes = RealSongLike();
            FILE* f = std::fopen(argv[i] + 13, "wb");
            bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (f)
                ok = std::fclose(f) == 0 && ok;
            return ok ? 0 : 1;
        }
    }
    s_bestKernel = CurrentMixKernel();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stderr);
    std::printf("mixer_ns_per_voice_frame=%.3f\n", reporter.nsPerVoiceFrame);
    std::printf("real_song_ns_per_frame=%.2f\n", s_realSongNsPerFrame);
    return 0;
}
