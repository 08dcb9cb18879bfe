#pragma once
// The two GDI calls that allocate (DIB sections and fonts) go through this table, so
// that tests can stand a wrapping implementation in front of the stand-in's own, as a
// system short of GDI resources would refuse them. By default, and after
// SetGdiAllocators(nullptr), the calls are the stand-in's own. Main thread only.
#include "platform/gdi/gdi.h"

struct GdiAllocators {
    HBITMAP (*createDIBSection)(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
    HFONT (*createFontA)
    (int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline, DWORD strikeOut,
     DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
};

extern const GdiAllocators GDI_OWN_ALLOCATORS;

// The table is copied; null restores the stand-in's own.
void SetGdiAllocators(const GdiAllocators* allocators);
