#pragma once
// The program's sound output: the AudioSink behind waveOut* on an SDL2 audio device
// (16-bit stereo at the rate asked, SDL converting if the hardware differs). SDL's
// callback thread loops over the ring and counts the bytes it has copied; the count is
// read from any thread. Install from the main thread before the first waveOutOpen.

void InstallSdlAudio();
