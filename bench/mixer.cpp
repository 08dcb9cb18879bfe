// MixVoices cost per voice and output frame: steady interpolation, short forward and
// ping-pong loops (the forward one unrolled as the loader stores it, the ping-pong one
// with many passes per span), and spans spent entirely inside gain ramps;
// the conversion of a block to 16-bit and its clip measure; three 8-channel songs as
// trackers write them, with the offline renderer's per-block work;
// and a whole song like real ones (22 channels of short chip loops at high pitch, a
// new note every few rows, volume slides and envelopes ramping every tick), rendered
// through the player and the song clock, in ns per output frame.
// Ends with "mixer_ns_per_voice_frame=N" (the median of the steady case at 32 voices)
// and "real_song_ns_per_frame=N". `bench_mixer --write-song=PATH` writes that song,
// `--write-eight-channel-songs=DIR` the 8-channel ones as DIR/eight0.xm .. eight2.xm.
#include <benchmark/benchmark.h>

#include <cmath>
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

// Songs as a tracker musician writes them for 8 channels: Amiga frequency table, 8-bit
// samples at about 8363 Hz, one-shot kick, snare and hi-hat, bass and leads on short
// forward loops, a 16-bit pad; drums on the beat, a bass line, a melody with vibrato and
// portamento, held chords with volume slides and an arpeggio. `style` 0..2 changes the
// tempo, the density and the registers. Few voices: the work around the mixer shows.
std::vector<uint8_t> EightChannelSong(int style)
{
    constexpr int CHANNELS = 8;
    XmSong song;
    song.channels = CHANNELS;
    song.linear = false;
    const int speeds[3] = {6, 5, 3};
    const int bpms[3] = {125, 138, 150};
    song.speed = speeds[style];
    song.bpm = bpms[style];
    uint32_t x = 99u + uint32_t(style);
    auto noise = [&x](int amplitude) {
        x = x * 1103515245u + 12345u;
        return int32_t((x >> 16) % uint32_t(2 * amplitude + 1)) - amplitude;
    };
    std::vector<XmSample> samples(8);
    for (int k = 0; k < 2400; k++) // kick: a falling sine, decaying
        samples[0].values.push_back(int32_t(120.0 * (1.0 - k / 2400.0) * std::sin(k * (0.09 - k * 0.00002))));
    for (int k = 0; k < 3000; k++) // snare
        samples[1].values.push_back(noise(100) * (3000 - k) / 3000);
    for (int k = 0; k < 600; k++) // hi-hat
        samples[2].values.push_back(noise(70) * (600 - k) / 600);
    samples[3].values = SquareWave(32, 3, 90); // bass: 32-sample loop after an attack
    samples[3].loopStart = 64;
    samples[3].loopLength = 32;
    for (int k = 0; k < 192; k++) // lead: a 64-sample saw
        samples[4].values.push_back((k % 64) * 3 - 96);
    samples[4].loopStart = 128;
    samples[4].loopLength = 64;
    for (int k = 0; k < 512; k++) // strings: two sines over a 256-sample loop
        samples[5].values.push_back(int32_t(50 * std::sin(k * 0.0491) + 30 * std::sin(k * 0.0982 * 1.5)));
    samples[5].loopStart = 256;
    samples[5].loopLength = 256;
    samples[6].values = SineWave(1000, 2, 9000); // pad, 16-bit
    samples[6].sixteenBit = true;
    samples[6].loopStart = 0;
    samples[6].loopLength = 2000;
    for (int k = 0; k < 4000; k++) // pluck, one-shot
        samples[7].values.push_back(int32_t((k % 40 < 20 ? 80 : -80) * (4000 - k) / 4000));
    for (int i = 0; i < 8; i++) {
        if (samples[i].loopLength > 0)
            samples[i].loopType = XM_LOOP_FORWARD;
        samples[i].volume = uint8_t(48 + i * 2);
        XmInstrument ins = SingleSampleInstrument(samples[i]);
        if (i == 5 || i == 6) {
            ins.volumeEnvelope.points = {{0, 0}, {8, 64}, {30, 48}, {80, 0}};
            ins.volumeEnvelope.sustain = 2;
            ins.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN;
            ins.fadeout = 600;
        }
        song.instruments.push_back(ins);
    }
    const int scale[8] = {0, 2, 3, 5, 7, 8, 10, 12};
    const int base = 25 + 12 * (style % 2); // C-2 or C-3
    for (int p = 0; p < 6; p++) {
        XmPattern pattern;
        pattern.rows = 64;
        pattern.cells.assign(size_t(64 * CHANNELS), XmCell{});
        for (int r = 0; r < 64; r++) {
            XmCell* row = &pattern.cells[size_t(r * CHANNELS)];
            int beat = r % 16;
            if (beat == 0 || beat == 10 || (style == 2 && beat == 6))
                row[0] = XmCell{uint8_t(base + 12), 1, 0, 0, 0};
            if (beat == 4 || beat == 12)
                row[1] = XmCell{uint8_t(base + 12), 2, 0, 0, 0};
            if (r % 2 == 0 || style == 1)
                row[2] = XmCell{uint8_t(base + 24), 3, uint8_t(0x10 + (r % 4 ? 24 : 40)), 0, 0};
            if (r % 2 == 0)
                row[3] = XmCell{uint8_t(base + scale[(r / 4 + p) % 8] - 12 * (r % 8 == 6)), 4, 0, 0, 0};
            if (r % (3 + style) == 0) {
                row[4] = XmCell{uint8_t(base + 24 + scale[(r * 5 + p * 3) % 8]), 5, 0, 0x04, 0x46};
            } else if (r % 8 == 5) {
                row[4] = XmCell{uint8_t(base + 24 + scale[(r + p) % 8]), 0, 0, 0x03, 0x20};
            }
            if (r % 16 == 0) {
                row[5] = XmCell{uint8_t(base + 12 + scale[(r / 16 + p) % 8]), 6, 0, 0, 0};
                row[6] = XmCell{uint8_t(base + 16 + scale[(r / 16 + p) % 8]), 7, 0, 0, 0};
            } else if (r % 16 == 12) {
                row[5].effect = 0x0A;
                row[5].param = 0x02;
                row[6] = XmCell{XM_NOTE_KEY_OFF, 0, 0, 0, 0};
            }
            if (r % 4 == 0)
                row[7] = XmCell{uint8_t(base + 24 + scale[(r / 4) % 8]), 8, 0, 0x00, 0x37};
        }
        song.patterns.push_back(pattern);
    }
    song.orders = {0, 1, 2, 3, 4, 5, 2, 3};
    return WriteXm(song);
}

