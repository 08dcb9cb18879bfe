#pragma once
// The GDI text calls the effects make, declared with their platform names and values and
// drawn with FreeType from the bold face compiled into the program (never a font found on
// the system). A memory DC draws into a 32-bit DIB section (bytes B, G, R, unused); text
// is greyscale-antialiased and blended over the DIB in text colour, one character cell
// at a time. Any face name maps to that one face. Main thread only.
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

typedef DWORD COLORREF; // 0x00BBGGRR
typedef int INT;

struct GdiObject;
struct GdiDc;
typedef GdiDc* HDC;
typedef GdiObject* HGDIOBJ;
typedef GdiObject* HBITMAP;
typedef GdiObject* HFONT;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return (COLORREF)r | ((COLORREF)g << 8) | ((COLORREF)b << 16); }
constexpr BYTE GetRValue(COLORREF c) { return (BYTE)(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return (BYTE)((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return (BYTE)((c >> 16) & 0xFF); }

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int MM_TEXT = 1;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD VARIABLE_PITCH = 2;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
constexpr UINT CLR_INVALID = 0xFFFFFFFFu;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

struct SIZE {
    LONG cx, cy;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A memory DC holding the stock 1x1 bitmap and the stock font until others are selected.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Only 32 bits per pixel, BI_RGB. The pixels are zero at creation and belong to the bitmap.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int SetMapMode(HDC dc, int mode);
// height > 0: cell height (ascent + descent); < 0: em height; 0: a 16-pixel cell.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object); // the previous object of that kind, or null
BOOL DeleteObject(HGDIOBJ object);            // stock objects are not deleted
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
UINT SetTextAlign(HDC dc, UINT align); // only TA_LEFT | TA_TOP is drawn
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);
