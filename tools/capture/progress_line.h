#pragma once
// The capture's progress line on standard error: frames done of the total, speed as a
// multiple of real time and the time left, redrawn in place at most four times a second.
// Silent when standard error is not a terminal or when turned off. The wall clock is read
// here and nowhere else in the capture, and only for this line. Main thread only.
#include <cstdint>

struct ProgressLine {
    bool enabled;
    bool drawn;    // something is on the line that the next draw replaces
    int64_t total; // frames
    int32_t fps;
    double start; // wall clock, seconds
    double lastDraw;
};

void StartProgress(ProgressLine* p, int64_t totalFrames, int32_t fps, bool enabled);
void UpdateProgress(ProgressLine* p, int64_t framesDone);
// Ends the line (a newline after the last draw) so that later messages start clean.
void EndProgress(ProgressLine* p);
