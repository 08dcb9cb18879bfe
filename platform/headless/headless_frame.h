#pragma once
// The headless presenter: keeps the last presented frame in memory (up to 640x480),
// counts presents and calls an optional hook after each one (the capture tool steps its
// virtual clock and saves frames there). It can always present and always starts, unless
// a test turns that off to stand for a machine without video. Main thread only.
#include <cstdint>

void InstallHeadlessPresenter(); // also resets the frame, the count, the hook and the switches

// Size of the last presented frame (0 x 0 before the first present).
int HeadlessFrameWidth();
int HeadlessFrameHeight();
// The last frame as 24-bit RGB, rows top to bottom: width*height*3 bytes.
void HeadlessFrameRgb(uint8_t* out);
// The last frame as XRGB8888 (null before the first present).
const uint32_t* HeadlessFrameXrgb();
uint32_t HeadlessPresentCount();
void HeadlessSetPresentHook(void (*hook)(void* user), void* user);

// Test switches: no video driver (Direct3DCreate8 then returns null) and a presenter
// that refuses to start (CreateDevice then fails).
void HeadlessSetCanPresent(bool can);
void HeadlessSetCanStart(bool can);
// True between a successful start and the device's release.
bool HeadlessPresenterStarted();
