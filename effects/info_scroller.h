#pragma once
// The information text scrolling through its translucent, wobbling backdrop.
// Main thread only. (Fields are completed by the scroller's own code.)
#include <cstdint>

struct InfoScroller {
    InfoScroller();
    ~InfoScroller();
    int32_t Init(); // 0, or -1 on failure
    void Draw();
};
