// The info text scroller through the software device: line breaking on a text of known
// advances, the ring and its strips, the fade, lines leaving in long frames, the 256
// path, the failures, and what reaches the screen at 0.75, 0.875 and 4.0 seconds.
#include "effects/info_scroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/logo_panel.h"
#include "soft_device_frame.h"

namespace {

// Advances at 13 ppem plus the 1-pixel gap: 'i' 5, 'H' 11, 'a' 9, 'g' 9, ' ' 5, '.' 5.
// 70 'i' make 350, the line width: the scan stops after the 70th.
std::string Is(int n) { return std::string((size_t)n, 'i'); }

class InfoScrollerTest : public SoftDeviceTest {
protected:
    void TearDown() override
    {
        g_infoText = saved;
        SoftDeviceTest::TearDown();
    }
    const char* saved = g_infoText;

    struct Line {
        std::string text;
        int32_t width;
    };
    static std::vector<Line> Lines(const InfoScroller& s)
    {
        std::vector<Line> out;
        const ScrollLine* l = s.firstLine;
        for (int32_t i = 0; i < s.lineCount; i++, l = l->next)
            out.push_back({l->text, l->pixelWidth});
        EXPECT_EQ(l, s.firstLine); // the ring closes after lineCount lines
        return out;
    }
    static int32_t ActiveCount(const InfoScroller& s)
    {
        int32_t n = 0;
        const ScrollLine* l = s.firstLine;
        for (int32_t i = 0; i < s.lineCount; i++, l = l->next)
            n += l->active;
        return n;
    }
    static ScrollLine* At(const InfoScroller& s, int k)
    {
        ScrollLine* l = s.firstLine;
        while (k--)
            l = l->next;
        return l;
    }
};

TEST_F(InfoScrollerTest, BreaksLinesAsLaidDown)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Line> lines; // then empty lines up to 20
    };
    std::vector<Case> cases = {
        {"padding", "Ha", {{"Ha", 20}}},
        {"final LF gives an empty line", "Ha\n", {{"Ha", 20}, {"", 0}}},
        {"CR ignored anywhere", "Ha\r\ng\ri\r", {{"Ha", 20}, {"gi", 14}}},
        {"empty source lines are gaps", "a\n\n\ng", {{"a", 9}, {"", 0}, {"", 0}, {"g", 9}}},
        // 60 'i' (300), break, 'i' until the scan passes 350: the break is lost
        {"break at space", Is(60) + " " + Is(20), {{Is(60), 300}, {Is(20), 100}}},
        {"break at .", Is(60) + "." + Is(20), {{Is(60), 300}, {Is(20), 100}}},
        {"break at ,", Is(60) + "," + Is(20), {{Is(60), 300}, {Is(20), 100}}},
        {"break at ;", Is(60) + ";" + Is(20), {{Is(60), 300}, {Is(20), 100}}},
        {"break at !", Is(60) + "!" + Is(20), {{Is(60), 300}, {Is(20), 100}}},
        {"break at ?", Is(60) + "?" + Is(20), {{Is(60), 300}, {Is(20), 100}}},
        {"last break wins", Is(20) + " " + Is(20) + " " + Is(40), {{Is(20) + " " + Is(20), 205}, {Is(40), 200}}},
        // no break: cut before the 70th character, which is lost
        {"long run", Is(100), {{Is(69), 345}, {Is(30), 150}}},
        {"break at the line's start does not count",
         std::string(".") + Is(80),
         {{std::string(".") + Is(68), 345}, {Is(11), 55}}},
        {"CR inside a long run", Is(30) + "\r" + Is(70), {{Is(30) + Is(39), 345}, {Is(30), 150}}},
        // the scan ends on the break: the next line starts at the NUL and is empty
        {"overflow at the last character", Is(69) + " ", {{Is(69), 345}, {"", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_infoText = c.text.c_str();
        InfoScroller s;
        ASSERT_EQ(s.Init(), 0);
        std::vector<Line> lines = Lines(s);
        ASSERT_EQ(s.lineCount, 20);
        for (size_t i = 0; i < lines.size(); i++) {
            Line want = i < c.lines.size() ? c.lines[i] : Line{"", 0};
            EXPECT_EQ(lines[i].text, want.text) << i;
            EXPECT_EQ(lines[i].width, want.width) << i;
        }
    }
}

TEST_F(InfoScrollerTest, EmbeddedTextMakesMoreThanTwentyLines)
{
    InfoScroller s;
    ASSERT_EQ(s.Init(), 0);
    std::vector<Line> lines = Lines(s);
    ASSERT_GT(s.lineCount, 20);
    EXPECT_EQ(lines[1].text, "Press right mouse button to change music");
    for (const Line& l : lines) {
        EXPECT_LT(l.width, 350);
        EXPECT_EQ(l.text.find('\r'), std::string::npos);
    }
}

TEST_F(InfoScrollerTest, FirstEighteenLinesAreActiveOnTheirStrips)
{
    struct Case {
        DWORD maxWidth;
        int32_t size, font, width, lastStrip, nextRow;
        float uRight;
    } cases[] = {
        {0, 512, 16, 350, 496, 272, 0.68359375f}, // the default 2048
        {512, 512, 16, 350, 496, 272, 0.68359375f},
        {511, 256, 8, 256, 248, 136, 1.0f},
        {256, 256, 8, 256, 248, 136, 1.0f},
    };
    g_infoText = "one\ntwo";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxWidth);
        ResetDeviceFaults();
        g_deviceFaults.maxTextureWidth = c.maxWidth;
        InfoScroller s;
        ASSERT_EQ(s.Init(), 0);
        EXPECT_EQ(s.textureSize, c.size);
        EXPECT_EQ(s.fontHeight, c.font);
        EXPECT_EQ(s.lineWidth, c.width);
        EXPECT_EQ(s.nextRow, c.nextRow);
        EXPECT_EQ(s.topLine, s.firstLine);
        for (int k = 0; k < 20; k++) {
            ScrollLine* l = At(s, k);
            EXPECT_EQ(l->active, k < 18 ? 1 : 0) << k;
            if (k >= 18)
                continue;
            EXPECT_FLOAT_EQ(l->y, 260.0f + 16.0f * k);
            EXPECT_EQ(l->row, k == 0 ? c.lastStrip : (k - 1) * c.font);
            EXPECT_FLOAT_EQ(l->vertices[0].v, (float)l->row / c.size);
            EXPECT_FLOAT_EQ(l->vertices[3].v, (float)(l->row + c.font) / c.size);
            EXPECT_FLOAT_EQ(l->vertices[0].x, 245.0f);
            EXPECT_FLOAT_EQ(l->vertices[3].x, 595.0f);
            EXPECT_FLOAT_EQ(l->vertices[3].u, c.uRight);
        }
    }
}

