#include "effects/logo_panel.h"

#include "data/embedded.h"
#include "effects/credit_lines.h"
#include "effects/effect_helpers.h"
#include "effects/math3d.h"
#include "effects/text_canvas.h"
#include "platform/d3d8/d3d8_globals.h"
#include "platform/gdi/gdi.h"
#include "runtime/frame_clock.h"
#include "runtime/heap.h"

static constexpr int32_t TEXTURE_SIZE = 256;
static constexpr int32_t LOGO_BYTES = TEXTURE_SIZE * TEXTURE_SIZE * 4;
static constexpr int32_t FIRST_TEXT_ROW = 128; // line i fills rows 128 + 16i .. 143 + 16i
static constexpr int32_t LINE_ROWS = 16;
static constexpr DWORD FVF_TEX = D3DFVF_XYZRHW | D3DFVF_TEX1;                        // 0x104
static constexpr DWORD FVF_COLOR = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;                   // 0x44
static constexpr DWORD FVF_COLOR_TEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x144

LogoPanel::LogoPanel()
    : texture(nullptr), logoQuad(nullptr), bandQuad(nullptr), lineQuad(nullptr),
      textureFormat(0), lineWidths{0, 0, 0, 0}, currentLine(3), lineTimer(10.0f)
{}

LogoPanel::~LogoPanel()
{
    if (texture)
        texture->Release();
    if (logoQuad)
        logoQuad->Release();
    if (bandQuad)
        bandQuad->Release();
    if (lineQuad)
        lineQuad->Release();
}

static inline uint32_t To4Bits(uint32_t c) { return (uint32_t)RoundToInt(c * 15.0L / 255.0L); }

// The 16-bit fallback of the logo: every channel rounded to 4 bits, same row order.
static int32_t CreateFallbackTexture(IDirect3DTexture8** texture)
{
    uint16_t* texels = (uint16_t*)MemAlloc(TEXTURE_SIZE * TEXTURE_SIZE * 2);
    if (!texels)
        return -1;
    const uint8_t* src = data_logo_bin;
    for (int32_t i = 0; i < TEXTURE_SIZE * TEXTURE_SIZE; i++, src += 4) {
        uint32_t b = To4Bits(src[0]), g = To4Bits(src[1]), r = To4Bits(src[2]), a = To4Bits(src[3]);
        texels[i] = (uint16_t)(a * 4096 + r * 256 + g * 16 + b);
    }
    int32_t result = CreateTextureFromPixels(texels, texture, TEXTURE_SIZE, TEXTURE_SIZE, D3DFMT_A4R4G4B4);
    MemFree(texels);
    return result;
}

// Rasterises `count` strings, one after another, into the texture rows of lines
// firstLine.. and records their widths. Each character is measured and drawn on its own
// with a 1-pixel gap after it; the width counts the gap after the last one too.
static void RenderTextLines(IDirect3DTexture8* texture, int32_t textureFormat, const char* const* strings,
                            int32_t count, int32_t firstLine, int32_t* widths)
{
    if (!texture)
        return;
    TextCanvas canvas;
    D3DLOCKED_RECT locked = {};
    // Without a DC, a bitmap, a font or the lock nothing is drawn: the rows and widths
    // keep what they held.
    if (OpenTextCanvas(&canvas, TEXTURE_SIZE, LINE_ROWS) && !FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (int32_t i = 0; i < count; i++) {
            ClearTextCanvas(&canvas);
            widths[i] = DrawTextCells(&canvas, strings[i], 0);
            uint8_t* rowBase = (uint8_t*)locked.pBits + (FIRST_TEXT_ROW + (firstLine + i) * LINE_ROWS) * locked.Pitch;
            for (int32_t y = 0; y < LINE_ROWS; y++) {
                const uint8_t* src = canvas.bits + y * TEXTURE_SIZE * 4;
                uint8_t* dst = rowBase + y * locked.Pitch;
                if (textureFormat == D3DFMT_A8R8G8B8) {
                    uint32_t* texel = (uint32_t*)dst;
                    for (int32_t c = 0; c < TEXTURE_SIZE; c++)
                        texel[c] = src[c * 4] * 0x01010101u; // blue carries the grey
                } else {
                    uint16_t* texel = (uint16_t*)dst;
                    for (int32_t c = 0; c < TEXTURE_SIZE; c++)
                        texel[c] = (uint16_t)(To4Bits(src[c * 4]) * 0x1111u);
                }
            }
        }
        texture->UnlockRect(0);
    }
    CloseTextCanvas(&canvas);
}

