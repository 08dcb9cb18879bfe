// Output files that appear whole or not at all: a disk that fills part way, targets of
// every kind (new, existing, linked, a device, a folder, a missing folder), placing
// several together, and the stop signals removing what was unfinished.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tools/outfile/output_file.h"
#include "tools/outfile/stop_signals.h"
#include "tools/pngfile/png_file.h"

namespace {

std::string TempDir(const char* name) { return FreshTestDir("output-file-test", name); }

// A fatal ASSERT inside this helper returns only from Put; the calling test goes on.
void Put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteAll(path, bytes)) << path; }

// Files in a folder besides the dot entries.
int Entries(const std::string& dir)
{
    int n = 0;
    std::string listing = dir + "/.listing";
    // The listing file is written inside the folder being listed, so it is one of the lines. A
    // folder holding only song.wav gives 2 lines, and the function returns 1.
    std::system(("ls -A '" + dir + "' > '" + listing + "'").c_str());
    for (char ch : ReadAll(listing))
        n += ch == '\n';
    std::remove(listing.c_str());
    return n - 1; // the listing itself
}

// A disk with s_room bytes free: writes beyond it fail with ENOSPC, after a short write
// of what still fits, as write(2) does.
size_t s_room;
ssize_t FullDisk(int fd, const void* bytes, size_t count)
{
    if (s_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    // The call writes what still fits, so the caller sees a short write first and the ENOSPC
    // failure only on the next call.
    size_t take = count < s_room ? count : s_room;
    s_room -= take;
    return write(fd, bytes, take);
}

std::string Pattern(size_t bytes)
{
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; i++)
        s[i] = (char)(i * 7 + (i >> 9));
    return s;
}

