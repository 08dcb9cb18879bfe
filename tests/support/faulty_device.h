#pragma once
// Fault injection for tests of the effects: a device wrapped in front of the software
// one that refuses some texture formats or vertex buffers, fails locks, or reports other
// texture limits, with every other call passed through. ResetDeviceFaults clears the
// faults and has every device created from then on (CreateDevice) wrapped; set the
// fields of g_deviceFaults before the calls under test. Counters run from the last
// reset. Main thread only.
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct DeviceFaults {
    D3DFORMAT failTextureFormat;   // CreateTexture of this format fails (UNKNOWN: none)
    bool failAllVertexBuffers;     // every CreateVertexBuffer fails
    uint32_t failVertexBufferCall; // 1-based: only that CreateVertexBuffer call fails; 0 none
    bool failTextureLock;          // LockRect fails
    bool failVertexBufferLock;     // vertex buffer Lock fails
    DWORD maxTextureWidth;         // reported by GetDeviceCaps and enforced; 0: the device's own
    DWORD maxTextureHeight;
    uint32_t vertexBufferCalls; // counts CreateVertexBuffer calls since the reset
};

extern DeviceFaults g_deviceFaults;

void ResetDeviceFaults();
// The wrapping device around `device`, taking over its reference.
IDirect3DDevice8* WrapWithDeviceFaults(IDirect3DDevice8* device);
