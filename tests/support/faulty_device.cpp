/*
 * Wraps a Direct3D 8 device, and each texture and vertex buffer it creates, in pass-through
 * objects that check g_deviceFaults before creating textures or vertex buffers, locking them, or
 * reporting caps. Objects handed out by the wrapping device are themselves wrappers, so SetTexture
 * and SetStreamSource unwrap them before passing them to the inner device, which knows only its
 * own objects. Each wrapper owns one reference on its inner object and drops it when its own count
 * reaches zero. ResetDeviceFaults zeroes the whole fault record, the vertex buffer call counter
 * included, and installs WrapWithDeviceFaults.
 */
#include "tests/support/faulty_device.h"

#include "platform/d3d8/adapter_script.h"

DeviceFaults g_deviceFaults{};

namespace {

// Each wrapper holds one reference on what it wraps and frees itself at its own 0.
template <class Interface>
struct Wrapper : Interface {
    Interface* inner;
    // Starts at 1 for the reference the creator hands out; the inner object's own count is never
    // consulted or returned.
    ULONG refs = 1;
    explicit Wrapper(Interface* wrapped) : inner(wrapped) {}
    virtual ~Wrapper() = default;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0) {
            // The inner object is released only once, when the last wrapper reference goes, so it
            // lives exactly as long as its wrapper.
            inner->Release();
            delete this;
        }
        return left;
    }
};

struct FaultyTexture final : Wrapper<IDirect3DTexture8> {
    using Wrapper::Wrapper;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override
    {
        return inner->GetSurfaceLevel(level, surface);
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        if (g_deviceFaults.failTextureLock)
            return D3DERR_INVALIDCALL;
        return inner->LockRect(level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return inner->UnlockRect(level); }
};

struct FaultyVertexBuffer final : Wrapper<IDirect3DVertexBuffer8> {
    using Wrapper::Wrapper;
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        if (g_deviceFaults.failVertexBufferLock)
            return D3DERR_INVALIDCALL;
        return inner->Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return inner->Unlock(); }
};

struct FaultyDevice final : Wrapper<IDirect3DDevice8> {
    using Wrapper::Wrapper;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override
    {
        HRESULT hr = inner->GetDeviceCaps(caps);
        if (FAILED(hr))
            return hr;
        // Zero keeps the device's own value; a nonzero field such as 256 replaces what the inner
        // device reported.
        if (g_deviceFaults.maxTextureWidth)
            caps->MaxTextureWidth = g_deviceFaults.maxTextureWidth;
        if (g_deviceFaults.maxTextureHeight)
            caps->MaxTextureHeight = g_deviceFaults.maxTextureHeight;
        return hr;
    }
    HRESULT Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        return inner->Clear(rectCount, rects, flags, color, z, stencil);
    }
    HRESULT BeginScene() override { return inner->BeginScene(); }
    HRESULT EndScene() override { return inner->EndScene(); }
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) override
    {
        return inner->Present(source, dest, destWindow, dirtyRegion);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        return inner->SetRenderState(state, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        return inner->SetTextureStageState(stage, type, value);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override
    {
        // Textures that did not come from this wrapper, and null, fail the cast and are passed on
        // unchanged.
        FaultyTexture* wrapped = dynamic_cast<FaultyTexture*>(texture);
        return inner->SetTexture(stage, wrapped ? wrapped->inner : texture);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        FaultyVertexBuffer* wrapped = dynamic_cast<FaultyVertexBuffer*>(buffer);
        return inner->SetStreamSource(stream, wrapped ? wrapped->inner : buffer, stride);
    }
    HRESULT SetVertexShader(DWORD fvf) override { return inner->SetVertexShader(fvf); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        return inner->DrawPrimitive(type, startVertex, primitiveCount);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override
    {
        return inner->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        // The faults apply only when an out pointer is given; it is cleared first, so a refused
        // call leaves null behind.
        if (texture) {
            *texture = nullptr;
            // The reported limits hold for creation too, as on a device that has them.
            if ((g_deviceFaults.maxTextureWidth && width > g_deviceFaults.maxTextureWidth) ||
                (g_deviceFaults.maxTextureHeight && height > g_deviceFaults.maxTextureHeight))
                return D3DERR_INVALIDCALL;
            // UNKNOWN is treated as no fault, so a request for that format is never refused here.
            if (g_deviceFaults.failTextureFormat != D3DFMT_UNKNOWN && g_deviceFaults.failTextureFormat == format)
                return D3DERR_NOTAVAILABLE;
        }
        HRESULT hr = inner->CreateTexture(width, height, levels, usage, format, pool, texture);
        // The new wrapper takes over the reference the inner device returned, so the caller
        // releases only the wrapper.
        if (SUCCEEDED(hr))
            *texture = new FaultyTexture(*texture);
        return hr;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override
    {
        if (buffer) {
            *buffer = nullptr;
            // Counted before the check and also for calls that then fail: with
            // failVertexBufferCall 2, the first call succeeds, the second fails and the third
            // succeeds.
            const uint32_t call = ++g_deviceFaults.vertexBufferCalls;
            if (g_deviceFaults.failAllVertexBuffers || g_deviceFaults.failVertexBufferCall == call)
                return D3DERR_OUTOFVIDEOMEMORY;
        }
        HRESULT hr = inner->CreateVertexBuffer(length, usage, fvf, pool, buffer);
        if (SUCCEEDED(hr))
            *buffer = new FaultyVertexBuffer(*buffer);
        return hr;
    }
};

} // namespace

// Each call makes a new wrapper; when its count reaches zero it releases `device`.
IDirect3DDevice8* WrapWithDeviceFaults(IDirect3DDevice8* device) { return new FaultyDevice(device); }

void ResetDeviceFaults()
{
    g_deviceFaults = DeviceFaults{};
    SetDeviceWrapper(WrapWithDeviceFaults);
}
