// The software device through its Direct3D 8 interface, presented into memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3d8/adapter_script.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/presenter.h"
#include "platform/headless/headless_frame.h"
#include "tests/support/faulty_device.h"

namespace {

struct ColorVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};
struct TexVertex {
    float x, y, z, rhw, u, v;
};

// Each test gets a fresh 640 x 480 R5G6B5 device with a 32-bit depth buffer over the headless
// presenter. TearDown expects both releases to reach 0, so a test that leaves a reference behind
// fails there rather than in its own body.
class Device : public ::testing::Test {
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
        pp.FullScreen_RefreshRateInHz = 60;
        // The test is stopped here unless creation succeeds, so every test body can use device
        // without a null check.
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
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
    // Presents first, so the headless frame holds everything drawn so far. It then reads the
    // 640-wide XRGB frame row by row and masks off the top byte. Each call presents once more.
    uint32_t Pixel(int x, int y)
    {
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return HeadlessFrameXrgb()[y * 640 + x] & 0xFFFFFF;
    }
    // Colour 0x006699 and depth 1.0 over the whole target; later depth tests compare against that
    // 1.0.
    void FrameClear() { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00006699, 1.0f, 0); }
};

// 0x006699 in 565 is R 0, G 0x66 >> 2 = 25, B 0x99 >> 3 = 19. Replicated back to 8 bits: G (25 <<
// 2) | (25 >> 4) = 0x65, B (19 << 3) | (19 >> 2) = 0x9C.
constexpr uint32_t BACKGROUND = 0x00659C; // 0x0333 expanded by bit replication
// Black at alpha 0xA0 keeps 95/255 of the destination: G 25 * 95 / 255 = 9, B 19 * 95 / 255 = 7.
// Expanded, 9 -> 0x24 and 7 -> 0x39. A second blend would give a darker value, so this constant
// only matches a single pass.
constexpr uint32_t DARKENED = 0x002439;   // 565 (0, 9, 7): black at alpha 160 over it, once

TEST_F(Device, ClearConvertsTheFrameColourTo565)
{
    FrameClear();
    EXPECT_EQ(Pixel(0, 0), BACKGROUND);
    EXPECT_EQ(Pixel(639, 479), BACKGROUND);
    // Two presents, both made by the two Pixel calls above; FrameClear itself presents nothing.
    EXPECT_EQ(HeadlessPresentCount(), 2u);
}

