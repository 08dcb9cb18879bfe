// The logo panel through the software device: band, logo and sliding line on screen, the
// line cycle's positions and fades, the title's texels, the 4-bit fallback and the
// failures that make Init give up.
#include "effects/logo_panel.h"

#include <gtest/gtest.h>

#include "data/embedded.h"
#include "effects/galaxy.h"
#include "soft_device_frame.h"

namespace {

class LogoPanelTest : public SoftDeviceTest {
protected:
    // The line quad as the panel last wrote it.
    ColorTexVertex LineVertex(const LogoPanel& panel, int i)
    {
        BYTE* p = nullptr;
        EXPECT_EQ(panel.lineQuad->Lock(0, 0, &p, 0), D3D_OK);
        ColorTexVertex v = ((ColorTexVertex*)p)[i];
        panel.lineQuad->Unlock();
        return v;
    }
    // Texel (x, y) of the panel's texture, as stored.
    static uint32_t Texel(const LogoPanel& panel, int x, int y)
    {
        D3DLOCKED_RECT r = {};
        EXPECT_EQ(panel.texture->LockRect(0, &r, nullptr, 0), D3D_OK);
        const uint8_t* row = (const uint8_t*)r.pBits + y * r.Pitch;
        uint32_t t = panel.textureFormat == D3DFMT_A8R8G8B8 ? ((const uint32_t*)row)[x] : ((const uint16_t*)row)[x];
        panel.texture->UnlockRect(0);
        return t;
    }
};

TEST_F(LogoPanelTest, FirstFrameShowsBandAndLogoOneTexelToOnePixel)
{
    LogoPanel panel;
    ASSERT_EQ(panel.Init(), 0);
    EXPECT_EQ(panel.textureFormat, D3DFMT_A8R8G8B8);
    Tick(0.0);
    Frame([&] { panel.Draw(); });

    // The band: rows 424..455 across the width, black at alpha 160, away from the logo.
    for (int x = 0; x < 640; x++) {
        if (x >= 16 && x < 196)
            continue;
        EXPECT_TRUE(Near(Pixel(x, 423), CLEAR_RGB, 0)) << x;
        EXPECT_TRUE(Near(Pixel(x, 424), DARKENED_RGB)) << x;
        EXPECT_TRUE(Near(Pixel(x, 455), DARKENED_RGB)) << x;
        EXPECT_TRUE(Near(Pixel(x, 456), CLEAR_RGB, 0)) << x;
    }
    // The logo: texel (i, j) on pixel (16 + i, 408 + j), blended by its own alpha.
    int opaque = 0, clear = 0;
    for (int j = 0; j < 64; j++) {
        uint32_t bg = (408 + j >= 424 && 408 + j < 456) ? DARKENED_RGB : CLEAR_RGB;
        for (int i = 0; i < 180; i++) {
            const uint8_t* t = data_logo_bin + (j * 256 + i) * 4; // B, G, R, A
            uint32_t a = t[3];
            uint32_t expected = 0;
            for (int c = 0; c < 3; c++) {
                uint32_t d = (bg >> (8 * c)) & 0xFF;
                expected |= (uint32_t)((t[c] * a + d * (255 - a) + 127) / 255) << (8 * c);
            }
            opaque += a == 255;
            clear += a == 0;
            ASSERT_TRUE(Near(Pixel(16 + i, 408 + j), expected, 2)) << i << "," << j;
        }
    }
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 100);
    // Nothing of the picture outside 16..195 x 408..471.
    for (int j = 400; j < 480; j++) {
        uint32_t bg = (j >= 424 && j < 456) ? DARKENED_RGB : CLEAR_RGB;
        EXPECT_TRUE(Near(Pixel(15, j), bg)) << j;
        EXPECT_TRUE(Near(Pixel(196, j), bg)) << j;
    }
    for (int i = 16; i < 196; i++) {
        EXPECT_TRUE(Near(Pixel(i, 407), CLEAR_RGB, 0)) << i;
        EXPECT_TRUE(Near(Pixel(i, 472), CLEAR_RGB, 0)) << i;
    }
}

