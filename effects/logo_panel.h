#pragma once
// The logo and credits panel at the bottom of the screen. Main thread only.
// (Fields are completed by the panel's own code.)
#include <cstdint>

struct LogoPanel {
    LogoPanel();
    ~LogoPanel();
    int32_t Init(); // 0, or -1 on failure
    void Draw();
    void SetTuneTitle(const char* title);
};