// All tiles sit at z 0.5 with depth writes on and the NOTEQUAL test. The first tile over a pixel
// passes against the cleared 1.0 and writes 0.5. Every later tile over that pixel then fails, so
// overlap cannot darken a pixel twice.
TEST_F(Device, BackdropDepthTrickDarkensEachCoveredPixelOnce)
{
    FrameClear();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NOTEQUAL);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Static keeps the 307,200-byte array off the stack. The memset clears it before the tiles
    // mark their pixels.
    static bool covered[480][640];
    std::memset(covered, 0, sizeof(covered));
    // 240 tiles on a 20 x 12 grid 18.4 by 24.4 apart, 35..42 by 46..55 in size, with
    // fractional corners: heavy overlap, like the scroller's backdrop.
    for (int i = 0; i < 240; ++i) {
        // Worked numbers for i = 0: x0 240.3, y0 70.6, x1 275.3, y1 116.6, covering columns
        // 241..275 and rows 71..116. The largest i still ends below x 632 and y 395, so covered is
        // never indexed past the frame.
        const float x0 = 240.3f + 18.4f * (i % 20) - (i % 7) * 0.37f, y0 = 70.6f + 24.4f * (i / 20);
        const float x1 = x0 + 35.0f + (i % 8), y1 = y0 + 46.0f + (i % 10);
        const ColorVertex quad[4] = {{x0, y0, 0.5f, 1, 0xA0000000},
                                     {x1, y0, 0.5f, 1, 0xA0000000},
                                     {x0, y1, 0.5f, 1, 0xA0000000},
                                     {x1, y1, 0.5f, 1, 0xA0000000}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
        // Pixel centres at integers, top-left rule: columns ceil(x0) .. ceil(x1) - 1.
        for (int y = (int)std::ceil(y0); y < (int)std::ceil(y1); ++y)
            for (int x = (int)std::ceil(x0); x < (int)std::ceil(x1); ++x)
                covered[y][x] = true;
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    const uint32_t* frame = HeadlessFrameXrgb();
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if ((frame[y * 640 + x] & 0xFFFFFF) != (covered[y][x] ? DARKENED : BACKGROUND))
                ++wrong;
    // Any pixel darkened twice or missed, or any uncovered pixel that changed, counts as wrong.
    EXPECT_EQ(wrong, 0);
}

// A draw that tests depth without writing it: after a clear every pixel holds 1.0, after
// a depth-writing draw only part of the frame does. Each case: the function, the test
// draw's z, and whether a pixel inside the written square and one outside end up white.
TEST_F(Device, DepthTestOnlyDrawsSeeClearsAndEarlierWrites)
{
    const struct {
        const char* name;
        D3DCMPFUNC func;
        float z;
        bool writeFirst; // a square at z 0.25 over (100..199, 100..199) before the test draw
        bool inside, outside;
    } cases[] = {
        {"after the clear, 0.5 <= 1.0", D3DCMP_LESSEQUAL, 0.5f, false, true, true},
        {"after the clear, 0.5 > 1.0 fails", D3DCMP_GREATER, 0.5f, false, false, false},
        {"after the clear, 1.0 <= 1.0", D3DCMP_LESSEQUAL, 1.0f, false, true, true},
        {"after a write, 0.5 <= 0.25 fails inside", D3DCMP_LESSEQUAL, 0.5f, true, false, true},
        {"after a write, 0.5 > 0.25 passes inside only", D3DCMP_GREATER, 0.5f, true, true, false},
        {"after a write, never", D3DCMP_NEVER, 0.5f, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clear, so depth is 1.0 everywhere again and the previous case's
        // square is gone.
        FrameClear();
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, nullptr);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        if (c.writeFirst) {
            device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            // ALWAYS lets this square write its depth 0.25 into columns and rows 100..199 whatever
            // the buffer holds.
            device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            ColorVertex square[4] = {{100, 100, 0.25f, 1, 0xFF000000},
                                     {200, 100, 0.25f, 1, 0xFF000000},
                                     {100, 200, 0.25f, 1, 0xFF000000},
                                     {200, 200, 0.25f, 1, 0xFF000000}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(ColorVertex));
        }
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, c.func);
        // A white quad over the whole frame that only tests depth. Where it passes the pixel turns
        // white; where it fails the earlier colour stays.
        ColorVertex frame[4] = {{0, 0, c.z, 1, 0xFFFFFFFF},
                                {640, 0, c.z, 1, 0xFFFFFFFF},
                                {0, 480, c.z, 1, 0xFFFFFFFF},
                                {640, 480, c.z, 1, 0xFFFFFFFF}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, frame, sizeof(ColorVertex));
        // (150, 150) lies inside the written square and (400, 300) outside it.
        EXPECT_EQ(Pixel(150, 150) == 0xFFFFFF, c.inside);
        EXPECT_EQ(Pixel(400, 300) == 0xFFFFFF, c.outside);
    }
}

