// One frame: clear, the three layers back to front, present. Device results are
// ignored; there is no lost-device handling (deactivation ends the process instead).
#include "app/app.h"

#include "effects/galaxy.h"
#include "effects/info_scroller.h"
#include "effects/logo_panel.h"
#include "platform/d3d8/d3d8_globals.h"

// Alpha 0, red 0, green 0x66, blue 0x99. The scroller's backdrop relies on the depth
// being 1.0 at the start of every frame.
constexpr D3DCOLOR BACKGROUND = 0x00006699;

void RenderFrame()
{
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BACKGROUND, 1.0f, 0);
    g_device->BeginScene();
    g_galaxy->Draw();
    g_logoPanel->Draw();
    g_infoScroller->Draw();
    g_device->EndScene();
    g_device->Present(nullptr, nullptr, nullptr, nullptr);
}
