#include "platform/d3d8/software_device.h"

#include <cstdlib>

// Only level 0 exists (every texture is created with one level). Locks always cover the
// whole level; the expanded copy the rasterizer samples is rebuilt at UnlockRect.

SoftTexture* CreateSoftTexture(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool)
{
    RasterTexelFormat texel;
    UINT bpp;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        texel = TEXEL_ARGB8888;
        bpp = 4;
        break;
    case D3DFMT_R5G6B5:
        texel = TEXEL_RGB565;
        bpp = 2;
        break;
    case D3DFMT_A4R4G4B4:
        texel = TEXEL_ARGB4444;
        bpp = 2;
        break;
    default:
        return nullptr;
    }
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
        return nullptr;
    SoftTexture* t = new SoftTexture();
    t->format = format;
    t->texelFormat = texel;
    t->width = width;
    t->height = height;
    t->bytesPerTexel = bpp;
    t->usage = usage;
    t->pool = pool;
    t->surface.owner = t;
    t->bytes = (uint8_t*)std::calloc((size_t)width * height, bpp);
    t->working.width = (int32_t)width;
    t->working.height = (int32_t)height;
    t->working.texels = (float*)std::calloc((size_t)width * height * 4, sizeof(float));
    t->working.quads = (uint8_t*)std::malloc((size_t)TexelQuadBytes((int32_t)width, (int32_t)height));
    if (!t->bytes || !t->working.texels || !t->working.quads) {
        std::free(t->bytes);
        std::free(t->working.texels);
        std::free(t->working.quads);
        delete t;
        return nullptr;
    }
    // Zero texels of 565 read as opaque black, so expand the zero fill too.
    ExpandTexels(&t->working, t->bytes, texel);
    return t;
}

ULONG SoftTexture::AddRef() { return ++refs; }

ULONG SoftTexture::Release()
{
    const ULONG left = --refs;
    if (left == 0) {
        FlushPendingDraws(); // draws recorded earlier may still sample it
        std::free(bytes);
        std::free(working.texels);
        std::free(working.quads);
        delete this;
    }
    return left;
}

HRESULT SoftTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceOut)
{
    if (!surfaceOut || level != 0)
        return D3DERR_INVALIDCALL;
    surface.AddRef();
    *surfaceOut = &surface;
    return D3D_OK;
}

HRESULT SoftTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD)
{
    if (!lockedRect || level != 0 || locked)
        return D3DERR_INVALIDCALL;
    // The draws recorded so far see the texture as it was.
    FlushPendingDraws();
    uint8_t* base = bytes;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)width || rect->bottom > (LONG)height ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        base += ((size_t)rect->top * width + rect->left) * bytesPerTexel;
    }
    lockedRect->Pitch = (int32_t)(width * bytesPerTexel);
    lockedRect->pBits = base;
    locked = true;
    return D3D_OK;
}

HRESULT SoftTexture::UnlockRect(UINT level)
{
    if (level != 0 || !locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    ExpandTexels(&working, bytes, texelFormat);
    return D3D_OK;
}

// A level's surface shares the texture's life: while anyone holds the surface, the
// surface holds the texture.
ULONG SoftSurface::AddRef()
{
    if (refs++ == 0)
        owner->AddRef();
    return refs;
}

ULONG SoftSurface::Release()
{
    if (refs == 0)
        return 0;
    const ULONG left = --refs;
    if (left == 0)
        owner->Release();
    return left;
}

HRESULT SoftSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = owner->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = owner->usage;
    desc->Pool = owner->pool;
    desc->Size = owner->width * owner->height * owner->bytesPerTexel;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = owner->width;
    desc->Height = owner->height;
    return D3D_OK;
}
