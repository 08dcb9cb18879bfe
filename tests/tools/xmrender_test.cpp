// xmrender: one pass of a song, the WAV layout, determinism, the golden checksum of a
// short tune, and the program's exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/mixer.h"
#include "music/song_clock.h"
#include "music/xm_loader.h"
#include "tools/xmrender/render.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

std::string TempPath(const char* name)
{
    return std::string(ORVANEL_BINARY_DIR) + "/xmrender_test_" + std::to_string(getpid()) + "_" + name;
}

std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = TempPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

uint32_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Two channels, orders 0 1 0: a lead with vibrato, slides and a key-off over a bass with
// arpeggio and a panning envelope. Two 8-row patterns at speed 6, BPM 125; the pass
// plays order positions 0, 1, 2 (24 rows) and ends at the wrap back to position 0.
XmSong GoldenTune()
{
    XmSong song;
    song.channels = 2;
    song.speed = 6;
    song.bpm = 125;
    song.orders = {0, 1, 0};
    song.patterns.push_back(PatternFromText(2, {
                                                   "C-4 01 30 ... | C-2 02 .. 037",
                                                   "--- .. .. 443 | --- .. .. 037",
                                                   "E-4 01 .. ... | --- .. .. ...",
                                                   "--- .. .. A02 | G-2 02 .. 8C0",
                                                   "G-4 01 .. 308 | --- .. .. ...",
                                                   "--- .. .. ... | --- .. .. E93",
                                                   "=== .. .. ... | C-2 02 .. ...",
                                                   "--- .. .. ... | --- .. .. EC3",
                                               }));
    song.patterns.push_back(PatternFromText(2, {
                                                   "D-4 01 40 ... | F-2 02 .. ...",
                                                   "--- .. .. 110 | --- .. .. ...",
                                                   "--- .. .. ... | --- .. .. R81",
                                                   "A-4 01 .. 748 | --- .. .. ...",
                                                   "--- .. .. ... | --- .. .. ...",
                                                   "C-5 01 .. T21 | A#2 02 .. ...",
                                                   "--- .. .. ... | --- .. .. ...",
                                                   "=== .. .. ... | === .. .. ...",
                                               }));
    XmSample lead;
    lead.values = SineWave(32, 8, 90);
    lead.loopType = XM_LOOP_FORWARD;
    lead.loopLength = 256;
    XmInstrument leadIns = SingleSampleInstrument(lead);
    leadIns.volumeEnvelope.points = {{0, 64}, {8, 40}, {40, 20}, {80, 0}};
    leadIns.volumeEnvelope.sustain = 1;
    leadIns.volumeEnvelope.type = XM_ENV_ON | XM_ENV_SUSTAIN;
    leadIns.fadeout = 1024;
    leadIns.vibratoType = 0;
    leadIns.vibratoDepth = 4;
    leadIns.vibratoSweep = 8;
    leadIns.vibratoRate = 12;
    XmSample bass;
    bass.sixteenBit = true;
    bass.values = SquareWave(64, 4, 9000);
    bass.loopType = XM_LOOP_PINGPONG;
    bass.loopStart = 16;
    bass.loopLength = 200;
    bass.relativeNote = 12;
    XmInstrument bassIns = SingleSampleInstrument(bass);
    bassIns.panningEnvelope.points = {{0, 0}, {30, 64}};
    bassIns.panningEnvelope.type = XM_ENV_ON;
    song.instruments = {leadIns, bassIns};
    return song;
}

TEST(XmRender, OnePassWavLayoutAndDeterminism)
{
    std::string path = WriteFile("golden.xm", WriteXm(GoldenTune()));
    std::vector<uint8_t> wav, again;
    const char* reason = nullptr;
    ASSERT_TRUE(RenderXmFileToMemory(path.c_str(), 44100, 0, &wav, &reason)) << reason;
    // Orders 0 1 0 then the restart at 0: 24 rows * 6 ticks * 882 frames * 4 bytes.
    const uint32_t dataBytes = 24 * 6 * 882 * 4;
    ASSERT_EQ(wav.size(), WAV_HEADER_BYTES + dataBytes);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(wav, 4), 36 + dataBytes);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32At(wav, 24), 44100u);
    EXPECT_EQ(U32At(wav, 28), 44100u * 4);
    EXPECT_EQ(U32At(wav, 40), dataBytes);

    ASSERT_TRUE(RenderXmFileToMemory(path.c_str(), 44100, 0, &again, &reason));
    EXPECT_EQ(wav, again);

    // Not silent, and both sides carry sound.
    int64_t left = 0, right = 0;
    for (size_t i = WAV_HEADER_BYTES; i + 3 < wav.size(); i += 4) {
        left += std::abs(int16_t(wav[i] | (wav[i + 1] << 8)));
        right += std::abs(int16_t(wav[i + 2] | (wav[i + 3] << 8)));
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);

    // A fixed length at another rate.
    ASSERT_TRUE(RenderXmFileToMemory(path.c_str(), 22050, 22050 / 2, &wav, &reason));
    EXPECT_EQ(wav.size(), WAV_HEADER_BYTES + 22050 / 2 * 4);
    std::remove(path.c_str());
}

