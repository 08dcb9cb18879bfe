// The galaxy and CreateTextureFromPixels against a scripted device that records every
// call and keeps a copy of the vertices of every draw, so positions can be checked
// without a rasterizer; and formats our own device does not create (R8G8B8, A1R5G5B5,
// DXT) can be handed out.
#include "effects/galaxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_globals.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_frame.h"
#include "platform/headless/headless_platform.h"
#include "runtime/random.h"
#include "tests/support/png_image.h"

namespace {

// Shared state that every scripted object reads through g_script, one per test: switches that make
// single steps fail, a format the surface reports instead of the one asked for, row padding, a
// count of live objects and a log of calls as strings.
struct Script {
    // Which step fails (false: none).
    bool failCreateTexture = false;
    bool failGetSurfaceLevel = false;
    bool failLockRect = false;
    bool failUnlockRect = false;
    bool failCreateVertexBuffer = false;
    D3DFORMAT reportFormat = D3DFMT_UNKNOWN; // the surface reports this format (UNKNOWN: as asked)
    // Added to both the locked pitch and the buffer size, so a row copy that writes past its row
    // width, or steps by the pitch in the source, shows up.
    int32_t extraPitch = 0;                  // bytes of padding after each locked row
    // Raised by each Counted constructor and lowered on the final Release; the device keeps it at
    // 1 while a test runs, and TearDown expects 0.
    int32_t live = 0;                        // objects not yet released
    // Each entry comes from Call, so a test compares whole call sequences with plain string
    // vectors.
    std::vector<std::string> calls;
};
// Must be set before any scripted object is built, because the Counted constructor increments live
// through it.
Script* g_script = nullptr;

// Unused arguments print as 0, so Call("UnlockRect", 0) gives "UnlockRect 0 0 0", the same shape
// as the literal "Unlock 0 0 0" logged by ScriptedBuffer.
std::string Call(const char* name, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

// Starts at one reference, as a newly created interface does, and counts itself in the script's
// live objects.
template <typename I>
struct Counted : I {
    ULONG refs = 1;
    Counted() { g_script->live++; }
    ULONG AddRef() override { return ++refs; }
    // Deletes itself and lowers live only when the count reaches zero, then returns the new count.
    ULONG Release() override
    {
        ULONG n = --refs;
        if (n == 0) {
            g_script->live--;
            delete this;
        }
        return n;
    }
};

// Holds the texture's description as copied at GetSurfaceLevel, so its GetDesc reports the
// script's reportFormat when one is set.
struct ScriptedSurface : Counted<IDirect3DSurface8> {
    D3DSURFACE_DESC desc = {};
    HRESULT GetDesc(D3DSURFACE_DESC* out) override
    {
        *out = desc;
        return D3D_OK;
    }
};

struct ScriptedTexture : Counted<IDirect3DTexture8> {
    D3DSURFACE_DESC desc = {};
    int32_t pitch = 0;
    std::vector<uint8_t> bits;
    // Only level 0 exists. Each call makes a fresh surface with one reference, so the caller must
    // release it or live stays above 1 after the call.
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override
    {
        if (g_script->failGetSurfaceLevel || level != 0)
            return D3DERR_INVALIDCALL;
        ScriptedSurface* s = new ScriptedSurface();
        s->desc = desc;
        *surface = s;
        return D3D_OK;
    }
    // Logs the level, 1 or 0 for whether a rectangle was passed, and the flags before it fails, so
    // a failed lock still appears in the log.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        g_script->calls.push_back(Call("LockRect", level, rect != nullptr, flags));
        if (g_script->failLockRect)
            return D3DERR_INVALIDCALL;
        // Hands out the whole buffer from its first byte with the padded pitch set in
        // CreateTexture.
        locked->Pitch = pitch;
        locked->pBits = bits.data();
        return D3D_OK;
    }
    // Logs the call even when the script makes it fail.
    HRESULT UnlockRect(UINT level) override
    {
        g_script->calls.push_back(Call("UnlockRect", level));
        return g_script->failUnlockRect ? D3DERR_INVALIDCALL : D3D_OK;
    }
};

// Lock ignores the size and returns a pointer into bytes at the offset, so vertices written there
// are the ones DrawPrimitive later copies.
struct ScriptedBuffer : Counted<IDirect3DVertexBuffer8> {
    std::vector<uint8_t> bytes;
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        g_script->calls.push_back(Call("Lock", offset, size, flags));
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        g_script->calls.push_back("Unlock 0 0 0");
        return D3D_OK;
    }
};

