#include "tests/support/tool_run.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

ToolRun RunTool(const std::string& command, const std::string& errorFile) {
    int raw = std::system((command + " 2>'" + errorFile + "' >/dev/null").c_str());
    ToolRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(errorFile)};
    std::remove(errorFile.c_str());
    return run;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