// Any change to what the player or the mixer produce shows here first: look at the
// change, explain it, and only then update the checksum.
TEST(XmRender, GoldenChecksum)
{
    std::string path = WriteFile("golden2.xm", WriteXm(GoldenTune()));
    std::vector<uint8_t> wav;
    const char* reason = nullptr;
    ASSERT_TRUE(RenderXmFileToMemory(path.c_str(), 44100, 0, &wav, &reason)) << reason;
    std::remove(path.c_str());
    EXPECT_EQ(Fnv1a(wav), 0x23775ea1u) << std::hex << "fnv1a 0x" << Fnv1a(wav);
}

TEST(XmRender, MissingOrBadFilesFailWithAReason)
{
    std::vector<uint8_t> wav;
    const char* reason = nullptr;
    EXPECT_FALSE(RenderXmFileToMemory(TempPath("missing.xm").c_str(), 44100, 0, &wav, &reason));
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, "No such file or directory");

    std::string junk = WriteFile("junk.xm", std::vector<uint8_t>(100, 'x'));
    EXPECT_FALSE(RenderXmFileToMemory(junk.c_str(), 44100, 0, &wav, &reason));
    EXPECT_STREQ(reason, "not an XM file (it does not start with \"Extended Module: \")");
    std::remove(junk.c_str());

    // Once silence reported as success: a version whose layout is unknown is refused.
    XmSong old = GoldenTune();
    old.version = 0x0101;
    std::string early = WriteFile("early.xm", WriteXm(old));
    EXPECT_FALSE(RenderXmFileToMemory(early.c_str(), 44100, 0, &wav, &reason));
    EXPECT_STREQ(reason, "unsupported XM version 0x0101 (0x0102 to 0x0104 load)");
    std::remove(early.c_str());
}

// Three channels, a note on every row of each; `looped` samples keep sounding into the
// next note (the channel's old and new voices overlap while one fades), unlooped ones
// end before it.
XmSong StemsTune(bool looped)
{
    XmSong song;
    song.channels = 3;
    song.speed = 3;
    song.patterns.push_back(PatternFromText(3, {
                                                   "C-5 01 30 ... | E-5 02 .. ... | G-4 03 20 ...",
                                                   "D-5 01 .. ... | F-5 02 10 ... | A-4 03 .. 80C",
                                                   "E-5 01 40 ... | G-5 02 .. 443 | B-4 03 .. ...",
                                                   "F-5 01 .. 0C0 | A-5 02 .. ... | C-5 03 40 ...",
                                               }));
    for (int i = 0; i < 3; i++) {
        XmSample s;
        s.values = i == 1 ? SquareWave(20, 10, 90) : SineWave(25, 8, 100);
        s.loopType = looped ? XM_LOOP_FORWARD : XM_LOOP_NONE;
        s.loopLength = looped ? uint32_t(s.values.size()) : 0;
        s.panning = uint8_t(40 + 80 * i);
        song.instruments.push_back(SingleSampleInstrument(s));
    }
    return song;
}

std::vector<float> FloatBlocks(const std::string& path, uint32_t channels, int64_t frames)
{
    const char* reason = nullptr;
    Module* m = LoadSongFile(path.c_str(), &reason);
    EXPECT_NE(m, nullptr) << reason;
    std::vector<float> out;
    if (!m || !BeginRender(m, 44100))
        return out;
    for (int64_t done = 0; done < frames; done += g_blockFrames) {
        RenderNextBlock(channels);
        out.insert(out.end(), RenderedFloatBlock(), RenderedFloatBlock() + 2 * g_blockFrames);
    }
    EndRender();
    ReleaseSong(m);
    return out;
}

// A stem is the song with the other channels' voices silent; added in channel order,
// the stems' float sums are the mix's, bit for bit, wherever one voice per channel
// sounds. Where a channel's fading old note and its new one overlap, the mix adds the
// new voice after every other channel's and the stem before them, so the float sums
// may differ in their last bits (an ulp of the partial sums): far below one 16-bit step.
TEST(XmRender, StemsSumToTheMix)
{
    for (bool looped : {false, true}) {
        SCOPED_TRACE(looped ? "overlapping notes" : "one voice per channel");
        std::string path = WriteFile("stems.xm", WriteXm(StemsTune(looped)));
        const int64_t frames = 4 * 3 * 882;
        std::vector<float> mix = FloatBlocks(path, ALL_CHANNELS, frames);
        std::vector<float> sum(mix.size(), 0.0f);
        for (int c = 0; c < 3; c++) {
            std::vector<float> stem = FloatBlocks(path, 1u << c, frames);
            ASSERT_EQ(stem.size(), mix.size());
            float peak = 0.0f;
            for (size_t i = 0; i < stem.size(); i++) {
                sum[i] += stem[i];
                peak = std::max(peak, std::fabs(stem[i]));
            }
            EXPECT_GT(peak, 1000.0f) << "channel " << c << " silent";
        }
        std::remove(path.c_str());
        if (!looped) {
            EXPECT_EQ(std::memcmp(sum.data(), mix.data(), mix.size() * sizeof(float)), 0);
            continue;
        }
        size_t exact = 0;
        for (size_t i = 0; i < mix.size(); i++) {
            EXPECT_NEAR(sum[i], mix[i], 1.0f / 64) << i;
            exact += sum[i] == mix[i];
        }
        EXPECT_GT(exact, mix.size() * 9 / 10);
    }
}

