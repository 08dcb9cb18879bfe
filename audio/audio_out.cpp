#include "audio/audio_out.h"

#include <cstring>

#include "audio/tune_stream.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/song_clock.h"
#include "runtime/heap.h"

std::atomic<uint8_t> g_stopRequested{0};
std::atomic<uint8_t> g_mixing{0};
std::atomic<uint8_t> g_threadExited{1};
HANDLE g_audioThread = nullptr;
HWAVEOUT g_waveOut = nullptr;
WAVEHDR g_waveHeader = {};

namespace {

// The allocation g_mixBuffer is carved from (g_mixBuffer is its first 16-byte boundary).
void* s_mixAllocation = nullptr;

// How often StopSong looks for the thread's end. The thread notices the request within
// one polling period, so a short step keeps a tune switch from stalling the main thread.
constexpr DWORD STOP_CHECK_MS = 1;

// Rates outside this range give no usable block size or overflow the ring's byte count.
constexpr int32_t MIN_RATE = 50;
constexpr int32_t MAX_RATE = 1000000;

// Ends the output thread and releases the mix buffer; the ring stays with the device,
// which may go on looping over it until CloseAudio. Safe with nothing playing.
void StopPlayback()
{
    g_stopRequested.store(1, std::memory_order_release);
    while (g_mixing.load(std::memory_order_acquire) != 0) {}
    if (g_audioThread != nullptr) {
        // The acquire pairs with the thread's last store: everything it wrote to the
        // song, the voices and the buffers is ours from here on.
        while (g_threadExited.load(std::memory_order_acquire) == 0)
            Sleep(STOP_CHECK_MS);
        CloseHandle(g_audioThread);
        g_audioThread = nullptr;
    }
    MemFree(s_mixAllocation);
    s_mixAllocation = nullptr;
    SetMixBuffer(nullptr);
    if (g_waveHeader.lpData != nullptr) {
        // Refused while the device loops over the ring (WAVERR_STILLPLAYING): the
        // ring is released for good only once the device has been reset.
        waveOutUnprepareHeader(g_waveOut, &g_waveHeader, sizeof(WAVEHDR));
        g_waveHeader.dwFlags &= ~WHDR_PREPARED;
    }
    DetachSong();
}

// Stops the device reading the ring and frees it. Needs the output thread stopped.
void ReleaseRing()
{
    if (g_waveOut != nullptr) {
        waveOutReset(g_waveOut);
        if (g_waveHeader.lpData != nullptr)
            waveOutUnprepareHeader(g_waveOut, &g_waveHeader, sizeof(WAVEHDR));
    }
    MemFree(g_pcmRing);
    SetPcmRing(nullptr);
    std::memset(&g_waveHeader, 0, sizeof(g_waveHeader));
}

// Cleared here rather than only by the thread itself, so that a StopSong that runs
// before the new thread is scheduled still waits for it. Without a thread (none can be
// made, or the build has none) the ring loops unrefreshed unless the device's pull
// calls RefillFinishedBlocks.
void StartOutputThread()
{
    g_stopRequested.store(0, std::memory_order_release);
    g_mixing.store(0, std::memory_order_release);
    g_threadExited.store(0, std::memory_order_release);
    g_audioThread = CreateThread(nullptr, 0, AudioThread, nullptr, 0, nullptr);
    if (g_audioThread == nullptr)
        g_threadExited.store(1, std::memory_order_release);
    else
        SetThreadPriority(g_audioThread, THREAD_PRIORITY_TIME_CRITICAL);
}

} // namespace

bool OpenAudio(int32_t rate)
{
    if (!StreamCallbacksSet())
        return false;
    CloseAudio();
    if (rate < MIN_RATE || rate > MAX_RATE)
        return false;
    // Sizes and voices are settled before the device is tried: a failed reopen during a
    // tune switch must not leave voices pointing into the song just freed, nor a ring
    // size of 0 for the PlaySong that follows it.
    SetOutputRate(rate);
    ResetVoices();
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)rate;
    format.nAvgBytesPerSec = (DWORD)rate * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    g_waveOut = device;
    return true;
}