// A copy of what one DrawPrimitive read, kept because the same buffer half is refilled for later
// draws.
struct Draw {
    uint32_t type, start, count;
    std::vector<ColorTexVertex> vertices;
};

// Calls the galaxy's checks do not depend on return D3D_OK and log nothing; the rest log their
// arguments.
struct ScriptedDevice : Counted<IDirect3DDevice8> {
    ScriptedBuffer* stream = nullptr;
    std::vector<Draw> draws;
    HRESULT GetDeviceCaps(D3DCAPS8*) override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        g_script->calls.push_back(Call("SetRenderState", state, value));
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        g_script->calls.push_back(Call("SetTextureStageState", stage, type, value));
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override
    {
        g_script->calls.push_back(Call("SetTexture", stage, texture != nullptr));
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        g_script->calls.push_back(Call("SetStreamSource", stream, buffer != nullptr, stride));
        // Kept so DrawPrimitive can read the vertices; the cast assumes the buffer was made by
        // this device's CreateVertexBuffer.
        this->stream = (ScriptedBuffer*)buffer;
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD fvf) override
    {
        g_script->calls.push_back(Call("SetVertexShader", fvf));
        return D3D_OK;
    }
    // Copies count times three vertices from start, one triangle per count, e.g. start 1536 and
    // count 512 copy vertices 1536 to 3071. It needs SetStreamSource to have been called first.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        g_script->calls.push_back(Call("DrawPrimitive", type, start, count));
        Draw d = {type, start, count, {}};
        const ColorTexVertex* v = (const ColorTexVertex*)stream->bytes.data() + start;
        d.vertices.assign(v, v + count * 3);
        draws.push_back(d);
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }
    // Sizes the texel buffer from the reported format: 3 bytes for R8G8B8, 4 for A8R8G8B8 and
    // X8R8G8B8, 2 for the rest, or by 4x4 blocks for DXT. For example, 5x3 R5G6B5 with 6 bytes of
    // padding gives pitch 16 and 30 + 18 = 48 bytes.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        g_script->calls.push_back(Call("CreateTexture", width, height, levels) + " " + std::to_string(usage) + " " +
                                  std::to_string(format) + " " + std::to_string(pool));
        if (g_script->failCreateTexture)
            return D3DERR_INVALIDCALL;
        ScriptedTexture* t = new ScriptedTexture();
        D3DFORMAT f = g_script->reportFormat != D3DFMT_UNKNOWN ? g_script->reportFormat : format;
        uint32_t texel = f == D3DFMT_R8G8B8 ? 3 : (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) ? 4 : 2;
        uint32_t size = width * height * texel;
        // An 8x8 DXT1 texture is 2 x 2 blocks of 8 bytes, 32 bytes; an 8x4 DXT3 is 2 x 1 blocks of
        // 16, also 32.
        if (f == D3DFMT_DXT1)
            size = ((width + 3) / 4) * ((height + 3) / 4) * 8;
        // Takes DXT2 to DXT5 as a numeric range of format codes.
        if (f >= D3DFMT_DXT2 && f <= D3DFMT_DXT5)
            size = ((width + 3) / 4) * ((height + 3) / 4) * 16;
        t->desc = {f, D3DRTYPE_SURFACE, usage, pool, size, D3DMULTISAMPLE_NONE, width, height};
        t->pitch = (int32_t)(width * texel) + g_script->extraPitch;
        // Filled with 0xEE, so bytes the copy did not write can be told apart from copied ones.
        t->bits.assign(size + (size_t)height * g_script->extraPitch, 0xEE);
        *texture = t;
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override
    {
        g_script->calls.push_back(Call("CreateVertexBuffer", length, usage, fvf) + " " + std::to_string(pool));
        // The failure that leaves a texture already made when Init reaches the buffer.
        if (g_script->failCreateVertexBuffer)
            return D3DERR_OUTOFVIDEOMEMORY;
        ScriptedBuffer* b = new ScriptedBuffer();
        b->bytes.assign(length, 0);
        *buffer = b;
        return D3D_OK;
    }
};