bool AppendBytes(const void* bytes, size_t count, void* context)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
    return true;
}

// Eight channels of full-scale squares in phase: far above what 16 bits hold.
TEST(XmRender, GainAndClippingReport)
{
    XmSong song;
    song.channels = 8;
    song.patterns.push_back(PatternFromText(8, {"C-4 01 .. ... | C-4 01 .. ... | C-4 01 .. ... | C-4 01 .. ... | "
                                                "C-4 01 .. ... | C-4 01 .. ... | C-4 01 .. ... | C-4 01 .. ..."}));
    XmSample s;
    s.values = SquareWave(64, 1, 127);
    s.loopType = XM_LOOP_FORWARD;
    s.loopLength = 64;
    song.instruments.push_back(SingleSampleInstrument(s));
    std::string path = WriteFile("loud.xm", WriteXm(song));
    const char* reason = nullptr;
    std::vector<uint8_t> plain, unity, quiet;
    ASSERT_TRUE(RenderXmFile(path.c_str(), 44100, 8820, AppendBytes, &plain, nullptr, &reason));
    ClipReport loud = {}, soft = {};
    RenderOptions options;
    options.clip = &loud;
    ASSERT_TRUE(RenderXmFile(path.c_str(), 44100, 8820, AppendBytes, &unity, nullptr, &reason, &options));
    EXPECT_EQ(unity, plain); // 0 dB changes no byte
    // Each voice at full volume (128) and pan 128 has the gain 128 * 128 / 255 = 64 of
    // 255 per side: 127 * 256 * 64 / 255, eight of them, about 6 dB over full scale.
    EXPECT_GT(loud.clipped, 8000);
    EXPECT_NEAR(PeakDbfs(loud.peak), 20 * std::log10(8 * 127.0 * 256 * 64 / 255 / 32768), 0.01);
    options.gain = GainFromDb(-20.0);
    options.clip = &soft;
    ASSERT_TRUE(RenderXmFile(path.c_str(), 44100, 8820, AppendBytes, &quiet, nullptr, &reason, &options));
    EXPECT_EQ(soft.clipped, 0);
    EXPECT_NEAR(PeakDbfs(soft.peak), PeakDbfs(loud.peak) - 20.0, 0.01);
    std::remove(path.c_str());
}

TEST(XmRender, ProgramExitStatusesAndNoPartialOutput)
{
    std::string program = std::string(ORVANEL_BINARY_DIR) + "/xmrender";
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "xmrender not built";
    std::string xm = WriteFile("cli.xm", WriteXm(GoldenTune()));
    std::string out = TempPath("cli.wav");
    std::string quiet = " 2>/dev/null";
    struct Case {
        const char* name;
        std::string args;
        int status;
        bool output;
    };
    const Case cases[] = {
        {"good", xm + " " + out, 0, true},
        {"unknown option", "--loud " + xm + " " + out, 2, false},
        {"rate out of range", "--rate 7999 " + xm + " " + out, 2, false},
        {"bad seconds", "--seconds abc " + xm + " " + out, 2, false},
        {"missing input", TempPath("none.xm") + " " + out, 1, false},
        {"not an XM file", program + " " + out, 1, false},
        {"bad gain", "--gain loud " + xm + " " + out, 2, false},
        {"stems beside standard output", "--stems " + TempPath("") + " " + xm + " -", 2, false},
        // Every file of a run appears, or none: the mix waits for the stems.
        {"stems into a missing folder", "--stems " + TempPath("none/") + " " + xm + " " + out, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        int status = std::system((program + " " + c.args + quiet).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(access(out.c_str(), F_OK) == 0, c.output);
    }
    std::remove(out.c_str());

    // Stems: one file per channel beside the mix.
    std::string dir = TempPath("stems");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    int status = std::system((program + " --stems " + dir + " " + xm + " " + out + quiet).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"/channel-01.wav", "/channel-02.wav"}) {
        std::string stem = dir + name;
        EXPECT_EQ(access(stem.c_str(), F_OK), 0) << name;
        std::remove(stem.c_str());
    }
    EXPECT_NE(access((dir + "/channel-03.wav").c_str(), F_OK), 0);
    rmdir(dir.c_str());
    std::remove(out.c_str());
    std::remove(xm.c_str());
}

} // namespace