TEST_F(Device, StageZeroInputs)
{
    // The untextured band shows exactly its diffuse colour; a vertex format without
    // diffuse shows the texture as stored.
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Two texels of 4 bytes each, with no row padding.
    EXPECT_EQ(lr.Pitch, 8);
    uint32_t* texels = (uint32_t*)lr.pBits;
    texels[0] = texels[1] = texels[2] = texels[3] = 0xFFFF0000;
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);

    FrameClear();
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Under the top-left rule the band fills rows 424..455. That is why rows 423 and 456 must stay
    // background.
    const ColorVertex band[4] = {{0, 424, 0, 1, 0xA0000000},
                                 {640, 424, 0, 1, 0xA0000000},
                                 {0, 456, 0, 1, 0xA0000000},
                                 {640, 456, 0, 1, 0xA0000000}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, band, sizeof(ColorVertex)), D3D_OK);

    device->SetTexture(0, tex);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    // A 4 x 4 pixel quad at columns 16..19 and rows 0..3 shows the red 2 x 2 texture. Its texels
    // have alpha 0xFF, so the blending left on from the band still yields pure red. The frame's
    // 565 red 31 expands to 0xFF.
    const TexVertex logo[4] = {{16, 0, 0, 1, 0, 0}, {20, 0, 0, 1, 1, 0}, {16, 4, 0, 1, 0, 1}, {20, 4, 0, 1, 1, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, logo, sizeof(TexVertex)), D3D_OK);

    EXPECT_EQ(Pixel(100, 430), DARKENED);
    EXPECT_EQ(Pixel(100, 423), BACKGROUND);
    EXPECT_EQ(Pixel(100, 456), BACKGROUND);
    EXPECT_EQ(Pixel(17, 1), 0xFF0000u);
    device->SetTexture(0, nullptr);
    // Release reaches 0 only because the texture was unbound first, which dropped the device's
    // reference.
    EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(Device, ReferenceCountsBalance)
{
    IDirect3DTexture8* tex = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex), D3D_OK);
    // 112 bytes hold four 28-byte vertices of format 0x144, position, diffuse and one texture
    // coordinate. That matches the stride of 28 bound below.
    ASSERT_EQ(device->CreateVertexBuffer(112, 0, 0x144, D3DPOOL_DEFAULT, &vb), D3D_OK);

    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    // 32 * 32 texels of 2 bytes each.
    EXPECT_EQ(desc.Size, 2048u);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(tex->AddRef(), 3u); // the caller's, the surface's, this one
    EXPECT_EQ(tex->Release(), 2u);
    EXPECT_EQ(surface->Release(), 0u);

    // The device holds what is bound; binding again or unbinding releases the old one.
    device->SetTexture(0, tex);
    // Binding the same texture again leaves one device reference, so the count below is 3, not 4.
    device->SetTexture(0, tex);
    device->SetStreamSource(0, vb, 28);
    EXPECT_EQ(tex->AddRef(), 3u);
    EXPECT_EQ(tex->Release(), 2u);
    EXPECT_EQ(vb->AddRef(), 3u);
    EXPECT_EQ(vb->Release(), 2u);
    // A draw from user memory leaves stream 0 unbound.
    const ColorVertex v[3] = {};
    // 0x44 is the position-with-rhw plus diffuse format that ColorVertex matches.
    device->SetVertexShader(0x44);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex));
    // Reaching 0 shows the DrawPrimitiveUP dropped the device's reference to the buffer.
    EXPECT_EQ(vb->Release(), 0u);
    // The texture stays bound past its owner's release; the device frees it on its own.
    EXPECT_EQ(tex->Release(), 1u);
    EXPECT_EQ(d3d->AddRef(), 3u); // ours, the device's, this one
    EXPECT_EQ(d3d->Release(), 2u);
}

