#include "platform/d3d8/software_device.h"

#include <cstdlib>

// Contents persist between locks whatever the flags: DISCARD is accepted and ignored,
// because callers rewrite only part of a buffer after a discard lock.

SoftVertexBuffer* CreateSoftVertexBuffer(UINT length)
{
    if (length == 0)
        return nullptr;
    SoftVertexBuffer* vb = new SoftVertexBuffer();
    vb->length = length;
    vb->bytes = (uint8_t*)std::calloc(length, 1);
    if (!vb->bytes) {
        delete vb;
        return nullptr;
    }
    return vb;
}

ULONG SoftVertexBuffer::AddRef() { return ++refs; }

ULONG SoftVertexBuffer::Release()
{
    const ULONG left = --refs;
    if (left == 0) {
        std::free(bytes);
        delete this;
    }
    return left;
}

HRESULT SoftVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    if (offset > length || (size != 0 && size > length - offset))
        return D3DERR_INVALIDCALL;
    *data = bytes + offset;
    locked = true;
    return D3D_OK;
}

HRESULT SoftVertexBuffer::Unlock()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
}
