#include "effects/info_scroller.h"

#include "data/embedded.h"
#include "effects/math3d.h"
#include "effects/text_canvas.h"
#include "platform/d3d8/d3d8_globals.h"
#include "platform/gdi/gdi.h"
#include "runtime/frame_clock.h"
#include "runtime/heap.h"
#include "runtime/random.h"

const char* g_infoText = (const char*)data_info_text_txt;

static constexpr float PANEL_LEFT = 245.0f;
static constexpr float PANEL_RIGHT = 595.0f;
static constexpr float PANEL_TOP = 74.0f;    // screen row of y = 0
static constexpr float SCROLL_SPEED = 10.0f; // pixels per second
// Beyond this a frame would move the newly activated lines past the top as well, and
// the walk would replace lines for ever; 17 line heights keep every new line in place.
static constexpr float MAX_STEP = 16.0f * 17.0f;
static constexpr DWORD FVF_COLOR = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;                   // 0x44
static constexpr DWORD FVF_COLOR_TEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x144

InfoScroller::InfoScroller()
    : texture(nullptr), textureSize(0), fontHeight(0), lineWidth(0), lineCount(0), firstLine(nullptr), topLine(nullptr),
      nextRow(0), cosTable{}, tiles(nullptr)
{}

InfoScroller::~InfoScroller()
{
    if (texture)
        texture->Release();
    MemFree(tiles);
    ScrollLine* line = firstLine;
    for (int32_t i = 0; i < lineCount && line; i++) {
        ScrollLine* next = line->next;
        MemFree(line->text);
        MemFree(line);
        line = next;
    }
}

int32_t InfoScroller::Init()
{
    BuildCosineTable(cosTable, COS_TABLE_SIZE, 1.0);
    InitBackdrop();
    if (!tiles)
        return -1;
    return LayoutText();
}

static bool IsBreak(char c) { return c == ' ' || c == '.' || c == ',' || c == ';' || c == '!' || c == '?'; }

// Appends a line holding [start, end) without its CRs. False when the heap refuses.
static bool AppendLine(InfoScroller* s, ScrollLine** last, const char* start, const char* end, int32_t width)
{
    ScrollLine* line = (ScrollLine*)MemAlloc(sizeof(ScrollLine));
    if (!line)
        return false;
    char* text = (char*)MemAlloc((uint32_t)(end - start) + 1);
    if (!text) {
        MemFree(line);
        return false;
    }
    char* out = text;
    for (const char* p = start; p < end; p++)
        if (*p != '\r')
            *out++ = *p;
    *out = 0;
    line->text = text;
    line->pixelWidth = width;
    float right = (float)s->lineWidth / (float)s->textureSize;
    for (int32_t i = 0; i < 4; i++) {
        ColorTexVertex& v = line->vertices[i];
        v.x = (i & 1) ? PANEL_RIGHT : PANEL_LEFT;
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.u = (i & 1) ? right : 0.0f;
    }
    if (*last)
        (*last)->next = line;
    else
        s->firstLine = line;
    *last = line;
    s->lineCount++;
    return true;
}