class GalaxyTest : public ::testing::Test {
protected:
    Script script;
    ScriptedDevice* device = nullptr;
    // Raw storage, so Build can zero it before construction. The destructor is then called by
    // hand, since nothing is deleted.
    alignas(GalaxyEffect) uint8_t storage[sizeof(GalaxyEffect)];
    GalaxyEffect* galaxy = nullptr;

    // g_script comes first because the device's construction counts it live; the fixed seed makes
    // Init's particles the same in every run.
    void SetUp() override
    {
        g_script = &script;
        device = new ScriptedDevice();
        g_device = device;
        RandomSeed(4357);
    }
    // The galaxy is destroyed before the device is released; after both, every scripted object
    // must be gone.
    void TearDown() override
    {
        if (galaxy != nullptr)
            galaxy->~GalaxyEffect();
        device->Release();
        g_device = nullptr;
        EXPECT_EQ(script.live, 0) << "objects left unreleased";
        g_script = nullptr;
    }
    // As the shell builds it: constructed in zero-filled storage.
    GalaxyEffect* Build()
    {
        std::memset(storage, 0, sizeof(storage));
        galaxy = new (storage) GalaxyEffect();
        return galaxy;
    }
    // Copies the log from index start to the end, for comparing the calls one operation made.
    std::vector<std::string> CallsSince(size_t start)
    {
        return std::vector<std::string>(script.calls.begin() + (long)start, script.calls.end());
    }
};

// ---- CreateTextureFromPixels -----------------------------------------------------------

struct FormatCase {
    const char* name;
    D3DFORMAT format;
    int32_t width, height;
    int32_t rowBytes; // bytes of one source row; 0: compressed, copied as one block
    // What CreateTextureFromPixels must return: 0 on success, -1 when refused.
    int32_t result;
};

TEST_F(GalaxyTest, CreateTextureFromPixelsCopiesEveryFormatItNames)
{
    const FormatCase cases[] = {
        // Odd widths: rows of 15 and 10 bytes are copied whole and the source advances by them.
        {"R8G8B8", D3DFMT_R8G8B8, 5, 3, 15, 0},
        {"A8R8G8B8", D3DFMT_A8R8G8B8, 5, 3, 20, 0},
        {"R5G6B5", D3DFMT_R5G6B5, 5, 3, 10, 0},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, 5, 3, 10, 0},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, 5, 3, 10, 0},
        {"DXT1", D3DFMT_DXT1, 8, 8, 0, 0}, // 4 blocks of 8 bytes
        {"DXT3", D3DFMT_DXT3, 8, 4, 0, 0}, // 2 blocks of 16 bytes
        {"DXT5", D3DFMT_DXT5, 4, 4, 0, 0},
        {"X8R8G8B8 is refused", D3DFMT_X8R8G8B8, 4, 4, 0, -1},
        {"X1R5G5B5 is refused", D3DFMT_X1R5G5B5, 4, 4, 0, -1},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Padding only for row-copied formats; compressed ones are compared as one unpadded block.
        script.extraPitch = c.rowBytes != 0 ? 6 : 0;
        // The pattern i x 7 + 1 makes neighbouring rows differ, so a source advanced by the wrong
        // amount fails the comparison.
        std::vector<uint8_t> source(4096);
        for (size_t i = 0; i < source.size(); i++)
            source[i] = (uint8_t)(i * 7 + 1);
        IDirect3DTexture8* texture = nullptr;
        size_t first = script.calls.size();
        ASSERT_EQ(CreateTextureFromPixels(source.data(), &texture, c.width, c.height, c.format), c.result);
        // Even refused formats go through CreateTexture first, with levels 1 and usage 0.
        EXPECT_EQ(script.calls[first], "CreateTexture " + std::to_string(c.width) + " " + std::to_string(c.height) +
                                           " 1 0 " + std::to_string(c.format) + " 1");
        if (c.result != 0) {
            // The refused case must also release its texture; TearDown's live count catches it if
            // not.
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        // One lock of the whole level 0 with flags 0 and one unlock; GetSurfaceLevel is not
        // logged.
        std::vector<std::string> expected = {"LockRect 0 0 0", "UnlockRect 0 0 0"};
        EXPECT_EQ(CallsSince(first + 1), expected);
        ScriptedTexture* t = (ScriptedTexture*)texture;
        if (c.rowBytes == 0) {
            // desc.Size bytes: 32 for both the DXT1 and DXT3 cases, 16 for the 4x4 DXT5.
            EXPECT_EQ(0, std::memcmp(t->bits.data(), source.data(), t->desc.Size));
        } else {
            for (int32_t row = 0; row < c.height; row++) {
                SCOPED_TRACE(row);
                // The destination steps by the padded pitch (15 + 6 = 21 for R8G8B8), while the
                // source steps by rowBytes (15).
                const uint8_t* dest = t->bits.data() + row * t->pitch;
                EXPECT_EQ(0, std::memcmp(dest, source.data() + row * c.rowBytes, c.rowBytes));
                for (int32_t pad = c.rowBytes; pad < t->pitch; pad++)
                    EXPECT_EQ(dest[pad], 0xEE);
            }
        }
        texture->Release();
    }
}

