/*
 * Implements a small memory-only subset of GDI: memory DCs, 32-bit DIB sections and one font built
 * from an embedded TrueType face, with text measured and drawn through FreeType. Handles are
 * pointers to GdiDc and GdiObject. CreateCompatibleDC starts a DC on shared stock objects,
 * SelectObject swaps in a DIB or a font, and GetTextExtentPoint32A and ExtTextOutA then read the
 * DC's selections. ExtTextOutA blends antialiased glyph coverage into the selected bitmap's BGRX
 * pixels. DIB and font creation go through a replaceable allocator pair, and the FreeType library
 * and the stock objects live for the whole process.
 */
#include "platform/gdi/gdi.h"

#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "data/embedded.h"
#include "platform/gdi/gdi_allocators.h"

// The kind tag lets SelectObject pick the DC slot and lets DeleteObject release a FreeType face
// only for fonts.
enum : uint32_t { GDI_BITMAP = 1, GDI_FONT = 2 };

// One struct serves bitmaps and fonts alike, and HGDIOBJ, HBITMAP and HFONT are used directly as
// pointers to it. Created objects come from calloc, so the fields of the other kind stay zero.
struct GdiObject {
    uint32_t kind;
    uint8_t stock; // never deleted
    // Bitmap: top row first; pitch is negative for a bottom-up DIB.
    int32_t width, height, pitch;
    uint8_t* topRow;
    // Owns the pixel block that DeleteObject frees; topRow points into it. It is null for fonts
    // and the stock bitmap.
    uint8_t* storage;
    // Font.
    FT_Face face;
    // cellHeight is the rounded ascent plus the separately rounded descent, in pixels, and
    // GetTextExtentPoint32A reports it as cy.
    int32_t cellHeight, ascent;
    int16_t advances[256]; // cx per byte, -1 until measured
};

// The selected bitmap and font are borrowed: DeleteDC frees only this struct.
struct GdiDc {
    GdiObject* bitmap;
    GdiObject* font;
    COLORREF textColor, bkColor;
    // Stored and returned by SetTextAlign, but drawing never reads it.
    UINT align;
    int mapMode;
};

// A fresh memory DC holds a 1x1 monochrome bitmap and the system font; these stand in.
static uint8_t s_stockPixel[4];
// A 1x1 bitmap with pitch 4 over s_stockPixel, marked stock, so DeleteObject returns TRUE for it
// without freeing anything.
static GdiObject s_stockBitmap = {GDI_BITMAP, 1, 1, 1, 4, s_stockPixel, nullptr, nullptr, 0, 0, {}};
// The stock font has no face, so its advances are 0, its cell height is 0, and ExtTextOutA only
// does the opaque fill.
static GdiObject s_stockFont = {GDI_FONT, 1, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, {}};

// The one FreeType library, made on first use and kept for the life of the process.
static FT_Library s_library;

