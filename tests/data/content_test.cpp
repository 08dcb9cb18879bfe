// The six embedded tunes: each is an XM image of the promised shape (at most 128 KB and
// 16 channels, 512 KB for all six, one tune at least on the Amiga table) that the loader
// accepts through the memory stream, with a title "Zik: name/composer"; each peaks
// between -6 and -1 dBFS, all six within 2 LU of each other; and each is exactly what
// the composer makes (the committed files can always be regenerated).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "audio/song_control.h"
#include "audio/song_table.h"
#include "audio/tune_stream.h"
#include "music/song.h"
#include "tools/composer/composer.h"
#include "tools/tunestat/tune_loudness.h"
#include "tools/tunestat/tune_render.h"

namespace {

uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The top byte is cast to uint32_t before the shift by 24, so a byte of 0x80 or more cannot land
// in the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Pairs each generated data symbol with its size, independent of SongTable, so the tests can check
// that the table points at exactly these bytes.
struct Embedded {
    const uint8_t* data;
    uint32_t size;
};

const Embedded EMBEDDED[TUNE_COUNT] = {
    {data_tune0_xm, data_tune0_xm_size}, {data_tune1_xm, data_tune1_xm_size}, {data_tune2_xm, data_tune2_xm_size},
    {data_tune3_xm, data_tune3_xm_size}, {data_tune4_xm, data_tune4_xm_size}, {data_tune5_xm, data_tune5_xm_size},
};

// Each tune must be between 8 KB and 128 KB, and all six together at most 512 KB. The id string,
// version, header size and channel count are read at their XM header offsets. The channel count,
// between 4 and 16, must match what the loader reports. At least one tune must load without
// LINEAR_FREQUENCY_TABLE.
TEST(Tunes, HaveTheShapeTheSystemExpectsAndLoad)
{
    SetStreamCallbacks(MemStreamOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell);
    uint32_t total = 0;
    int amiga = 0;
    for (int i = 0; i < TUNE_COUNT; ++i) {
        SCOPED_TRACE("tune " + std::to_string(i));
        const uint8_t* bytes = SongTable.data[i];
        uint32_t size = SongTable.size[i];
        ASSERT_EQ(bytes, EMBEDDED[i].data);
        ASSERT_EQ(size, EMBEDDED[i].size);
        EXPECT_GE(size, 8u * 1024);
        EXPECT_LE(size, 128u * 1024);
        total += size;
        // Size is asserted above 80 before any header reads, so reads up to offset 70 stay inside
        // the image.
        ASSERT_GT(size, 80u);
        EXPECT_EQ(0, std::memcmp(bytes, "Extended Module: ", 17));
        EXPECT_EQ(0x0104, U16(bytes + 58));
        EXPECT_EQ(276u, U32(bytes + 60));
        int channels = U16(bytes + 68);
        EXPECT_GE(channels, 4);
        EXPECT_LE(channels, 16);

        std::string title = SongTable.title[i];
        EXPECT_LE(title.size(), 31u);
        ASSERT_EQ(0u, title.rfind("Zik: ", 0)) << title;
        size_t slash = title.find('/');
        ASSERT_NE(std::string::npos, slash) << title;
        // Past the five-character "Zik: " prefix, a slash at index 6 or later leaves a non-empty
        // name. Together with the checks beside it, there is exactly one slash with text on each
        // side; "Zik: A/B" has its slash at 6.
        EXPECT_GT(slash, 5u) << title;               // a name
        EXPECT_LT(slash + 1, title.size()) << title; // and a composer
        EXPECT_EQ(std::string::npos, title.find('/', slash + 1)) << title;

        SelectTune(i);
        Module* song = LoadSong(nullptr);
        ASSERT_NE(nullptr, song);
        EXPECT_EQ(channels, song->channelCount);
        EXPECT_GT(song->songLength, 0);
        // The comparison yields 0 or 1, so this counts the tunes on the Amiga table.
        amiga += (song->flags & LINEAR_FREQUENCY_TABLE) == 0;
        FreeSong(song);
    }
    EXPECT_LE(total, 512u * 1024);
    EXPECT_GE(amiga, 1) << "no tune on the Amiga frequency table";
}

TEST(Tunes, PeakBelowFullScaleAndMatchInLoudness)
{
    // The starting values assume every integrated loudness falls between -200 and 0. The spread of
    // all six must then be at most 2 LU.
    double quietest = 0, loudest = -200;
    for (int i = 0; i < TUNE_COUNT; ++i) {
        SCOPED_TRACE("tune " + std::to_string(i));
        std::vector<uint8_t> image(SongTable.data[i], SongTable.data[i] + SongTable.size[i]);
        SongRender render;
        const char* reason = "";
        // On failure the render sets reason, which the assertion prints; reason starts as an empty
        // string so it is never null.
        ASSERT_TRUE(RenderSongImage(image, 44100, 0xFFFFFFFFu, &render, &reason)) << reason;
        EXPECT_GE(render.peakDbfs, -6.0);
        EXPECT_LE(render.peakDbfs, -1.0);
        double loudness = IntegratedLoudness(MomentaryBlocks(KWeightedQuarters(render)));
        quietest = std::min(quietest, loudness);
        loudest = std::max(loudest, loudness);
    }
    EXPECT_LE(loudest - quietest, 2.0) << "LUFS from " << quietest << " to " << loudest;
}

TEST(Tunes, TitlesNameTheSixPieces)
{
    static const char* const NAMES[TUNE_COUNT] = {"First Light", "Neon Freeway", "Pixel Parade",
                                                  "Slow Orbit",  "Rubber Soles", "Starfall Finale"};
    for (int i = 0; i < TUNE_COUNT; ++i) {
        EXPECT_EQ(std::string("Zik: ") + NAMES[i] + "/Orvanel", SongTable.title[i]);
    }
}

// Sizes are compared first, so the byte scan never runs past either buffer. firstDifference stays
// at the size when every byte matches, which is exactly what the expectation demands.
TEST(Tunes, ComposerReproducesTheEmbeddedFilesByteForByte)
{
    for (int i = 0; i < TUNE_COUNT; ++i) {
        SCOPED_TRACE("tune " + std::to_string(i));
        std::vector<uint8_t> built = BuildTune(i);
        ASSERT_FALSE(built.empty());
        ASSERT_EQ(EMBEDDED[i].size, built.size());
        size_t firstDifference = built.size();
        for (size_t k = 0; k < built.size(); ++k) {
            if (built[k] != EMBEDDED[i].data[k]) {
                firstDifference = k;
                break;
            }
        }
        EXPECT_EQ(built.size(), firstDifference) << "rerun the composer into data/";
    }
}

} // namespace
