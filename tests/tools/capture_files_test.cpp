// orvanel-capture's files under failure and interruption, and the numbers it refuses:
// files of an earlier run in the same folder stay byte for byte when a run fails part
// way (a file size limit stands for a full disk) or is stopped by any stop signal, and
// no temporary is left; each refused number is named with its option and range.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/tool_run.h"

namespace {

const std::string TOOL = std::string(ORVANEL_BINARY_DIR) + "/orvanel-capture";

std::string TempDir(const char* name) { return FreshTestDir("capture-files-test", name); }

void Put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteAll(path, bytes)) << path; }

class CaptureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists(TOOL))
            GTEST_SKIP() << "orvanel-capture is not built (ORVANEL_TOOLS off)";
    }
};

TEST_F(CaptureFiles, EachRefusedNumberIsNamedWithItsRange)
{
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--seconds -1", "--seconds takes a number above 0 and up to 86400, not '-1'"},
        {"--seconds nan", "--seconds takes a number above 0 and up to 86400, not 'nan'"},
        {"--fps 0", "--fps takes a whole number from 1 to 1000, not '0'"},
        {"--fps 2.5", "--fps takes a whole number from 1 to 1000, not '2.5'"},
        {"--start-tune 6", "--start-tune takes a tune from 0 to 5, not '6'"},
        {"--right-click-at 3,2", "--right-click-at takes its times in order, not 2 after 3"},
        {"--right-click-at 10",
         "--right-click-at takes times from 0 up to (not including) the run's 10 seconds, not 10"},
        {"--seconds 1 --fps 10 --frames 10", "--frames takes frame numbers from 0 to 9"},
        {"--seconds 0.01", "--seconds 0.01 at --fps 60 is not a whole number of frames"},
        // The WAV's 4 GiB, known before the run rather than after hours of it.
        {"--seconds 24348", "--seconds goes up to 24347 with --out (a WAV file holds at most 4 GiB)"},
        {"--seconds", "--seconds needs a value"},
    };
    const std::string dir = TempDir("numbers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = RunTool(TOOL + " --out '" + dir + "/D' " + c.args, dir + "/err");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors.rfind("usage: orvanel-capture --out DIR", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(std::string("\norvanel-capture: ") + c.reason), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(Exists(dir + "/D"));
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The earlier run's files, to be found unchanged.
void PutEarlierRun(const std::string& dir)
{
    Put(dir + "/audio.wav", "earlier sound");
    Put(dir + "/frame-000000.png", "earlier frame 0");
    Put(dir + "/frame-000001.png", "earlier frame 1");
}

void ExpectEarlierRun(const std::string& dir)
{
    EXPECT_EQ(ReadAll(dir + "/audio.wav"), "earlier sound");
    EXPECT_EQ(ReadAll(dir + "/frame-000000.png"), "earlier frame 0");
    EXPECT_EQ(ReadAll(dir + "/frame-000001.png"), "earlier frame 1");
    EXPECT_FALSE(Exists(dir + "/frame-000002.png"));
    EXPECT_EQ(CountTemporaries(dir), 0);
}

TEST_F(CaptureFiles, AFullDiskChangesNoFileOfTheFolder)
{
    const std::string dir = TempDir("full");
    const struct {
        const char* name;
        const char* limit; // in 512-byte blocks
        std::string error;
    } cases[] = {
        // A frame is some 100 KB and a second of sound 176 KB.
        {"the first frame", "ulimit -f 64; ", "cannot write " + dir + "/frame-000000.png: File too large"},
        {"the sound, after frames", "ulimit -f 300; ", "cannot write " + dir + "/audio.wav: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutEarlierRun(dir);
        ToolRun run = RunTool(c.limit + TOOL + " --out '" + dir + "' --seconds 1 --fps 10 --frames all", dir + "/err");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("orvanel-capture: " + c.error + "\n"), std::string::npos) << run.errors;
        ExpectEarlierRun(dir);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(CaptureFiles, EveryStopSignalChangesNoFileOfTheFolder)
{
    const std::string dir = TempDir("stop");
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutEarlierRun(dir);
        // Stopped once the sound and a frame are under way; the limit bounds a run the
        // signal missed.
        ToolRun run =
            InterruptTool("ulimit -f 65536; ", TOOL + " --out '" + dir + "' --seconds 600 --fps 10 --frames all",
                          dir + "/err", dir, 2, c.signal);
        EXPECT_EQ(run.status, 128 + c.signal);
        const std::string line = std::string("orvanel-capture: stopped by ") + c.name + "; ";
        EXPECT_EQ(run.errors.rfind(line, 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(" not written\n"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
        ExpectEarlierRun(dir);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
