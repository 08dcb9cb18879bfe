#pragma once
// The SDL window backend: one borderless window covering the whole desktop, SDL events
// turned into Win32 messages, message boxes, the cursor, SDL's performance counter and
// process exit. SDL's offscreen and dummy video drivers are refused unless
// SDL_VIDEODRIVER names them: a window nobody can see is a fault, not a fallback.
// Main thread only.
#include <SDL2/SDL.h>

void InstallSdlWindow();
// The main window, or null when there is none (not created, or no display).
SDL_Window* SdlWindow();
