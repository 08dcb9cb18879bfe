#pragma once
// The whole headless platform for tests and tools: the scripted window backend, the
// in-memory presenter and the virtual-clock audio sink. Call once, before EntryPoint
// (or before any stand-in call); calling again resets the window state.

void InstallHeadlessPlatform();