TEST_F(GalaxyTest, CreateTextureFromPixelsFailsAtEachStepWithoutLeaking)
{
    struct StepCase {
        const char* name;
        // A member pointer, so each case sets and later clears exactly one failure switch.
        bool Script::*fail;
    } cases[] = {
        {"texture creation", &Script::failCreateTexture},
        {"surface access", &Script::failGetSurfaceLevel},
        {"lock", &Script::failLockRect},
        {"unlock", &Script::failUnlockRect},
    };
    uint8_t pixels[32 * 32 * 2] = {};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        script.*c.fail = true;
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(CreateTextureFromPixels(pixels, &texture, 32, 32, D3DFMT_R5G6B5), -1);
        EXPECT_EQ(texture, nullptr);
        // Only the device is left, so the texture and the surface were both released on this
        // failure path.
        EXPECT_EQ(script.live, 1) << "only the device is alive";
        script.*c.fail = false;
    }
    // A surface reporting a format we do not fill is a failure too.
    script.reportFormat = D3DFMT_X8R8G8B8;
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(CreateTextureFromPixels(pixels, &texture, 32, 32, D3DFMT_A8R8G8B8), -1);
    EXPECT_EQ(script.live, 1);
}

// ---- Init and destruction -------------------------------------------------------------

TEST_F(GalaxyTest, InitMakesTextureBufferAndNineDrawsAParticle)
{
    GalaxyEffect* g = Build();
    // Set by the constructor, before Init.
    EXPECT_EQ(g->count, 768);
    EXPECT_EQ(g->angle, 0.0f);
    ASSERT_EQ(g->Init(), 0);
    // Calls 1 and 2 are the sprite's LockRect and UnlockRect.
    EXPECT_EQ(script.calls[0], "CreateTexture 32 32 1 0 23 1");
    // 86016 bytes is 3072 vertices of 28 bytes, the stride SetStreamSource later uses: two halves
    // of 256 quads of six vertices.
    const std::vector<std::string> buffer = {"CreateVertexBuffer 86016 8 324 0", "Lock 0 86016 8192", "Unlock 0 0 0"};
    EXPECT_EQ(std::vector<std::string>(script.calls.begin() + 3, script.calls.begin() + 6), buffer);
    EXPECT_EQ(script.calls.size(), 6u);

    // Exactly 9 x 768 values were taken: the next one is value 6913 of the sequence.
    int32_t next = RandomNext();
    RandomSeed(4357);
    for (int32_t i = 0; i < 9 * 768; i++)
        RandomNext();
    EXPECT_EQ(next, RandomNext());

    // Fixed vertex data: z 0, rhw 1, the quad's texture corners.
    const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    // Every vertex of both halves; i % 6 gives the corner within a quad.
    const ColorTexVertex* v = (const ColorTexVertex*)((ScriptedBuffer*)g->vertexBuffer)->bytes.data();
    for (int32_t i = 0; i < 3072; i++) {
        ASSERT_EQ(v[i].z, 0.0f) << i;
        ASSERT_EQ(v[i].rhw, 1.0f) << i;
        ASSERT_EQ(v[i].u, uv[i % 6][0]) << i;
        ASSERT_EQ(v[i].v, uv[i % 6][1]) << i;
    }
}

