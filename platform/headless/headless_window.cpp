/*
 * Implements the window backend with no display. Every call updates one static HeadlessState,
 * which tests read back through the accessors. The counter moves only through the setters. Message
 * boxes are copied into fixed slots and echoed to stderr. Traced calls are appended to a
 * newline-separated log. InstallHeadlessWindow zeroes that state and restores the defaults before
 * installing the backend.
 */
#include "platform/headless/headless_window.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/win32/win32_backend.h"

// 10,000,000 counts per second, so advancing by 10,000 counts stands for one millisecond.
constexpr uint64_t DEFAULT_FREQUENCY = 10000000;
constexpr uint32_t LOG_SIZE = 65536;
// Boxes past the sixteenth are still printed but not recorded; each stored text keeps at most 127
// characters plus its terminator.
constexpr uint32_t MAX_BOXES = 16;
constexpr uint32_t BOX_TEXT = 128;

struct HeadlessState {
    uint64_t counter;
    uint64_t frequency;
    void (*exitHook)(UINT code);
    void (*pumpHook)(uint32_t pump);
    uint32_t pumps;
    bool windowCreated;
    bool windowShown;
    bool cursorShown;
    uint32_t boxCount;
    char boxText[MAX_BOXES][BOX_TEXT];
    char boxCaption[MAX_BOXES][BOX_TEXT];
    uint32_t logLength;
    char log[LOG_SIZE];
};

static HeadlessState s_state;

struct HeadlessBackend final : Win32Backend {
    bool CreateMainWindow(const char*, int, int, bool visible) override
    {
        s_state.windowCreated = true;
        s_state.windowShown = visible;
        return true;
    }
    void ShowMainWindow(bool show) override { s_state.windowShown = show; }
    void PumpEvents() override
    {
        s_state.pumps++;
        if (s_state.pumpHook)
            s_state.pumpHook(s_state.pumps);
    }
    int ShowMessageBox(const char* text, const char* caption) override
    {
        if (s_state.boxCount < MAX_BOXES) {
            // snprintf with "%s" truncates long text to BOX_TEXT - 1 characters and always
            // terminates it.
            snprintf(s_state.boxText[s_state.boxCount], BOX_TEXT, "%s", text);
            snprintf(s_state.boxCaption[s_state.boxCount], BOX_TEXT, "%s", caption);
            s_state.boxCount++;
        }
        fprintf(stderr, "%s: %s\n", caption, text);
        // Every box reports IDOK, as if the user accepted it.
        return IDOK;
    }
    void ShowMouseCursor(bool show) override { s_state.cursorShown = show; }
    uint64_t CounterFrequency() override { return s_state.frequency; }
    uint64_t CounterValue() override { return s_state.counter; }
    [[noreturn]] void Exit(UINT code) override
    {
        // The hook runs first with the code; if it returns, buffered output is flushed and the
        // process ends.
        if (s_state.exitHook)
            s_state.exitHook(code);
        fflush(nullptr);
        // _exit rather than exit: an audio thread or a detached thread must not meet
        // the static destructors (ExitProcess ends every thread at once too).
        _exit((int)code);
    }
    void Trace(const char* call) override
    {
        uint32_t length = (uint32_t)strlen(call);
        // Needs room for the text, its newline and the terminator; a call that does not fit is
        // dropped whole, so earlier entries stay intact.
        if (s_state.logLength + length + 2 > LOG_SIZE)
            return;
        memcpy(s_state.log + s_state.logLength, call, length);
        s_state.logLength += length;
        s_state.log[s_state.logLength++] = '\n';
        s_state.log[s_state.logLength] = 0;
    }
};

static HeadlessBackend s_backend;

void InstallHeadlessWindow()
{
    // Zeroing clears the hooks, counts, records and log (leaving it an empty string) before the
    // defaults below are set.
    memset(&s_state, 0, sizeof(s_state));
    s_state.frequency = DEFAULT_FREQUENCY;
    s_state.cursorShown = true;
    ResetWin32State();
    SetWin32Backend(&s_backend);
}

void HeadlessPostMessage(UINT message, WPARAM wParam, LPARAM lParam) { PostWin32Message(message, wParam, lParam); }

void HeadlessSetCounter(uint64_t value) { s_state.counter = value; }
void HeadlessAdvanceCounter(uint64_t counts) { s_state.counter += counts; }
void HeadlessSetCounterFrequency(uint64_t countsPerSecond) { s_state.frequency = countsPerSecond; }
uint64_t HeadlessCounter() { return s_state.counter; }

void HeadlessSetExitHook(void (*hook)(UINT code)) { s_state.exitHook = hook; }
void HeadlessSetPumpHook(void (*hook)(uint32_t pump)) { s_state.pumpHook = hook; }
uint32_t HeadlessPumpCount() { return s_state.pumps; }

uint32_t HeadlessMessageBoxCount() { return s_state.boxCount; }
// An index past the recorded boxes returns an empty literal instead of reading beyond the slots.
const char* HeadlessMessageBoxText(uint32_t index) { return index < s_state.boxCount ? s_state.boxText[index] : ""; }
const char* HeadlessMessageBoxCaption(uint32_t index)
{
    return index < s_state.boxCount ? s_state.boxCaption[index] : "";
}

const char* HeadlessCallLog() { return s_state.log; }
void HeadlessClearCallLog()
{
    s_state.logLength = 0;
    s_state.log[0] = 0;
}

bool HeadlessWindowCreated() { return s_state.windowCreated; }
bool HeadlessWindowShown() { return s_state.windowShown; }
bool HeadlessCursorShown() { return s_state.cursorShown; }
