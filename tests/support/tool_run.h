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

// Starts `command` through the shell, after `prefix` (a ulimit) and with exec, so that
// the signal reaches the tool itself; waits until `folder` holds at least `temporaries` of the tools' temporary
// files (".NAME.PID-N.tmp"), sends `signal` and waits for the end. Gives up waiting
// after 60 s and signals anyway.
ToolRun InterruptTool(const std::string& prefix, const std::string& command, const std::string& errorFile,
                      const std::string& folder, int temporaries, int signal);
// Names in `folder` that are temporaries of the tools' output files.
int CountTemporaries(const std::string& folder);

std::string ReadAll(const std::string& path);
// Writes `bytes` as the whole of `path`; false when the file cannot be written.
bool WriteAll(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// A new, empty folder in the build folder, named for `prefix`, this process and `name`, so
// that tests running side by side never share one.
std::string FreshTestDir(const std::string& prefix, const char* name);
