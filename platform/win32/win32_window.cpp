// Windows, the message queue, message boxes, cursor, COM, the performance counter and
// process exit: thin rules over the installed Win32Backend.
#include "platform/win32/win32.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/win32/win32_backend.h"

struct HWND__ {
    int unused;
};
struct HINSTANCE__ {
    int unused;
};

// One window and one class are all the program makes; more registrations are accepted
// and the last class named in CreateWindowExA is used.
constexpr int MAX_CLASSES = 4;
constexpr uint32_t QUEUE_SIZE = 256;

static Win32Backend* s_backend;
static HWND__ s_mainWindow;
static HINSTANCE__ s_module;
static WNDCLASSA s_classes[MAX_CLASSES];
static char s_classNames[MAX_CLASSES][64];
static int s_classCount;
static WNDPROC s_windowProc; // the main window's procedure, set once it exists
static bool s_windowExists;
static bool s_windowVisible;
static int s_cursorCount; // ShowCursor's display counter: shown while >= 0
static MSG s_queue[QUEUE_SIZE];
static uint32_t s_queueHead;
static uint32_t s_queueCount;

static void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Trace(const char* format, ...)
{
    if (!s_backend)
        return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_backend->Trace(line);
}

void SetWin32Backend(Win32Backend* backend) { s_backend = backend; }
Win32Backend* GetWin32Backend() { return s_backend; }
HWND MainWindowHandle() { return &s_mainWindow; }

void ResetWin32State()
{
    s_classCount = 0;
    s_windowProc = nullptr;
    s_windowExists = false;
    s_windowVisible = false;
    s_cursorCount = 0;
    s_queueHead = 0;
    s_queueCount = 0;
}

bool PostWin32Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (s_queueCount == QUEUE_SIZE)
        return false;
    MSG& msg = s_queue[(s_queueHead + s_queueCount) % QUEUE_SIZE];
    msg = MSG{};
    msg.hwnd = &s_mainWindow;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    s_queueCount++;
    return true;
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    Trace("GetModuleHandleA");
    return moduleName ? nullptr : &s_module;
}

[[noreturn]] void ExitProcess(UINT exitCode)
{
    Trace("ExitProcess(%u)", exitCode);
    if (s_backend)
        s_backend->Exit(exitCode);
    fflush(nullptr);
    _exit((int)exitCode);
}

HRESULT CoInitialize(LPVOID)
{
    Trace("CoInitialize");
    return 0;
}

void CoUninitialize() { Trace("CoUninitialize"); }

WORD RegisterClassA(const WNDCLASSA* wc)
{
    Trace("RegisterClassA(%s)", wc && wc->lpszClassName ? wc->lpszClassName : "");
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || s_classCount == MAX_CLASSES)
        return 0;
    s_classes[s_classCount] = *wc;
    snprintf(s_classNames[s_classCount], sizeof(s_classNames[0]), "%s", wc->lpszClassName);
    s_classes[s_classCount].lpszClassName = s_classNames[s_classCount];
    s_classCount++;
    return (WORD)s_classCount;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int, int, int width, int height, HWND,
                     HMENU, HINSTANCE, LPVOID)
{
    Trace("CreateWindowExA(%s)", className ? className : "");
    const WNDCLASSA* wc = nullptr;
    for (int i = s_classCount - 1; i >= 0 && className; i--) {
        if (strcmp(s_classes[i].lpszClassName, className) == 0) {
            wc = &s_classes[i];
            break;
        }
    }
    if (!wc || s_windowExists || !s_backend)
        return nullptr;
    bool visible = (style & WS_VISIBLE) != 0;
    if (!s_backend->CreateMainWindow(windowName ? windowName : "", width, height, visible))
        return nullptr;
    s_windowProc = wc->lpfnWndProc;
    s_windowExists = true;
    s_windowVisible = visible;
    return &s_mainWindow;
}

static bool IsMainWindow(HWND window) { return s_windowExists && window == &s_mainWindow; }