TEST(OutputFile, AFullDiskLeavesTheOldFileAndNoTemporary)
{
    // The pairs of room and size make the disk fill at the first write, inside the first buffer,
    // after two full buffers, or only when the last partial buffer goes out at finishing.
    const struct {
        const char* name;
        size_t room;  // bytes the disk takes
        size_t bytes; // bytes the file needs
    } cases[] = {
        {"nothing fits", 0, 1000},
        {"part of the first buffer", 100, OUTPUT_BUFFER_BYTES * 3},
        {"fails after several buffers", OUTPUT_BUFFER_BYTES * 2 + 17, OUTPUT_BUFFER_BYTES * 3},
        {"the last flush, at finishing", OUTPUT_BUFFER_BYTES + 5, OUTPUT_BUFFER_BYTES + 10},
    };
    const std::string dir = TempDir("full");
    const std::string target = dir + "/song.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(target, "the previous render");
        s_room = c.room;
        OutputFile file;
        file.writeCall = FullDisk;
        std::string error;
        ASSERT_TRUE(OpenOutput(&file, target, &error)) << error;
        const std::string bytes = Pattern(c.bytes);
        const bool written = WriteOutput(&file, bytes.data(), bytes.size());
        // FinishOutput runs only when every write succeeded. If it fails, it sets error itself and
        // must leave no temporary, as the Entries check below requires.
        EXPECT_FALSE(written && FinishOutput(&file, &error));
        // The message of a failed WriteOutput is kept in the file and fetched afterwards, and the
        // temporary is removed by hand.
        if (!written) {
            error = OutputMessage(&file);
            DiscardOutput(&file);
        }
        EXPECT_EQ(error, "cannot write " + target + ": No space left on device");
        EXPECT_EQ(ReadAll(target), "the previous render");
        // Only the target remains, so no temporary was left behind.
        EXPECT_EQ(Entries(dir), 1) << "a temporary stays";
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(OutputFile, NothingChangesUntilPlacedThenAllAtOnce)
{
    const std::string dir = TempDir("place");
    Put(dir + "/a.png", "old a");
    // The mode is set to something unusual so that the check after placing can show the
    // replacement kept it.
    chmod((dir + "/a.png").c_str(), 0640);
    OutputFile a, b;
    std::string error;
    ASSERT_TRUE(OpenOutput(&a, dir + "/a.png", &error)) << error;
    ASSERT_TRUE(OpenOutput(&b, dir + "/b.png", &error)) << error;
    EXPECT_NE(a.temporary, b.temporary);
    // The temporary sits in the target's own folder, named with a leading dot and the target's
    // name.
    EXPECT_EQ(a.temporary.rfind(dir + "/.a.png.", 0), 0u) << a.temporary;
    ASSERT_TRUE(WriteOutput(&a, "new a", 5) && WriteOutput(&b, "new b", 5));
    ASSERT_TRUE(FinishOutput(&a, &error) && FinishOutput(&b, &error)) << error;
    // Both files are finished but not yet placed, so the old a.png is unchanged and b.png does not
    // exist.
    EXPECT_EQ(ReadAll(dir + "/a.png"), "old a");
    EXPECT_FALSE(Exists(dir + "/b.png"));
    OutputFile* both[] = {&a, &b};
    ASSERT_TRUE(PlaceOutputs(both, 2, &error)) << error;
    EXPECT_EQ(ReadAll(dir + "/a.png"), "new a");
    EXPECT_EQ(ReadAll(dir + "/b.png"), "new b");
    struct stat st;
    ASSERT_EQ(stat((dir + "/a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    // Exactly the two targets remain: placing left no temporary.
    EXPECT_EQ(Entries(dir), 2);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(OutputFile, TargetsOfEveryKind)
{
    const std::string dir = TempDir("kinds");
    // Sets up a folder, a real file and a relative symbolic link to that file, for the targets
    // below.
    std::system(
        ("mkdir '" + dir + "/folder' && echo old > '" + dir + "/real.wav' && ln -s real.wav '" + dir + "/link.wav'")
            .c_str());
    const struct {
        const char* name;
        std::string target;
        const char* refusal; // null: written
    } cases[] = {
        {"new file", dir + "/new.wav", nullptr},
        {"through a link", dir + "/link.wav", nullptr},
        {"a device, written straight", "/dev/null", nullptr},
        {"a folder", dir + "/folder", "Is a directory"},
        {"a missing folder", dir + "/none/x.wav", "No such file or directory"},
        {"no name", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile file;
        std::string error;
        // The chain stops at the first failing step, so error holds the message of whichever step
        // refused.
        bool ok = OpenOutput(&file, c.target, &error) && WriteOutput(&file, "fresh\n", 6) &&
                  FinishOutput(&file, &error) && PlaceOutput(&file, &error);
        if (c.refusal != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "cannot write " + c.target + ": " + c.refusal);
        } else {
            EXPECT_TRUE(ok) << error;
        }
    }
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.wav").c_str(), &st), 0);
    // link.wav is still a link after the run, and the file it points to now holds the new bytes.
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself was replaced";
    EXPECT_EQ(ReadAll(dir + "/real.wav"), "fresh\n");
    EXPECT_EQ(ReadAll(dir + "/new.wav"), "fresh\n");
    // /dev/null is still a character device, so it was written directly rather than replaced by a
    // placed file.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Checked after every case, including the refused ones, so no refusal leaves a temporary.
    EXPECT_EQ(CountTemporaries(dir), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(OutputFile, APngThatDoesNotFitLeavesTheOldOne)
{
    const std::string dir = TempDir("png");
    const std::string target = dir + "/frame-000000.png";
    Put(target, "an earlier frame");
    std::vector<uint8_t> pixels(64 * 64 * 3);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint8_t)(i * 131 >> 3);
    s_room = 100; // the signature and the header fit, the pixels not
    OutputFile file;
    file.writeCall = FullDisk;
    std::string error;
    ASSERT_TRUE(OpenOutput(&file, target, &error));
    // WritePngTo writes through the OutputFile, so the limited room makes it fail, and
    // FinishOutput is then skipped.
    EXPECT_FALSE(WritePngTo(&file, pixels.data(), 64, 64, 3) && FinishOutput(&file, &error));
    EXPECT_EQ(OutputMessage(&file), "cannot write " + target + ": No space left on device");
    DiscardOutput(&file);
    EXPECT_EQ(ReadAll(target), "an earlier frame");
    EXPECT_EQ(Entries(dir), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Each stop signal, sent to the process while a file is half written: the temporary
// goes, the old file stays, one line says what was stopped, the status is 128 + signal.
TEST(OutputFileDeathTest, StopSignalsRemoveTheUnfinishedFile)
{
    const std::string dir = TempDir("stop");
    const std::string target = dir + "/clip.mp4";
    const struct {
        int signal;
        const char* line;
    } cases[] = {
        {SIGINT, "stopped by SIGINT; "},
        {SIGTERM, "stopped by SIGTERM; "},
        {SIGHUP, "stopped by SIGHUP; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Put(target, "last week's video");
        // The block runs in a child process. It writes two buffers so that the temporary holds
        // data, sends itself the signal and then waits in pause, so only the installed stop
        // handling can end it. The pattern anchors the whole of standard error to a single line.
        EXPECT_EXIT(
            {
                InstallStopSignals("tool");
                OutputFile file;
                std::string error;
                if (!OpenOutput(&file, target, &error))
                    _exit(1);
                const std::string bytes = Pattern(OUTPUT_BUFFER_BYTES * 2);
                WriteOutput(&file, bytes.data(), bytes.size());
                kill(getpid(), c.signal);
                while (true)
                    pause();
            },
            ::testing::ExitedWithCode(128 + c.signal), std::string("^tool: ") + c.line + target + " not written\n$");
        // These checks run in the parent after the child has ended, so they see what the signal
        // handling left on disk.
        EXPECT_EQ(ReadAll(target), "last week's video");
        EXPECT_EQ(Entries(dir), 1);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