TEST_F(GalaxyTest, ParticlesStayInsideTheirDocumentedRanges)
{
    GalaxyEffect* g = Build();
    ASSERT_EQ(g->Init(), 0);
    int32_t clockwise = 0;
    for (int32_t i = 0; i < g->count; i++) {
        SCOPED_TRACE(i);
        const Particle& p = g->particles[i];
        float r = std::sqrt(p.x * p.x + p.y * p.y);
        ASSERT_LT(r, 750.0f);
        // Thickness: up to 75 either way at the centre, none at the rim.
        ASSERT_LE(std::fabs(p.z), (750.0f - r) * 0.1f + 0.01f);
        // The four colour bytes are alpha, red, green and blue from the top.
        uint32_t a = p.color >> 24, red = (p.color >> 16) & 255, green = (p.color >> 8) & 255, blue = p.color & 255;
        ASSERT_EQ(a, red);
        ASSERT_EQ(green, blue);
        ASSERT_LE(green, red);
        ASSERT_GE(green + 1, red * 3 / 4);
        // Level follows the distance from the centre: 255 at 0, 0 at 750.
        ASSERT_NEAR((float)red, (750.0f - r) / 750.0f * 255.0f, 0.6f);
        // The range of indices into the first turn of the corner table.
        ASSERT_GE(p.phase, 0.0f);
        ASSERT_LE(p.phase, 2047.0f);
        // 0.2 to 1.2 radians a second, 325.9494 table units to the radian.
        ASSERT_GE(std::fabs(p.spin), 0.2f * 325.9494f - 0.01f);
        ASSERT_LE(std::fabs(p.spin), 1.2f * 325.9494f + 0.01f);
        clockwise += p.spin < 0;
    }
    // Between a third and two thirds of the particles turn clockwise.
    EXPECT_GT(clockwise, 768 / 3);
    EXPECT_LT(clockwise, 768 * 2 / 3);
}

TEST_F(GalaxyTest, CornerTableHoldsATurnAndAQuarter)
{
    GalaxyEffect* g = Build();
    ASSERT_EQ(g->Init(), 0);
    // 20000 cos of index x 2 pi / 2048: a quarter turn at 512, a half turn at 1024.
    EXPECT_NEAR(g->cornerTable[0], 20000.0f, 0.01f);
    EXPECT_NEAR(g->cornerTable[512], 0.0f, 0.05f);
    EXPECT_NEAR(g->cornerTable[1024], -20000.0f, 0.01f);
    EXPECT_NEAR(g->cornerTable[2047], 19999.906f, 0.01f); // 20000 cos(2 pi / 2048)
    // The repeated quarter: 6.283184 is not quite 2 pi, so only nearly equal.
    for (int32_t i = 2048; i < 2560; i++)
        ASSERT_NEAR(g->cornerTable[i], g->cornerTable[i - 2048], 0.1f) << i;
}

TEST_F(GalaxyTest, DestructionReleasesWhatAFailedInitMade)
{
    // The texture exists, the buffer does not: ~GalaxyEffect must release just the texture.
    script.failCreateVertexBuffer = true;
    GalaxyEffect* g = Build();
    EXPECT_EQ(g->Init(), -1);
    EXPECT_NE(g->spriteTexture, nullptr);
    EXPECT_EQ(g->vertexBuffer, nullptr);
    g->~GalaxyEffect();
    galaxy = nullptr;
    // Only the device remains, so the destructor released the texture once and skipped the null
    // buffer.
    EXPECT_EQ(script.live, 1);

    script.failCreateVertexBuffer = false;
    script.failCreateTexture = true;
    g = Build();
    EXPECT_EQ(g->Init(), -1);
    // Creation failed before any handle was set, so the zero fill keeps both null.
    EXPECT_EQ(g->spriteTexture, nullptr);
    g->~GalaxyEffect(); // nothing to release; must not touch the null handles
    galaxy = nullptr;
    EXPECT_EQ(script.live, 1);
}

// ---- the camera ---------------------------------------------------------------------

