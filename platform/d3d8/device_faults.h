#pragma once
// Fault injection for tests of the effects: make the software device refuse some
// texture formats or vertex buffers, or report other texture limits. Set the fields of
// g_deviceFaults before the calls under test; ResetDeviceFaults restores "no faults".
// Counters run from the last reset. Main thread only.
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct DeviceFaults {
    D3DFORMAT failTextureFormat;      // CreateTexture of this format fails (UNKNOWN: none)
    bool failAllVertexBuffers;        // every CreateVertexBuffer fails
    uint32_t failVertexBufferCall;    // 1-based: only that CreateVertexBuffer call fails; 0 none
    bool failTextureLock;             // LockRect fails
    bool failVertexBufferLock;        // vertex buffer Lock fails
    DWORD maxTextureWidth;            // reported by GetDeviceCaps; 0: the default 2048
    DWORD maxTextureHeight;
    uint32_t vertexBufferCalls;       // counts CreateVertexBuffer calls since the reset
};

extern DeviceFaults g_deviceFaults;

void ResetDeviceFaults();
