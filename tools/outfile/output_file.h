#pragma once
// Output files that appear whole or not at all. Each is written under a temporary name
// in its target's folder (".NAME.PID-N.tmp") and renamed over the target only once it is
// complete and closed, so a failed or stopped run leaves an existing target as it was and
// no partial or temporary file. A target that exists but is no regular file (a terminal,
// a pipe, /dev/null) is written straight: there is nothing in it to keep. Messages name
// the target, never the temporary, with the system's reason. Every temporary that exists
// is listed, under one lock, for the stop handler (stop_signals.h). One thread per file.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The system call that writes: write(2), or a test's double (a disk that fills up).
typedef ssize_t (*WriteCall)(int fd, const void* bytes, size_t count);

constexpr size_t OUTPUT_BUFFER_BYTES = 1 << 16;

struct OutputFile {
    std::string target;    // as the caller named it: what messages say
    std::string placeAt;   // the file the rename replaces (a symbolic link's target)
    std::string temporary; // empty when written straight
    int fd = -1;
    int error = 0;                 // errno of the first failure; later writes do nothing
    WriteCall writeCall = nullptr; // null: write(2)
    std::vector<uint8_t> buffer;   // bytes not yet handed to writeCall
    uint64_t listed = 0;           // the temporary's entry in the stop handler's list; 0: none
};

// Creates the temporary (or opens a non-regular target). False with "cannot write TARGET:
// reason" when the folder does not take it or the target is a folder.
bool OpenOutput(OutputFile* file, const std::string& target, std::string* error);
// Buffered; false once any write has failed (the reason stays in file->error).
bool WriteOutput(OutputFile* file, const void* bytes, size_t count);
// Flushes and closes: the file is complete, still under its temporary name. On failure
// the temporary is removed.
bool FinishOutput(OutputFile* file, std::string* error);
// Renames finished files over their targets, in order, with the stop handler held off
// until all are placed. Stops at the first that fails; the rest are discarded.
bool PlaceOutputs(OutputFile* const* files, size_t count, std::string* error);
bool PlaceOutput(OutputFile* file, std::string* error);
// Closes and removes the temporary, whatever state the file is in. Safe to repeat.
void DiscardOutput(OutputFile* file);
// "cannot write TARGET: reason" for file->error (or `code` when given).
std::string OutputMessage(const OutputFile* file, int code = 0);

// For the stop handler, on its own thread: takes the list's lock and never gives it back,
// so that no temporary appears or is renamed after this; removes every temporary listed.
// Returns the listed targets, in the order they were opened.
std::vector<std::string> RemoveListedTemporaries();
