// The memory stream over the embedded tunes, the stream operation table and the
// loader-side SongFile wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/embedded.h"
#include "music/memory_stream.h"
#include "music/song_table.h"

namespace {

class MemoryStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        SelectTune(0);
        SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    }
};

TEST_F(MemoryStreamTest, EveryTuneIsAnXmImageWithATitle)
{
    const uint32_t sizes[TUNE_COUNT] = {data_tune0_xm_size, data_tune1_xm_size, data_tune2_xm_size,
                                        data_tune3_xm_size, data_tune4_xm_size, data_tune5_xm_size};
    for (int t = 0; t < TUNE_COUNT; t++) {
        SCOPED_TRACE(t);
        SelectTune(t);
        EXPECT_EQ(SongTable.size[t], sizes[t]);
        EXPECT_EQ(std::strncmp(SongTable.title[t], "Zik: ", 5), 0);
        EXPECT_NE(std::strchr(SongTable.title[t], '/'), nullptr);
        SongFile* f = SongFileOpen(nullptr);
        ASSERT_NE(f, nullptr);
        char id[18] = {};
        EXPECT_EQ(SongFileRead(id, 17, f), 17);
        EXPECT_STREQ(id, "Extended Module: ");
        uint8_t version[2], headerSize[4];
        SongFileSeek(f, 58, 0);
        SongFileRead(version, 2, f);
        SongFileRead(headerSize, 4, f);
        EXPECT_EQ(version[0] | version[1] << 8, 0x0104);
        EXPECT_EQ(headerSize[0] | headerSize[1] << 8 | headerSize[2] << 16 | headerSize[3] << 24, 276);
        SongFileClose(f);
    }
}

TEST_F(MemoryStreamTest, OpenTakesTheTuneAtOpenTime)
{
    SelectTune(3);
    MemoryStream* a = static_cast<MemoryStream*>(MemStreamOpen("ignored"));
    SelectTune(5);
    MemoryStream* b = static_cast<MemoryStream*>(MemStreamOpen(nullptr));
    EXPECT_EQ(a->data, SongTable.data[3]);
    EXPECT_EQ(a->size, int32_t(SongTable.size[3]));
    EXPECT_EQ(a->position, 0);
    EXPECT_EQ(b->data, SongTable.data[5]);
    MemStreamClose(a);
    MemStreamClose(b);
}

TEST_F(MemoryStreamTest, ReadStopsAtTheEnd)
{
    MemoryStream* s = static_cast<MemoryStream*>(MemStreamOpen(nullptr));
    MemStreamSeek(s, -3, 2);
    uint8_t buf[10];
    std::memset(buf, 0xAB, sizeof buf);
    EXPECT_EQ(MemStreamRead(buf, 10, s), 3);
    EXPECT_EQ(std::memcmp(buf, s->data + s->size - 3, 3), 0);
    EXPECT_EQ(buf[3], 0xAB); // beyond the count: untouched
    EXPECT_EQ(MemStreamTell(s), s->size);
    EXPECT_EQ(MemStreamRead(buf, 10, s), 0);
    MemStreamSeek(s, 0, 0);
    EXPECT_EQ(MemStreamRead(buf, -5, s), 0);
    std::vector<uint8_t> all(size_t(s->size));
    EXPECT_EQ(MemStreamRead(all.data(), 0x7FFFFFFF, s), s->size); // position + count would wrap in 32 bits
    MemStreamClose(s);
}

TEST_F(MemoryStreamTest, SeekOrigins)
{
    struct Case {
        const char* name;
        int32_t start;
        int32_t offset;
        uint8_t origin;
        int32_t expected; // -1 stands for the size
    } cases[] = {
        {"set", 5, 40, 0, 40},
        {"set past the end", 5, 0x7FFFFFFF, 0, -1},
        {"set negative", 5, -1, 0, 0},
        {"relative", 5, 7, 1, 12},
        {"relative past the end", 5, 0x7FFFFFFF, 1, -1},
        {"relative before the start", 5, -6, 1, 0},
        {"from the end", 5, 0, 2, -1},
        {"from the end, back", 5, -10, 2, -10},
        {"unknown origin", 5, 3, 3, 5},
    };
    MemoryStream* s = static_cast<MemoryStream*>(MemStreamOpen(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->position = c.start;
        MemStreamSeek(s, c.offset, c.origin);
        int32_t expected = c.expected == -1 ? s->size : (c.expected < 0 ? s->size + c.expected : c.expected);
        EXPECT_EQ(MemStreamTell(s), expected);
    }
    MemStreamClose(s);
}

TEST_F(MemoryStreamTest, OneNullCallbackClearsAll)
{
    SetStreamCallbacks(MemStreamOpen, MemStreamClose, nullptr, MemStreamSeek, MemStreamTell);
    EXPECT_EQ(g_streamCallbacks.open, nullptr);
    EXPECT_EQ(g_streamCallbacks.close, nullptr);
    EXPECT_EQ(g_streamCallbacks.seek, nullptr);
    EXPECT_EQ(g_streamCallbacks.tell, nullptr);
    EXPECT_EQ(SongFileOpen(nullptr), nullptr);
}

TEST_F(MemoryStreamTest, NullSongFile)
{
    uint8_t b = 7;
    EXPECT_EQ(SongFileRead(&b, 1, nullptr), 0);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(SongFileTell(nullptr), 0);
    SongFileSeek(nullptr, 3, 0);
    SongFileClose(nullptr);
}

void* RefuseOpen(const void*)
{
    return nullptr;
}

TEST_F(MemoryStreamTest, FailedOpenGivesNoFile)
{
    SetStreamCallbacks(RefuseOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    EXPECT_EQ(SongFileOpen(nullptr), nullptr);
}

} // namespace
