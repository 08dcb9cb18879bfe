// Ranking and failure paths of the display set-up, on a scripted adapter.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/display_setup.h"
#include "platform/d3d8/adapter_script.h"
#include "platform/d3d8/d3d8_globals.h"
#include "platform/headless/headless_platform.h"

namespace {

// Builds a script offering the given modes, with hardware T&L and five depth formats; the cases
// then change single fields.
AdapterScript Adapter(std::initializer_list<D3DDISPLAYMODE> modes)
{
    AdapterScript a{};
    for (const D3DDISPLAYMODE& m : modes)
        a.modes[a.modeCount++] = m;
    a.devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // D16 comes first, so a depthFormatCount of 1 leaves only D16, and D32 comes last, so picking
    // D32 shows a preference rather than taking the first format listed.
    const D3DFORMAT depths[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
    for (D3DFORMAT d : depths)
        a.depthFormats[a.depthFormatCount++] = d;
    return a;
}

// Each test starts on the headless platform with no script and null device globals; TearDown
// releases whatever a test still holds when it ends early on a failed assertion.
class DisplaySetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHeadlessPlatform();
        SetAdapterScript(nullptr);
        g_direct3d = nullptr;
        g_device = nullptr;
    }
    void TearDown() override
    {
        if (g_device)
            g_device->Release();
        if (g_direct3d)
            g_direct3d->Release();
        SetAdapterScript(nullptr);
    }
};

struct RankCase {
    const char* name;
    AdapterScript adapter;
    // The CreateDevice calls expected, in order; the last one succeeds.
    std::vector<D3DFORMAT> formats;
    // The refresh rate expected on each CreateDevice call, index for index with formats; depth and
    // behavior must hold on every call.
    std::vector<UINT> refresh;
    D3DFORMAT depth;
    DWORD behavior;
};

TEST_F(DisplaySetup, CandidatesAreTriedInKeyOrder)
{
    AdapterScript noTnl = Adapter({{640, 480, 60, D3DFMT_R5G6B5}});
    // Clearing devCaps removes hardware T&L, which this case expects as behavior 0x20 instead of
    // 0x40.
    noTnl.devCaps = 0;
    AdapterScript d16Only = Adapter({{640, 480, 60, D3DFMT_X8R8G8B8}});
    d16Only.depthFormatCount = 1; // D16 only
    AdapterScript firstFails = Adapter({{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 60, D3DFMT_X8R8G8B8}});
    // The first CreateDevice is refused, so set-up must go on to the second mode.
    firstFails.createFailures = 1;
    const RankCase cases[] = {
        {"the default adapter: R5G6B5 with D32", AdapterScript{}, {D3DFMT_R5G6B5}, {60}, D3DFMT_D32, 0x40},
        {"16-bit at the lowest refresh first",
         Adapter({{640, 480, 75, D3DFMT_R5G6B5}, {640, 480, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}}),
         {D3DFMT_R5G6B5},
         {60},
         D3DFMT_D32,
         0x40},
        // X1R5G5B5 ranks first; this device cannot draw into it and refuses, so the
        // next candidate is R5G6B5.
        {"X1R5G5B5 before R5G6B5",
         Adapter({{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 60, D3DFMT_X1R5G5B5}}),
         {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5},
         {60, 60},
         D3DFMT_D32,
         0x40},
        {"refresh 0 ranks first",
         Adapter({{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 0, D3DFMT_R5G6B5}}),
         {D3DFMT_R5G6B5},
         {0},
         D3DFMT_D32,
         0x40},
        {"256 Hz and other sizes are never candidates",
         Adapter({{640, 480, 256, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_R5G6B5}, {640, 480, 85, D3DFMT_X8R8G8B8}}),
         {D3DFMT_X8R8G8B8},
         {85},
         D3DFMT_D32,
         0x40},
        {"no hardware T&L: software processing", noTnl, {D3DFMT_R5G6B5}, {60}, D3DFMT_D32, 0x20},
        {"D16 when D32 is missing", d16Only, {D3DFMT_X8R8G8B8}, {60}, D3DFMT_D16, 0x40},
        {"a failing CreateDevice moves on", firstFails, {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}, {60, 60}, D3DFMT_D32, 0x40},
    };
    // The cases share one process, so each one installs its own script before SetupDisplayDevice.
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with no modes installs no script at all, so the first case checks what set-up
        // picks on the default adapter.
        SetAdapterScript(c.adapter.modeCount ? &c.adapter : nullptr);
        SetupDisplayDevice();
        ASSERT_NE(g_device, nullptr);
        const AdapterLog& log = GetAdapterLog();
        // Every attempt is logged, refused ones included, so the count equals the number of
        // expected formats; the last call's result must be a success.
        ASSERT_EQ(log.createCalls, c.formats.size());
        for (uint32_t i = 0; i < log.createCalls; ++i) {
            const D3DPRESENT_PARAMETERS& pp = log.calls[i].params;
            EXPECT_EQ(pp.BackBufferFormat, c.formats[i]) << "call " << i;
            EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.refresh[i]) << "call " << i;
            EXPECT_EQ(pp.AutoDepthStencilFormat, c.depth);
            EXPECT_EQ(log.calls[i].behaviorFlags, c.behavior);
            EXPECT_EQ(pp.BackBufferWidth, 640u);
            EXPECT_EQ(pp.BackBufferHeight, 480u);
            EXPECT_EQ(pp.Windowed, FALSE);
            EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
            EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
            EXPECT_EQ(log.calls[i].focusWindow, g_window);
        }
        EXPECT_TRUE(SUCCEEDED(log.calls[log.createCalls - 1].result));
        // Both objects are released and nulled so the next case starts from nothing and TearDown
        // releases nothing twice.
        g_device->Release();
        g_direct3d->Release();
        g_device = nullptr;
        g_direct3d = nullptr;
    }
}