BOOL ShowWindow(HWND window, int command)
{
    Trace("ShowWindow(%d)", command);
    if (!IsMainWindow(window))
        return FALSE;
    BOOL wasVisible = s_windowVisible ? TRUE : FALSE;
    bool show = command != 0; // SW_HIDE
    s_backend->ShowMainWindow(show);
    s_windowVisible = show;
    // Showing a top-level window activates it, and Win32 sends WM_ACTIVATE before
    // ShowWindow returns. Window systems report focus late or never (SDL's dummy
    // driver), and the main loop runs only while the window is active.
    if (show) {
        Trace("SendMessage(0x%04x,%d)", WM_ACTIVATE, (int)WA_ACTIVE);
        s_windowProc(window, WM_ACTIVATE, WA_ACTIVE, 0);
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window)
{
    Trace("UpdateWindow");
    return IsMainWindow(window) ? TRUE : FALSE;
}

int ShowCursor(BOOL show)
{
    s_cursorCount += show ? 1 : -1;
    Trace("ShowCursor(%d)", show ? 1 : 0);
    if (s_backend)
        s_backend->ShowMouseCursor(s_cursorCount >= 0);
    return s_cursorCount;
}

static bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && msg.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Index (from the head) of the first queued message passing the filter, or -1.
static int FindMessage(HWND window, UINT filterMin, UINT filterMax)
{
    for (uint32_t i = 0; i < s_queueCount; i++) {
        if (Matches(s_queue[(s_queueHead + i) % QUEUE_SIZE], window, filterMin, filterMax))
            return (int)i;
    }
    return -1;
}

static void TakeMessage(int index, MSG* msg)
{
    *msg = s_queue[(s_queueHead + (uint32_t)index) % QUEUE_SIZE];
    // Close the gap so that the rest keep their order.
    for (uint32_t i = (uint32_t)index; i > 0; i--) {
        s_queue[(s_queueHead + i) % QUEUE_SIZE] = s_queue[(s_queueHead + i - 1) % QUEUE_SIZE];
    }
    s_queueHead = (s_queueHead + 1) % QUEUE_SIZE;
    s_queueCount--;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (s_backend)
        s_backend->PumpEvents();
    int index = FindMessage(window, filterMin, filterMax);
    if (index < 0)
        return FALSE;
    if (removeFlags & PM_REMOVE) {
        TakeMessage(index, msg);
    } else {
        *msg = s_queue[(s_queueHead + (uint32_t)index) % QUEUE_SIZE];
    }
    return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    // Takes what is queued; pumps only when nothing is. Waits as Win32 does, but gives
    // up after a second: a headless backend has no events of its own to wait for.
    for (int attempt = 0; attempt < 1000; attempt++) {
        int index = FindMessage(window, filterMin, filterMax);
        if (index < 0 && s_backend) {
            s_backend->PumpEvents();
            index = FindMessage(window, filterMin, filterMax);
        }
        if (index >= 0) {
            TakeMessage(index, msg);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (!s_backend)
            break;
        Sleep(1);
    }
    *msg = MSG{};
    return -1;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !IsMainWindow(msg->hwnd) || !s_windowProc)
        return 0;
    Trace("DispatchMessageA(0x%04x,%llu)", msg->message, (unsigned long long)msg->wParam);
    return s_windowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND, UINT message, WPARAM wParam, LPARAM)
{
    Trace("DefWindowProcA(0x%04x,%llu)", message, (unsigned long long)wParam);
    return 0;
}

BOOL ValidateRect(HWND window, const RECT*)
{
    Trace("ValidateRect");
    return IsMainWindow(window) ? TRUE : FALSE;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    Trace("MessageBoxA(%s)", text ? text : "");
    if (s_backend)
        return s_backend->ShowMessageBox(text ? text : "", caption ? caption : "");
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

// Without a backend: a steady clock at 10 MHz, so the runtime clock works in tools
// that never make a window.
constexpr uint64_t DEFAULT_FREQUENCY = 10000000;

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    Trace("QueryPerformanceFrequency");
    frequency->QuadPart = (LONGLONG)(s_backend ? s_backend->CounterFrequency() : DEFAULT_FREQUENCY);
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    uint64_t value;
    if (s_backend) {
        value = s_backend->CounterValue();
    } else {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        value = (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    }
    Trace("QueryPerformanceCounter(%llu)", (unsigned long long)value);
    count->QuadPart = (LONGLONG)value;
    return TRUE;
}