int32_t InfoScroller::LayoutText()
{
    D3DCAPS8 caps = {};
    g_device->GetDeviceCaps(&caps);
    if (caps.MaxTextureWidth >= 512) {
        textureSize = 512;
        fontHeight = 16;
        lineWidth = 350;
    } else if (caps.MaxTextureWidth >= 256) {
        textureSize = 256;
        fontHeight = 8;
        lineWidth = 256;
    } else {
        return -1;
    }
    if (FAILED(g_device->CreateTexture(textureSize, textureSize, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture)))
        return -1;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return -1;
    SetMapMode(dc, MM_TEXT);
    HFONT font = CreateTextFont(fontHeight);
    if (!font) {
        DeleteDC(dc);
        return -1;
    }
    SelectObject(dc, font);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    // Advance of each byte: its own extent plus the 1-pixel gap; no kerning.
    int32_t advance[256];
    for (int32_t c = 0; c < 256; c++) {
        char ch = (char)c;
        SIZE extent = {};
        GetTextExtentPoint32A(dc, &ch, 1, &extent);
        advance[c] = extent.cx + 1;
    }
    DeleteObject(font);
    DeleteDC(dc);

    ScrollLine* last = nullptr;
    const char* start = g_infoText;
    for (;;) {
        // Scan while below the width; the character that reaches it is the last scanned.
        int32_t width = 0;
        const char* scan = start;
        while (*scan && *scan != '\n' && width < lineWidth) {
            if (*scan != '\r')
                width += advance[(uint8_t)*scan];
            scan++;
        }
        const char* end;
        const char* next;
        if (width < lineWidth) {
            end = scan;
            next = *scan ? scan + 1 : nullptr;
        } else {
            // Back to the last break character after the line's start; it is lost.
            const char* p = scan;
            end = nullptr;
            while (--p > start) {
                if (*p != '\r')
                    width -= advance[(uint8_t)*p];
                if (IsBreak(*p)) {
                    end = p;
                    break;
                }
            }
            if (!end) {
                // No break: cut before the last scanned character, which is lost.
                end = scan - 1;
                width = 0;
                for (const char* q = start; q < end; q++)
                    if (*q != '\r')
                        width += advance[(uint8_t)*q];
            }
            next = end + 1;
        }
        if (!AppendLine(this, &last, start, end, width))
            return -1;
        if (!next)
            break;
        start = next;
    }
    while (lineCount < SCROLL_MIN_LINES)
        if (!AppendLine(this, &last, "", "", 0))
            return -1;
    last->next = firstLine;
    topLine = firstLine;

    // Line 0 takes the last strip and line k the strip k - 1, so that the strip after
    // the 18th line is the next to hand out.
    ScrollLine* line = firstLine;
    for (int32_t k = 0; k < SCROLL_ACTIVE_LINES; k++, line = line->next) {
        line->y = 260.0f + 16.0f * k;
        line->row = (fontHeight * (16 * k - 16) / 16) & (textureSize - 1);
        line->active = 1;
        RenderLine(line);
    }
    nextRow = (fontHeight * 272 / 16) & (textureSize - 1);
    return 0;
}

void InfoScroller::RenderLine(ScrollLine* line)
{
    TextCanvas canvas;
    D3DLOCKED_RECT locked = {};
    // Without its bitmap, font or lock the strip keeps what it held before.
    if (OpenTextCanvas(&canvas, textureSize, fontHeight)) {
        ClearTextCanvas(&canvas);
        DrawTextCells(&canvas, line->text, (lineWidth - line->pixelWidth) >> 1); // centred within lineWidth
        if (!FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            for (int32_t y = 0; y < fontHeight; y++) {
                const uint8_t* src = canvas.bits + y * textureSize * 4;
                uint16_t* dst = (uint16_t*)((uint8_t*)locked.pBits + (line->row + y) * locked.Pitch);
                for (int32_t c = 0; c < lineWidth; c++) {
                    uint32_t g = src[c * 4]; // blue carries the grey
                    dst[c] = (uint16_t)(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
                }
            }
            texture->UnlockRect(0);
        }
    }
    CloseTextCanvas(&canvas);
    float top = (float)line->row / (float)textureSize;
    float bottom = (float)(line->row + fontHeight) / (float)textureSize;
    line->vertices[0].v = line->vertices[1].v = top;
    line->vertices[2].v = line->vertices[3].v = bottom;
}

void InfoScroller::InitBackdrop()
{
    tiles = (BackdropTile*)MemAlloc(BACKDROP_TILES * sizeof(BackdropTile));
    if (!tiles)
        return;
    for (int32_t r = 0; r < 12; r++) {
        for (int32_t k = 0; k < 20; k++) {
            BackdropTile& t = tiles[r * 20 + k];
            t.centreX = (float)k * 350.0f / 19.0f + 245.0f;
            t.centreY = (float)r * 268.0f / 11.0f + 60.0f;
            // Three draws a tile, in the order phase, magnitude, sign.
            t.phase = (float)RandomNext() * 2048.0f / 32767.0f;
            float m = ((float)RandomNext() / 32767.0f + 0.1f) * 2.0f;
            t.speed = (RandomNext() & 1) ? m + 0.5f : -0.5f - m;
            t.speed *= 325.9494f; // radians per second in table steps (2048 / 2 pi)
            for (int32_t i = 0; i < 4; i++) {
                t.vertices[i].z = 0.5f;
                t.vertices[i].rhw = 1.0f;
                t.vertices[i].diffuse = 0xA0000000u;
            }
        }
    }
}

// Every tile lies at depth 0.5 with depth writes on and the test NOTEQUAL, so the first
// tile at a pixel claims it and the others fail there: the panel is darkened exactly once
// however many tiles overlap. This needs the frame's clear to have set depth 1.0.
void InfoScroller::DrawBackdrop()
{
    IDirect3DDevice8* d = g_device;
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_NOTEQUAL);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetVertexShader(FVF_COLOR);
    if (tiles) {
        float dt = FrameSeconds();
        for (int32_t i = 0; i < BACKDROP_TILES; i++) {
            BackdropTile& t = tiles[i];
            t.phase += dt * t.speed;
            double phase = t.phase;
            auto C = [this](double a) { return cosTable[RoundToInt(a) & 2047]; };
            auto S = [this](double a) { return cosTable[(RoundToInt(a) & 2047) + 512]; };
            float dx = S(phase * 1.99) * C(phase * 2.01) * 10.0f;
            float dy = C(phase * -2.3) * C(phase * 1.97) * 10.0f;
            float scale = S(phase * -1.17) * S(phase) * 0.1f + 1.2f;
            float halfWidth = scale * 16.0f, halfHeight = scale * 21.0f;
            float x = t.centreX + dx, y = t.centreY + dy;
            t.vertices[0].x = t.vertices[2].x = x - halfWidth;
            t.vertices[1].x = t.vertices[3].x = x + halfWidth;
            t.vertices[0].y = t.vertices[1].y = y - halfHeight;
            t.vertices[2].y = t.vertices[3].y = y + halfHeight;
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t.vertices, sizeof(ColorVertex));
        }
    }
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

