// MixVoices cost per voice and output frame: steady interpolation, short forward and
// ping-pong loops (many passes per span), and spans spent entirely inside gain ramps.
// Ends with "mixer_ns_per_voice_frame=N": the median of the steady case at 32 voices.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "music/mixer.h"
#include "music/song_clock.h"
#include "music/voice.h"

namespace {

constexpr int32_t SPAN = 884;      // one block at 44100 Hz
constexpr int32_t RAMP_SPAN = 128; // one whole ramp

struct BenchSample {
    std::vector<int16_t> storage;
    Sample sample{};
    BenchSample(uint32_t length, uint32_t loopStart, uint32_t loopLength, uint8_t loopType)
    {
        storage.assign(length + SAMPLE_GUARD_VALUES, 0);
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
        storage[loopStart + loopLength] = storage[loopStart];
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

void Run(benchmark::State& state, Sample* s, int32_t span, bool ramps)
{
    int voices = int(state.range(0));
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
    Run(state, &s.sample, SPAN, false);
}

void BM_MixForwardLoop(benchmark::State& state)
{
    static BenchSample s(4096, 4000, 64, LOOP_FORWARD);
    Run(state, &s.sample, SPAN, false);
}

void BM_MixPingPong(benchmark::State& state)
{
    static BenchSample s(4096, 4000, 64, LOOP_PINGPONG);
    Run(state, &s.sample, SPAN, false);
}

void BM_MixRamps(benchmark::State& state)
{
    static BenchSample s(65536, 0, 65536, LOOP_FORWARD);
    Run(state, &s.sample, RAMP_SPAN, true);
}

BENCHMARK(BM_MixSteady)->Arg(8)->Arg(32)->Repetitions(7);
BENCHMARK(BM_MixForwardLoop)->Arg(8)->Arg(32)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixPingPong)->Arg(8)->Arg(32)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixRamps)->Arg(8)->Arg(32)->Repetitions(7)->ReportAggregatesOnly(true);

// Picks the steady 32-voice median out of the normal console report.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(OutputOptions options) : ConsoleReporter(options) {}
    double nsPerVoiceFrame = -1.0;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_name.str() == "BM_MixSteady/32/repeats:7" && r.aggregate_name == "median") {
                auto it = r.counters.find("items_per_second");
                if (it != r.counters.end() && it->second.value > 0)
                    nsPerVoiceFrame = 1e9 / it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stderr);
    std::printf("mixer_ns_per_voice_frame=%.3f\n", reporter.nsPerVoiceFrame);
    return 0;
}
