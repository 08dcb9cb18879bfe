/*
 * Sets up and drives an offscreen GDI surface for drawing text into 32-bit pixels. OpenTextCanvas
 * builds a memory DC with a top-down DIB and a bold font, and selects both into the DC only when
 * every object was made. ClearTextCanvas zeroes the pixels directly, DrawTextCells writes one
 * glyph at a time and returns the next x, and CloseTextCanvas frees whatever handles exist.
 */
#include "effects/text_canvas.h"

#include <cstring>

HFONT CreateTextFont(int32_t cellHeight)
{
    return CreateFontA(cellHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, VARIABLE_PITCH, "Tahoma");
}

bool OpenTextCanvas(TextCanvas* canvas, int32_t width, int32_t cellHeight)
{
    // Zeroing first leaves every handle null, so a failed open can still be passed to
    // CloseTextCanvas.
    std::memset(canvas, 0, sizeof(*canvas));
    canvas->width = width;
    canvas->dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -TEXT_CANVAS_ROWS; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    canvas->bitmap = CreateDIBSection(canvas->dc, &info, DIB_RGB_COLORS, (void**)&canvas->bits, nullptr, 0);
    SetMapMode(canvas->dc, MM_TEXT);
    canvas->font = CreateTextFont(cellHeight);
    // Checked only after every creation, so the partial results stay in the struct for
    // CloseTextCanvas.
    if (!canvas->dc || !canvas->bitmap || !canvas->bits || !canvas->font)
        return false;
    SelectObject(canvas->dc, canvas->bitmap);
    SelectObject(canvas->dc, canvas->font);
    SetTextColor(canvas->dc, RGB(255, 255, 255));
    SetBkColor(canvas->dc, RGB(0, 0, 0));
    SetTextAlign(canvas->dc, TA_LEFT | TA_TOP);
    return true;
}

// The buffer holds width × 32 rows × 4 bytes; a width of 100 clears 12800 bytes.
void ClearTextCanvas(TextCanvas* canvas) { std::memset(canvas->bits, 0, (size_t)canvas->width * TEXT_CANVAS_ROWS * 4); }

int32_t DrawTextCells(TextCanvas* canvas, const char* text, int32_t x)
{
    for (const char* s = text; *s; s++) {
        SIZE extent = {};
        GetTextExtentPoint32A(canvas->dc, s, 1, &extent);
        ExtTextOutA(canvas->dc, x, 0, ETO_OPAQUE, nullptr, s, 1, nullptr);
        // Advances by the glyph's width plus one pixel, so "ab" at x 0 puts b at width(a) + 1.
        x += extent.cx + 1;
    }
    return x;
}

void CloseTextCanvas(TextCanvas* canvas)
{
    if (canvas->bitmap)
        DeleteObject(canvas->bitmap);
    if (canvas->dc)
        DeleteDC(canvas->dc);
    if (canvas->font)
        DeleteObject(canvas->font);
    // With the handles zeroed, a second close releases nothing.
    std::memset(canvas, 0, sizeof(*canvas));
}
