#pragma once
// Puts a full-screen 640x480 device on g_window: ranks the adapter's usable modes and
// creates the device on the best one that works. Returns only with g_direct3d and
// g_device set; otherwise it leaves through Shutdown with "DirectX 8 needed" or
// "No valid video mode found". Main thread, once, at start-up.
#include <cstdint>

#include "platform/d3d8/d3d8.h"

void SetupDisplayDevice();
// 0 with the chosen depth format in *depthFormat, or -1 when none fits.
int32_t PickDepthFormat(D3DFORMAT displayFormat, D3DFORMAT* depthFormat);