TEST_F(Device, VertexBufferLocksPersistAndCheckBounds)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    // 96 bytes hold four 24-byte vertices of format 0x104, matching TexVertex.
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x104, D3DPOOL_DEFAULT, &vb), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(p[i], 0) << i;
    p[50] = 7;
    vb->Unlock();
    BYTE* q = nullptr;
    // The same storage comes back at offset 48: byte 50 written above survives, even with
    // D3DLOCK_DISCARD.
    ASSERT_EQ(vb->Lock(48, 48, &q, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(q, p + 48);
    EXPECT_EQ(q[2], 7);
    vb->Unlock();
    // 48 + 49 = 97 bytes reaches one byte past the 96-byte buffer.
    EXPECT_EQ(vb->Lock(48, 49, &q, 0), D3DERR_INVALIDCALL);
    // A draw reaching past the buffer's end is refused, not read.
    device->SetStreamSource(0, vb, 24);
    device->SetVertexShader(0x104);
    // With stride 24 the buffer holds vertices 0..3. A two-triangle strip from vertex 1 needs
    // vertices 1..4, so it is refused; from vertex 0 it fits.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
}

// The fault-injecting wrapper of tests/support in front of the software device.
TEST_F(Device, InjectedFaults)
{
    // The extra reference is kept by software. After the wrapper is released at the end,
    // TearDown's release of the software device still has to reach 0.
    device->AddRef();
    IDirect3DDevice8* software = device;
    device = WrapWithDeviceFaults(device);
    g_deviceFaults = DeviceFaults{};
    IDirect3DTexture8* tex = nullptr;
    IDirect3DVertexBuffer8* vb[3] = {};
    g_deviceFaults.failTextureFormat = D3DFMT_A8R8G8B8;
    // Only the second CreateVertexBuffer call is refused; the first and third succeed.
    g_deviceFaults.failVertexBufferCall = 2;
    // The reported caps and texture creation both honour this limit, while the height limit stays
    // at the device's 2048.
    g_deviceFaults.maxTextureWidth = 256;
    EXPECT_TRUE(FAILED(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex)));
    EXPECT_EQ(tex, nullptr);
    // Another format is not affected by the refused-format switch.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), D3D_OK);
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(device->CreateVertexBuffer(80, 0, 0x44, D3DPOOL_DEFAULT, &vb[0]), D3D_OK);
    EXPECT_TRUE(FAILED(device->CreateVertexBuffer(80, 0, 0x44, D3DPOOL_DEFAULT, &vb[1])));
    EXPECT_EQ(device->CreateVertexBuffer(80, 0, 0x44, D3DPOOL_DEFAULT, &vb[2]), D3D_OK);
    // A refused creation leaves its out pointer null.
    EXPECT_EQ(vb[1], nullptr);
    vb[0]->Release();
    vb[2]->Release();
    D3DCAPS8 caps;
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    EXPECT_EQ(caps.MaxTextureHeight, 2048u);
    EXPECT_TRUE(FAILED(device->CreateTexture(512, 512, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex)));

    // Locks fail while their switch is on; the wrapped objects still bind and draw.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x104, D3DPOOL_DEFAULT, &vb[0]), D3D_OK);
    D3DLOCKED_RECT locked{};
    BYTE* bytes = nullptr;
    g_deviceFaults.failTextureLock = true;
    g_deviceFaults.failVertexBufferLock = true;
    EXPECT_TRUE(FAILED(tex->LockRect(0, &locked, nullptr, 0)));
    EXPECT_TRUE(FAILED(vb[0]->Lock(0, 0, &bytes, 0)));
    g_deviceFaults.failTextureLock = false;
    g_deviceFaults.failVertexBufferLock = false;
    ASSERT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
    ASSERT_EQ(vb[0]->Lock(0, 0, &bytes, 0), D3D_OK);
    EXPECT_EQ(vb[0]->Unlock(), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, tex), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(0, vb[0], 24), D3D_OK);
    EXPECT_EQ(device->SetVertexShader(0x104), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(vb[0]->Release(), 0u);
    // Releasing the wrapper and handing software back to device leaves TearDown's usual checks to
    // run on the software device.
    device->Release();
    device = software;
}

// Creating the interface needs a presenter that can present. Creating a device needs the presenter
// to start, and releasing that device stops it again.
TEST(Presenter, CreationFollowsThePresenter)
{
    SetAdapterScript(nullptr);
    SetPresenter(nullptr);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    InstallHeadlessPresenter();
    HeadlessSetCanPresent(false);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    HeadlessSetCanPresent(true);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    IDirect3DDevice8* device = nullptr;
    HeadlessSetCanStart(false);
    EXPECT_TRUE(FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &device)));
    EXPECT_EQ(device, nullptr);
    HeadlessSetCanStart(true);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &device), D3D_OK);
    EXPECT_TRUE(HeadlessPresenterStarted());
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00006699, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // The clear colour survives exactly here, unlike BACKGROUND on the 565 target.
    EXPECT_EQ(HeadlessFrameXrgb()[0] & 0xFFFFFF, 0x006699u); // 32-bit target keeps it exact
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_FALSE(HeadlessPresenterStarted());
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
