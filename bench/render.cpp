// Whole-song rendering to memory (player + mixer + song clock, one thread), for tunes
// of 8 and 32 channels made with the XM writer. Reports output frames per second, the
// real-time factor at 44100 Hz (per CPU second of the rendering thread) and the player's
// share of the time. Goal: a typical 8-channel tune above 3000x real time on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "music/memory_stream.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/xm_loader.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

std::vector<uint8_t> s_image;
double s_playerNs = 0;

// A busy tune: a note every other row on every channel, four instruments with
// envelopes and auto-vibrato, and the common effects (vibrato, slides, arpeggio,
// portamento) spread over the channels.
std::vector<uint8_t> TypicalTune(int channels)
{
    XmSong song;
    song.channels = channels;
    song.speed = 6;
    song.bpm = 125;
    const uint8_t effects[][2] = {{0x04, 0x46}, {0x0A, 0x02}, {0x00, 0x47}, {0x03, 0x20},
                                  {0x01, 0x04}, {0x07, 0x34}, {0x08, 0x60}, {0x00, 0x00}};
    for (int p = 0; p < 4; p++) {
        XmPattern pattern;
        pattern.rows = 64;
        pattern.cells.assign(size_t(64 * channels), XmCell{});
        for (int r = 0; r < 64; r++) {
            for (int c = 0; c < channels; c++) {
                XmCell& cell = pattern.cells[size_t(r * channels + c)];
                if ((r + c) % 2 == 0) {
                    cell.note = uint8_t(37 + (r * 7 + c * 5 + p * 3) % 36);
                    cell.instrument = uint8_t(1 + (c + r / 16) % 4);
                    cell.volume = uint8_t(0x10 + 32 + (r % 8) * 4);
                }
                const uint8_t* fx = effects[(c + r / 4) % 8];
                cell.effect = fx[0];
                cell.param = fx[1];
            }
        }
        song.patterns.push_back(pattern);
    }
    for (int i = 0; i < 4; i++) {
        XmSample s;
        s.sixteenBit = i % 2 == 1;
        s.values = i < 2 ? SineWave(40 + 8 * i, 60, s.sixteenBit ? 12000 : 90)
                         : SquareWave(50 + 4 * i, 50, s.sixteenBit ? 9000 : 70);
        s.loopType = i == 3 ? XM_LOOP_PINGPONG : XM_LOOP_FORWARD;
        s.loopStart = 100;
        s.loopLength = uint32_t(s.values.size() - 100);
        XmInstrument ins = SingleSampleInstrument(s);
        ins.volumeEnvelope.points = {{0, 64}, {10, 48}, {40, 32}, {120, 0}};
        ins.volumeEnvelope.sustain = 2;
        ins.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN;
        ins.panningEnvelope.points = {{0, 16}, {30, 48}, {60, 16}};
        ins.panningEnvelope.type = XM_ENV_ON;
        ins.vibratoDepth = 3;
        ins.vibratoRate = 8;
        ins.vibratoSweep = 4;
        ins.fadeout = 512;
        song.instruments.push_back(ins);
    }
    return WriteXm(song);
}

// The machine may be shared: real time per CPU second of this thread, not of the wall.
double ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

void TimedTick(Module* module)
{
    auto start = std::chrono::steady_clock::now();
    PlayerTick(module);
    s_playerNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_RenderSong(benchmark::State& state)
{
    const int channels = int(state.range(0));
    s_image = TypicalTune(channels);
    const MemoryImage image = {s_image.data(), uint32_t(s_image.size())};
    SetOutputRate(44100);
    void* allocation = std::calloc(size_t(g_ringFrames) * 8 + 256, 1);
    float* mix = reinterpret_cast<float*>((uintptr_t(allocation) + 15) & ~uintptr_t(15));
    int16_t* pcm = static_cast<int16_t*>(std::calloc(size_t(g_ringFrames), 4));
    SetPcmRing(pcm);
    // Four patterns of 64 rows, 6 ticks of 882 frames each.
    const int64_t songFrames = 4 * 64 * 6 * 882;
    int64_t frames = 0;
    s_playerNs = 0;
    double totalNs = 0;
    double cpuNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Module* song = LoadSongFrom(&MEMORY_IMAGE_STREAM, &image);
        AttachSong(song);
        song->tickFunction = TimedTick;
        RewindRing();
        SetMixBuffer(mix);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadCpuNs();
        for (int64_t done = 0; done < songFrames; done += g_blockFrames)
            FillBlock();
        cpuNs += ThreadCpuNs() - cpuStart;
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        frames += (songFrames + g_blockFrames - 1) / g_blockFrames * g_blockFrames;
        state.PauseTiming();
        DetachSong();
        ResetVoices();
        ReleaseSong(song);
        state.ResumeTiming();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["realtime_x"] = cpuNs > 0 ? double(frames) / 44100.0 / (cpuNs * 1e-9) : 0.0;
    // Both sides measured on the wall clock (a thread CPU clock read per tick would cost
    // more than it measures); trustworthy on an otherwise idle machine only.
    state.counters["player_share"] = totalNs > 0 ? s_playerNs / totalNs : 0.0;
    SetMixBuffer(nullptr);
    SetPcmRing(nullptr);
    std::free(allocation);
    std::free(pcm);
}
BENCHMARK(BM_RenderSong)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
