#pragma once
// The whole SDL platform for the program: the window backend, the presenter on that
// window and the audio sink. Call once, first thing in main.

void InstallSdlPlatform();
