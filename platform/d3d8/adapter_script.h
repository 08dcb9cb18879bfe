#pragma once
// A scripted adapter for tests of the display set-up: it replaces the default adapter's
// modes, capabilities, depth formats and CreateDevice outcomes, and records every
// CreateDevice call. The default adapter (no script) offers 640x480 at 60 Hz in R5G6B5
// and X8R8G8B8, hardware T&L and the depth formats D32, D24S8, D24X8, D24X4S4 and D16.
// Main thread only. A device is created only on R5G6B5 or X8R8G8B8 back buffers.
#include <cstdint>

#include "platform/d3d8/d3d8.h"

constexpr uint32_t ADAPTER_SCRIPT_MAX = 32;

struct AdapterScript {
    bool failCreate; // Direct3DCreate8 returns null
    uint32_t modeCount;
    D3DDISPLAYMODE modes[ADAPTER_SCRIPT_MAX];
    uint32_t deviceTypeCount; // formats CheckDeviceType accepts; 0 = every one
    D3DFORMAT deviceTypeFormats[ADAPTER_SCRIPT_MAX];
    DWORD devCaps;             // e.g. D3DDEVCAPS_HWTRANSFORMANDLIGHT
    uint32_t depthFormatCount; // pass both CheckDeviceFormat and CheckDepthStencilMatch
    D3DFORMAT depthFormats[ADAPTER_SCRIPT_MAX];
    uint32_t createFailures; // the first N CreateDevice calls fail
};

struct CreateDeviceRecord {
    DWORD behaviorFlags;
    HWND focusWindow;
    D3DPRESENT_PARAMETERS params;
    HRESULT result;
};

struct AdapterLog {
    uint32_t createCalls; // every call is counted; the first 32 are kept
    CreateDeviceRecord calls[ADAPTER_SCRIPT_MAX];
};

// The script is copied; null restores the default adapter. Clears the log.
void SetAdapterScript(const AdapterScript* script);
const AdapterLog& GetAdapterLog();

// Hands every device CreateDevice makes to `wrap`, and the caller gets what it returns
// (which takes over the device's reference): tests stand a wrapping device in front of
// the software one. Null, the default: the caller gets the software device itself.
typedef IDirect3DDevice8* (*DeviceWrapper)(IDirect3DDevice8* device);
void SetDeviceWrapper(DeviceWrapper wrap);
