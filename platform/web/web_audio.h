#pragma once
// The page's sound output, the AudioSink behind waveOut*: the browser pulls frames (an
// AudioWorklet fed from the main thread, or a ScriptProcessorNode where no worklet
// runs) through the exported WebAudioPull, which copies them out of the looping ring,
// counts them as played and then calls the refill hook, so that a build without
// threads keeps the ring filled from the pull itself. Nothing is pulled until the page
// has started its AudioContext (browsers allow that only after a click or a key).
// Main thread only.
#include <cstdint>

void InstallWebAudio();
// Called after every pull; null for none (a build whose output thread refills).
void WebAudioSetRefill(void (*refill)());