TEST_F(LogoPanelTest, LineCycleSlidesHoldsAndLeaves)
{
    LogoPanel panel;
    ASSERT_EQ(panel.Init(), 0);
    panel.lineWidths[1] = 100;
    panel.lineWidths[2] = 60;
    panel.lineWidths[3] = 44;
    struct Step {
        const char* name;
        double dt;
        int line;
        float left, right;
        uint32_t level;
    } steps[] = {
        // from the construction values (line 3, 10 s) to the empty line 0: no area
        {"start", 0.0, 0, 632.0f, 632.0f, 0},
        {"line 1 comes", 6.0, 1, 582.0f, 682.0f, 0},   // 640 - 116 * 2/4
        {"coming 0.5", 0.5, 1, 567.5f, 667.5f, 64},    // 116 * 2.5/4 = 72.5; 63.75 -> 64
        {"coming 1.0", 0.5, 1, 553.0f, 653.0f, 128},   // 127.5 -> 128 (ties to even)
        {"holding", 2.0, 1, 524.0f, 624.0f, 255},      // 640 - 100 - 16
        {"leaving 5.5", 2.5, 1, 522.0f, 622.0f, 128},  // 0.5 * 4 off the held place
        {"leaving 5.75", 0.25, 1, 519.0f, 619.0f, 64}, // 0.75 * 4 off the last frame's
        {"line 2 at 6.0", 0.25, 2, 602.0f, 662.0f, 0}, // 640 - 76 * 2/4
        {"holding 4.9", 4.9, 2, 564.0f, 624.0f, 255},
        {"skips leaving", 1.2, 3, 610.0f, 654.0f, 0}, // 6.1 s: the excess is dropped
        {"back to 0", 6.0, 0, 632.0f, 632.0f, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Tick(s.dt);
        Frame([&] { panel.Draw(); });
        EXPECT_EQ(panel.currentLine, s.line);
        ColorTexVertex v[4];
        for (int i = 0; i < 4; i++)
            v[i] = LineVertex(panel, i);
        EXPECT_NEAR(v[0].x, s.left, 1e-3);
        EXPECT_NEAR(v[2].x, s.left, 1e-3);
        EXPECT_NEAR(v[1].x, s.right, 1e-3);
        EXPECT_NEAR(v[3].x, s.right, 1e-3);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i].diffuse, s.level * 0x01010101u);
        float top = (128.0f + 16.0f * s.line) / 256.0f;
        EXPECT_FLOAT_EQ(v[1].u, (float)panel.lineWidths[s.line] / 256.0f);
        EXPECT_FLOAT_EQ(v[0].u, 0.0f);
        EXPECT_FLOAT_EQ(v[0].v, top + 0.5f / 256.0f);
        EXPECT_FLOAT_EQ(v[2].v, top + 16.0f / 256.0f);
        EXPECT_FLOAT_EQ(v[0].y, 432.0f);
        EXPECT_FLOAT_EQ(v[3].y, 448.0f);
    }
}

TEST_F(LogoPanelTest, TitleShowsRightAlignedInTheBand)
{
    LogoPanel panel;
    ASSERT_EQ(panel.Init(), 0);
    panel.SetTuneTitle("Hagi. ");
    // Advances at 13 ppem plus the 1-pixel gaps: 11 + 9 + 9 + 5 + 5 + 5.
    EXPECT_EQ(panel.lineWidths[3], 44);
    const double dts[] = {0.0, 6.0, 6.0, 6.0, 3.0}; // line 3 holding, 3 s in
    for (double dt : dts) {
        Tick(dt);
        Frame([&] { panel.Draw(); });
    }
    ASSERT_EQ(panel.currentLine, 3);
    int brightest = 0;
    for (int y = 424; y < 456; y++) {
        for (int x = 200; x < 640; x++) {
            uint32_t p = Pixel(x, y);
            bool inStrip = x >= 580 && x < 624 && y >= 432 && y < 448;
            if (!inStrip) {
                EXPECT_TRUE(Near(p, DARKENED_RGB)) << x << "," << y;
            } else if ((int)(p >> 16) > brightest) {
                brightest = (int)(p >> 16);
            }
        }
    }
    // Full fade level; linear filtering at integer pixel centres mixes each column half
    // and half with its left neighbour, so a one-texel-wide full stem shows as about 200.
    EXPECT_GE(brightest, 180);
}

