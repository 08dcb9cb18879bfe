#pragma once
// The process's Direct3D objects: set once by the display set-up at start-up, released
// by Shutdown (device first). Every effect draws through g_device. Main thread only.
#include "platform/d3d8/d3d8.h"

extern IDirect3D8* g_direct3d;
extern IDirect3DDevice8* g_device;
