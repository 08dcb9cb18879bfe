#pragma once
// Constants the span set-up and the pixel loops share: the texel rounding offset and the
// depth work a span does, chosen once per draw.
#include <cstdint>

// Half of 1/256 texel in 32.32 fixed point: added before the floor so that a texel
// coordinate rounds to 1/256, as the fixed-point hardware this imitates did.
constexpr int64_t HALF_256TH = int64_t(1) << 23;

enum DepthMode { DEPTH_OFF = 0, DEPTH_TEST = 1, DEPTH_TEST_WRITE = 2 };
