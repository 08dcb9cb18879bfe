#pragma once
// The device the display set-up would make (640x480 full screen, D32 depth), created
// directly on a chosen back-buffer format, for tests and benchmarks that draw effects
// without the whole start-up. Needs the headless platform installed. Sets g_direct3d and
// g_device; HeadlessCloseDevice releases both. Main thread only.
#include "platform/d3d8/d3d8.h"

bool HeadlessOpenDevice(D3DFORMAT backBuffer);
void HeadlessCloseDevice();
