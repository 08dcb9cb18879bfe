#pragma once
// The narrow seam between the Win32 stand-ins and a window system: one main window,
// events translated into posted messages, message boxes, cursor, the performance
// counter and process exit. The SDL backend drives a real window; the headless one is
// scripted by tests and tools. With no backend installed the calls do nothing useful
// but safe (no window, a steady clock at 10 MHz). Main thread only.
#include <cstdint>

#include "platform/win32/win32.h"

struct Win32Backend {
    // A borderless full-screen window; false when none can be made.
    virtual bool CreateMainWindow(const char* caption, int width, int height, bool visible) = 0;
    virtual void ShowMainWindow(bool show) = 0;
    // Translates pending window-system events into PostWin32Message calls.
    virtual void PumpEvents() = 0;
    // Blocks until the box is dismissed; returns IDOK.
    virtual int ShowMessageBox(const char* text, const char* caption) = 0;
    virtual void ShowMouseCursor(bool show) = 0;
    virtual uint64_t CounterFrequency() = 0; // counts per second, below 2^32
    virtual uint64_t CounterValue() = 0;
    // Ends the process with the code; pending output is flushed first.
    [[noreturn]] virtual void Exit(UINT code) = 0;
    // One line per stand-in call, for backends that record the call order.
    virtual void Trace(const char* call) { (void)call; }
};

// The backend used from now on (null uninstalls it).
void SetWin32Backend(Win32Backend* backend);
Win32Backend* GetWin32Backend();

// Where Sleep goes instead of the real clock (null restores the real clock). Called on
// whichever thread sleeps, so a handler must be thread-safe; it may return early, as a
// sleeper cannot tell a spurious wake from the end of its time.
using SleepHandler = void (*)(DWORD milliseconds);
void SetSleepHandler(SleepHandler handler);

// Appends a message for the main window to the process's FIFO queue. False when the
// queue is full (the message is dropped, as PostMessage fails on a full queue).
bool PostWin32Message(UINT message, WPARAM wParam, LPARAM lParam);
// The handle CreateWindowExA gives the main window; fixed for the process.
HWND MainWindowHandle();
// Drops every queued message and forgets the window and class (tests).
void ResetWin32State();