TEST_F(LogoPanelTest, ShorterTitleLeavesNoTraceOfTheLonger)
{
    LogoPanel panel;
    ASSERT_EQ(panel.Init(), 0);
    panel.SetTuneTitle("Zik: WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"); // wider than 256: clipped, width kept
    EXPECT_GT(panel.lineWidths[3], 256);
    EXPECT_NE(Texel(panel, 250, 180), 0u);
    panel.SetTuneTitle("i");
    EXPECT_EQ(panel.lineWidths[3], 5);
    for (int y = 176; y < 192; y++)
        for (int x = 5; x < 256; x++)
            ASSERT_EQ(Texel(panel, x, y), 0u) << x << "," << y;
    // Grey texels: A = R = G = B.
    int ink = 0;
    for (int y = 176; y < 192; y++)
        for (int x = 0; x < 5; x++) {
            uint32_t t = Texel(panel, x, y);
            EXPECT_EQ(t, (t & 0xFF) * 0x01010101u);
            ink += t != 0;
        }
    EXPECT_GT(ink, 0);
    // Credit lines stay where they were: line 0 (empty) is clear.
    for (int x = 0; x < 256; x++)
        EXPECT_EQ(Texel(panel, x, 130), 0u);
}

TEST_F(LogoPanelTest, FallsBackToA4R4G4B4)
{
    g_deviceFaults.failTextureFormat = D3DFMT_A8R8G8B8;
    LogoPanel panel;
    ASSERT_EQ(panel.Init(), 0);
    EXPECT_EQ(panel.textureFormat, D3DFMT_A4R4G4B4);
    // The picture, each channel c as round(c * 15 / 255).
    for (int j = 0; j < 64; j += 3)
        for (int i = 0; i < 180; i += 3) {
            const uint8_t* t = data_logo_bin + (j * 256 + i) * 4;
            uint32_t n[4];
            for (int c = 0; c < 4; c++)
                n[c] = (t[c] * 15 * 2 + 255) / (2 * 255); // no ties: 255 is odd
            ASSERT_EQ(Texel(panel, i, j), n[3] << 12 | n[2] << 8 | n[1] << 4 | n[0]) << i << "," << j;
        }
    // Text in 4 bits a channel, the same in all four.
    panel.SetTuneTitle("Hagi");
    int full = 0;
    for (int y = 176; y < 192; y++)
        for (int x = 0; x < 64; x++) {
            uint32_t t = Texel(panel, x, y);
            EXPECT_EQ(t, (t & 0xF) * 0x1111u);
            full += t == 0xFFFF;
        }
    EXPECT_GT(full, 0);
    Tick(0.0);
    Frame([&] { panel.Draw(); });
    EXPECT_TRUE(Near(Pixel(300, 440), DARKENED_RGB));
}

TEST_F(LogoPanelTest, InitFailsWhenTheDeviceRefuses)
{
    struct Case {
        const char* name;
        bool textureLock;    // neither format can be filled
        uint32_t bufferCall; // 1 logo, 2 band, 3 line
        bool bufferLock;
    } cases[] = {
        {"texture in both formats", true, 0, false},
        {"logo quad", false, 1, false},
        {"band quad", false, 2, false},
        {"line quad", false, 3, false},
        {"vertex buffer lock", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDeviceFaults();
        g_deviceFaults.failTextureLock = c.textureLock;
        g_deviceFaults.failVertexBufferCall = c.bufferCall;
        g_deviceFaults.failVertexBufferLock = c.bufferLock;
        LogoPanel* panel = new LogoPanel();
        EXPECT_EQ(panel->Init(), -1);
        delete panel; // releases what was made before the failure
    }
    ResetDeviceFaults();
    g_deviceFaults.failAllVertexBuffers = true;
    LogoPanel panel;
    EXPECT_EQ(panel.Init(), -1);
}

TEST_F(LogoPanelTest, DestroysBeforeInit)
{
    LogoPanel* panel = new LogoPanel();
    EXPECT_EQ(panel->currentLine, 3);
    EXPECT_FLOAT_EQ(panel->lineTimer, 10.0f);
    EXPECT_EQ(panel->texture, nullptr);
    delete panel;
}

} // namespace