// A failed init leaves s_library null, so the next call tries again.
static FT_Library Library()
{
    if (!s_library && FT_Init_FreeType(&s_library) != 0)
        s_library = nullptr;
    return s_library;
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined bytes, drawn as glyph 0.
static const uint16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes 0x00..0x7F and 0xA0..0xFF are passed through unchanged as character codes; 0x80..0x9F are
// looked up in CP1252_HIGH, so 0x85 reads entry 5. Undefined entries return glyph 0 without asking
// the face.
static FT_UInt GlyphIndex(FT_Face face, uint8_t byte)
{
    uint32_t code = byte;
    if (byte >= 0x80 && byte <= 0x9F) {
        code = CP1252_HIGH[byte - 0x80];
        if (code == 0)
            return 0;
    }
    // FT_Get_Char_Index gives 0 for codes the charmap lacks, which selects the face's missing
    // glyph.
    return FT_Get_Char_Index(face, code);
}

// Outlines only: the face's 1-bit strikes at 9..16 ppem would give aliased glyphs with
// narrower advances. LIGHT snaps vertically only, which keeps advances close to the
// design widths.
static constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;

// Measures a byte's advance on first use and caches it. A failed load is cached as 0 and is not
// retried. The 26.6 advance is rounded to the nearest pixel: 600 becomes (600 + 32) >> 6 = 9.
static int32_t Advance(GdiObject* font, uint8_t byte)
{
    if (!font->face)
        return 0;
    // Negative means unmeasured; OwnCreateFontA's 0xFF fill makes every entry -1.
    if (font->advances[byte] < 0) {
        int32_t cx = 0;
        if (FT_Load_Glyph(font->face, GlyphIndex(font->face, byte), LOAD_FLAGS) == 0)
            cx = (int32_t)((font->face->glyph->advance.x + 32) >> 6);
        font->advances[byte] = (int16_t)cx;
    }
    return font->advances[byte];
}

// The argument is ignored. Because of calloc, align starts at 0.
HDC CreateCompatibleDC(HDC)
{
    GdiDc* dc = (GdiDc*)std::calloc(1, sizeof(GdiDc));
    if (!dc)
        return nullptr;
    dc->bitmap = &s_stockBitmap;
    dc->font = &s_stockFont;
    dc->textColor = 0;        // black
    dc->bkColor = 0x00FFFFFF; // white
    dc->mapMode = MM_TEXT;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE;
    std::free(dc);
    return TRUE;
}

// Accepts only uncompressed 32-bit single-plane DIBs with DIB_RGB_COLORS and no section handle;
// anything else returns null with *bits null. The 16384 caps keep the pitch, at most 65536 bytes,
// within int32_t.
static HBITMAP OwnCreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 16384 || h.biHeight > 16384 || h.biHeight < -16384)
        return nullptr;
    int32_t width = h.biWidth;
    int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    GdiObject* bmp = (GdiObject*)std::calloc(1, sizeof(GdiObject));
    uint8_t* storage = (uint8_t*)std::calloc((size_t)width * height, 4);
    if (!bmp || !storage) {
        std::free(bmp);
        std::free(storage);
        return nullptr;
    }
    bmp->kind = GDI_BITMAP;
    bmp->width = width;
    bmp->height = height;
    bmp->storage = storage;
    // Example: width 2, height 3, bottom-up gives pitch -8 and topRow = storage + 16, so row y
    // starts at storage + 16 - 8y and row 2 is the first row in memory.
    if (h.biHeight < 0) {
        bmp->pitch = width * 4;
        bmp->topRow = storage;
    } else {
        bmp->pitch = -width * 4;
        bmp->topRow = storage + (size_t)(height - 1) * width * 4;
    }
    // Callers get the start of memory, which is the bottom row for a bottom-up DIB.
    if (bits)
        *bits = storage;
    return bmp;
}

int SetMapMode(HDC dc, int mode)
{
    if (!dc)
        return 0;
    int previous = dc->mapMode;
    dc->mapMode = mode; // only MM_TEXT (one unit = one pixel, y down) is ever used
    return previous;
}

// Rounds half up in 64 bits. Example: 1000 units at 12 ppem with 2048 per em gives (12000 + 1024)
// / 2048 = 6.
static int32_t ScaleRounded(uint32_t units, int32_t ppem, int32_t upem)
{
    return (int32_t)(((int64_t)units * ppem + upem / 2) / upem);
}

// Uses only height. Every call opens a new FT_Face on the embedded data, and the returned object
// owns that face.
static HFONT OwnCreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                            LPCSTR)
{
    FT_Library library = Library();
    if (!library)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data_tahomabd_ttf, (FT_Long)data_tahomabd_ttf_size, 0, &face) != 0)
        return nullptr;

    // GDI matches a positive height against the cell (usWinAscent + usWinDescent, each
    // scaled and rounded) and takes the largest size that fits.
    int32_t upem = face->units_per_EM ? face->units_per_EM : 2048;
    // Without a usable OS/2 table, FreeType's ascender and descender are used. The descender is
    // negative, so it is negated, and both values are clamped at 0.
    uint32_t ascentUnits = (uint32_t)(face->ascender > 0 ? face->ascender : 0);
    uint32_t descentUnits = (uint32_t)(face->descender < 0 ? -face->descender : 0);
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    // FreeType sets version 0xFFFF when the OS/2 table is missing.
    if (os2 && os2->version != 0xFFFF) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
    }
    int32_t ppem;
    // A negative height is the character height and becomes the ppem directly, so -11 gives 11.
    if (height < 0) {
        ppem = -height;
    } else {
        // Height 0 means a 16-pixel cell. The search runs from the cell size down; if nothing
        // fits, ppem stays 1. Example with usWinAscent 2000, usWinDescent 500 and 2048 units per
        // em, cell 16: n=14 gives 14+3=17, which is too tall, and n=13 gives 13+3=16, so ppem is
        // 13.
        int32_t cell = height == 0 ? 16 : height;
        ppem = 1;
        for (int32_t n = cell; n >= 1; n--) {
            if (ScaleRounded(ascentUnits, n, upem) + ScaleRounded(descentUnits, n, upem) <= cell) {
                ppem = n;
                break;
            }
        }
    }
    GdiObject* font = (GdiObject*)std::calloc(1, sizeof(GdiObject));
    // No object will own the face on this path, so it is freed here.
    if (!font || FT_Set_Pixel_Sizes(face, 0, (FT_UInt)ppem) != 0) {
        std::free(font);
        FT_Done_Face(face);
        return nullptr;
    }
    font->kind = GDI_FONT;
    font->face = face;
    // Not face->size->metrics: with embedded strikes those report the strike's values.
    font->ascent = ScaleRounded(ascentUnits, ppem, upem);
    font->cellHeight = font->ascent + ScaleRounded(descentUnits, ppem, upem);
    std::memset(font->advances, 0xFF, sizeof font->advances);
    return font;
}

