#pragma once
// The frame clock: seconds since the previous frame, in steps of 1/65536 s, measured on
// the performance counter. The remainder of each measurement is carried into the next,
// so frame times add up to the elapsed time. Main thread only.

void ClockStart();
void ClockTick();
float FrameSeconds(); // 0 until the first tick
