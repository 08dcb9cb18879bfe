/*
 * Defines the two globals and their only creator and releaser; CreateGlobalDevice sets g_device
 * from its own result alone, so a failed creation leaves it null, never stale.
 */
#include "platform/d3d8/d3d8_globals.h"

IDirect3D8* g_direct3d = nullptr;
IDirect3DDevice8* g_device = nullptr;

HRESULT CreateGlobalDevice(HWND window, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* params)
{
    IDirect3DDevice8* device = nullptr;
    HRESULT result =
        g_direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviorFlags, params, &device);
    g_device = SUCCEEDED(result) ? device : nullptr;
    return result;
}

void ReleaseGlobalDevice()
{
    if (g_device)
        g_device->Release();
    if (g_direct3d)
        g_direct3d->Release();
    g_device = nullptr;
    g_direct3d = nullptr;
}
