#pragma once
// Where presented frames go: a window (platform/sdl) or memory (platform/headless).
// The device hands over its back buffer as 640x480 XRGB8888 on every Present. With no
// presenter installed, or one that cannot show a picture, Direct3DCreate8 returns null.
// Main thread only; the presenter object must outlive the device.
#include <cstdint>

struct Presenter {
    virtual bool CanPresent() = 0;                 // false: no video driver
    virtual bool Start(int width, int height) = 0; // called by CreateDevice; false fails it
    virtual void Present(const uint32_t* xrgb8888, int width, int height) = 0;
    virtual void Stop() = 0; // device released: leave full screen, hide
protected:
    ~Presenter() = default;
};

void SetPresenter(Presenter* presenter); // null uninstalls
Presenter* GetPresenter();
