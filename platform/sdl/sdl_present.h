#pragma once
// The presenter on the SDL window: an accelerated (or software) renderer with vsync (or,
// where vsync does not hold a present back, a sleep to the display's refresh period),
// 640x480 logical size letterboxed onto the full-screen window, linear scaling, and one
// streaming XRGB8888 texture updated on every Present. Where that renderer turns out to
// be OpenGL done on the processor (Mesa under Xvfb), frames go instead through the window
// surface, letterboxed by our own bilinear scaler, which costs far less. Stopping it
// destroys the renderer and hides the window so that a final message box can be seen.
// Main thread only.

void InstallSdlPresenter();
