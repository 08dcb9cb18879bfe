// The embedded tunes, the stream table the presentation installs over them, and the
// presentation's LoadSong and FreeSong on top of the player library's loader.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/song_control.h"
#include "audio/song_table.h"
#include "audio/tune_stream.h"
#include "data/embedded.h"
#include "tests/music/loader_fixture.h"

namespace {

// SetUp selects tune 0 and installs the five memory stream callbacks, so each test starts with a
// loadable tune. TearDown clears all five, so a later suite never inherits a stream table.
class TuneStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        SelectTune(0);
        SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    }
    void TearDown() override { SetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(TuneStreamTest, EveryTuneIsAnXmImageWithATitle)
{
    const uint32_t sizes[TUNE_COUNT] = {data_tune0_xm_size, data_tune1_xm_size, data_tune2_xm_size,
                                        data_tune3_xm_size, data_tune4_xm_size, data_tune5_xm_size};
    for (int t = 0; t < TUNE_COUNT; t++) {
        SCOPED_TRACE(t);
        SelectTune(t);
        EXPECT_EQ(SongTable.size[t], sizes[t]);
        EXPECT_EQ(std::strncmp(SongTable.title[t], "Zik: ", 5), 0);
        EXPECT_NE(std::strchr(SongTable.title[t], '/'), nullptr);
        SongFile* f = SongFileOpen(&g_streamCallbacks, nullptr);
        ASSERT_NE(f, nullptr);
        // The buffer is one byte longer than the 17 read and starts zeroed, so it stays
        // NUL-terminated for EXPECT_STREQ.
        char id[18] = {};
        EXPECT_EQ(SongFileRead(id, 17, f), 17);
        EXPECT_STREQ(id, "Extended Module: ");
        uint8_t version[2], headerSize[4];
        // The version and header size are assembled little-endian from single bytes; the tune
        // image must read 0x0104 and 276 there.
        SongFileSeek(f, 58, 0);
        SongFileRead(version, 2, f);
        SongFileRead(headerSize, 4, f);
        EXPECT_EQ(version[0] | version[1] << 8, 0x0104);
        EXPECT_EQ(headerSize[0] | headerSize[1] << 8 | headerSize[2] << 16 | headerSize[3] << 24, 276);
        SongFileClose(f);
    }
}

// MemStreamOpen ignores its argument and captures whichever tune is selected when it is called.
// Stream a keeps tune 3 even after SelectTune(5), and each new stream starts at position 0.
TEST_F(TuneStreamTest, OpenTakesTheTuneAtOpenTime)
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

// A single null among the five callbacks clears all of them. StreamCallbacksSet then reports
// false, and LoadSong returns null instead of calling through the table.
TEST_F(TuneStreamTest, OneNullCallbackClearsAllAndNothingLoads)
{
    SetStreamCallbacks(MemStreamOpen, MemStreamClose, nullptr, MemStreamSeek, MemStreamTell);
    EXPECT_EQ(g_streamCallbacks.open, nullptr);
    EXPECT_EQ(g_streamCallbacks.close, nullptr);
    EXPECT_EQ(g_streamCallbacks.seek, nullptr);
    EXPECT_EQ(g_streamCallbacks.tell, nullptr);
    EXPECT_FALSE(StreamCallbacksSet());
    EXPECT_EQ(LoadSong(nullptr), nullptr);
}

// An open callback that always fails, so LoadSong must give back null rather than read from a
// missing stream.
void* RefuseOpen(const void*) { return nullptr; }

TEST_F(TuneStreamTest, FailedOpenGivesNoSong)
{
    SetStreamCallbacks(RefuseOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    EXPECT_EQ(LoadSong(nullptr), nullptr);
}

TEST_F(TuneStreamTest, EveryEmbeddedTuneLoads)
{
    for (int t = 0; t < TUNE_COUNT; t++) {
        SCOPED_TRACE(t);
        SelectTune(t);
        Module* m = LoadSong(nullptr);
        ExpectSoundModule(m);
        EXPECT_TRUE(FreeSong(m));
    }
    // FreeSong returns true for each loaded song and false for null.
    EXPECT_FALSE(FreeSong(nullptr));
}

} // namespace
