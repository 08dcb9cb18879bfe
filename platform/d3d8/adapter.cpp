/*
 * Implements Direct3DCreate8 with an IDirect3D8 whose answers all come from s_adapter, either the
 * default adapter or a test's script, and whose CreateDevice builds the software device and
 * records each call in s_log. Every query reads s_adapter afresh, so SetAdapterScript changes what
 * an object that already exists reports, and it also empties the log. When s_deviceWrapper is set,
 * a created device passes through it and the caller receives whatever it returns. Only the default
 * adapter and the HAL type are served: other adapters are invalid calls or report no modes, and
 * other types are refused.
 */
#include "platform/d3d8/adapter_script.h"

#include "platform/d3d8/presenter.h"
#include "platform/d3d8/software_device.h"

// The adapter reports synthetic modes instead of the desktop's: a real desktop rarely
// offers 640x480, and a refresh above 255 Hz would be filtered out by the ranking. The
// refresh is fixed at 60 Hz; presentation follows the window's vsync anyway.

namespace {

// Builds the adapter used when no script is set: two 640x480 modes that differ only in format, the
// same two formats for CheckDeviceType, and five depth formats. Value-initialisation leaves
// failCreate false and createFailures 0, so creation succeeds by default.
AdapterScript MakeDefaultAdapter()
{
    AdapterScript a{};
    a.modeCount = 2;
    a.modes[0] = {640, 480, 60, D3DFMT_R5G6B5};
    a.modes[1] = {640, 480, 60, D3DFMT_X8R8G8B8};
    a.deviceTypeCount = 2;
    a.deviceTypeFormats[0] = D3DFMT_R5G6B5;
    a.deviceTypeFormats[1] = D3DFMT_X8R8G8B8;
    a.devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    a.depthFormatCount = 5;
    a.depthFormats[0] = D3DFMT_D16;
    a.depthFormats[1] = D3DFMT_D24X8;
    a.depthFormats[2] = D3DFMT_D24S8;
    a.depthFormats[3] = D3DFMT_D24X4S4;
    a.depthFormats[4] = D3DFMT_D32;
    return a;
}

// Each query reads this anew and nothing caches it, so a script set after Direct3DCreate8 already
// applies to the existing object.
AdapterScript s_adapter = MakeDefaultAdapter();
AdapterLog s_log{};
DeviceWrapper s_deviceWrapper = nullptr;

// Linear search bounded by both count and ADAPTER_SCRIPT_MAX, so a script whose count exceeds 32
// is read only up to the end of its array; a count of 0 finds nothing.
bool Contains(const D3DFORMAT* list, uint32_t count, D3DFORMAT f)
{
    for (uint32_t i = 0; i < count && i < ADAPTER_SCRIPT_MAX; ++i) {
        if (list[i] == f)
            return true;
    }
    return false;
}

// Carries only its reference count; everything it reports comes from s_adapter. It deletes itself
// when the count reaches 0, and a device it created keeps it alive through the reference that
// device takes.
struct SoftDirect3D final : IDirect3D8 {
    ULONG refs = 1;

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    UINT GetAdapterModeCount(UINT adapter) override
    {
        if (adapter != D3DADAPTER_DEFAULT)
            return 0;
        // Clamped to ADAPTER_SCRIPT_MAX, e.g. a script claiming 40 modes reports 32, so
        // EnumAdapterModes never indexes past modes.
        return s_adapter.modeCount < ADAPTER_SCRIPT_MAX ? s_adapter.modeCount : ADAPTER_SCRIPT_MAX;
    }

    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* modeOut) override
    {
        // The index is checked against the clamped count, so mode 32 is an invalid call even when
        // the script claims more modes.
        if (adapter != D3DADAPTER_DEFAULT || !modeOut || mode >= GetAdapterModeCount(adapter))
            return D3DERR_INVALIDCALL;
        *modeOut = s_adapter.modes[mode];
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL) override
    {
        if (adapter != D3DADAPTER_DEFAULT)
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // The windowed flag is ignored; the display and back-buffer formats must match exactly, so
        // an R5G6B5 back buffer over an X8R8G8B8 display is refused.
        if (displayFormat != backBufferFormat)
            return D3DERR_NOTAVAILABLE;
        // An empty list accepts every format, but CreateDevice still builds devices only on R5G6B5
        // or X8R8G8B8 back buffers.
        if (s_adapter.deviceTypeCount == 0)
            return D3D_OK;
        return Contains(s_adapter.deviceTypeFormats, s_adapter.deviceTypeCount, displayFormat) ? D3D_OK
                                                                                               : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override
    {
        if (adapter != D3DADAPTER_DEFAULT || !caps)
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        *caps = D3DCAPS8{};
        // Every field not set below reads as zero; MaxTextureWidth and MaxTextureHeight are the
        // limits the software device's CreateTexture enforces.
        caps->DeviceType = type;
        caps->DevCaps = s_adapter.devCaps;
        caps->MaxTextureWidth = 2048;
        caps->MaxTextureHeight = 2048;
        caps->MaxTextureBlendStages = 8;
        caps->MaxSimultaneousTextures = 1;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override
    {
        if (adapter != D3DADAPTER_DEFAULT)
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // Depth-stencil queries accept only surfaces in the script's depth formats; the adapter
        // format argument plays no part in any check here.
        if (usage & D3DUSAGE_DEPTHSTENCIL) {
            if (resourceType != D3DRTYPE_SURFACE)
                return D3DERR_NOTAVAILABLE;
            return Contains(s_adapter.depthFormats, s_adapter.depthFormatCount, checkFormat) ? D3D_OK
                                                                                             : D3DERR_NOTAVAILABLE;
        }
        // Any other usage is judged by resource type and format alone: textures in A8R8G8B8,
        // R5G6B5 or A4R4G4B4, the same three formats for which the device reports a failed texture
        // creation as E_OUTOFMEMORY. Every other resource type is refused.
        if (resourceType == D3DRTYPE_TEXTURE &&
            (checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_R5G6B5 || checkFormat == D3DFMT_A4R4G4B4))
            return D3D_OK;
        return D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT depthStencilFormat) override
    {
        if (adapter != D3DADAPTER_DEFAULT)
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // Only the depth format is checked, against the same list CheckDeviceFormat uses; the
        // render-target format plays no part.
        return Contains(s_adapter.depthFormats, s_adapter.depthFormatCount, depthStencilFormat) ? D3D_OK
                                                                                                : D3DERR_NOTAVAILABLE;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override
    {
        HRESULT hr = D3D_OK;
        // The call number is taken before any validation, so invalid calls are counted and
        // recorded too and use up scripted failures.
        const uint32_t call = s_log.createCalls++;
        if (adapter != D3DADAPTER_DEFAULT || !params || !device) {
            hr = D3DERR_INVALIDCALL;
        } else if (type != D3DDEVTYPE_HAL ||
                   (behaviorFlags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING)) == 0) {
            hr = D3DERR_INVALIDCALL;
        } else if (call < s_adapter.createFailures) {
            hr = D3DERR_NOTAVAILABLE;
        } else {
            hr = CreateSoftDevice(this, *params, device);
            if (SUCCEEDED(hr) && s_deviceWrapper)
                *device = s_deviceWrapper(*device);
        }
        // Records beyond the 32nd are dropped while createCalls keeps counting; params is copied
        // as passed in, or zeroed when it is null.
        if (call < ADAPTER_SCRIPT_MAX) {
            CreateDeviceRecord& r = s_log.calls[call];
            r.behaviorFlags = behaviorFlags;
            r.focusWindow = focusWindow;
            r.params = params ? *params : D3DPRESENT_PARAMETERS{};
            r.result = hr;
        }
        // Every failure path, scripted ones included, leaves *device null whenever the caller gave
        // a place for it.
        if (FAILED(hr) && device)
            *device = nullptr;
        return hr;
    }
};

} // namespace

void SetDeviceWrapper(DeviceWrapper wrap) { s_deviceWrapper = wrap; }

// Copies the script, or rebuilds the default for null, and zeroes the log, so createCalls restarts
// at 0 and scripted failures count from the next call.
void SetAdapterScript(const AdapterScript* script)
{
    s_adapter = script ? *script : MakeDefaultAdapter();
    s_log = AdapterLog{};
}

const AdapterLog& GetAdapterLog() { return s_log; }

// Returns null for any SDK version other than 120, for a script with failCreate, or when no
// presenter can present; otherwise the new object starts with one reference, and the caller owns
// it.
IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || s_adapter.failCreate)
        return nullptr;
    Presenter* presenter = GetPresenter();
    if (!presenter || !presenter->CanPresent())
        return nullptr;
    return new SoftDirect3D();
}
