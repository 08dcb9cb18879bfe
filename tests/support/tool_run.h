#pragma once
// Running the built command-line tools from tests: exit status and standard error of one
// run, and whole files read back as bytes.
#include <string>

struct ToolRun {
    int status;         // the exit status, or -1 when the program did not exit normally
    std::string errors; // what it wrote to standard error
};

// Runs `command` through the shell with standard output discarded; `errorFile` holds
// standard error for the moment of the run and is removed afterwards.
ToolRun RunTool(const std::string& command, const std::string& errorFile);

std::string ReadAll(const std::string& path);
bool Exists(const std::string& path);
