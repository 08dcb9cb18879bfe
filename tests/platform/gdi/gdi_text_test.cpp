// Text through the GDI stand-in: sizes and advances of the compiled-in bold face, where a
// glyph lands in the DIB, the per-cell erase of ETO_OPAQUE and the white-over blend.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/gdi.h"
#include "tests/support/faulty_gdi.h"

namespace {

constexpr int W = 64, H = 32;

struct TextDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    uint8_t* bits = nullptr;

    explicit TextDc(int cellHeight, LONG dibHeight = -H)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = W;
        info.bmiHeader.biHeight = dibHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
        SetMapMode(dc, MM_TEXT);
        font = CreateFontA(cellHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Tahoma");
        SelectObject(dc, bitmap);
        SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    ~TextDc()
    {
        DeleteObject(bitmap);
        DeleteObject(font);
        DeleteDC(dc);
    }
    // Top-down DIB: row 0 first. Grey = the blue byte.
    uint8_t Grey(int x, int y) const { return bits[(y * W + x) * 4]; }
    int32_t Cx(char c) const
    {
        SIZE s = {};
        GetTextExtentPoint32A(dc, &c, 1, &s);
        return s.cx;
    }
    void Draw(int x, char c, UINT options = ETO_OPAQUE) { ExtTextOutA(dc, x, 0, options, nullptr, &c, 1, nullptr); }
    // Bounding box of every non-zero pixel; false when there is none.
    bool Ink(int* left, int* top, int* right, int* bottom) const
    {
        *left = W, *top = H, *right = -1, *bottom = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (Grey(x, y)) {
                    *left = x < *left ? x : *left;
                    *right = x > *right ? x : *right;
                    *top = y < *top ? y : *top;
                    *bottom = y > *bottom ? y : *bottom;
                }
        return *right >= 0;
    }
};

TEST(GdiText, AdvancesAndCellAt16PixelsAre13Ppem)
{
    TextDc t(16);
    ASSERT_NE(t.font, nullptr);
    struct Case {
        char c;
        int32_t cx;
    } cases[] = {{'H', 10}, {'a', 8}, {'g', 8}, {'i', 4}, {' ', 4}, {'.', 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        SIZE s = {};
        ASSERT_TRUE(GetTextExtentPoint32A(t.dc, &c.c, 1, &s));
        EXPECT_EQ(s.cx, c.cx);
        EXPECT_EQ(s.cy, 16); // the cell: ascent 13 + descent 3
    }
    SIZE s = {};
    GetTextExtentPoint32A(t.dc, "Hagi. ", 6, &s); // no kerning: the plain sum
    EXPECT_EQ(s.cx, 10 + 8 + 8 + 4 + 4 + 4);
}

TEST(GdiText, EightPixelCellAt7Ppem)
{
    TextDc t(8);
    SIZE s = {};
    GetTextExtentPoint32A(t.dc, "H", 1, &s);
    EXPECT_EQ(s.cy, 8);
    // 7 ppem is about half of 13: every advance shrinks, none vanishes.
    EXPECT_GT(s.cx, 0);
    EXPECT_LT(s.cx, 10);
    // A capital stands on the baseline at row 7 (ascent 7).
    t.Draw(0, 'H');
    int l, tp, r, b;
    ASSERT_TRUE(t.Ink(&l, &tp, &r, &b));
    EXPECT_EQ(b, 6);
}

TEST(GdiText, GlyphSitsOnTheBaselineInsideItsCell)
{
    TextDc t(16);
    t.Draw(5, 'H');
    int l, tp, r, b;
    ASSERT_TRUE(t.Ink(&l, &tp, &r, &b));
    EXPECT_EQ(b, 12); // baseline at y + ascent = 13; the capital's ink ends just above
    EXPECT_GE(tp, 3); // cap height about 0.73 em = 9.5 px
    EXPECT_LE(tp, 4);
    EXPECT_GE(l, 5);  // no left overhang for 'H'
    EXPECT_LT(r, 15); // inside its 10-pixel advance
    int white = 0;    // a full-coverage stem reaches white
    for (int x = l; x <= r; x++)
        white += t.Grey(x, 8) == 255;
    EXPECT_GE(white, 1);
}

TEST(GdiText, DescenderIsDrawnBelowTheBaseline)
{
    TextDc t(16);
    t.Draw(0, 'g');
    int l, tp, r, b;
    ASSERT_TRUE(t.Ink(&l, &tp, &r, &b));
    EXPECT_GE(b, 15); // rows 13.. hold the descender
    EXPECT_LE(b, 16);
}

TEST(GdiText, OpaqueFillsExactlyTheCellBeforeDrawing)
{
    TextDc t(16);
    std::memset(t.bits, 0xFF, W * H * 4);
    const int x = 20, cx = t.Cx('i'); // 4
    t.Draw(x, 'i');
    for (int y = 0; y < H; y++) {
        for (int c = 0; c < W; c++) {
            bool inCell = c >= x && c < x + cx && y < 16;
            if (!inCell) {
                EXPECT_EQ(t.Grey(c, y), 255) << c << "," << y;
            }
        }
    }
    // Inside the cell, black except the ink: the space has none at all.
    std::memset(t.bits, 0xFF, W * H * 4);
    t.Draw(x, ' ');
    for (int y = 0; y < 16; y++)
        for (int c = x; c < x + t.Cx(' '); c++)
            EXPECT_EQ(t.Grey(c, y), 0);
    EXPECT_EQ(t.Grey(x - 1, 0), 255);
    EXPECT_EQ(t.Grey(x + t.Cx(' '), 0), 255);
    EXPECT_EQ(t.Grey(x, 16), 255);
}

TEST(GdiText, NextCellErasesOverhangButNotTheGap)
{
    // At 7 ppem 'T' inks one column past its advance, into its gap: a next cell starting
    // right there wipes that ink, one starting after the gap leaves it.
    TextDc a(8), b(8);
    int cx = a.Cx('T');
    a.Draw(0, 'T');
    b.Draw(0, 'T');
    uint8_t gap[8];
    int ink = 0;
    for (int y = 0; y < 8; y++)
        ink += (gap[y] = a.Grey(cx, y)) != 0;
    ASSERT_GT(ink, 0);
    a.Draw(cx, ' ');
    b.Draw(cx + 1, ' ');
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(a.Grey(cx, y), 0);
        EXPECT_EQ(b.Grey(cx, y), gap[y]);
    }
    // A left overhang ('A' at 13 ppem reaches one column left) is drawn after the
    // previous cell's fill and so lands in the previous glyph's gap.
    TextDc c(16);
    c.Draw(0, 'H');
    int hx = c.Cx('H');
    for (int y = 0; y < 16; y++)
        ASSERT_EQ(c.Grey(hx, y), 0);
    c.Draw(hx + 1, 'A');
    int left = 0;
    for (int y = 0; y < 16; y++)
        left += c.Grey(hx, y) != 0;
    EXPECT_GT(left, 0);
}

TEST(GdiText, InkBlendsWhiteOverWhatIsThere)
{
    // Without ETO_OPAQUE a second pass blends over the first: d' = d + c(255 - d)/255.
    TextDc once(16), twice(16);
    once.Draw(2, 'a', 0);
    twice.Draw(2, 'a', 0);
    twice.Draw(2, 'a', 0);
    int partial = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint32_t c = once.Grey(x, y);
            EXPECT_EQ(twice.Grey(x, y), c + c * (255 - c) / 255) << x << "," << y;
            partial += c > 0 && c < 255;
            EXPECT_EQ(once.bits[(y * W + x) * 4 + 1], c); // green and red carry the same grey
            EXPECT_EQ(once.bits[(y * W + x) * 4 + 2], c);
        }
    EXPECT_GT(partial, 4); // antialiased, not 1-bit
}

