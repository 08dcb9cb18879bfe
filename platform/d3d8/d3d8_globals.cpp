#include "platform/d3d8/d3d8_globals.h"

IDirect3D8* g_direct3d = nullptr;
IDirect3DDevice8* g_device = nullptr;