void CloseAudio()
{
    // The thread must be gone before the ring it writes into is freed.
    StopPlayback();
    ReleaseRing();
    if (g_waveOut != nullptr) {
        waveOutClose(g_waveOut);
        g_waveOut = nullptr;
    }
}

bool PlaySong(Module* module)
{
    if (module == nullptr)
        return false;
    StopPlayback();
    if (g_blockFrames <= 0 || g_ringFrames < g_blockFrames)
        return false; // output never sized: OpenAudio was not called
    // A ring still looping from an earlier song would keep the new one from ever being
    // heard (the device plays one endless loop) and would leak; start afresh.
    ReleaseRing();
    // The thread is stopped, so the voices and the channels are ours to reset.
    AttachSong(module);

    int16_t* pcm = (int16_t*)MemAllocZeroed((uint32_t)g_ringFrames, 4);
    s_mixAllocation = MemAlloc((uint32_t)g_ringFrames * 8 + 256);
    if (pcm == nullptr || s_mixAllocation == nullptr) {
        DetachSong();
        MemFree(pcm);
        MemFree(s_mixAllocation);
        s_mixAllocation = nullptr;
        return false;
    }
    SetPcmRing(pcm);
    SetMixBuffer((float*)(((uintptr_t)s_mixAllocation + 15) & ~(uintptr_t)15));

    g_waveHeader.lpData = (LPSTR)g_pcmRing;
    g_waveHeader.dwBufferLength = (DWORD)g_ringFrames * 4;
    g_waveHeader.dwBytesRecorded = 0;
    g_waveHeader.dwUser = 0;
    g_waveHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    g_waveHeader.dwLoops = 0xFFFFFFFFu; // 2^32 passes of a 2 s ring: endless
    waveOutPrepareHeader(g_waveOut, &g_waveHeader, sizeof(WAVEHDR));

    // The whole ring is mixed before the device starts, so playback begins two seconds
    // ahead of the mixer.
    RewindRing();
    do {
        FillBlock();
    } while (g_nextBlock != 0);
    waveOutWrite(g_waveOut, &g_waveHeader, sizeof(WAVEHDR));

    StartOutputThread();
    return true;
}

bool StopSong(Module* module)
{
    if (module == nullptr)
        return false;
    StopPlayback();
    return true;
}

void StopSongBeforeFree(Module* module)
{
    while (g_mixing.load())
        ;
    StopSong(module);
}

void RefillFinishedBlocks()
{
    // Nothing to fill into (no song started): FillBlock would not move g_nextBlock on.
    if (g_stopRequested.load(std::memory_order_acquire) != 0 || g_mixBuffer == nullptr ||
        g_ringFrames < g_blockFrames || g_blockFrames <= 0)
        return;
    MMTIME time = {};
    time.wType = TIME_BYTES;
    // A device that failed to open reports nothing: then nothing is refilled and the
    // song stands still, silent.
    if (waveOutGetPosition(g_waveOut, &time, sizeof(MMTIME)) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
        return;
    uint32_t frames = time.u.cb / 4;
    int32_t block = (int32_t)((frames % (uint32_t)g_ringFrames) / (uint32_t)g_blockFrames);
    // Every block the device has left is refilled at once; the stop request waits for
    // the end of this run.
    while (g_nextBlock != block) {
        g_mixing.store(1, std::memory_order_release);
        FillBlock();
        g_mixing.store(0, std::memory_order_release);
    }
}

DWORD WINAPI AudioThread(LPVOID parameter)
{
    (void)parameter;
    g_threadExited.store(0, std::memory_order_release);
    while (g_stopRequested.load(std::memory_order_acquire) == 0) {
        RefillFinishedBlocks();
        Sleep(AUDIO_POLL_MS);
    }
    g_threadExited.store(1, std::memory_order_release);
    return 0;
}
