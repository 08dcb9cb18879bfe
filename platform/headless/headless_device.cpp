/*
 * Fills present parameters for a 640x480 back buffer of the chosen format with D32 depth, then
 * builds the global device through CreateGlobalDevice.
 */
#include "platform/headless/headless_device.h"

#include "platform/d3d8/d3d8_globals.h"

bool HeadlessOpenDevice(D3DFORMAT backBuffer)
{
    g_direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g_direct3d)
        return false;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.BackBufferFormat = backBuffer;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D32;
    params.FullScreen_RefreshRateInHz = 60;
    // Passes a null first argument; returns true only when CreateGlobalDevice does not report
    // failure.
    return !FAILED(CreateGlobalDevice(nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params));
}

void HeadlessCloseDevice() { ReleaseGlobalDevice(); }
