// make_test_tunes: writes six short placeholder tunes, tune0.xm .. tune5.xm, into the
// given folder. Each is one 64-row pattern (about 7.7 s at speed 6, BPM 125) of a
// looped single-cycle wave playing a simple figure, so the song table has real XM
// images to carry until the finished tunes take their place.
//   make_test_tunes DATA_DIR
#include <cstdio>
#include <string>

#include "tools/xmwriter/xm_writer.h"

namespace {

XmSong TestTune(int index)
{
    XmSong song;
    song.name = "test tune " + std::to_string(index);
    song.channels = 4;
    song.speed = 6;
    song.bpm = 125;

    XmSample wave;
    wave.name = index % 2 ? "square" : "sine";
    wave.values = index % 2 ? SquareWave(64, 1, 40) : SineWave(64, 1, 100);
    wave.loopType = XM_LOOP_FORWARD;
    wave.loopStart = 0;
    wave.loopLength = 64;
    wave.volume = 48;
    // A 64-sample cycle at C-4 sounds at 8363 / 64 Hz; +36 semitones lifts it to
    // about 1 kHz, a comfortable pitch for a test.
    wave.relativeNote = 36 - 12;
    XmInstrument ins = SingleSampleInstrument(wave);
    ins.volumeEnvelope.points = {{0, 64}, {8, 40}, {40, 0}};
    ins.volumeEnvelope.type = XM_ENV_ON;
    ins.fadeout = 512;
    song.instruments.push_back(ins);

    // A major triad figure on a root that differs per tune.
    static const int steps[4] = {0, 4, 7, 12};
    XmPattern p;
    p.rows = 64;
    p.cells.assign(64 * size_t(song.channels), XmCell{});
    int root = 37 + index * 2; // C-3 upwards
    for (int r = 0; r < 64; r += 4) {
        int step = steps[(r / 4) % 4];
        p.cells[size_t(r) * 4] = XmCell{uint8_t(root + step), 1, 0, 0, 0};
        if (r % 16 == 0)
            p.cells[size_t(r) * 4 + 1] = XmCell{uint8_t(root - 12), 1, 0x30, 0, 0};
    }
    song.patterns.push_back(p);
    return song;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_tunes DATA_DIR\n");
        return 2;
    }
    for (int i = 0; i < 6; i++) {
        std::vector<uint8_t> bytes = WriteXm(TestTune(i));
        std::string path = std::string(argv[1]) + "/tune" + std::to_string(i) + ".xm";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "make_test_tunes: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