// Each script gets a fresh Direct3D object: D32 wins among all five formats, D16 wins over a D24S8
// listed before it, and a lone D15S1 gives -1.
TEST_F(DisplaySetup, PickDepthFormatPrefersD32ThenD16)
{
    AdapterScript a = Adapter({{640, 480, 60, D3DFMT_R5G6B5}});
    SetAdapterScript(&a);
    g_direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(g_direct3d, nullptr);
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    EXPECT_EQ(PickDepthFormat(D3DFMT_R5G6B5, &depth), 0);
    EXPECT_EQ(depth, D3DFMT_D32);
    g_direct3d->Release();

    // Emptying the list and refilling it changes the offered depth formats without rebuilding the
    // modes.
    a.depthFormatCount = 0;
    a.depthFormats[a.depthFormatCount++] = D3DFMT_D24S8;
    a.depthFormats[a.depthFormatCount++] = D3DFMT_D16;
    SetAdapterScript(&a);
    g_direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_EQ(PickDepthFormat(D3DFMT_R5G6B5, &depth), 0);
    EXPECT_EQ(depth, D3DFMT_D16);
    g_direct3d->Release();

    a.depthFormatCount = 0;
    a.depthFormats[a.depthFormatCount++] = D3DFMT_D15S1; // never tried
    SetAdapterScript(&a);
    g_direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_EQ(PickDepthFormat(D3DFMT_R5G6B5, &depth), -1);
    g_direct3d->Release();
    g_direct3d = nullptr;
}

using DisplaySetupDeathTest = DisplaySetup;

// Each fatal case runs in a child process and must exit with code 0, its message matched against
// what the child writes to stderr.
TEST_F(DisplaySetupDeathTest, FatalPathsEndWithTheirMessage)
{
    // Modes exist, but none of them is 640x480, which the ranking requires.
    AdapterScript noMode = Adapter({{800, 600, 60, D3DFMT_R5G6B5}, {1024, 768, 60, D3DFMT_X8R8G8B8}});
    AdapterScript noModes = Adapter({});
    noModes.modeCount = 0;
    noModes.failCreate = false;
    AdapterScript allFail = Adapter({{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 60, D3DFMT_X8R8G8B8}});
    // There are more refusals than the two modes can produce attempts, so every candidate fails.
    allFail.createFailures = 100;
    AdapterScript noD3d = Adapter({{640, 480, 60, D3DFMT_R5G6B5}});
    // Direct3D creation itself fails, which ends the run with a different message than the mode
    // failures.
    noD3d.failCreate = true;
    struct Case {
        const char* name;
        const AdapterScript* adapter;
        const char* message;
    } cases[] = {
        {"no 640x480 mode", &noMode, "No valid video mode found"},
        {"no modes at all", &noModes, "No valid video mode found"},
        {"every CreateDevice fails", &allFail, "No valid video mode found"},
        {"no Direct3D", &noD3d, "DirectX 8 needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                SetAdapterScript(c.adapter);
                SetupDisplayDevice();
            },
            ::testing::ExitedWithCode(0), c.message);
    }
}

} // namespace
