#pragma once
// A real software device on the headless platform for the panel and scroller tests:
// X8R8G8B8 back buffer (exact 8-bit values), depth cleared to 1.0 each frame, the
// stage-0 states the galaxy leaves behind, and a frame clock on a 65536 Hz virtual
// counter so that frame times are exact binary fractions. The device and GDI are
// wrapped by the fault injectors of tests/support, with no faults set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/d3d8/d3d8_globals.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_frame.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_window.h"
#include "runtime/frame_clock.h"
#include "tests/support/faulty_device.h"
#include "tests/support/faulty_gdi.h"

class SoftDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHeadlessPlatform();
        ResetDeviceFaults();
        ResetGdiFaults();
        HeadlessSetCounterFrequency(65536);
        HeadlessSetCounter(0);
        ASSERT_TRUE(HeadlessOpenDevice(D3DFMT_X8R8G8B8));
        // Start-up's point filtering, and what the galaxy leaves on stage 0 and in the
        // shade mode before the panel and the scroller draw.
        g_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        g_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        g_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        g_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        g_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        g_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        g_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        ClockStart();
    }
    void TearDown() override
    {
        ReleaseDevice();
        ResetDeviceFaults();
        ResetGdiFaults();
    }
    // Subclasses destroy their effects first.
    void ReleaseDevice() { HeadlessCloseDevice(); }

    // Sets FrameSeconds to exactly `seconds` (a multiple of 1/65536).
    static void Tick(double seconds)
    {
        HeadlessAdvanceCounter((uint64_t)std::llround(seconds * 65536.0));
        ClockTick();
    }

    // Clear as the frame does, draw, present; the frame is then in Pixel().
    template <typename F>
    void Frame(F draw)
    {
        g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00006699, 1.0f, 0);
        g_device->BeginScene();
        draw();
        g_device->EndScene();
        g_device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    static uint32_t Pixel(int x, int y) { return HeadlessFrameXrgb()[y * 640 + x] & 0x00FFFFFF; }
};

// The clear colour 0x006699 under black at alpha 160: each channel times 95/255.
constexpr uint32_t CLEAR_RGB = 0x006699;
constexpr uint32_t DARKENED_RGB = (38u << 8) | 57u; // 102 * 95/255 = 38, 153 * 95/255 = 57

inline bool Near(uint32_t a, uint32_t b, int tolerance = 1)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}
