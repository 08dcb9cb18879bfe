#pragma once
// The whole browser platform for the page: the window backend on the canvas, the
// presenter and the WebAudio sink. Without threads (the default build) the rasterizer
// draws on the main thread alone. Call once, first thing in main.

void InstallWebPlatform();
