#pragma once
// The browser's window backend: the page's canvas is the main window. The performance
// counter runs at 10 MHz and moves only when the presenter says (from the timestamp of
// requestAnimationFrame, or by exact steps in the page's fixed-step mode). Page events
// reach the message queue through the exported WebPostMessage; a dropped file waits in
// one slot until the next pump hands it to the handler. Message boxes become a line on
// the page; ExitProcess stops the page's sound and the program. Main thread only.
#include <cstdint>

constexpr uint64_t WEB_COUNTER_HZ = 10000000;

// Called with a dropped file's bytes (valid only during the call) and its name.
using WebDropHandler = void (*)(const uint8_t* data, uint32_t size, const char* name);

void InstallWebWindow();
void WebSetDropHandler(WebDropHandler handler);
void WebSetCounter(uint64_t value);

// Shows `text` on one line over the picture for a few seconds.
void WebShowNotice(const char* text);
