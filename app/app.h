#pragma once
// The shell: process entry, window procedure, frame composition and the one exit door.
// Shutdown releases everything in a fixed order, shows the message if one is given,
// and ends the process with exit code 0 through ExitProcess. Main thread only.
#include <cstdint>

#include "platform/win32/win32.h"

struct Module;
struct LogoPanel;
struct GalaxyEffect;
struct InfoScroller;

extern HINSTANCE g_instance;
extern HWND g_window;
extern uint32_t g_windowActive;
extern uint8_t g_soundStarted;
extern Module* g_currentSong;
extern LogoPanel* g_logoPanel;
extern GalaxyEffect* g_galaxy;
extern InfoScroller* g_infoScroller;

[[noreturn]] void EntryPoint();
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RenderFrame();
[[noreturn]] void Shutdown(const char* message);
