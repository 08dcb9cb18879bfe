// The software device when memory runs out: a draw it cannot hold returns E_OUTOFMEMORY,
// draws nothing and loses nothing recorded before it; the device goes on working.
// Refusals come from a realloc of this binary's own that fails while a test asks it to
// (the sanitizers own realloc in their builds, and a static link takes the C library's, so
// the test that needs it is skipped there).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/adapter_script.h"
#include "platform/d3d8/d3d8.h"
#include "platform/headless/headless_frame.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ORVANEL_STATIC_LINK)
#define REFUSING_REALLOC 0
#else
#define REFUSING_REALLOC 1
static std::atomic<bool> s_refuseRealloc{false};
extern "C" {
void* __libc_realloc(void*, size_t);
void* realloc(void* block, size_t bytes)
{
    if (s_refuseRealloc.load(std::memory_order_relaxed))
        return nullptr;
    return __libc_realloc(block, bytes);
}
}
#endif

namespace {

struct ColorVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

constexpr uint32_t BACKGROUND = 0x00659C; // the clear's 0x006699 through R5G6B5

class DeviceMemory : public ::testing::Test {
protected:
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;

    void SetUp() override
    {
        InstallHeadlessPresenter();
        SetAdapterScript(nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_R5G6B5;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D32;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    }
    void TearDown() override
    {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    HRESULT WhiteSquare()
    {
        const ColorVertex square[4] = {{100, 100, 0, 1, 0xFFFFFFFF},
                                       {200, 100, 0, 1, 0xFFFFFFFF},
                                       {100, 200, 0, 1, 0xFFFFFFFF},
                                       {200, 200, 0, 1, 0xFFFFFFFF}};
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(ColorVertex));
    }
    uint32_t Pixel(int x, int y)
    {
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return HeadlessFrameXrgb()[y * 640 + x] & 0xFFFFFF;
    }
};

// The queue behind the device cannot grow for the draw's vertices: the draw is refused
// with the platform's out-of-memory result, and the clear recorded before it still lands.
TEST_F(DeviceMemory, ADrawTheQueueCannotStoreReturnsOutOfMemory)
{
#if REFUSING_REALLOC
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00006699, 1.0f, 0), D3D_OK);
    s_refuseRealloc.store(true);
    const HRESULT refused = WhiteSquare();
    s_refuseRealloc.store(false);
    EXPECT_EQ(refused, E_OUTOFMEMORY);
    EXPECT_EQ(Pixel(150, 150), BACKGROUND);
    EXPECT_EQ(Pixel(50, 50), BACKGROUND);
    // Memory is back: the same draw goes through.
    ASSERT_EQ(WhiteSquare(), D3D_OK);
    EXPECT_EQ(Pixel(150, 150), 0xFFFFFFu);
#else
    GTEST_SKIP() << "the sanitizer owns realloc";
#endif
}

// More vertices than the device converts in one draw (2^24): refused the same way,
// before a single vertex is read.
TEST_F(DeviceMemory, ADrawLargerThanTheDeviceHoldsReturnsOutOfMemory)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00006699, 1.0f, 0), D3D_OK);
    const ColorVertex one{0, 0, 0, 1, 0xFFFFFFFF};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (1u << 24) / 3 + 1, &one, sizeof(ColorVertex)),
              E_OUTOFMEMORY);
    ASSERT_EQ(WhiteSquare(), D3D_OK);
    EXPECT_EQ(Pixel(150, 150), 0xFFFFFFu);
    EXPECT_EQ(Pixel(50, 50), BACKGROUND);
}

} // namespace