TEST_F(InfoScrollerTest, FadeRisesAndFallsOverSixteenPixels)
{
    struct Case {
        float s;
        int32_t b;
    } cases[] = {
        {-5.0f, 0},    {0.0f, 0},     {1.0f, 16},               // 15.94
        {8.0f, 128},   {16.0f, 255},  {16.5f, 255},             // 127.5 -> 128, ties to even
        {236.0f, 255}, {237.0f, 239}, {244.0f, 128},            // 239.06; 127.5 -> 128
        {251.0f, 16},  {252.0f, 0},   {300.0f, 0},   {0.5f, 8}, // 7.97
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(ScrollFade(c.s), c.b);
    }
}

TEST_F(InfoScrollerTest, StripsAreHandedOutInTurn)
{
    g_infoText = "a\nb\nc"; // padded to 20: the ring wraps round every 20 lines
    InfoScroller s;
    ASSERT_EQ(s.Init(), 0);
    Tick(0.0);
    Frame([&] { s.Draw(); });
    int32_t expectRow = 272;
    int leaves = 0;
    for (int frame = 0; frame < 400 && leaves < 70; frame++) {
        ScrollLine* top = s.topLine;
        Tick(0.5); // 5 px a frame
        Frame([&] { s.Draw(); });
        if (s.topLine == top)
            continue;
        leaves++;
        EXPECT_EQ(top->active, 0);
        // The newcomer is the last of the 18 and holds the strip after the previous one.
        ScrollLine* l = s.topLine;
        for (int k = 0; k < 17; k++) {
            ASSERT_EQ(l->active, 1);
            EXPECT_NEAR(l->next->y - l->y, 16.0f, 1e-3) << k;
            l = l->next;
        }
        EXPECT_EQ(l->row, expectRow);
        EXPECT_EQ(l->next->active, 0);
        expectRow = (expectRow + 16) & 511;
        ASSERT_EQ(ActiveCount(s), 18);
    }
    EXPECT_EQ(leaves, 70);
}

