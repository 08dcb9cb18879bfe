// tunestat [--png DIR] FILE.xm...: for each song, the figures of tune_measure.h, the
// listening faults of tune_faults.h, and with --png a picture DIR/NAME.png of its piano
// roll and spectrogram. tunestat --tunes: the same for the composer's six tunes built in
// memory, with what only their parts tell: the lead's off-beats, hat rhythms, chord
// loop, dissonance, stops and drops, per-part loudness from stems and the mix rules,
// noise-loop periods and off-harmonic energy. Exit status 1 when a song does not load,
// has a fault or breaks a mix rule.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "music/xm_loader.h"
#include "tools/composer/composer.h"
#include "tools/composer/tune_parts.h"
#include "tools/tunestat/tune_lines.h"
#include "tools/tunestat/tune_loudness.h"
#include "tools/tunestat/tune_mix.h"
#include "tools/tunestat/tune_render.h"
#include "tools/tunestat/tune_samples.h"
#include "tools/tunestat/tune_faults.h"
#include "tools/tunestat/tune_measure.h"
#include "tools/tunestat/tune_trace.h"
#include "tools/xmrender/render.h"

namespace {

// The same rate drives the render and the trace, so tick times and PCM frames refer to one clock.
constexpr int32_t RATE = 44100;

std::string NoteName(int32_t note)
{
    static const char* const NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // Note 1 gives "C-0" and note 50 gives "C#4": (50-1)%12 = 1 picks "C#", (50-1)/12 = 4.
    return std::string(NAMES[(note - 1) % 12]) + std::to_string((note - 1) / 12);
}

// Seconds during which two melodic channels (more than three distinct pitches) both
// sound clearly a minor second, major seventh or minor ninth apart: where a wrong note
// shows.
double ClashSeconds(const TuneTrace& trace)
{
    int32_t n = trace.channels;
    std::vector<bool> melodic(n);
    // First pass: a channel is melodic when its onsets over the whole song use more than three
    // distinct pitches, compared exactly, so 60.0 and 60.1 count as two.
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
    // run[a*n+b], for a < b, holds how long that pair has clashed without a break.
    std::vector<double> run(n * n, 0.0);
    for (size_t t = 0; t < trace.tickStart.size(); ++t) {
        bool clash = false;
        for (int32_t a = 0; a < n; ++a) {
            for (int32_t b = a + 1; b < n; ++b) {
                const ChannelTick& x = trace.ticks[t * n + a];
                const ChannelTick& y = trace.ticks[t * n + b];
                // A pair with a quiet (level under 0.15) or unpitched channel is skipped without
                // touching its run; only a tick with a consonant interval resets it.
                if (!melodic[a] || !melodic[b] || x.level < 0.15f || y.level < 0.15f || x.pitch < 0 || y.pitch < 0) {
                    continue;
                }
                // Rounded semitone distance: 60 and 71.4 give d = 11, a clash; 60 and 73.6 give
                // 14, which is not.
                int d = (int)(x.pitch > y.pitch ? x.pitch - y.pitch + 0.5f : y.pitch - x.pitch + 0.5f);
                bool bad = d == 1 || d == 11 || d == 13;
                clash = clash || bad;
                double& r = run[a * n + b];
                r = bad ? r + trace.tickLength[t] : 0;
                // Prints once per run, on the tick where it first reaches 0.4 s: with 0.12 s ticks
                // the run goes 0.12, 0.24, 0.36, 0.48 and prints at the fourth.
                if (bad && r >= 0.4 && r - trace.tickLength[t] < 0.4) {
                    std::printf("    clash: order %d row %d, channels %d and %d at %.0f and %.0f\n", trace.order[t],
                                trace.row[t], a, b, x.pitch, y.pitch);
                }
            }
        }
        // A tick adds its length once, however many pairs clash in it.
        seconds += clash ? trace.tickLength[t] : 0;
    }
    return seconds;
}

int Measure(const char* path, const char* pngDir)
{
    const char* reason = "";
    std::vector<uint8_t> wav;
    // The file is rendered to memory for the sound figures and loaded again for the pattern trace;
    // either failure ends this file with status 1.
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
    // PCM starts after the WAV header; at 4 bytes a frame (two 16-bit samples), 176400 data bytes
    // give 44100 frames.
    const int16_t* pcm = reinterpret_cast<const int16_t*>(wav.data() + WAV_HEADER_BYTES);
    size_t frames = (wav.size() - WAV_HEADER_BYTES) / 4;
    PatternFigures p = MeasurePatterns(module, trace);
    SoundFigures s = MeasureSound(pcm, frames, RATE);
    std::printf("%s: %.1f s, %.1f LUFS, peak %.1f dBFS, L/R correlation %.2f, below 60 Hz %.1f dB\n", path, s.seconds,
                s.loudness, s.peak, s.correlation, s.lowShare);
    std::printf("  repeated bars %.0f %% (%.0f %% without volumes), patterns %d, effect cells %.1f %% (%d kinds), "
                "volume values %d\n",
                p.repeatedBars * 100, p.repeatedNotes * 100, p.patterns, p.effectCells * 100, p.effectKinds,
                p.volumeValues);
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
        // With --png out, "songs/intro.xm" becomes "out/intro.png"; a name without a dot is kept
        // whole, since find_last_of then gives npos.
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
    // Any fault makes the status 1, which main ORs with the other files'.
    return faults.empty() ? 0 : 1;
}

const char* InstrumentName(const XmSong& song, int32_t instrument)
{
    // Instrument numbers start at 1 here; 0 or one past the list gives "?".
    return instrument >= 1 && instrument <= (int32_t)song.instruments.size()
               ? song.instruments[instrument - 1].name.c_str()
               : "?";
}

// The figures only a tune's parts give.
int MeasureTune(int index)
{
    XmSong song = ComposeTune(index);
    std::vector<uint8_t> image = BuildTune(index);
    TuneLayout layout = TuneParts(index);
    const char* reason = "";
    MixFigures mix;
    // The mix is measured from the built image before it is loaded; an empty image means the tune
    // did not build, and no mix reason exists to print.
    if (image.empty() || !MeasureMix(image, layout, &mix, &reason)) {
        std::fprintf(stderr, "tunestat: tune %d: %s\n", index, image.empty() ? "does not build" : reason);
        return 1;
    }
    Module* module = LoadSongImage(image, &reason);
    if (!module) {
        std::fprintf(stderr, "tunestat: tune %d: %s\n", index, reason);
        return 1;
    }
    TuneTrace trace = TraceSong(module, RATE, RENDER_MAX_SECONDS);
    PatternFigures p = MeasurePatterns(module, trace);
    LineFigures lines = MeasureLines(module, trace, layout);
    std::printf("tune %d \"%s\": %.1f s, %.1f LUFS, LRA %.1f LU, peak %.2f dBFS, clipped %lld, "
                "flatness 1-8 kHz %.3f\n",
                index, song.name.c_str(), mix.seconds, mix.loudness, mix.range, mix.peakDbfs, (long long)mix.clipped,
                mix.flatness);
    std::printf("  lead notes %d, on a 16th off-beat %.0f %%; bars %d, recurring literally %.0f %%; "
                "one 4-chord loop %.0f %% of the bars\n",
                lines.leadNotes, lines.leadOffBeat * 100, lines.bars, p.repeatedBars * 100, lines.chordLoop * 100);
    std::printf("  hat rhythms %d; stops %d, drops %d; dissonant-interval time %.1f %%; effect cells %.1f %% "
                "(%d kinds)\n",
                lines.hatRhythms, lines.stops, lines.drops, lines.dissonantTime * 100, p.effectCells * 100,
                p.effectKinds);
    std::printf("  balance by 10 s (dB, + left):");
    for (double b : mix.balance) {
        std::printf(" %+.1f", b);
    }
    std::printf("\n  parts (LUFS, 99th-percentile 10 ms level, lead's worst margin over it):\n");
    for (const PartLevel& part : mix.parts) {
        std::printf("    %-12s %-10s %6.1f LUFS %6.1f dB", part.name.c_str(), PartRoleName(part.role), part.loudness,
                    part.hitLevel);
        if (part.marginAt >= 0) {
            std::printf("  lead %+5.1f LU (from %.0f s)", part.leadMargin, part.marginAt);
        }
        std::printf("\n");
    }
    // A period of 0 or less is printed as a loop that never repeats.
    for (const NoiseLoop& loop : MeasureNoiseLoops(module, trace, layout)) {
        std::printf("  noise loop: %s (instrument %d) at %s repeats %s", InstrumentName(song, loop.instrument),
                    loop.instrument, NoteName(loop.note).c_str(), loop.period > 0 ? "every" : "never");
        if (loop.period > 0) {
            std::printf(" %.1f ms", loop.period * 1000);
        }
        std::printf("\n");
    }
    std::vector<PitchPurity> purity = MeasurePitchPurity(module, trace, layout);
    // Groups consecutive entries with the same instrument into one line; worst starts at -999 dB
    // so any real value replaces it, and entries for one instrument that are not adjacent print as
    // separate lines.
    for (size_t i = 0; i < purity.size();) {
        size_t end = i;
        double worst = -999;
        while (end < purity.size() && purity[end].instrument == purity[i].instrument) {
            worst = std::max(worst, purity[end].offHarmonic);
            ++end;
        }
        std::printf("  off-harmonic energy, %s (instrument %d), worst %.1f dB:",
                    InstrumentName(song, purity[i].instrument), purity[i].instrument, worst);
        for (; i < end; ++i) {
            std::printf(" %s %.0f", NoteName(purity[i].note).c_str(), purity[i].offHarmonic);
        }
        std::printf("\n");
    }
    // A broken mix rule makes the status 1, as a fault does for a file.
    std::vector<std::string> broken = CheckMix(mix);
    for (const std::string& b : broken) {
        std::printf("  MIX %s\n", b.c_str());
    }
    ReleaseSong(module);
    return broken.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // --tunes must be the only argument; the six tunes are measured in turn and their statuses
    // ORed.
    if (argc == 2 && std::strcmp(argv[1], "--tunes") == 0) {
        int status = 0;
        for (int i = 0; i < COMPOSER_TUNE_COUNT; ++i) {
            status |= MeasureTune(i);
        }
        return status;
    }
    const char* pngDir = nullptr;
    int first = 1;
    // Otherwise an optional --png DIR comes first: "tunestat --png out a.xm b.xm" measures the
    // files from argv[3] on.
    if (argc > 2 && std::strcmp(argv[1], "--png") == 0) {
        pngDir = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: tunestat [--png DIR] FILE.xm...   or   tunestat --tunes\n");
        // No file named is a usage error, status 2, kept apart from the 1 that a failing song
        // gives.
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        status |= Measure(argv[i], pngDir);
    }
    return status;
}