int32_t ScrollFade(float s)
{
    if (s <= 0.0f)
        return 0;
    if (s <= 16.0f)
        return (int32_t)RoundToInt(s * 255.0f / 16.0f);
    if (s <= 236.0f)
        return 255;
    if (s <= 252.0f)
        return (int32_t)RoundToInt((252.0f - s) * 255.0f / 16.0f);
    return 0;
}

void InfoScroller::Draw()
{
    IDirect3DDevice8* d = g_device;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    DrawBackdrop();

    // Additive: the black of a strip adds nothing.
    d->SetTexture(0, texture);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetVertexShader(FVF_COLOR_TEX);

    float step = FrameSeconds() * SCROLL_SPEED; // a new line every 1.6 s
    if (step > MAX_STEP)
        step = MAX_STEP;
    for (ScrollLine* line = topLine; line && line->active; line = line->next) {
        line->y -= step;
        if (line->y < -16.0f) {
            // It leaves undrawn; the first inactive line after the active run takes the
            // next strip below the last active one.
            line->active = 0;
            ScrollLine* last = line;
            while (last->next->active)
                last = last->next;
            ScrollLine* fresh = last->next;
            if (fresh != line) {
                fresh->active = 1;
                fresh->y = last->y + 16.0f;
                fresh->row = nextRow;
                RenderLine(fresh);
                nextRow = (nextRow + fontHeight) & (textureSize - 1);
            }
            topLine = line->next;
            continue;
        }
        D3DCOLOR top = (D3DCOLOR)ScrollFade(line->y) * 0x01010101u;
        D3DCOLOR bottom = (D3DCOLOR)ScrollFade(line->y + 16.0f) * 0x01010101u;
        line->vertices[0].y = line->vertices[1].y = line->y + PANEL_TOP;
        line->vertices[2].y = line->vertices[3].y = line->y + PANEL_TOP + 16.0f;
        line->vertices[0].diffuse = line->vertices[1].diffuse = top;
        line->vertices[2].diffuse = line->vertices[3].diffuse = bottom;
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, line->vertices, sizeof(ColorTexVertex));
    }

    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
