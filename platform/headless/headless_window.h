#pragma once
// The headless window backend: no display. The caller scripts everything: messages are
// posted into the queue, the performance counter is virtual (10 MHz by default, moves
// only when told), message boxes are recorded and printed as "Orvanel: <text>" on
// standard error, and the stand-in calls are recorded in order. ExitProcess calls the
// exit hook, then flushes and ends the process. Main thread only.
#include <cstdint>

#include "platform/win32/win32.h"

// Installs the backend and resets the window state, queue, counter, log and records.
void InstallHeadlessWindow();

void HeadlessPostMessage(UINT message, WPARAM wParam, LPARAM lParam);

void HeadlessSetCounter(uint64_t value);
void HeadlessAdvanceCounter(uint64_t counts);
void HeadlessSetCounterFrequency(uint64_t countsPerSecond);
uint64_t HeadlessCounter();

// Called by ExitProcess with the exit code, before the process ends.
void HeadlessSetExitHook(void (*hook)(UINT code));
// Called each time the message queue is pumped (every PeekMessageA, i.e. every turn of
// the main loop), with the number of pumps so far counting this one (1, 2, ...).
// The hook may post messages; they are seen by the very peek that pumped.
void HeadlessSetPumpHook(void (*hook)(uint32_t pump));
uint32_t HeadlessPumpCount();

uint32_t HeadlessMessageBoxCount();
const char* HeadlessMessageBoxText(uint32_t index);    // "" past the end
const char* HeadlessMessageBoxCaption(uint32_t index); // "" past the end

// The stand-in calls so far, one per line ("ShowWindow(5)\n"), in order; the oldest
// are kept if the record fills (64 KiB).
const char* HeadlessCallLog();
void HeadlessClearCallLog();

bool HeadlessWindowCreated();
bool HeadlessWindowShown();
bool HeadlessCursorShown();