// Returns the object previously selected in the same slot so callers can restore it. The DC keeps
// the pointer itself. For a null argument or an unknown kind it returns null and leaves the DC
// unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    GdiObject* previous;
    if (object->kind == GDI_BITMAP) {
        previous = dc->bitmap;
        dc->bitmap = object;
    } else if (object->kind == GDI_FONT) {
        previous = dc->font;
        dc->font = object;
    } else {
        return nullptr;
    }
    return previous;
}

// Stock objects report success untouched. Fonts have null storage, so only their face and struct
// are released.
BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    if (object->stock)
        return TRUE;
    if (object->kind == GDI_FONT && object->face)
        FT_Done_Face(object->face);
    std::free(object->storage);
    std::free(object);
    return TRUE;
}

// Keeps only the low 24 bits and returns the previous colour; a null DC gets CLR_INVALID.
// SetBkColor follows the same rules.
COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0x00FFFFFF;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc)
        return GDI_ERROR;
    UINT previous = dc->align;
    dc->align = align;
    return previous;
}

// cx is the plain sum of cached per-byte advances, with no kerning. cy is always the font's cell
// height; count 0 gives cx 0.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
    if (!dc || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    GdiObject* font = dc->font;
    int32_t cx = 0;
    for (int i = 0; i < count; i++)
        cx += Advance(font, (uint8_t)text[i]);
    size->cx = cx;
    size->cy = font->cellHeight;
    return TRUE;
}

struct ClipBox {
    int32_t left, top, right, bottom; // right and bottom exclusive
};

// Writes B, G, R, 0 with no bounds checks, so callers must pass a box already clipped to the
// bitmap, as Intersect(whole, ...) does.
static void FillBox(GdiObject* bmp, ClipBox box, COLORREF color)
{
    uint8_t b = GetBValue(color), g = GetGValue(color), r = GetRValue(color);
    for (int32_t y = box.top; y < box.bottom; y++) {
        // The signed pitch makes row y address correctly for both top-down and bottom-up bitmaps.
        uint8_t* p = bmp->topRow + (ptrdiff_t)y * bmp->pitch + (ptrdiff_t)box.left * 4;
        for (int32_t x = box.left; x < box.right; x++, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0;
        }
    }
}

