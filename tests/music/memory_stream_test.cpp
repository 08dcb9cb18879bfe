// The stream implementations the loader reads through (an image in memory, a file on
// disk) and the loader-side SongFile handle that carries its own operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "music/file_stream.h"
#include "music/memory_stream.h"
#include "music/song_file.h"

namespace {

// 300 bytes, each its own index modulo 251, so that any misplaced read shows.
std::vector<uint8_t> Pattern300()
{
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t(i % 251);
    return bytes;
}

// The same bytes opened through either implementation.
class StreamTest : public testing::TestWithParam<const char*> {
protected:
    // Members are initialised before SetUp runs, so the image can point into bytes there.
    std::vector<uint8_t> bytes = Pattern300();
    MemoryImage image = {};
    std::string path;

    void SetUp() override
    {
        image = {bytes.data(), uint32_t(bytes.size())};
        // The parameter is part of the file name, so the memory and file runs write separate
        // files; both runs write one.
        path = std::string(ORVANEL_BINARY_DIR) + "/stream_test_" + GetParam() + ".bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // The file is removed after every test, so none carries over between runs.
    void TearDown() override { std::remove(path.c_str()); }

    SongFile* Open()
    {
        // The parameter string alone selects the implementation; any other value opens the file on
        // disk.
        if (std::strcmp(GetParam(), "memory") == 0)
            return SongFileOpen(&MEMORY_IMAGE_STREAM, &image);
        return SongFileOpen(&FILE_STREAM, path.c_str());
    }
};

TEST_P(StreamTest, ReadStopsAtTheEnd)
{
    SongFile* f = Open();
    ASSERT_NE(f, nullptr);
    // Origin 2 counts from the end: -3 gives position 297, so only 3 bytes remain.
    SongFileSeek(f, -3, 2);
    uint8_t buf[10];
    std::memset(buf, 0xAB, sizeof buf);
    // Read returns the number of bytes it copied and writes nothing past that count.
    EXPECT_EQ(SongFileRead(buf, 10, f), 3);
    EXPECT_EQ(std::memcmp(buf, bytes.data() + 297, 3), 0);
    EXPECT_EQ(buf[3], 0xAB); // beyond the count: untouched
    EXPECT_EQ(SongFileTell(f), 300);
    EXPECT_EQ(SongFileRead(buf, 10, f), 0);
    SongFileSeek(f, 0, 0);
    // A negative count reads nothing and returns 0.
    EXPECT_EQ(SongFileRead(buf, -5, f), 0);
    std::vector<uint8_t> all(300);
    // A huge count is clamped to the 300 bytes that remain instead of wrapping the end position.
    EXPECT_EQ(SongFileRead(all.data(), 0x7FFFFFFF, f), 300); // position + count would wrap in 32 bits
    EXPECT_EQ(all, bytes);
    SongFileClose(f);
}

TEST_P(StreamTest, SeekOrigins)
{
    struct Case {
        const char* name;
        int32_t offset;
        uint8_t origin;
        // Origin 0 is from the start, 1 from the current position, 2 from the end; results are
        // clamped to 0..300.
        int32_t expected; // from position 5
    } cases[] = {
        {"set", 40, 0, 40},
        {"set past the end", 0x7FFFFFFF, 0, 300},
        {"set negative", -1, 0, 0},
        {"relative", 7, 1, 12},
        {"relative past the end", 0x7FFFFFFF, 1, 300},
        {"relative before the start", -6, 1, 0},
        {"from the end", 0, 2, 300},
        {"from the end, back", -10, 2, 290},
        {"unknown origin", 3, 3, 5},
    };
    SongFile* f = Open();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from position 5, so the relative case gives 5 + 7 = 12, and an unknown
        // origin leaves the position at 5.
        SongFileSeek(f, 5, 0);
        SongFileSeek(f, c.offset, c.origin);
        EXPECT_EQ(SongFileTell(f), c.expected);
        uint8_t b = 0;
        // At position 300 there is nothing to read, so the byte check runs only before the end.
        if (c.expected < 300) {
            EXPECT_EQ(SongFileRead(&b, 1, f), 1);
            EXPECT_EQ(b, bytes[size_t(c.expected)]);
        }
    }
    SongFileClose(f);
}

INSTANTIATE_TEST_SUITE_P(Both, StreamTest, testing::Values("memory", "file"));

// Each operation on a null handle does nothing; Read returns 0 without writing and Tell returns 0.
TEST(SongFile, NullFile)
{
    uint8_t b = 7;
    EXPECT_EQ(SongFileRead(&b, 1, nullptr), 0);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(SongFileTell(nullptr), 0);
    SongFileSeek(nullptr, 3, 0);
    SongFileClose(nullptr);
}

// An open callback that always fails, standing for a stream that cannot open its source.
void* RefuseOpen(const void*) { return nullptr; }

TEST(SongFile, OpensOnlyWithAllFiveOperations)
{
    const uint8_t one = 1;
    MemoryImage image = {&one, 1};
    const StreamCallbacks& m = MEMORY_IMAGE_STREAM;
    const struct Case {
        const char* name;
        StreamCallbacks stream;
    } cases[] = {
        {"no open", {nullptr, m.close, m.read, m.seek, m.tell}},
        {"no close", {m.open, nullptr, m.read, m.seek, m.tell}},
        {"no read", {m.open, m.close, nullptr, m.seek, m.tell}},
        {"no seek", {m.open, m.close, m.read, nullptr, m.tell}},
        {"no tell", {m.open, m.close, m.read, m.seek, nullptr}},
        {"open refuses", {RefuseOpen, m.close, m.read, m.seek, m.tell}},
    };
    // Each case leaves out one of the five callbacks or has open fail, and every one must give a
    // null handle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SongFileOpen(&c.stream, &image), nullptr);
    }
    EXPECT_EQ(SongFileOpen(nullptr, &image), nullptr);
    EXPECT_EQ(SongFileOpen(&MEMORY_IMAGE_STREAM, nullptr), nullptr); // no image
    EXPECT_EQ(SongFileOpen(&FILE_STREAM, nullptr), nullptr);         // no path
    EXPECT_EQ(SongFileOpen(&FILE_STREAM, "/nonexistent/song.xm"), nullptr);
}

// The handle keeps the operations it was opened with, whatever happens to the table.
TEST(SongFile, KeepsItsOwnOperations)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    MemoryImage image = {bytes, 4};
    StreamCallbacks stream = MEMORY_IMAGE_STREAM;
    SongFile* f = SongFileOpen(&stream, &image);
    ASSERT_NE(f, nullptr);
    // Clearing the caller's table after opening must not affect the handle, since the read below
    // still has to return all 4 bytes.
    stream = StreamCallbacks{};
    uint8_t got[4] = {};
    EXPECT_EQ(SongFileRead(got, 4, f), 4);
    EXPECT_EQ(got[3], 4);
    SongFileClose(f);
}

} // namespace
