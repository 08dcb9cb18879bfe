#pragma once
// Where the text effects rasterise: a memory DC holding a top-down 32-bit DIB 32 rows
// high and the bold "Tahoma" face at a cell height, set up for white text on black with
// the cell's top-left as the reference point. Text goes in one character at a time with
// a 1-pixel gap after each, the spacing the layout measures. The grey of a pixel is its
// blue byte. Main thread only; a canvas lives only while one text is drawn.
#include <cstdint>

#include "platform/gdi/gdi.h"

constexpr int32_t TEXT_CANVAS_ROWS = 32;

struct TextCanvas {
    HDC dc;
    HBITMAP bitmap;
    HFONT font;
    uint8_t* bits; // width x TEXT_CANVAS_ROWS pixels of B, G, R, unused
    int32_t width;
};

HFONT CreateTextFont(int32_t cellHeight);
// False when the DC, the bitmap or the font could not be made; CloseTextCanvas still
// releases whatever was.
bool OpenTextCanvas(TextCanvas* canvas, int32_t width, int32_t cellHeight);
void ClearTextCanvas(TextCanvas* canvas);
// Draws `text` from x on, a character at a time; returns x after the last character's gap.
int32_t DrawTextCells(TextCanvas* canvas, const char* text, int32_t x);
void CloseTextCanvas(TextCanvas* canvas);
