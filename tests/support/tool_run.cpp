/*
 * Runs the built tools through /bin/sh and reads, writes and checks files for the tests. RunTool
 * and InterruptTool both send standard error to a scratch file, read it back with ReadAll and then
 * remove it, so the returned ToolRun keeps the text after the file is gone. InterruptTool forks
 * the shell itself and polls CountTemporaries until the tool has started enough temporaries, then
 * signals it. FreshTestDir gives each process its own folder under the build folder.
 */
#include "tests/support/tool_run.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

ToolRun RunTool(const std::string& command, const std::string& errorFile)
{
    int raw = std::system((command + " 2>'" + errorFile + "' >/dev/null").c_str());
    // std::system returns a wait status: only a normal exit yields a code, and death by a signal
    // gives -1.
    ToolRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(errorFile)};
    std::remove(errorFile.c_str());
    return run;
}

int CountTemporaries(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Needs a leading dot, a ".tmp" ending and at least one character between: ".a.tmp" (6
        // characters) counts, while "..tmp" (5) does not.
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
            count++;
    }
    closedir(dir);
    return count;
}

ToolRun InterruptTool(const std::string& prefix, const std::string& command, const std::string& errorFile,
                      const std::string& folder, int temporaries, int signal)
{
    // With exec, the shell is replaced by the tool, so the forked pid is the tool's and kill
    // reaches it; the prefix runs first in that same shell, so a ulimit applies to the tool.
    const std::string line = prefix + "exec " + command + " 2>'" + errorFile + "' >/dev/null";
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), (char*)nullptr);
        // Reached only if execl fails; _exit skips the parent's atexit handlers and stdio buffers
        // that the child inherited.
        _exit(127);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int raw = 0;
    bool ended = false;
    while (!ended && CountTemporaries(folder) < temporaries && std::chrono::steady_clock::now() < limit) {
        ended = waitpid(child, &raw, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A child reaped by the WNOHANG poll already left its status in raw; otherwise it is signalled
    // and then waited for.
    if (!ended) {
        kill(child, signal);
        waitpid(child, &raw, 0);
    }
    ToolRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(errorFile)};
    std::remove(errorFile.c_str());
    return run;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short fwrite, and both must succeed, because buffered bytes can
    // fail only at close.
    return std::fclose(f) == 0 && ok;
}

std::string FreshTestDir(const std::string& prefix, const char* name)
{
    std::string dir = std::string(ORVANEL_BINARY_DIR) + "/" + prefix + "-" + std::to_string(getpid()) + "-" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
