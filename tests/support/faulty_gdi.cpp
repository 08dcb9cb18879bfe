#include "tests/support/faulty_gdi.h"

#include "platform/gdi/gdi_allocators.h"

GdiFaults g_gdiFaults;

namespace {

uint32_t s_fontCalls, s_dibCalls;

// Calls are counted only while a fault is set, so that the count starts when it is set.
bool InjectedFailure(uint32_t failFrom, uint32_t* calls)
{
    // Clearing a fault restarts its count, so with failFrom 3 set later, calls 1 and 2 pass and
    // call 3 and every later one fail.
    if (failFrom == 0) {
        *calls = 0;
        return false;
    }
    return ++*calls >= failFrom;
}

HBITMAP FaultyCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    if (InjectedFailure(g_gdiFaults.failCreateDIBSectionFrom, &s_dibCalls)) {
        // A refused call also leaves no pixel pointer behind.
        if (bits)
            *bits = nullptr;
        return nullptr;
    }
    return GDI_OWN_ALLOCATORS.createDIBSection(dc, info, usage, bits, section, offset);
}

HFONT FaultyCreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                        DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    if (InjectedFailure(g_gdiFaults.failCreateFontFrom, &s_fontCalls))
        return nullptr;
    return GDI_OWN_ALLOCATORS.createFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                          charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

const GdiAllocators FAULTY_ALLOCATORS = {FaultyCreateDIBSection, FaultyCreateFontA};

} // namespace

void ResetGdiFaults()
{
    g_gdiFaults = GdiFaults{};
    s_fontCalls = 0;
    s_dibCalls = 0;
    SetGdiAllocators(&FAULTY_ALLOCATORS);
}
