#pragma once
// Fault injection for tests: GDI allocators wrapped in front of the stand-in's own that
// refuse fonts or DIB sections, as a system short of GDI resources would. Zero (the
// default) means never; n means the n-th call from the moment the field is set, and every
// later one, fail. ResetGdiFaults clears the faults and installs the wrappers. Main
// thread only.
#include <cstdint>

struct GdiFaults {
    uint32_t failCreateFontFrom;
    uint32_t failCreateDIBSectionFrom;
};

extern GdiFaults g_gdiFaults;

void ResetGdiFaults();
