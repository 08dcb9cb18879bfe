#pragma once
// The information text scrolling up through a panel (columns 245..595, rows 74..326) at
// 10 pixels a second, fading in at the bottom and out at the top, over a translucent
// backdrop of 240 wobbling tiles that darkens each pixel exactly once. The text is laid
// out once; lines are rasterised into strips of one R5G6B5 texture only as they come up,
// 18 at a time from a ring of at least 20. Main thread only.
#include <cstdint>

#include "effects/effect_helpers.h"
#include "platform/d3d8/d3d8.h"

constexpr int32_t SCROLL_MIN_LINES = 20;
constexpr int32_t SCROLL_ACTIVE_LINES = 18;
constexpr int32_t BACKDROP_TILES = 240;                                 // 12 rows of 20
constexpr int32_t COS_TABLE_SIZE = COS_TABLE_TURN + COS_TABLE_TURN / 4; // plus a quarter turn for -sin

struct ScrollLine {
    char* text;                 // NUL-terminated, CRs removed
    int32_t pixelWidth;         // sum of (advance + 1) over its characters
    int32_t active;             // 1 while on its way through the panel
    int32_t row;                // texture row of the top of its strip
    float y;                    // the quad covers screen rows y + 74 .. y + 90
    ColorTexVertex vertices[4]; // TL, TR, BL, BR
    ScrollLine* next;           // the ring
};

struct BackdropTile {
    float centreX, centreY; // rest position, screen pixels
    float phase;            // cosine-table steps, never wrapped
    float speed;            // steps per second
    ColorVertex vertices[4];
};

struct InfoScroller {
    IDirect3DTexture8* texture; // square, one level, R5G6B5
    int32_t textureSize;        // 512, or 256 when the device allows no more
    int32_t fontHeight;         // 16 or 8: cell height and strip height
    int32_t lineWidth;          // 350 or 256: wrap width and copied strip width
    int32_t lineCount;
    ScrollLine* firstLine;
    ScrollLine* topLine;
    int32_t nextRow;
    float cosTable[COS_TABLE_SIZE];
    BackdropTile* tiles;

    InfoScroller();
    ~InfoScroller();
    int32_t Init(); // 0, or -1 on failure
    void Draw();
    int32_t LayoutText();
    void RenderLine(ScrollLine* line);
    void InitBackdrop();
    void DrawBackdrop();
};

// The text laid out by InfoScroller::Init: the embedded information text unless a test
// points it elsewhere first. NUL-terminated, Windows-1252, lines end in LF (CR ignored).
extern const char* g_infoText;

// The fade over a position s measured like ScrollLine::y: 0 outside 0..252, rising over
// the first 16 pixels and falling over the last 16.
int32_t ScrollFade(float s);
