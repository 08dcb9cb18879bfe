#include "music/memory_stream.h"

#include <cstring>

#include "music/song_table.h"
#include "runtime/heap.h"

StreamCallbacks g_streamCallbacks = {};

void SetStreamCallbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek,
                        StreamTellFn tell)
{
    if (open && close && read && seek && tell)
        g_streamCallbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        g_streamCallbacks = StreamCallbacks{};
}

void* MemStreamOpen(const void* /*name*/)
{
    MemoryStream* stream = static_cast<MemoryStream*>(MemAlloc(sizeof(MemoryStream)));
    if (!stream)
        return nullptr;
    int32_t tune = g_tuneIndex >= 0 && g_tuneIndex < TUNE_COUNT ? g_tuneIndex : 0;
    stream->size = int32_t(SongTable.size[tune]);
    stream->position = 0;
    stream->data = SongTable.data[tune];
    return stream;
}

void MemStreamClose(void* stream)
{
    MemFree(stream);
}

int32_t MemStreamRead(void* dest, int32_t count, void* handle)
{
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    // Computed wide: position + count must not wrap for a count near 2^31.
    int64_t left = int64_t(stream->size) - stream->position;
    int64_t n = count < 0 ? 0 : count;
    if (n > left)
        n = left > 0 ? left : 0;
    if (n > 0)
        std::memcpy(dest, stream->data + stream->position, size_t(n));
    stream->position += int32_t(n);
    return int32_t(n);
}

void MemStreamSeek(void* handle, int32_t offset, uint8_t origin)
{
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    int64_t position = stream->position;
    switch (origin) {
    case 0: position = offset; break;
    case 1: position += offset; break;
    case 2: position = int64_t(stream->size) + offset; break;
    default: return;
    }
    // Before the start would make the next read copy from outside the image.
    if (position < 0)
        position = 0;
    if (position > stream->size)
        position = stream->size;
    stream->position = int32_t(position);
}

int32_t MemStreamTell(void* handle)
{
    return static_cast<MemoryStream*>(handle)->position;
}

SongFile* SongFileOpen(const void* name)
{
    if (!g_streamCallbacks.open)
        return nullptr;
    SongFile* file = static_cast<SongFile*>(MemAllocZeroed(1, sizeof(SongFile)));
    if (!file)
        return nullptr;
    file->handle = g_streamCallbacks.open(name);
    if (!file->handle) {
        MemFree(file);
        return nullptr;
    }
    return file;
}

void SongFileClose(SongFile* file)
{
    if (!file)
        return;
    g_streamCallbacks.close(file->handle);
    MemFree(file);
}

int32_t SongFileRead(void* dest, int32_t count, SongFile* file)
{
    if (!file)
        return 0;
    return g_streamCallbacks.read(dest, count, file->handle);
}

void SongFileSeek(SongFile* file, int32_t offset, uint8_t origin)
{
    if (file)
        g_streamCallbacks.seek(file->handle, offset, origin);
}

int32_t SongFileTell(SongFile* file)
{
    if (!file)
        return 0;
    return g_streamCallbacks.tell(file->handle);
}
