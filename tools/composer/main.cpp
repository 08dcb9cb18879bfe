// composer OUTDIR: writes the six tunes as OUTDIR/tune0.xm .. tune5.xm, each only when
// its mix keeps the rules (tune_mix.h: the lead on top, snare near kick, no part lost,
// balance); a tune that breaks one is not written, and the program names the tune and
// the rule and exits with 1. composer --draft OUTDIR writes them all unchecked.
// composer --levels FILE.wav: peak (dBFS), clipped samples, DC offset, stereo width and
// the loudness of every 10 s section of a 16-bit stereo WAV (what xmrender writes).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/composer/composer.h"
#include "tools/composer/tune_parts.h"
#include "tools/tunestat/tune_mix.h"

namespace {

// The mix stage: false, with the broken rules on stderr, when the tune's mix breaks one.
bool MixKeepsTheRules(int index, const std::vector<uint8_t>& image)
{
    MixFigures figures;
    const char* reason = "";
    if (!MeasureMix(image, TuneParts(index), &figures, &reason)) {
        std::fprintf(stderr, "composer: tune %d (%s): cannot measure the mix: %s\n", index,
                     ComposeTune(index).name.c_str(), reason);
        return false;
    }
    std::vector<std::string> broken = CheckMix(figures);
    for (const std::string& rule : broken) {
        std::fprintf(stderr, "composer: tune %d (%s): %s\n", index, ComposeTune(index).name.c_str(), rule.c_str());
    }
    return broken.empty();
}

int WriteTunes(const char* dir, bool checked)
{
    int status = 0;
    for (int i = 0; i < COMPOSER_TUNE_COUNT; ++i) {
        std::vector<uint8_t> image = BuildTune(i);
        if (image.empty()) {
            std::fprintf(stderr, "composer: tune %d has errors\n", i);
            return 1;
        }
        if (checked && !MixKeepsTheRules(i, image)) {
            status = 1;
            continue;
        }
        std::string path = std::string(dir) + "/tune" + std::to_string(i) + ".xm";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "composer: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), image.size());
    }
    return status;
}

double Db(double v) { return v > 0 ? 20.0 * std::log10(v) : -999.0; }

int Levels(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "composer: cannot read %s\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
    }
    std::fclose(f);
    // Find the "data" chunk of a canonical RIFF file.
    size_t at = 12;
    uint32_t dataSize = 0;
    while (at + 8 <= bytes.size()) {
        uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | (uint32_t)bytes[at + 7] << 24;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            dataSize = size;
            at += 8;
            break;
        }
        at += 8 + size;
    }
    if (dataSize == 0 || at + dataSize > bytes.size()) {
        dataSize = bytes.size() > at ? (uint32_t)(bytes.size() - at) : 0;
    }
    size_t frames = dataSize / 4;
    const double rate = 44100.0;
    int peak = 0;
    size_t clipped = 0;
    double sumL = 0, sumR = 0, sumSide = 0, sumMid = 0;
    double section = 0;
    size_t sectionFrames = 0;
    int quietSections = 0;
    std::printf("%s: %.1f s\n", path, frames / rate);
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* p = &bytes[at + i * 4];
        int l = (int16_t)(p[0] | p[1] << 8), r = (int16_t)(p[2] | p[3] << 8);
        for (int v : {l, r}) {
            int a = v < 0 ? -v : v;
            peak = a > peak ? a : peak;
            clipped += (v == 32767 || v == -32768);
        }
        sumL += l;
        sumR += r;
        double mid = (l + r) * 0.5, side = (l - r) * 0.5;
        sumMid += mid * mid;
        sumSide += side * side;
        section += (double)l * l + (double)r * r;
        if (++sectionFrames == (size_t)(rate * 10) || i + 1 == frames) {
            double rms = std::sqrt(section / (2.0 * sectionFrames)) / 32768.0;
            std::printf("  %5.0f s: rms %6.1f dBFS\n", (i + 1 - sectionFrames) / rate, Db(rms));
            quietSections += Db(rms) < -40.0;
            section = 0;
            sectionFrames = 0;
        }
    }
    std::printf("  peak %d (%.2f dBFS), clipped %zu, dc L %.1f R %.1f, side/mid %.2f, quiet sections %d\n", peak,
                Db(peak / 32768.0), clipped, frames ? sumL / frames : 0.0, frames ? sumR / frames : 0.0,
                sumMid > 0 ? std::sqrt(sumSide / sumMid) : 0.0, quietSections);
    return clipped ? 3 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--levels") == 0) {
        return Levels(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--draft") == 0) {
        return WriteTunes(argv[2], false);
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: composer [--draft] OUTDIR   or   composer --levels FILE.wav\n");
        return 2;
    }
    return WriteTunes(argv[1], true);
}