TEST(CameraTest, ViewPutsTheTargetAheadAndRollTurnsTheScreen)
{
    struct Case {
        const char* name;
        float roll;
        Vec3 point;
        Vec3 expected; // view x right, y up, z depth
    } cases[] = {
        // Eye (0, -700, 400): |eye| = sqrt(650000) = 806.226.
        {"target", 0, {0, 0, 0}, {0, 0, 806.226f}},
        {"eye", 0, {0, -700, 400}, {0, 0, 0}},
        {"left of target", 0, {-200, 0, 0}, {-200, 0, 806.226f}},
        // 100 along the camera's up axis (0, 0.49614, 0.86824) from the eye.
        {"up the screen", 0, {0, -650.386f, 486.824f}, {0, 100, 0}},
        {"rolled a quarter", 1.5707963f, {-200, 0, 0}, {0, 200, 806.226f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.eye = {0, -700, 400};
        camera.target = {0, 0, 0};
        camera.roll = c.roll;
        camera.BuildView();
        const float* m = camera.view.m;
        const Vec3& p = c.point;
        // Row vector times matrix, with the translation in m[12], m[13] and m[14].
        float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
        EXPECT_NEAR(x, c.expected.x, 0.05f);
        EXPECT_NEAR(y, c.expected.y, 0.05f);
        EXPECT_NEAR(z, c.expected.z, 0.05f);
        // The last column must be (0, 0, 0, 1).
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
    }
}

// ---- drawing ------------------------------------------------------------------------

TEST_F(GalaxyTest, DrawSetsTheStatesThenFillsHalvesZeroOneZero)
{
    GalaxyEffect* g = Build();
    ASSERT_EQ(g->Init(), 0);
    // Skips the six calls Init made.
    size_t first = script.calls.size();
    g->Draw();
    // The state set-up, the stream with stride 28 and the buffer's vertex format, then three
    // rounds of fill and draw, each of 512 triangles: the first half at offset 0 (vertex 0), the
    // second at byte 43008 (vertex 1536), and the first half again.
    const std::vector<std::string> expected = {
        "SetRenderState 137 0 0", // lighting off
        "SetRenderState 9 1 0",   // flat
        "SetTexture 0 1 0",
        "SetTextureStageState 0 1 4", // colour modulate
        "SetTextureStageState 0 4 4", // alpha modulate
        "SetTextureStageState 0 13 3",
        "SetTextureStageState 0 14 3",
        "SetTextureStageState 1 1 1",
        "SetTextureStageState 1 4 1",
        "SetRenderState 22 1 0", // no culling
        "SetRenderState 14 0 0", // no depth writes
        "SetRenderState 27 1 0",
        "SetRenderState 19 2 0", // one + one
        "SetRenderState 20 2 0",
        "SetStreamSource 0 1 28",
        "SetVertexShader 324 0 0",
        "Lock 0 43008 0",
        "Unlock 0 0 0",
        "DrawPrimitive 4 0 512",
        "Lock 43008 43008 0",
        "Unlock 0 0 0",
        "DrawPrimitive 4 1536 512",
        "Lock 0 43008 0",
        "Unlock 0 0 0",
        "DrawPrimitive 4 0 512",
    };
    EXPECT_EQ(CallsSince(first), expected);
}

TEST_F(GalaxyTest, CentreParticleLandsWhereTheFirstFrameShowsIt)
{
    GalaxyEffect* g = Build();
    ASSERT_EQ(g->Init(), 0);
    // Particle 0 at the centre; particle 1 there too with a rounded phase of -1; particle
    // 256 (second batch, first quad of half 1) with phase 1024, a half turn.
    Particle centre = {0, 0, 0, 0xFF123456u, 0, 100};
    g->particles[0] = centre;
    g->particles[1] = centre;
    g->particles[1].phase = -1.2f;
    g->particles[256] = centre;
    g->particles[256].phase = 1024;
    g->Draw(); // frame time 0: angle 0
    // Three draws of 256 particles each.
    ASSERT_EQ(device->draws.size(), 3u);

    // Eye (0, -700, 400), depth of the centre 806.226 so Z = 1.0002 x 805.226 = 805.387;
    // x on screen -200 x 772.548 / Z + 320 = 128.15; half-diagonal 20000 / Z = 24.833.
    const ColorTexVertex* q = device->draws[0].vertices.data();
    const float sx = 128.15f, sy = 240.0f, a = 24.833f;
    struct Corner {
        float x, y;
    } corners[6] = {{sx + a, sy}, {sx, sy - a}, {sx, sy + a}, {sx, sy - a}, {sx - a, sy}, {sx, sy + a}};
    for (int32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(q[i].x, corners[i].x, 0.01f);
        EXPECT_NEAR(q[i].y, corners[i].y, 0.01f);
    }
    // Only the first vertex of each triangle, 0 and 3, is checked for the particle colour.
    EXPECT_EQ(q[0].diffuse, 0xFF123456u);
    EXPECT_EQ(q[3].diffuse, 0xFF123456u);

    // Rounded phase -1 picks entry 2047: (a, b) = (19999.906, 61.36) / Z: b points down
    // the screen, where phase +1 would point it up.
    const ColorTexVertex* n = q + 6;
    EXPECT_NEAR(n[0].x, sx + 24.833f, 0.01f);
    EXPECT_NEAR(n[0].y, sy + 0.0762f, 0.005f);

    // Particle 256 is the first quad of the second draw. Table entry 1024 is -20000, which puts
    // its first corner on the left.
    const ColorTexVertex* h = device->draws[1].vertices.data();
    EXPECT_NEAR(h[0].x, sx - a, 0.01f);
    EXPECT_NEAR(h[0].y, sy, 0.01f);

    // Phases moved by frame time 0 x spin: not at all.
    EXPECT_EQ(g->particles[0].phase, 0.0f);
    EXPECT_EQ(g->particles[1].phase, -1.2f);
}

TEST_F(GalaxyTest, FrameTimeZeroRepeatsTheFrame)
{
    GalaxyEffect* g = Build();
    ASSERT_EQ(g->Init(), 0);
    g->Draw();
    g->Draw();
    // Two frames of three draws, each copy holding 512 triangles.
    ASSERT_EQ(device->draws.size(), 6u);
    for (int32_t d = 0; d < 3; d++) {
        SCOPED_TRACE(d);
        const std::vector<ColorTexVertex>& a = device->draws[d].vertices;
        const std::vector<ColorTexVertex>& b = device->draws[d + 3].vertices;
        ASSERT_EQ(a.size(), 1536u);
        for (size_t i = 0; i < a.size(); i += 3) {
            // Vertices 1, 2, 4, 5 of a quad never get a colour: compare positions, and the
            // colour of each triangle's first vertex.
            ASSERT_EQ(a[i].x, b[i].x);
            ASSERT_EQ(a[i].y, b[i].y);
            ASSERT_EQ(a[i].diffuse, b[i].diffuse);
        }
    }
    // Frame time 0 leaves the angle at 0 as well.
    EXPECT_EQ(g->angle, 0.0f);
}

// ---- the first frame on the software device ----------------------------------------

// The galaxy alone, as the first frame of the presentation draws it: the 16-bit back
// buffer the display set-up ranks first, point filtering from start-up, cleared to the
// background, frame time 0.
TEST(GalaxyFrameTest, FirstFrameMatchesTheGolden)
{
    InstallHeadlessPlatform();
    // Seeded before Init so the particles are the ones the golden image was made from.
    RandomSeed(4357);
    ASSERT_TRUE(HeadlessOpenDevice(D3DFMT_R5G6B5));
    IDirect3DDevice8* device = g_device;
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);

    // Static zero-filled storage, as the shell provides, constructed in place.
    alignas(GalaxyEffect) static uint8_t storage[sizeof(GalaxyEffect)] = {};
    GalaxyEffect* galaxy = new (storage) GalaxyEffect();
    ASSERT_EQ(galaxy->Init(), 0);
    // The background the golden frame was cleared to, plus the depth buffer.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x6699, 1.0f, 0);
    device->BeginScene();
    galaxy->Draw();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);

    RgbImage frame;
    frame.width = HeadlessFrameWidth();
    frame.height = HeadlessFrameHeight();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    // Three bytes a pixel, as HeadlessFrameRgb writes them.
    frame.pixels.resize((size_t)frame.width * frame.height * 3);
    HeadlessFrameRgb(frame.pixels.data());
    // One step of a 5- or 6-bit channel is 8 or 4 levels: allow one step, in a few pixels.
    EXPECT_TRUE(MatchesGolden("galaxy_frame0", frame, 8, 64));

    // The galaxy releases its objects while the device is still open.
    galaxy->~GalaxyEffect();
    HeadlessCloseDevice();
}

} // namespace
