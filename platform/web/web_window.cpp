#include "platform/web/web_window.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_backend.h"

namespace {

struct PendingDrop {
    uint8_t* data; // malloc'ed by the page, freed after the handler ran
    uint32_t size;
    char* name;
};

uint64_t s_counter;
WebDropHandler s_dropHandler;
PendingDrop s_drop;

// JavaScript bodies: the C++ formatter would break their operators.
// clang-format off
EM_JS(void, web_show_notice, (const char* text), { Module.orvanelNotice(UTF8ToString(text)); });
EM_JS(void, web_show_cursor, (int show), { Module.orvanelShowCursor(show !== 0); });
EM_JS(void, web_ended, (int code), { Module.orvanelEnded(code); });
EM_JS(double, web_now_ms, (), { return performance.now(); });
// clang-format on

void ForgetDrop()
{
    free(s_drop.data);
    free(s_drop.name);
    s_drop = {};
}

struct WebBackend final : Win32Backend {
    bool CreateMainWindow(const char*, int, int, bool) override { return true; }
    void ShowMainWindow(bool) override {}

    void PumpEvents() override
    {
        if (s_drop.data == nullptr)
            return;
        // Taken out of the slot first: the handler may run long, and the page may drop
        // another file meanwhile.
        PendingDrop drop = s_drop;
        s_drop = {};
        if (s_dropHandler)
            s_dropHandler(drop.data, drop.size, drop.name ? drop.name : "");
        free(drop.data);
        free(drop.name);
    }

    int ShowMessageBox(const char* text, const char*) override
    {
        web_show_notice(text);
        return IDOK;
    }
    void ShowMouseCursor(bool show) override { web_show_cursor(show ? 1 : 0); }
    uint64_t CounterFrequency() override { return WEB_COUNTER_HZ; }
    uint64_t CounterValue() override { return s_counter; }

    [[noreturn]] void Exit(UINT code) override
    {
        web_ended((int)code);
        emscripten_force_exit((int)code);
        abort();
    }
};

WebBackend s_backend;

} // namespace

void InstallWebWindow()
{
    // Start-up draws its first tune from the counter, so it starts at the page's clock.
    s_counter = (uint64_t)(web_now_ms() * (WEB_COUNTER_HZ / 1000));
    ResetWin32State();
    SetWin32Backend(&s_backend);
}

void WebSetDropHandler(WebDropHandler handler) { s_dropHandler = handler; }
void WebSetCounter(uint64_t value) { s_counter = value; }
void WebShowNotice(const char* text) { web_show_notice(text); }

// The page's side of the seam.
extern "C" {

EMSCRIPTEN_KEEPALIVE int WebPostMessage(uint32_t message, uint32_t wParam, int32_t lParam)
{
    return PostWin32Message(message, wParam, lParam) ? 1 : 0;
}

// Takes ownership of both malloc'ed blocks; a file dropped before the last one was
// played replaces it.
EMSCRIPTEN_KEEPALIVE void WebDropFile(uint8_t* data, uint32_t size, char* name)
{
    ForgetDrop();
    s_drop = {data, size, name};
}

} // extern "C"
