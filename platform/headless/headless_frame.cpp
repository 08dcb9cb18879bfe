/*
 * Stands in for the presenter. Start accepts sizes up to 640x480 unless a test switches it off.
 * Present copies each frame into one static buffer, counts it and calls the hook. The accessors
 * read that buffer back. All state is file-static and reset by InstallHeadlessPresenter.
 */
#include "platform/headless/headless_frame.h"

#include <cstring>

#include "platform/d3d8/presenter.h"

namespace {

constexpr int MAX_WIDTH = 640, MAX_HEIGHT = 480;

uint32_t s_frame[MAX_WIDTH * MAX_HEIGHT];
int s_width, s_height;
uint32_t s_presents;
bool s_canPresent = true, s_canStart = true, s_started;
void (*s_hook)(void*);
void* s_hookUser;

struct HeadlessPresenter final : Presenter {
    bool CanPresent() override { return s_canPresent; }
    bool Start(int width, int height) override
    {
        // Refusing sizes larger than the static buffer keeps the later copy in Present within
        // s_frame; for example, 800x600 returns false and leaves s_started unchanged.
        if (!s_canStart || width <= 0 || height <= 0 || width > MAX_WIDTH || height > MAX_HEIGHT)
            return false;
        s_started = true;
        return true;
    }
    void Present(const uint32_t* xrgb8888, int width, int height) override
    {
        s_width = width;
        s_height = height;
        std::memcpy(s_frame, xrgb8888, (size_t)width * height * 4);
        ++s_presents;
        if (s_hook)
            s_hook(s_hookUser);
    }
    void Stop() override { s_started = false; }
};

HeadlessPresenter s_presenter;

} // namespace

void InstallHeadlessPresenter()
{
    s_width = s_height = 0;
    s_presents = 0;
    s_canPresent = s_canStart = true;
    s_started = false;
    s_hook = nullptr;
    s_hookUser = nullptr;
    SetPresenter(&s_presenter);
}

int HeadlessFrameWidth() { return s_width; }
int HeadlessFrameHeight() { return s_height; }

void HeadlessFrameRgb(uint8_t* out)
{
    const int n = s_width * s_height;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = s_frame[i];
        // Splits XRGB8888 into R, G and B bytes from bits 16-23, 8-15 and 0-7, and drops the top
        // byte.
        out[3 * i] = (uint8_t)(c >> 16);
        out[3 * i + 1] = (uint8_t)(c >> 8);
        out[3 * i + 2] = (uint8_t)c;
    }
}

// A zero count means nothing was presented yet, so it returns null even though the buffer exists.
const uint32_t* HeadlessFrameXrgb() { return s_presents ? s_frame : nullptr; }
uint32_t HeadlessPresentCount() { return s_presents; }

void HeadlessSetPresentHook(void (*hook)(void* user), void* user)
{
    s_hook = hook;
    s_hookUser = user;
}

void HeadlessSetCanPresent(bool can) { s_canPresent = can; }
void HeadlessSetCanStart(bool can) { s_canStart = can; }
bool HeadlessPresenterStarted() { return s_started; }
