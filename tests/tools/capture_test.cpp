// orvanel-capture run as a program, as a user runs it: argument checking, the files it
// writes, repeatability, the start tune and right clicks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_image.h"
#include "tests/support/tool_run.h"

namespace {

const std::string TOOL = std::string(ORVANEL_BINARY_DIR) + "/orvanel-capture";

std::string TempDir(const char* name)
{
    std::string dir = std::string(ORVANEL_BINARY_DIR) + "/capture-test-" + std::to_string(getpid()) + "-" + name;
    std::system(("rm -rf '" + dir + "'").c_str());
    return dir;
}

ToolRun Capture(const std::string& arguments)
{
    std::string errors = std::string(ORVANEL_BINARY_DIR) + "/capture-test-" + std::to_string(getpid()) + ".err";
    return RunTool(TOOL + " " + arguments, errors);
}

uint32_t Le32(const std::string& s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists(TOOL))
            GTEST_SKIP() << "orvanel-capture is not built (ORVANEL_TOOLS off)";
    }
};

TEST_F(CaptureTest, BadArgumentsGetTheUsageLineAndStatusTwo)
{
    const char* cases[] = {
        "",      // --out is required
        "--out", // flag without its value
        "--out D --seconds 0",
        "--out D --seconds -1",
        "--out D --seconds x",
        "--out D --fps 0",
        "--out D --seconds 1 --fps 10 --frames 3,x",
        "--out D --seconds 1 --fps 10 --frames 10", // past the last frame (0..9)
        "--out D --frames ,",
        "--out D --start-tune 6",
        "--out D --start-tune -1",
        "--out D --right-click-at 10",     // at or after the end of a 10 s run
        "--out D --seconds 0.01 --fps 60", // not a whole number of frames
        "--out D --colour blue",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        ToolRun run = Capture(c);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors.rfind("usage: orvanel-capture --out DIR", 0), 0u) << run.errors;
    }
    EXPECT_FALSE(Exists("D"));
}

TEST_F(CaptureTest, WritesTheListedFramesAndExactlyTheSoundOfTheRun)
{
    std::string dir = TempDir("all");
    ToolRun run = Capture("--out '" + dir + "' --seconds 1 --fps 10 --frames all");
    ASSERT_EQ(run.status, 0) << run.errors;
    for (int32_t k = 0; k < 10; k++) {
        SCOPED_TRACE(k);
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%06d.png", k);
        RgbImage image;
        ASSERT_TRUE(ReadPngRgb((dir + name).c_str(), &image));
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
    }
    EXPECT_FALSE(Exists(dir + "/frame-000010.png"));

    // 44-byte header, then 1 s x 44100 frames x 4 bytes of 16-bit stereo.
    std::string wav = ReadAll(dir + "/audio.wav");
    ASSERT_EQ(wav.size(), 44u + 176400u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 36u + 176400u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 20), 0x00020001u); // PCM, 2 channels
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(Le32(wav, 28), 176400u);     // bytes a second
    EXPECT_EQ(Le32(wav, 32), 0x00100004u); // 4 bytes a frame, 16 bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le32(wav, 40), 176400u);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos) << "the tune plays";
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(CaptureTest, SameArgumentsSameBytesAndTheTuneLeavesThePictureAlone)
{
    std::string a = TempDir("a"), b = TempDir("b"), other = TempDir("tune3");
    const std::string args = " --seconds 2 --fps 10";
    ASSERT_EQ(Capture("--out '" + a + "'" + args).status, 0);
    ASSERT_EQ(Capture("--out '" + b + "'" + args).status, 0);
    ASSERT_EQ(Capture("--out '" + other + "'" + args + " --start-tune 3").status, 0);
    // One frame a second by default: 0 and 10.
    for (const char* file : {"/frame-000000.png", "/frame-000010.png", "/audio.wav"}) {
        SCOPED_TRACE(file);
        std::string first = ReadAll(a + file);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == ReadAll(b + file)) << "files differ";
    }
    EXPECT_FALSE(Exists(a + "/frame-000001.png"));
    EXPECT_FALSE(Exists(a + "/frame-000020.png"));
    // Another tune: the same galaxy above the logo panel (whose title line follows the
    // tune), another sound.
    RgbImage first, third;
    ASSERT_TRUE(ReadPngRgb((a + "/frame-000000.png").c_str(), &first));
    ASSERT_TRUE(ReadPngRgb((other + "/frame-000000.png").c_str(), &third));
    first.pixels.resize(640 * 400 * 3);
    third.pixels.resize(640 * 400 * 3);
    first.height = third.height = 400;
    EXPECT_EQ(CompareImages(first, third, 0).differing, 0);
    EXPECT_TRUE(ReadAll(a + "/audio.wav") != ReadAll(other + "/audio.wav")) << "the same sound";
    std::system(("rm -rf '" + a + "' '" + b + "' '" + other + "'").c_str());
}

TEST_F(CaptureTest, RightClickSwitchesTheTuneAtItsTime)
{
    std::string plain = TempDir("plain"), clicked = TempDir("clicked");
    ASSERT_EQ(Capture("--out '" + plain + "' --seconds 1 --fps 10 --frames 0").status, 0);
    ASSERT_EQ(Capture("--out '" + clicked + "' --seconds 1 --fps 10 --frames 0 --right-click-at 0.5").status, 0);
    std::string a = ReadAll(plain + "/audio.wav"), b = ReadAll(clicked + "/audio.wav");
    ASSERT_EQ(a.size(), b.size());
    // Before 0.5 s the same sound; from 0.5 s (byte 44 + 22050 x 4) the next tune's.
    const size_t half = 44 + 22050 * 4;
    EXPECT_TRUE(a.substr(0, half) == b.substr(0, half)) << "differ before the click";
    EXPECT_TRUE(a.substr(half) != b.substr(half)) << "no switch at the click";
    std::system(("rm -rf '" + plain + "' '" + clicked + "'").c_str());
}

} // namespace

// The whole picture as a viewer sees it, against committed frames: the start (galaxy,
// band and logo, no text yet), 9 s (a credit line holding in the band) and 30 s (the
// text panel full). A small tolerance absorbs nothing but rounding; a change to any
// effect, the rasterizer or the text shows here and must be looked at (UPDATE_GOLDEN=1
// rewrites the frames).
TEST_F(CaptureTest, FramesAtTheStartNineAndThirtySecondsMatchTheGoldens)
{
    std::string dir = TempDir("golden");
    ToolRun run = Capture("--out '" + dir + "' --seconds 31 --fps 60 --frames 0,540,1800");
    ASSERT_EQ(run.status, 0) << run.errors;
    const struct {
        const char* frame;
        const char* golden;
    } cases[] = {
        {"frame-000000.png", "capture_0s"},
        {"frame-000540.png", "capture_9s"},
        {"frame-001800.png", "capture_30s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        RgbImage frame;
        ASSERT_TRUE(ReadPngRgb((dir + "/" + c.frame).c_str(), &frame));
        EXPECT_TRUE(MatchesGolden(c.golden, frame, 4, 64));
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}