// Disjoint inputs collapse to zero size so the fill loops do not run. Example: {0,0,10,10} with
// {20,0,30,10} gives left 20, right 10, and right is raised to 20.
static ClipBox Intersect(ClipBox a, ClipBox b)
{
    ClipBox c = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                 a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

// Coverage c (0..255) pulls each channel towards the text colour: d += c * (t - d) / 255,
// linear, no gamma. Over black in white this is d + c * (255 - d) / 255.
static inline uint8_t Over(uint8_t d, uint8_t t, uint32_t c)
{
    // Examples: d=0, t=255, c=128 gives 128. d=255, t=0, c=128 gives 255 - 128 = 127, because the
    // negative quotient truncates toward zero.
    return (uint8_t)(d + (int32_t)c * ((int32_t)t - (int32_t)d) / 255);
}

// Places the coverage bitmap with its top-left corner at (left, top), clipped to clip. The fourth
// byte of each pixel is left untouched.
static void DrawGlyph(GdiObject* bmp, ClipBox clip, const FT_Bitmap& glyph, int32_t left, int32_t top, COLORREF color)
{
    uint8_t tb = GetBValue(color), tg = GetGValue(color), tr = GetRValue(color);
    int32_t rows = (int32_t)glyph.rows, cols = (int32_t)glyph.width;
    ClipBox box = Intersect(clip, ClipBox{left, top, left + cols, top + rows});
    for (int32_t y = box.top; y < box.bottom; y++) {
        int32_t r = y - top;
        // For a negative pitch, top row r is read at row rows-1-r, counted from the buffer start
        // with the positive stride.
        const uint8_t* src = glyph.pitch >= 0 ? glyph.buffer + (ptrdiff_t)r * glyph.pitch
                                              : glyph.buffer + (ptrdiff_t)(rows - 1 - r) * -glyph.pitch;
        uint8_t* dst = bmp->topRow + (ptrdiff_t)y * bmp->pitch;
        for (int32_t x = box.left; x < box.right; x++) {
            uint32_t c = src[x - left];
            // Zero coverage leaves the pixel as it was.
            if (c == 0)
                continue;
            uint8_t* p = dst + (ptrdiff_t)x * 4;
            p[0] = Over(p[0], tb, c);
            p[1] = Over(p[1], tg, c);
            p[2] = Over(p[2], tr, c);
        }
    }
}

// (x, y) is the top-left of the first cell (TA_LEFT | TA_TOP); the baseline lies at
// y + ascent. ETO_OPAQUE without a rectangle fills the text's cells, [x, x + width) by
// [y, y + cell), before any ink is drawn; ink is not clipped to the cells.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx)
{
    // count 0 with null text is accepted and still performs the opaque fill.
    if (!dc || (count > 0 && !text))
        return FALSE;
    GdiObject* bmp = dc->bitmap;
    GdiObject* font = dc->font;
    ClipBox whole = {0, 0, bmp->width, bmp->height};
    int32_t total = 0;
    // The total uses the caller's dx entries when they are given and the font advances otherwise.
    // Only the unrectangled opaque box uses it. Without dx, this loop also caches each byte's
    // advance before drawing.
    for (UINT i = 0; i < count; i++)
        total += dx ? dx[i] : Advance(font, (uint8_t)text[i]);
    if (options & ETO_OPAQUE) {
        // With a rectangle the whole rectangle is filled, not just the text cells.
        ClipBox box = rect ? ClipBox{rect->left, rect->top, rect->right, rect->bottom}
                           : ClipBox{x, y, x + total, y + font->cellHeight};
        FillBox(bmp, Intersect(whole, box), dc->bkColor);
    }
    ClipBox clip = whole;
    // ETO_CLIPPED without a rectangle leaves clipping at the bitmap bounds.
    if ((options & ETO_CLIPPED) && rect)
        clip = Intersect(whole, ClipBox{rect->left, rect->top, rect->right, rect->bottom});
    if (!font->face)
        return TRUE;
    int32_t pen = x;
    for (UINT i = 0; i < count; i++) {
        uint8_t byte = (uint8_t)text[i];
        FT_Face face = font->face;
        // Glyphs that fail to load or render, or that come out in a non-gray mode, are skipped,
        // but the pen still advances.
        if (FT_Load_Glyph(face, GlyphIndex(face, byte), LOAD_FLAGS) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
            face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            FT_GlyphSlot slot = face->glyph;
            // bitmap_top is measured upward from the baseline. Example: y=10, ascent 13,
            // bitmap_top 9 puts the glyph's top row at 14.
            DrawGlyph(bmp, clip, slot->bitmap, pen + slot->bitmap_left, y + font->ascent - slot->bitmap_top,
                      dc->textColor);
        }
        // Drawing happens before this line because Advance may load a glyph into the same slot.
        // Without dx, the advances are already cached.
        pen += dx ? dx[i] : Advance(font, byte);
    }
    return TRUE;
}

// GDI_OWN_ALLOCATORS is the default pair; s_allocators is the working copy that SetGdiAllocators
// replaces.
const GdiAllocators GDI_OWN_ALLOCATORS = {OwnCreateDIBSection, OwnCreateFontA};
static GdiAllocators s_allocators = {OwnCreateDIBSection, OwnCreateFontA};

// The table is copied, so the caller's struct need not outlive the call; null restores the
// defaults.
void SetGdiAllocators(const GdiAllocators* allocators) { s_allocators = allocators ? *allocators : GDI_OWN_ALLOCATORS; }

// Creation is delegated to whichever pair SetGdiAllocators last installed, and CreateFontA below
// does the same.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    return s_allocators.createDIBSection(dc, info, usage, bits, section, offset);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face)
{
    return s_allocators.createFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
}