std::vector<uint8_t> s_songImage;
MixKernel s_bestKernel = MIX_KERNEL_VECTOR4; // set in main
double s_realSongNsPerFrame = -1.0;

// A song image loaded and playing into ring buffers of its own at 44.1 kHz, as the
// offline renderer plays it; everything is let go again at the end of the scope.
struct PlayingImage {
    std::vector<float> mix;
    std::vector<int16_t> pcm;
    Module* song = nullptr;

    explicit PlayingImage(const std::vector<uint8_t>& bytes)
    {
        const MemoryImage image = {bytes.data(), uint32_t(bytes.size())};
        SetOutputRate(44100);
        mix.assign(size_t(g_ringFrames) * 2 + 64, 0.0f);
        pcm.assign(size_t(g_ringFrames) * 2, 0);
        song = LoadSongFrom(&MEMORY_IMAGE_STREAM, &image);
        if (song) {
            SetMixBuffer(mix.data());
            SetPcmRing(pcm.data());
            RewindRing();
            AttachSong(song);
        }
    }
    ~PlayingImage()
    {
        if (song) {
            DetachSong();
            SetMixBuffer(nullptr);
            SetPcmRing(nullptr);
            ResetVoices();
            ReleaseSong(song);
        }
    }
};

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
    PlayingImage playing(s_songImage);
    if (!playing.song) {
        state.SkipWithError(LastLoadError());
        return;
    }
    const int32_t blocks = g_ringFrames / g_blockFrames / 2; // one second
    for (auto _ : state) {
        for (int32_t b = 0; b < blocks; b++)
            FillBlock();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blocks * g_blockFrames);
    SelectMixKernel(s_bestKernel);
}

// The 8-channel songs, one second per iteration with the offline renderer's per-block
// work: the block mixed and converted (FillBlock), then measured for the clip report.
void BM_EightChannelSong(benchmark::State& state)
{
    s_songImage = EightChannelSong(int(state.range(0)));
    PlayingImage playing(s_songImage);
    if (!playing.song) {
        state.SkipWithError(LastLoadError());
        return;
    }
    const int32_t blocks = g_ringFrames / g_blockFrames / 2; // one second
    float peak = 0.0f;
    int64_t clipped = 0;
    for (auto _ : state) {
        for (int32_t b = 0; b < blocks; b++) {
            int32_t block = g_nextBlock;
            FillBlock();
            MeasureForPcm(g_mixBuffer + size_t(block) * g_blockFrames * 2, g_blockFrames, &peak, &clipped);
        }
    }
    benchmark::DoNotOptimize(peak);
    state.SetItemsProcessed(int64_t(state.iterations()) * blocks * g_blockFrames);
}

// One block's conversion to 16-bit and its clip measure, on values as a loud mix gives
// them (about one in a thousand beyond full scale); ns per frame.
void BM_BlockConversion(benchmark::State& state)
{
    std::vector<float> mix(size_t(SPAN) * 2);
    uint32_t x = 1;
    for (float& v : mix) {
        x = x * 1664525u + 1013904223u;
        v = float(int32_t(x) >> 16) * 1.001f;
    }
    std::vector<int16_t> pcm(mix.size());
    float peak = 0.0f;
    int64_t clipped = 0;
    for (auto _ : state) {
        ConvertToPcm(pcm.data(), mix.data(), SPAN);
        if (state.range(0))
            MeasureForPcm(mix.data(), SPAN, &peak, &clipped);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(peak);
    state.SetItemsProcessed(int64_t(state.iterations()) * SPAN);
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
BENCHMARK(BM_BlockConversion)->ArgName("measured")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EightChannelSong)
    ->ArgName("style")
    ->DenseRange(0, 2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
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
        if (std::strncmp(argv[i], "--write-eight-channel-songs=", 28) == 0) {
            bool ok = true;
            for (int style = 0; style < 3; style++) {
                std::vector<uint8_t> bytes = EightChannelSong(style);
                std::string path = std::string(argv[i] + 28) + "/eight" + std::to_string(style) + ".xm";
                FILE* f = std::fopen(path.c_str(), "wb");
                ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && ok;
                if (f)
                    ok = std::fclose(f) == 0 && ok;
            }
            return ok ? 0 : 1;
        }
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