TEST(GdiText, Windows1252BytesMapToTheirCharacters)
{
    TextDc t(16);
    // 0x80 is the euro sign in cp1252 (a C1 control in Latin-1); 0xE9 is e acute.
    struct Case {
        uint8_t byte;
        const char* name;
    } cases[] = {{0x80, "euro"}, {0xE9, "e acute"}, {0x93, "left double quote"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(t.bits, 0, W * H * 4);
        char ch = (char)c.byte;
        EXPECT_GT(t.Cx(ch), 0);
        t.Draw(0, ch);
        int l, tp, r, b;
        EXPECT_TRUE(t.Ink(&l, &tp, &r, &b));
    }
    // The quote sits high in the cell, unlike a glyph-0 box.
    std::memset(t.bits, 0, W * H * 4);
    t.Draw(0, (char)0x93);
    int l, tp, r, b;
    t.Ink(&l, &tp, &r, &b);
    EXPECT_LT(b, 8);
}

TEST(GdiText, BottomUpDibStoresTheTopRowLast)
{
    TextDc up(16, H), down(16, -H);
    up.Draw(0, 'H');
    down.Draw(0, 'H');
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            EXPECT_EQ(up.bits[((H - 1 - y) * W + x) * 4], down.Grey(x, y));
}

TEST(GdiText, RefusedResourcesComeBackNull)
{
    ResetGdiFaults();
    g_gdiFaults.failCreateFontFrom = 2;
    HFONT first = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                              "Tahoma");
    HFONT second = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY,
                               VARIABLE_PITCH, "Tahoma");
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    DeleteObject(first);
    g_gdiFaults.failCreateDIBSectionFrom = 1;
    BITMAPINFO info = {};
    info.bmiHeader = {40, 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = (void*)1;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    ResetGdiFaults();
    info.bmiHeader.biBitCount = 24; // only 32-bit DIBs are drawn into
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

} // namespace
