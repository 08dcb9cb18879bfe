// The capture's sound streamed into its WAV file: the header states the run's length
// before any sound, what the device plays follows as it plays, silence fills what it
// never played, the 4 GiB limit is refused before anything is written, and a disk that
// fills at any point leaves the old file and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tools/capture/wav_out.h"

namespace {

std::string TempDir(const char* name)
{
    std::string dir = std::string(ORVANEL_BINARY_DIR) + "/capture-wav-test-" + std::to_string(getpid()) + "-" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// The casts through uint8_t keep bytes of 0x80 and above from sign-extending; the bytes 44 AC 00
// 00 read as 44100.
uint32_t Le32(const std::string& s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

// Stands in for write(2) through writeCall: it passes at most s_room bytes in total and then fails
// with ENOSPC. With s_room 20, a 44-byte write writes 20 and the next call returns -1.
size_t s_room;
ssize_t FullDisk(int fd, const void* bytes, size_t count)
{
    if (s_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t take = count < s_room ? count : s_room;
    s_room -= take;
    return write(fd, bytes, take);
}

TEST(CaptureWav, HeaderFirstThenTheSoundThenSilenceToTheStatedLength)
{
    const std::string dir = TempDir("layout");
    WavOut wav;
    std::string error;
    // The length, 5 frames, is fixed at open, so the header can state the final size before any
    // sound is written.
    ASSERT_TRUE(OpenWav(&wav, dir + "/audio.wav", 44100, 5, &error)) << error;
    const int16_t first[] = {1, -1, 0x1234, -32768};
    const int16_t next[] = {7, 8};
    ASSERT_TRUE(WriteWavFrames(&wav, first, 2));
    ASSERT_TRUE(WriteWavFrames(&wav, next, 1));
    // Only 3 of the 5 frames were given, so finishing pads 2 silent frames of 4 bytes each.
    ASSERT_TRUE(FinishWav(&wav, &error)) << error;
    // Finishing alone does not make the target appear; PlaceOutput does that.
    EXPECT_FALSE(Exists(dir + "/audio.wav")) << "visible before placing";
    ASSERT_TRUE(PlaceOutput(&wav.file, &error)) << error;
    const std::string bytes = ReadAll(dir + "/audio.wav");
    ASSERT_EQ(bytes.size(), 44u + 5 * 4);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size counts the 36 header bytes after this field plus 20 data bytes, which is 56.
    EXPECT_EQ(Le32(bytes, 4), 36u + 20);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(bytes, 16), 16u);
    EXPECT_EQ(Le32(bytes, 20), 0x00020001u); // PCM, 2 channels
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    EXPECT_EQ(Le32(bytes, 28), 176400u);
    EXPECT_EQ(Le32(bytes, 32), 0x00100004u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Le32(bytes, 40), 20u);
    // Little-endian samples, then two silent frames.
    const std::string data = std::string("\x01\x00\xff\xff\x34\x12\x00\x80\x07\x00\x08\x00", 12) + std::string(8, '\0');
    EXPECT_EQ(bytes.substr(44), data);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(CaptureWav, MoreThanTheStatedLengthIsDropped)
{
    const std::string dir = TempDir("long");
    WavOut wav;
    std::string error;
    // Stated as 2 frames, then given 3, so only the first 4 samples (8 bytes) are expected after
    // the header.
    ASSERT_TRUE(OpenWav(&wav, dir + "/audio.wav", 8000, 2, &error)) << error;
    const int16_t sound[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(WriteWavFrames(&wav, sound, 3));
    ASSERT_TRUE(FinishWav(&wav, &error) && PlaceOutput(&wav.file, &error)) << error;
    EXPECT_EQ(ReadAll(dir + "/audio.wav").substr(44), std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8));
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(CaptureWav, FourGibibytesAreRefusedBeforeAnythingIsWritten)
{
    const std::string dir = TempDir("limit");
    WavOut wav;
    std::string error;
    // One frame past the limit fails at open with the same message as a failed write, and no
    // temporary is created.
    EXPECT_FALSE(OpenWav(&wav, dir + "/audio.wav", 44100, WAV_MAX_FRAMES + 1, &error));
    EXPECT_EQ(error, "cannot write " + dir + "/audio.wav: File too large");
    EXPECT_EQ(CountTemporaries(dir), 0);
    EXPECT_FALSE(Exists(dir + "/audio.wav"));
    // The largest that fits states its size exactly.
    ASSERT_TRUE(OpenWav(&wav, dir + "/audio.wav", 44100, WAV_MAX_FRAMES, &error)) << error;
    // The open succeeded, so a temporary exists; discarding it leaves nothing in the folder and
    // nothing placed.
    DiscardOutput(&wav.file);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(CaptureWav, AFullDiskAnywhereLeavesTheOldFile)
{
    // Each amount of room makes the disk fill at a different point: 20 bytes fails inside the
    // 44-byte header; 44 + 100000 fails inside the 160000 bytes of sound (40000 frames of 4
    // bytes); 44 + 161000 lets all the sound through and fails while padding the remaining 60000
    // frames up to the stated 100000.
    const struct {
        const char* name;
        size_t room;
    } cases[] = {
        {"in the header", 20},
        {"in the sound", 44 + 100000},
        {"in the closing silence", 44 + 4 * 40000 + 1000},
    };
    const std::string dir = TempDir("full");
    const std::string target = dir + "/audio.wav";
    std::vector<int16_t> sound(2 * 40000, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file is rewritten in every round, so each case checks on its own that it
        // survives.
        FILE* f = std::fopen(target.c_str(), "wb");
        std::fputs("yesterday's capture", f);
        std::fclose(f);
        s_room = c.room;
        WavOut wav;
        wav.file.writeCall = FullDisk;
        std::string error;
        bool ok = OpenWav(&wav, target, 44100, 100000, &error);
        // The first failing step stops the chain. When WriteWavFrames fails, the test takes the
        // message from the output file and removes the temporary itself. A failure at open or at
        // finish fills error without this step.
        if (ok && !WriteWavFrames(&wav, sound.data(), 40000)) {
            ok = false;
            error = OutputMessage(&wav.file);
            DiscardOutput(&wav.file);
        }
        ok = ok && FinishWav(&wav, &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "cannot write " + target + ": No space left on device");
        EXPECT_EQ(ReadAll(target), "yesterday's capture");
        // No temporary may remain in any case, wherever the failure happened.
        EXPECT_EQ(CountTemporaries(dir), 0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