int32_t LogoPanel::Init()
{
    if (!g_device)
        return -1;
    textureFormat = D3DFMT_A8R8G8B8;
    if (data_logo_bin_size < (uint32_t)LOGO_BYTES ||
        CreateTextureFromPixels(data_logo_bin, &texture, TEXTURE_SIZE, TEXTURE_SIZE, D3DFMT_A8R8G8B8) != 0) {
        if (texture) { // never left behind by a failed fill, but a retry must not leak it
            texture->Release();
            texture = nullptr;
        }
        if (data_logo_bin_size < (uint32_t)LOGO_BYTES || CreateFallbackTexture(&texture) != 0)
            return -1;
        textureFormat = D3DFMT_A4R4G4B4;
    }
    RenderCreditLines();

    BYTE* data = nullptr;
    if (FAILED(g_device->CreateVertexBuffer(4 * sizeof(TexVertex), 0, FVF_TEX, D3DPOOL_DEFAULT, &logoQuad)) ||
        FAILED(logoQuad->Lock(0, 0, &data, 0)))
        return -1;
    // The picture's 180x64 texels land one to one on 16..196 x 408..472.
    const TexVertex logo[4] = {
        {16.0f, 408.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {196.0f, 408.0f, 0.0f, 1.0f, 0.703125f, 0.0f},
        {16.0f, 472.0f, 0.0f, 1.0f, 0.0f, 0.25f},
        {196.0f, 472.0f, 0.0f, 1.0f, 0.703125f, 0.25f},
    };
    TexVertex* tv = (TexVertex*)data;
    for (int32_t i = 0; i < 4; i++)
        tv[i] = logo[i];
    logoQuad->Unlock();

    if (FAILED(g_device->CreateVertexBuffer(4 * sizeof(ColorVertex), 0, FVF_COLOR, D3DPOOL_DEFAULT, &bandQuad)) ||
        FAILED(bandQuad->Lock(0, 0, &data, 0)))
        return -1;
    const ColorVertex band[4] = {
        {0.0f, 424.0f, 0.0f, 1.0f, 0xA0000000u},
        {640.0f, 424.0f, 0.0f, 1.0f, 0xA0000000u},
        {0.0f, 456.0f, 0.0f, 1.0f, 0xA0000000u},
        {640.0f, 456.0f, 0.0f, 1.0f, 0xA0000000u},
    };
    ColorVertex* cv = (ColorVertex*)data;
    for (int32_t i = 0; i < 4; i++)
        cv[i] = band[i];
    bandQuad->Unlock();

    if (FAILED(
            g_device->CreateVertexBuffer(4 * sizeof(ColorTexVertex), 0, FVF_COLOR_TEX, D3DPOOL_DEFAULT, &lineQuad)) ||
        FAILED(lineQuad->Lock(0, 0, &data, 0)))
        return -1;
    // A 16-pixel strip centred in the band; x, colour, u and v follow the line cycle.
    ColorTexVertex* lv = (ColorTexVertex*)data;
    for (int32_t i = 0; i < 4; i++) {
        lv[i].y = i < 2 ? 432.0f : 448.0f;
        lv[i].z = 0.0f;
        lv[i].rhw = 1.0f;
    }
    lineQuad->Unlock();
    return 0;
}

void LogoPanel::RenderCreditLines()
{
    const char* lines[4] = {creditLines[0], creditLines[1], creditLines[2], creditLines[3]};
    RenderTextLines(texture, textureFormat, lines, 4, 0, lineWidths);
}

void LogoPanel::SetTuneTitle(const char* title)
{
    if (!title)
        return;
    RenderTextLines(texture, textureFormat, &title, 1, 3, &lineWidths[3]);
}

// Each line comes in from the right over 2 s while fading up, stands right-aligned for
// 3 s, then slides left while fading out for 1 s; the lines follow each other every 6 s.
void LogoPanel::AnimateLine()
{
    BYTE* data = nullptr;
    if (!lineQuad || FAILED(lineQuad->Lock(0, 0, &data, 0)))
        return;
    ColorTexVertex* v = (ColorTexVertex*)data;
    lineTimer += FrameSeconds();
    if (lineTimer >= 6.0f) {
        currentLine = (currentLine + 1) & 3;
        float w = (float)lineWidths[currentLine];
        float top = (float)(FIRST_TEXT_ROW + LINE_ROWS * currentLine) / 256.0f;
        v[0].u = v[2].u = 0.0f;
        v[1].u = v[3].u = w / 256.0f;
        v[0].v = v[1].v = top + 0.001953125f; // half a texel: row centres
        v[2].v = v[3].v = top + 0.0625f;
        lineTimer = 0.0f; // the excess over 6 s is dropped
    }
    float t = lineTimer;
    float w = (float)lineWidths[currentLine];
    float left, right;
    int32_t level;
    if (t < 2.0f) {
        float slide = (w + 16.0f) * (t + 2.0f) / 4.0f;
        left = 640.0f - slide;
        right = w + 640.0f - slide;
        level = (int32_t)RoundToInt(t * 255.0f / 2.0f);
    } else if (t < 5.0f) {
        left = 640.0f - w - 16.0f;
        right = 624.0f;
        level = 255;
    } else {
        // Subtracted from last frame's positions: the slide gathers speed with every
        // frame and so depends on the frame rate.
        float shift = (t - 5.0f) * 4.0f;
        left = v[0].x - shift;
        right = v[1].x - shift;
        level = (int32_t)RoundToInt((6.0f - t) * 255.0f);
    }
    D3DCOLOR color = (D3DCOLOR)level * 0x01010101u;
    v[0].x = v[2].x = left;
    v[1].x = v[3].x = right;
    for (int32_t i = 0; i < 4; i++)
        v[i].diffuse = color;
    lineQuad->Unlock();
    g_device->SetVertexShader(FVF_COLOR_TEX);
    g_device->SetStreamSource(0, lineQuad, sizeof(ColorTexVertex));
    g_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void LogoPanel::Draw()
{
    IDirect3DDevice8* d = g_device;
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // The band: untextured, so it shows its diffuse, black at alpha 160.
    d->SetVertexShader(FVF_COLOR);
    d->SetStreamSource(0, bandQuad, sizeof(ColorVertex));
    d->SetTexture(0, nullptr);
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetTexture(0, texture);
    // Drawn with the modulation the galaxy left on stage 0 and last frame's filtering.
    AnimateLine();

    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    d->SetVertexShader(FVF_TEX);
    d->SetStreamSource(0, logoQuad, sizeof(TexVertex));
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // What the scroller and the next frame's galaxy expect to find.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
}
