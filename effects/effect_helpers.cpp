#include "effects/effect_helpers.h"

#include <cstring>

#include "platform/d3d8/d3d8_globals.h"
#include "runtime/numeric.h"

namespace {

// The turn the tables are built with, a little below 2 pi. The galaxy's sprite sizes and
// the backdrop's wobble follow from it, and with them every golden image and capture.
constexpr double TABLE_TURN = 6.283184;

// Bytes per texel of the uncompressed formats we copy row by row; 0 when the format
// is compressed or not one we fill.
int32_t BytesPerTexel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// Bytes of one 4x4 block of a compressed format; 0 when the format is not compressed.
uint32_t DxtBlockBytes(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

// Copies the source into the locked level. The source is as large as the caller's
// width and height say, so a level the device made larger is filled only that far:
// reading further would run off the caller's pixels.
bool CopyPixels(const uint8_t* source, int32_t width, int32_t height, const D3DSURFACE_DESC& desc,
                const D3DLOCKED_RECT& locked)
{
    const uint32_t blockBytes = DxtBlockBytes(desc.Format);
    if (blockBytes != 0) {
        uint32_t sourceBytes = (uint32_t)((width + 3) / 4) * (uint32_t)((height + 3) / 4) * blockBytes;
        uint32_t bytes = desc.Size < sourceBytes ? desc.Size : sourceBytes;
        std::memcpy(locked.pBits, source, bytes);
        return true;
    }
    const int32_t texelBytes = BytesPerTexel(desc.Format);
    const uint32_t sourcePitch = (uint32_t)width * (uint32_t)texelBytes;
    const uint32_t rowWidth = desc.Width < (uint32_t)width ? desc.Width : (uint32_t)width;
    const uint32_t rowBytes = rowWidth * (uint32_t)texelBytes;
    const uint32_t rows = desc.Height < (uint32_t)height ? desc.Height : (uint32_t)height;
    if (locked.Pitch < (int32_t)rowBytes)
        return false;
    uint8_t* dest = (uint8_t*)locked.pBits;
    for (uint32_t row = 0; row < rows; row++) {
        std::memcpy(dest + (size_t)row * (size_t)locked.Pitch, source + (size_t)row * sourcePitch, rowBytes);
    }
    return true;
}

} // namespace

int32_t CreateTextureFromPixels(const void* pixels, IDirect3DTexture8** texture, int32_t width, int32_t height,
                                D3DFORMAT format)
{
    if (FAILED(g_device->CreateTexture((UINT)width, (UINT)height, 1, 0, format, D3DPOOL_MANAGED, texture)))
        return -1;
    IDirect3DTexture8* created = *texture;
    IDirect3DSurface8* surface = nullptr;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    bool filled = false;
    if (SUCCEEDED(created->GetSurfaceLevel(0, &surface)) && SUCCEEDED(surface->GetDesc(&desc)) &&
        (BytesPerTexel(desc.Format) != 0 || DxtBlockBytes(desc.Format) != 0) &&
        SUCCEEDED(created->LockRect(0, &locked, nullptr, 0))) {
        bool copied = CopyPixels((const uint8_t*)pixels, width, height, desc, locked);
        filled = SUCCEEDED(created->UnlockRect(0)) && copied;
    }
    if (surface != nullptr)
        surface->Release();
    if (filled)
        return 0;
    // A half-made texture is dropped: the logo panel tries again into the same slot.
    created->Release();
    *texture = nullptr;
    return -1;
}

void BuildCosineTable(float* table, int32_t entries, double amplitude)
{
    for (int32_t n = 0; n < entries; n++) {
        table[n] = (float)(Cos(n * TABLE_TURN / COS_TABLE_TURN) * amplitude);
    }
}
