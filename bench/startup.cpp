// Start-up to first frame: the whole road of a real start (window, device, the three
// effects, the tune's load and the first fill of the two-second sound ring, the first
// frame) on the headless platform. Each iteration forks a child that runs EntryPoint
// and reports from its first Present; the parent times fork to report in wall-clock
// time. Target: well under half a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "platform/headless/headless_frame.h"
#include "platform/headless/headless_platform.h"
#include "platform/win32/win32.h"

namespace {

int g_reportFd = -1;

void ReportFirstFrame(void*)
{
    char done = 1;
    (void)!write(g_reportFd, &done, 1);
    _exit(0);
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            g_reportFd = fds[1];
            InstallHeadlessPlatform();
            HeadlessSetPresentHook(ReportFirstFrame, nullptr);
            EntryPoint();
        }
        close(fds[1]);
        char done = 0;
        ssize_t got = read(fds[0], &done, 1);
        auto end = std::chrono::steady_clock::now();
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != 1) {
            state.SkipWithError("the presentation ended before its first frame");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
