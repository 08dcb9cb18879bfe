// xmrender's files under failure, interruption and bad numbers: a disk that fills part
// way (through the render's own writer), a load that fails, every stop signal, a file
// size limit, and each refused number named with its option and range. An earlier file
// at the target is left byte for byte, and nothing else is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tools/xmrender/wav_file.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

const std::string PROGRAM = std::string(ORVANEL_BINARY_DIR) + "/xmrender";

// A fresh folder named from this test file and `name`.
std::string TempDir(const char* name) { return FreshTestDir("xmrender-files-test", name); }

// ASSERT_TRUE inside a void helper ends only Put, not the calling test; the failure is still
// recorded.
void Put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteAll(path, bytes)) << path; }

// Two channels of looped sine, one pattern: any length of sound.
std::string WriteSong(const std::string& dir)
{
    // One pattern with a note on each of two channels. The single sample loops forward over all 64
    // values, so the render can run for any length.
    XmSong song;
    song.channels = 2;
    song.patterns.push_back(PatternFromText(2, {"C-4 01 .. ... | G-4 01 .. ..."}));
    XmSample s;
    s.values = SineWave(64, 2, 100);
    s.loopType = XM_LOOP_FORWARD;
    s.loopLength = 64;
    song.instruments.push_back(SingleSampleInstrument(s));
    const std::vector<uint8_t> bytes = WriteXm(song);
    const std::string path = dir + "/song.xm";
    Put(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Bytes that FullDisk still lets through, counted across all its calls; each case sets it before
// the render.
size_t s_room;
// Replaces write(2) for OutputFile. Once `s_room` reaches zero it fails with ENOSPC; before that
// it writes at most `s_room` bytes. Example: with 100000 left, a 65536-byte write goes through
// whole, the next writes only 34464 and the one after fails.
ssize_t FullDisk(int fd, const void* bytes, size_t count)
{
    if (s_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t take = count < s_room ? count : s_room;
    s_room -= take;
    // The real write's result is passed back, so a real error still shows.
    return write(fd, bytes, take);
}

TEST(XmRenderFiles, AFullDiskOrABadSongLeavesTheOldFile)
{
    const std::string dir = TempDir("full");
    const std::string song = WriteSong(dir);
    const std::string target = dir + "/song.wav";
    Put(dir + "/junk.xm", "not a song");
    const struct {
        const char* name;
        std::string in;
        size_t room;
        std::string error;
    } cases[] = {
        {"full at once", song, 0, "cannot write " + target + ": No space left on device"},
        {"full part way", song, 100000, "cannot write " + target + ": No space left on device"},
        {"full at the last bytes", song, 44 + 44100 * 4 - 3, "cannot write " + target + ": No space left on device"},
        {"not a song", dir + "/junk.xm", 1 << 30,
         dir + "/junk.xm: not an XM file (it does not start with \"Extended Module: \")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(target, "the render of last week");
        s_room = c.room;
        OutputFile file;
        // Every write of the render goes through FullDisk.
        file.writeCall = FullDisk;
        std::string error;
        EXPECT_FALSE(RenderWavFile(c.in.c_str(), target.c_str(), 44100, 44100, RenderOptions{}, false, &file, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadAll(target), "the render of last week");
        // A failed render must leave no temporary beside the target.
        EXPECT_EQ(CountTemporaries(dir), 0);
    }
    // With room enough, the same call replaces it once placed.
    s_room = 1 << 30;
    OutputFile file;
    file.writeCall = FullDisk;
    std::string error;
    ASSERT_TRUE(RenderWavFile(song.c_str(), target.c_str(), 44100, 44100, RenderOptions{}, false, &file, &error));
    // A successful render does not touch the target until PlaceOutput.
    EXPECT_EQ(ReadAll(target), "the render of last week");
    ASSERT_TRUE(PlaceOutput(&file, &error)) << error;
    // After placing, the target holds the whole one-second WAV: 44 + 176400 bytes.
    EXPECT_EQ(ReadAll(target).size(), 44u + 44100 * 4);
    std::system(("rm -rf '" + dir + "'").c_str());
}

class XmRenderProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(PROGRAM.c_str(), X_OK) != 0)
            GTEST_SKIP() << "xmrender not built";
    }
};

TEST_F(XmRenderProgram, EachRefusedNumberIsNamedWithItsRange)
{
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--seconds -1", "--seconds takes a number above 0 and up to 1800, not '-1'"},
        {"--seconds 1801", "--seconds takes a number above 0 and up to 1800, not '1801'"},
        {"--seconds nan", "--seconds takes a number above 0 and up to 1800, not 'nan'"},
        {"--rate 0", "--rate takes a whole number of Hz from 8000 to 192000, not '0'"},
        {"--rate 44100.5", "--rate takes a whole number of Hz from 8000 to 192000, not '44100.5'"},
        {"--gain 1000", "--gain takes decibels from -96 to 96, not '1000'"},
        {"--gain NaN", "--gain takes decibels from -96 to 96, not 'NaN'"},
        {"--gain inf", "--gain takes decibels from -96 to 96, not 'inf'"},
    };
    const std::string dir = TempDir("numbers");
    const std::string song = WriteSong(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = RunTool(PROGRAM + " " + c.args + " '" + song + "' '" + dir + "/out.wav'", dir + "/err");
        EXPECT_EQ(run.status, 2);
        // The reason must be a whole line of its own, preceded by a newline, so other text comes
        // before it in standard error.
        EXPECT_NE(run.errors.find(std::string("\nxmrender: ") + c.reason + "\n"), std::string::npos) << run.errors;
        // A refused number creates no output file.
        EXPECT_FALSE(Exists(dir + "/out.wav"));
    }
    // An option at the end with no value after it.
    ToolRun missing = RunTool(PROGRAM + " '" + song + "' '" + dir + "/out.wav' --rate", dir + "/err");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("xmrender: --rate needs a value"), std::string::npos) << missing.errors;
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A file size limit fails the mix's write as a full disk does (EFBIG); a folder in the
// way fails the second stem after the mix and the first stem are complete. Either way
// every file of the run stays as it was.
TEST_F(XmRenderProgram, AFailedRunChangesNoFile)
{
    const std::string dir = TempDir("limit");
    const std::string song = WriteSong(dir);
    // A folder named like the second stem, so writing that stem fails after the mix and the first
    // stem are written.
    std::system(("mkdir -p '" + dir + "/stems/channel-02.wav'").c_str());
    const struct {
        const char* name;
        std::string command;
        std::string error;
    } cases[] = {
        {"the mix", "ulimit -f 64; " + PROGRAM + " --seconds 1 '" + song + "' '" + dir + "/out.wav'",
         "xmrender: cannot write " + dir + "/out.wav: File too large"},
        {"the second stem",
         PROGRAM + " --seconds 0.05 --stems '" + dir + "/stems' '" + song + "' '" + dir + "/out.wav'",
         "xmrender: cannot write " + dir + "/stems/channel-02.wav: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old mix and stem are rewritten before each case; both must survive either failure.
        Put(dir + "/out.wav", "old mix");
        Put(dir + "/stems/channel-01.wav", "old stem");
        ToolRun run = RunTool(c.command, dir + "/err");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_EQ(ReadAll(dir + "/out.wav"), "old mix");
        EXPECT_EQ(ReadAll(dir + "/stems/channel-01.wav"), "old stem");
        // Neither folder may keep a temporary.
        EXPECT_EQ(CountTemporaries(dir) + CountTemporaries(dir + "/stems"), 0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(XmRenderProgram, EveryStopSignalLeavesTheOldFileAndNoTemporary)
{
    const std::string dir = TempDir("stop");
    const std::string song = WriteSong(dir);
    const std::string target = dir + "/long.wav";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Put(target, "the render of last week");
        // 30 minutes at 48 kHz take some seconds; the limit keeps a missed signal small.
        ToolRun run =
            InterruptTool("ulimit -f 65536; ", PROGRAM + " --seconds 1800 --rate 48000 '" + song + "' '" + target + "'",
                          dir + "/err", dir, 1, signal);
        // A stop exits with 128 plus the signal number.
        EXPECT_EQ(run.status, 128 + signal);
        const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        // Exact equality: the stop message is the only line on standard error.
        EXPECT_EQ(run.errors, std::string("xmrender: stopped by ") + name + "; " + target + " not written\n");
        EXPECT_EQ(ReadAll(target), "the render of last week");
        EXPECT_EQ(CountTemporaries(dir), 0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