TEST_F(InfoScrollerTest, SeveralLinesLeaveInOneLongFrame)
{
    std::string text;
    for (int i = 0; i < 25; i++)
        text += "a\n";
    g_infoText = text.c_str();
    InfoScroller s;
    ASSERT_EQ(s.Init(), 0);
    for (int i = 0; i < 2; i++) {
        Tick(13.75); // after both: line k at 16k - 15, none below -16 yet
        Frame([&] { s.Draw(); });
    }
    EXPECT_EQ(s.topLine, s.firstLine);
    Tick(4.0); // 40 px more: lines 0, 1 and 2 pass -16 (-55, -39, -23), line 3 stays (-7)
    Frame([&] { s.Draw(); });
    EXPECT_EQ(s.topLine, At(s, 3));
    EXPECT_FLOAT_EQ(At(s, 3)->y, -7.0f);
    // The newcomers follow line 17 (257 before this frame's step), 16 apart, then move too.
    const float y[] = {233.0f, 249.0f, 265.0f};
    const int32_t row[] = {272, 288, 304};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(At(s, 18 + k)->active, 1);
        EXPECT_FLOAT_EQ(At(s, 18 + k)->y, y[k]);
        EXPECT_EQ(At(s, 18 + k)->row, row[k]);
    }
    EXPECT_EQ(s.nextRow, 320);
    EXPECT_EQ(ActiveCount(s), 18);
    // A frame of 1000 s moves the text by at most 17 lines (272 px) and comes back;
    // more would carry every newcomer past the top too, and the walk would never end.
    Tick(1000.0);
    Frame([&] { s.Draw(); });
    EXPECT_EQ(ActiveCount(s), 18);
    EXPECT_GE(s.topLine->y, -16.0f);
}

TEST_F(InfoScrollerTest, InitFailsWithoutItsResources)
{
    struct Case {
        const char* name;
        DWORD maxWidth;
        D3DFORMAT refused;
        uint32_t fontFails;
    } cases[] = {
        {"maximum texture width 255", 255, D3DFMT_UNKNOWN, 0},
        {"no R5G6B5 texture", 0, D3DFMT_R5G6B5, 0},
        {"no font", 0, D3DFMT_UNKNOWN, 1},
    };
    g_infoText = "a";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDeviceFaults();
        ResetGdiFaults();
        g_deviceFaults.maxTextureWidth = c.maxWidth;
        g_deviceFaults.failTextureFormat = c.refused;
        g_gdiFaults.failCreateFontFrom = c.fontFails;
        InfoScroller* s = new InfoScroller();
        EXPECT_EQ(s->Init(), -1);
        delete s; // frees what was made before the failure
    }
}

TEST_F(InfoScrollerTest, LogoTextureStillWorksWhereTheScrollerCannot)
{
    LogoPanel panel;
    EXPECT_EQ(panel.Init(), 0);
    g_deviceFaults.maxTextureWidth = 255; // reported from now on
    InfoScroller s;
    EXPECT_EQ(s.Init(), -1);
}

// Panel interior: the backdrop's wobbling edges stay outside these columns.
constexpr int X0 = 270, X1 = 570;

TEST_F(InfoScrollerTest, FirstLineShowsAfterPointEightSecondsAndIsFullAtFour)
{
    InfoScroller s;
    ASSERT_EQ(s.Init(), 0);
    // 0.75 s: line 0 at y = 252.5, every fade level 0. The backdrop alone: each pixel
    // darkened exactly once however many tiles overlap it.
    Tick(0.75);
    Frame([&] { s.Draw(); });
    for (int y = 74; y < 326; y++)
        for (int x = X0; x < X1; x++)
            ASSERT_TRUE(Near(Pixel(x, y), DARKENED_RGB)) << x << "," << y;
    for (int y = 74; y < 360; y++) // background red is 0: any red is text
        for (int x = X0; x < X1; x++)
            ASSERT_EQ(Pixel(x, y) >> 16, 0u) << x << "," << y;
    // 0.875 s: y = 251.25, its top at fade 12 and its foot at 0: a faint first light.
    Tick(0.125);
    Frame([&] { s.Draw(); });
    int lit = 0;
    for (int y = 300; y < 360; y++)
        for (int x = X0; x < X1; x++)
            lit += (Pixel(x, y) >> 16) != 0;
    EXPECT_GT(lit, 0);
    // 4.0 s: y = 220, rows 294..309 at full level; nothing above them.
    Tick(3.125);
    Frame([&] { s.Draw(); });
    EXPECT_FLOAT_EQ(s.firstLine->y, 220.0f);
    int brightest = 0;
    for (int y = 80; y < 310; y++)
        for (int x = X0; x < X1; x++) {
            uint32_t p = Pixel(x, y);
            if (y < 294) {
                ASSERT_TRUE(Near(p, DARKENED_RGB)) << x << "," << y;
            } else if ((int)(p >> 16) > brightest) {
                brightest = (int)(p >> 16);
            }
        }
    EXPECT_GE(brightest, 250); // white glyph stems added to the backdrop
}

