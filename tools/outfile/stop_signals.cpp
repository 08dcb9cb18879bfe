/*
 * Handles stop signals on a detached thread that waits in sigwait for SIGINT, SIGTERM or SIGHUP,
 * which InstallStopSignals has blocked in the calling thread. On one, it removes every listed
 * temporary, writes a single line to standard error and ends with _exit, so no exit handlers or
 * destructors run.
 */
#include "tools/outfile/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tools/outfile/output_file.h"

std::atomic<uint8_t> g_stopLineOpen{0};

namespace {

const char* s_program = "";

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void WaitForStop(sigset_t set)
{
    int signal = 0;
    // sigwait returns nonzero only on error; the loop simply waits again.
    while (sigwait(&set, &signal) != 0) {}
    const std::vector<std::string> targets = RemoveListedTemporaries();
    std::string line = g_stopLineOpen.load() ? "\n" : "";
    line += std::string(s_program) + ": stopped by " + SignalName(signal);
    if (targets.size() == 1) {
        line += "; " + targets[0] + " not written";
    } else if (targets.size() > 1) {
        // With three targets the line ends "; a.wav and 2 other files not written".
        line += "; " + targets[0] + " and " + std::to_string(targets.size() - 1) + " other files not written";
    }
    line += "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    // Example: SIGINT, signal 2 on common systems, gives exit status 130.
    _exit(128 + signal);
}

} // namespace

bool InstallStopSignals(const char* program)
{
    s_program = program;
    signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    std::thread(WaitForStop, set).detach();
    return true;
}
