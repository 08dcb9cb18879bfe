#pragma once
// SIGINT, SIGTERM and SIGHUP stop a tool the same way: every temporary output file is
// removed (output_file.h), one line on standard error says what was stopped, and the
// process exits with 128 + the signal's number. The signals are taken by a thread of
// their own (sigwait), so the handling may lock and allocate; the caller blocks them
// first, before any other thread exists, and so every thread started later inherits the
// block. Also ignores SIGXFSZ: past a file size limit a write then fails as on a full
// disk (EFBIG) instead of killing the process with its temporaries left behind.
#include <atomic>
#include <cstdint>

// `program` prefixes the line ("xmrender: stopped by SIGINT; out.wav not written"). Call
// once, from main, before starting any thread.
bool InstallStopSignals(const char* program);

// Set while a progress line without its newline is on standard error: the stop message
// then starts on a line of its own.
extern std::atomic<uint8_t> g_stopLineOpen;
