#pragma once
// The presenter on the page's canvas: each presented XRGB8888 frame becomes RGBA and is
// put on a 640x480 canvas that the page scales, aspect kept and letterboxed, to the
// window (linear filtering, as the desktop build). Presenting is where the program
// gives the browser its turn: it waits for the next animation frame, whose timestamp
// becomes the performance counter. In the fixed-step mode (the page's `?step=FPS`, for
// tests and measurements) it yields only briefly and moves the counter by exactly
// 1/FPS s a frame from a start of `?tune=N` counts, as the capture tool does, so frame
// k is the capture's frame k. Main thread only.

void InstallWebPresenter();
