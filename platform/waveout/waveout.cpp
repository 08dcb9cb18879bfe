#include "platform/waveout/waveout.h"

#include <mutex>

#include "platform/waveout/audio_sink.h"

namespace {

// The one device. The handle handed out is this record's address; a stale or foreign
// handle is refused with MMSYSERR_INVALHANDLE rather than followed.
struct WaveDevice {
    bool open;
    WAVEHDR* queued; // the looping header being played, or null
};

std::mutex s_lock;
AudioSink* s_sink = nullptr;
WaveDevice s_device = {};

HWAVEOUT DeviceHandle() { return reinterpret_cast<HWAVEOUT>(&s_device); }

bool ValidHandle(HWAVEOUT waveOut) { return waveOut == DeviceHandle() && s_device.open; }

void StopQueued()
{
    if (s_device.queued == nullptr)
        return;
    s_sink->reset();
    s_device.queued->dwFlags = (s_device.queued->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    s_device.queued = nullptr;
}

} // namespace

void SetAudioSink(AudioSink* sink)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_sink = sink;
}

MMRESULT waveOutOpen(HWAVEOUT* waveOut, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    (void)callback;
    (void)instance;
    std::lock_guard<std::mutex> guard(s_lock);
    if (waveOut == nullptr || format == nullptr)
        return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_NULL)
        return MMSYSERR_NOTSUPPORTED;
    if (s_sink == nullptr)
        return MMSYSERR_NODRIVER;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels != 2 || format->wBitsPerSample != 16 ||
        format->nBlockAlign != 4 || format->nSamplesPerSec == 0 ||
        format->nAvgBytesPerSec != format->nSamplesPerSec * 4)
        return WAVERR_BADFORMAT;
    if (s_device.open)
        return MMSYSERR_ALLOCATED;
    uint32_t result = s_sink->open(format->nSamplesPerSec);
    if (result != MMSYSERR_NOERROR)
        return result;
    s_device = WaveDevice{true, nullptr};
    *waveOut = DeviceHandle();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT headerSize)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!ValidHandle(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT headerSize)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!ValidHandle(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // Only the endless loop over one whole buffer is played: anything queued behind it
    // would never sound, and a single pass is not what the ring wants.
    const DWORD loop = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    if ((header->dwFlags & loop) != loop || s_device.queued != nullptr)
        return MMSYSERR_NOTSUPPORTED;
    uint32_t bytes = header->dwBufferLength & ~3u; // whole frames only
    if (bytes == 0)
        return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    s_device.queued = header;
    s_sink->play(reinterpret_cast<const int16_t*>(header->lpData), bytes);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT waveOut, MMTIME* time, UINT timeSize)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!ValidHandle(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (time == nullptr || timeSize < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    uint64_t played = s_device.queued != nullptr ? s_sink->played() : 0;
    // The count is cumulative over passes of the loop and, as the platform's DWORD,
    // wraps after 2^32 bytes (about 6 h 46 min at 44100 Hz); the reader takes it modulo
    // its ring. Formats other than bytes and samples are answered in bytes, as the
    // platform does for a format it does not offer.
    if (time->wType == TIME_SAMPLES) {
        time->u.sample = (DWORD)(played / 4);
    } else {
        time->wType = TIME_BYTES;
        time->u.cb = (DWORD)played;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT headerSize)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!ValidHandle(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) {
        // Refused, and the ring goes on looping; but its writer has said it is done.
        if (header == s_device.queued)
            s_sink->released();
        return WAVERR_STILLPLAYING;
    }
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT waveOut)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!ValidHandle(waveOut))
        return MMSYSERR_INVALHANDLE;
    StopQueued();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT waveOut)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!ValidHandle(waveOut))
        return MMSYSERR_INVALHANDLE;
    // The platform refuses to close while a buffer is queued; so do we.
    if (s_device.queued != nullptr)
        return WAVERR_STILLPLAYING;
    s_sink->close();
    s_device = WaveDevice{};
    return MMSYSERR_NOERROR;
}
