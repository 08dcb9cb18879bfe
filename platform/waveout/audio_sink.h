#pragma once
// What the waveOut stand-in needs of a sound output: open at a rate for 16-bit stereo,
// loop over one ring from its first frame, count the bytes taken from it (counted after
// they were copied, so the count never runs ahead of what was read), stop, close.
// SDL2 is the program's sink, platform/headless the tests'. A sink is installed once
// from the main thread before the first waveOutOpen; played() runs on any thread.
#include <cstdint>

struct AudioSink {
    // 0 when the output is ready for 16-bit stereo at `rate`, else an MMSYSERR code.
    uint32_t (*open)(uint32_t rate);
    // Loops over `bytes` bytes of interleaved int16 frames from the first; the played
    // count restarts at 0. The ring stays the caller's and must outlive reset().
    void (*play)(const int16_t* ring, uint32_t bytes);
    // Bytes played since play(), across passes of the ring; 0 when nothing plays.
    uint64_t (*played)();
    // The program has let go of the ring (it asked to unprepare it while it plays): it
    // will not refill it again, though the ring keeps sounding until reset().
    void (*released)();
    // Stops reading the ring at once; the played count goes back to 0.
    void (*reset)();
    void (*close)();
};

// Null uninstalls: waveOutOpen then fails with MMSYSERR_NODRIVER.
void SetAudioSink(AudioSink* sink);
