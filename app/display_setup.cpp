/*
 * Enumerates the default adapter's modes and keeps each 640x480 mode that meets four tests: its
 * format lies in the R8G8B8..A4R4G4B4 range, it passes the HAL full-screen check, it has a
 * matching depth format, and its refresh rate is below 256. Each kept mode goes into a list sorted
 * by its packed key. The list is then walked from the smallest key, trying to create the device on
 * each candidate until one succeeds. The nodes come from MemAlloc and are freed on both the
 * success and the failure path.
 */
#include "app/display_setup.h"

#include "app/app.h"
#include "platform/d3d8/d3d8_globals.h"
#include "runtime/heap.h"

// Usable 640x480 modes are ranked by one packed key, smallest first:
//   bit 31      no hardware transform and lighting (the same for every candidate)
//   bits 23..16 26 - format, so 16-bit display formats come before 32- and 24-bit ones
//   bits 15..8  the refresh rate (0 = adapter default ranks first)
//   bits 7..0   the depth format code

namespace {

// One usable mode with everything CreateGlobalDevice needs. The key is stored and compared signed,
// which gives the same order as unsigned because bit 31 is equal in every node.
struct ModeCandidate {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    D3DFORMAT format;
    DWORD behaviorFlags;
    int32_t key;
    D3DFORMAT depthFormat;
    ModeCandidate* next;
};

// Preference order: the first entry that passes both checks in PickDepthFormat is chosen, so D32
// wins wherever the hardware allows it.
const D3DFORMAT DEPTH_ORDER[] = {D3DFMT_D32, D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4};

void FreeCandidates(ModeCandidate* head)
{
    while (head) {
        ModeCandidate* next = head->next;
        MemFree(head);
        head = next;
    }
}

} // namespace

int32_t PickDepthFormat(D3DFORMAT displayFormat, D3DFORMAT* depthFormat)
{
    for (D3DFORMAT depth : DEPTH_ORDER) {
        if (FAILED(g_direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayFormat,
                                                 D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth)))
            continue;
        // Support alone is not enough: the depth format must also pair with the display format
        // used as the render target.
        if (FAILED(g_direct3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayFormat, displayFormat,
                                                      depth)))
            continue;
        *depthFormat = depth;
        return 0;
    }
    return -1;
}

void SetupDisplayDevice()
{
    g_direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g_direct3d)
        Shutdown("DirectX 8 needed");

    const int32_t count = (int32_t)g_direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT);
    if (count <= 0)
        Shutdown("No valid video mode found");

    ModeCandidate* head = nullptr;
    for (int32_t index = 0; index < count; ++index) {
        D3DDISPLAYMODE mode{};
        if (FAILED(g_direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, (UINT)index, &mode)))
            continue;
        if (mode.Width != 640 || mode.Height != 480)
            continue;
        // This range, D3DFMT_R8G8B8 (20) to D3DFMT_A4R4G4B4 (26), keeps 26 - format between 0 and
        // 6, so the subtraction in the key never wraps.
        if (mode.Format < D3DFMT_R8G8B8 || mode.Format > D3DFMT_A4R4G4B4)
            continue;
        if (FAILED(g_direct3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, mode.Format, FALSE)))
            continue;
        D3DCAPS8 caps{};
        g_direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        const bool hardwareTnl = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        const DWORD behavior = hardwareTnl ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        D3DFORMAT depth = D3DFMT_UNKNOWN;
        if (PickDepthFormat(mode.Format, &depth) != 0)
            continue;
        // The refresh rate has 8 bits of the key.
        if (mode.RefreshRate > 255)
            continue;

        // Example: R5G6B5 (23) at 60 Hz with D16 (80) and no hardware T&L gives 0x80000000 | 3 <<
        // 16 | 60 << 8 | 80 = 0x80033C50. X8R8G8B8 (22) has 4 in the same field and so sorts after
        // it.
        const uint32_t key = (hardwareTnl ? 0u : 0x80000000u) | ((26u - (uint32_t)mode.Format) << 16) |
                             (mode.RefreshRate << 8) | ((uint32_t)depth & 0xFF);
        ModeCandidate* node = (ModeCandidate*)MemAlloc(sizeof(ModeCandidate));
        // A refused allocation only drops this one mode; the remaining modes are still ranked.
        if (!node)
            continue;
        node->width = mode.Width;
        node->height = mode.Height;
        node->refreshRate = mode.RefreshRate;
        node->format = mode.Format;
        node->behaviorFlags = behavior;
        node->key = (int32_t)key;
        node->depthFormat = depth;
        // Insert before the first node whose key is equal or greater (signed), so among
        // equal keys the later mode comes first.
        ModeCandidate** link = &head;
        while (*link && (*link)->key < node->key)
            link = &(*link)->next;
        node->next = *link;
        *link = node;
    }
    if (!head)
        Shutdown("No valid video mode found");

    for (ModeCandidate* c = head; c; c = c->next) {
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 480;
        params.BackBufferFormat = c->format;
        params.BackBufferCount = 0;
        params.MultiSampleType = D3DMULTISAMPLE_NONE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = nullptr;
        params.Windowed = FALSE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = c->depthFormat;
        params.Flags = 0;
        params.FullScreen_RefreshRateInHz = c->refreshRate;
        params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        // A failed creation moves on to the next-ranked mode, so the first success is the smallest
        // key that works.
        if (SUCCEEDED(CreateGlobalDevice(g_window, c->behaviorFlags, &params))) {
            FreeCandidates(head);
            return;
        }
    }
    FreeCandidates(head);
    Shutdown("No valid video mode found");
}
