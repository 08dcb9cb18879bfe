#pragma once
// The software objects behind the Direct3D 8 interfaces: textures keep their bytes as
// locked (pitch = width * bytes per texel) plus an expanded working copy refreshed on
// UnlockRect; vertex buffers are plain zero-filled bytes that persist between locks.
// Internal to platform/d3d8.
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/raster/raster.h"

struct SoftTexture;

struct SoftSurface final : IDirect3DSurface8 {
    SoftTexture* owner = nullptr;
    ULONG refs = 0;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
};

struct SoftTexture final : IDirect3DTexture8 {
    ULONG refs = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    RasterTexelFormat texelFormat = TEXEL_ARGB8888;
    UINT width = 0, height = 0, bytesPerTexel = 0;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    uint8_t* bytes = nullptr;
    RasterTexture working{};
    bool locked = false;
    SoftSurface surface;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceOut) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
};

struct SoftVertexBuffer final : IDirect3DVertexBuffer8 {
    ULONG refs = 1;
    UINT length = 0;
    uint8_t* bytes = nullptr;
    bool locked = false;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
};

// Null on an unsupported format or when memory runs out.
SoftTexture* CreateSoftTexture(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool);
SoftVertexBuffer* CreateSoftVertexBuffer(UINT length);

// Runs the draws the device has recorded but not yet rasterized (it defers them to the
// points where the frame must be complete); called before a texture they may sample
// changes or goes away. Nothing to do without a device.
void FlushPendingDraws();

// Creates the device on a back buffer of the given size and format (R5G6B5 or
// X8R8G8B8); holds a reference on d3d. Starts the installed presenter.
HRESULT CreateSoftDevice(IDirect3D8* d3d, const D3DPRESENT_PARAMETERS& params, IDirect3DDevice8** device);
