// The shapes the effects rely on in the embedded pictures and texts (not their looks):
// sizes and formats, the logo's transparent surround and smooth edge, the sprite's black
// border, the credit lines' prefixes, and the information text's line structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "effects/credit_lines.h"

namespace {

TEST(EmbeddedLogo, PictureInTheTopLeftWithTransparentSurroundAndSmoothEdges)
{
    ASSERT_EQ(data_logo_bin_size, 256u * 256u * 4u);
    int opaque = 0, partial = 0, clear = 0;
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            const uint8_t* texel = data_logo_bin + (y * 256 + x) * 4; // B, G, R, A
            uint8_t alpha = texel[3];
            if (y >= 64 || x >= 180) {
                ASSERT_EQ(alpha, 0) << "texel " << x << "," << y << " outside the picture";
                continue;
            }
            if (alpha == 255)
                opaque++;
            else if (alpha == 0)
                clear++;
            else
                partial++;
        }
    }
    EXPECT_GT(opaque, 1000); // the lettering
    EXPECT_GT(partial, 200); // smoothed edges
    EXPECT_GT(clear, 1000);  // transparent around the shape
    // Rows 64..255 are transparent black, not just transparent.
    for (uint32_t i = 64 * 256 * 4; i < data_logo_bin_size; i++)
        ASSERT_EQ(data_logo_bin[i], 0) << i;
}

TEST(EmbeddedSprite, BlackBorderBrightestJustAboveLeftOfCentre)
{
    ASSERT_EQ(data_galaxy_sprite_bin_size, 32u * 32u * 2u);
    auto texel = [](int x, int y) {
        return (uint16_t)(data_galaxy_sprite_bin[(y * 32 + x) * 2] | data_galaxy_sprite_bin[(y * 32 + x) * 2 + 1] << 8);
    };
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(texel(i, 0), 0);
        EXPECT_EQ(texel(i, 31), 0);
        EXPECT_EQ(texel(0, i), 0);
        EXPECT_EQ(texel(31, i), 0);
    }
    int bestX = 0, bestY = 0, best = -1;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            uint16_t t = texel(x, y);
            int sum = (t >> 11) * 2 + ((t >> 5) & 63) + (t & 31) * 2; // 5-bit fields weighted up to 6 bits
            if (sum > best)
                best = sum, bestX = x, bestY = y;
        }
    }
    EXPECT_LE(bestX, 16);
    EXPECT_LE(bestY, 16);
    EXPECT_GE(bestX, 12);
    EXPECT_GE(bestY, 12);
}

TEST(EmbeddedCredits, EmptyLineThenCodeGfxZikWithinThirtyOneCharacters)
{
    EXPECT_STREQ(creditLines[0], "");
    const char* prefixes[4] = {"", "Code: ", "Gfx: ", "Zik: "};
    for (int i = 1; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::strncmp(creditLines[i], prefixes[i], std::strlen(prefixes[i])), 0) << creditLines[i];
        EXPECT_GT(std::strlen(creditLines[i]), std::strlen(prefixes[i]));
        EXPECT_LE(std::strlen(creditLines[i]), 31u);
    }
}

bool IsBreak(char c) { return c == ' ' || c == '.' || c == ',' || c == ';' || c == '!' || c == '?'; }

TEST(EmbeddedInfoText, LineStructureAndByteRange)
{
    const char* text = (const char*)data_info_text_txt;
    const uint32_t size = data_info_text_txt_size;
    EXPECT_GE(size, 3000u);
    EXPECT_LE(size, 3600u);
    EXPECT_EQ(std::strlen(text), size); // no NUL inside; the embedded array ends with one

    std::vector<std::string> lines(1);
    int crlf = 0, bareLf = 0, high = 0;
    for (uint32_t i = 0; i < size; i++) {
        uint8_t c = (uint8_t)text[i];
        if (c == '\n') {
            (i > 0 && text[i - 1] == '\r') ? crlf++ : bareLf++;
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += (char)c;
        }
        if (c > 0x7F) {
            high++;
            // Bytes that Windows-1252 leaves undefined would show as the missing glyph.
            EXPECT_TRUE(c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) << int(c);
        }
        EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << "control byte " << int(c) << " at " << i;
    }
    EXPECT_GT(crlf, 0);
    EXPECT_GT(bareLf, 0);
    EXPECT_GE(high, 1);
    EXPECT_LE(high, 10);

    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 32u) << lines[0];
    EXPECT_EQ(lines[1], "Press right mouse button to change music");
    EXPECT_TRUE(lines.back().empty()); // the text ends with a line end

    // Sections framed by rows of 38 '*'; a long paragraph that wraps; a closing run of
    // empty lines, none longer than 14.
    const std::string stars(38, '*');
    int separators = 0;
    size_t longest = 0;
    int run = 0, longestRun = 0;
    for (const std::string& line : lines) {
        if (line == stars)
            separators++;
        longest = std::max(longest, line.size());
        run = line.empty() ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_GE(separators, 4);
    EXPECT_GT(longest, 200u);
    EXPECT_LE(longestRun, 15); // 14 empty lines and the final empty one
    EXPECT_GE(run, 10);

    // No run without a break character wider than the separators, so every line can
    // be broken within the scroller's width at either font size.
    size_t unbroken = 0, widest = 0;
    for (uint32_t i = 0; i < size; i++) {
        char c = text[i];
        unbroken = (IsBreak(c) || c == '\r' || c == '\n') ? 0 : unbroken + 1;
        widest = std::max(widest, unbroken);
    }
    EXPECT_EQ(widest, 38u);
}

} // namespace
