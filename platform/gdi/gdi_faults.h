#pragma once
// Fault injection for tests: makes the GDI stand-in refuse fonts or DIB sections, as a
// system short of GDI resources would. Zero (the default) means never; n means the n-th
// call from now and every later one fail. Main thread only.
#include <cstdint>

struct GdiFaults {
    uint32_t failCreateFontFrom;
    uint32_t failCreateDIBSectionFrom;
};

extern GdiFaults g_gdiFaults;

void ResetGdiFaults();
