#pragma once
// The process's Direct3D objects: set once by the display set-up at start-up, released
// by Shutdown (device first). Every effect draws through g_device. Main thread only.
#include "platform/d3d8/d3d8.h"

extern IDirect3D8* g_direct3d;
extern IDirect3DDevice8* g_device;

// The one writer of g_device: creates the default adapter's HAL device on g_direct3d
// (which must exist) into it, or leaves it null and returns the failure.
HRESULT CreateGlobalDevice(HWND window, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* params);
// Releases g_device, then g_direct3d (Shutdown's order), and clears both.
void ReleaseGlobalDevice();
