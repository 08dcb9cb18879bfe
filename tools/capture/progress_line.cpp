/*
 * Shows a progress line that is redrawn in place. StartProgress resets the state and stamps the
 * start time; it turns the line off unless standard error is a terminal. UpdateProgress redraws at
 * most once per REDRAW_SECONDS, and also whenever the final frame is reached. EndProgress ends
 * with a newline only if something was drawn.
 */
#include "tools/capture/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr double REDRAW_SECONDS = 0.25;

double WallSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void Draw(ProgressLine* p, int64_t done, double now)
{
    const double elapsed = now - p->start;
    // Seconds of video produced divided by wall seconds spent: 300 frames at 60 fps in 2.5 s gives
    // 5 / 2.5 = 2.00x.
    const double speed = elapsed > 0 ? (double)done / p->fps / elapsed : 0;
    char left[32] = "?";
    if (done > 0 && elapsed > 0) {
        // Remaining frames times the average wall time per frame, rounded. With total 1000, done
        // 250 and 10 s elapsed, this is 750 * 10 / 250 = 30 s, shown as 0:30.
        const int64_t seconds = (int64_t)((double)(p->total - done) * elapsed / (double)done + 0.5);
        std::snprintf(left, sizeof(left), "%lld:%02lld", (long long)(seconds / 60), (long long)(seconds % 60));
    }
    // Carriage return, the line, then erase what a longer earlier line left behind.
    std::fprintf(stderr, "\rorvanel-capture: %lld of %lld frames, %.2fx real time, %s left\033[K", (long long)done,
                 (long long)p->total, speed, left);
    std::fflush(stderr);
    p->drawn = true;
    p->lastDraw = now;
}

} // namespace

void StartProgress(ProgressLine* p, int64_t totalFrames, int32_t fps, bool enabled)
{
    *p = ProgressLine{};
    p->enabled = enabled && isatty(STDERR_FILENO) == 1;
    p->total = totalFrames;
    p->fps = fps;
    p->start = p->lastDraw = WallSeconds();
}

void UpdateProgress(ProgressLine* p, int64_t framesDone)
{
    if (!p->enabled)
        return;
    const double now = WallSeconds();
    // The last frame is drawn regardless of the interval, so the line ends on the full count.
    if (framesDone == p->total || now - p->lastDraw >= REDRAW_SECONDS)
        Draw(p, framesDone, now);
}

void EndProgress(ProgressLine* p)
{
    if (p->drawn)
        std::fputc('\n', stderr);
    p->drawn = false;
    p->enabled = false;
}