TEST_F(InfoScrollerTest, SmallTexturePathStretchesStripsOverTheSameQuad)
{
    g_deviceFaults.maxTextureWidth = 256;
    InfoScroller s;
    ASSERT_EQ(s.Init(), 0);
    Tick(4.0);
    Frame([&] { s.Draw(); });
    int lit = 0;
    for (int y = 80; y < 310; y++)
        for (int x = X0; x < X1; x++) {
            bool text = (Pixel(x, y) >> 16) != 0;
            if (y < 294) {
                ASSERT_FALSE(text) << x << "," << y;
            }
            lit += text;
        }
    EXPECT_GT(lit, 50);
}

} // namespace

namespace {

// The backdrop: 12 rows of 20 tiles from (245, 60) to (595, 328), random phases and
// speeds of 0.7 to 2.7 radians a second either way, and at phase 0 the wobble reduces
// to dy = 10 and scale 1.2 (C(0) = 1, S(0) = cos of a quarter turn = 0).
TEST_F(InfoScrollerTest, BackdropTilesRestOnTheGridAndWobbleAsDrawn)
{
    g_infoText = "a";
    InfoScroller s;
    ASSERT_EQ(s.Init(), 0);
    ASSERT_NE(s.tiles, nullptr);
    struct Centre {
        int tile;
        float x, y;
    } centres[] = {{0, 245.0f, 60.0f},
                   {19, 595.0f, 60.0f},
                   {220, 245.0f, 328.0f},
                   {239, 595.0f, 328.0f},
                   {1 * 20 + 1, 245.0f + 350.0f / 19.0f, 60.0f + 268.0f / 11.0f}};
    for (const Centre& c : centres) {
        SCOPED_TRACE(c.tile);
        EXPECT_FLOAT_EQ(s.tiles[c.tile].centreX, c.x);
        EXPECT_FLOAT_EQ(s.tiles[c.tile].centreY, c.y);
    }
    for (int i = 0; i < BACKDROP_TILES; i++) {
        const BackdropTile& t = s.tiles[i];
        EXPECT_GE(t.phase, 0.0f);
        EXPECT_LE(t.phase, 2048.0f);
        EXPECT_GE(std::fabs(t.speed), 0.7f * 325.9494f - 0.01f) << i;
        EXPECT_LE(std::fabs(t.speed), 2.7f * 325.9494f + 0.01f) << i;
        for (const ColorVertex& v : t.vertices) {
            EXPECT_EQ(v.z, 0.5f);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.diffuse, 0xA0000000u);
        }
    }

    // Tile 0 reaches phase 0 in this frame (-100 + 0.5 x 200); tile 239 stays there.
    s.tiles[0].phase = -100.0f;
    s.tiles[0].speed = 200.0f;
    s.tiles[239].phase = 0.0f;
    s.tiles[239].speed = 0.0f;
    const float speed5 = s.tiles[5].speed, phase5 = s.tiles[5].phase;
    Tick(0.5);
    Frame([&] { s.DrawBackdrop(); });
    EXPECT_FLOAT_EQ(s.tiles[5].phase, phase5 + 0.5f * speed5);
    struct Corner {
        int tile, vertex;
        float x, y;
    } corners[] = {
        // half width 1.2 x 16 = 19.2, half height 1.2 x 21 = 25.2, centre 10 lower
        {0, 0, 225.8f, 44.8f}, {0, 1, 264.2f, 44.8f},    {0, 2, 225.8f, 95.2f},
        {0, 3, 264.2f, 95.2f}, {239, 0, 575.8f, 312.8f}, {239, 3, 614.2f, 363.2f},
    };
    for (const Corner& c : corners) {
        SCOPED_TRACE(testing::Message() << c.tile << "/" << c.vertex);
        EXPECT_NEAR(s.tiles[c.tile].vertices[c.vertex].x, c.x, 1e-3);
        EXPECT_NEAR(s.tiles[c.tile].vertices[c.vertex].y, c.y, 1e-3);
    }
}

} // namespace
