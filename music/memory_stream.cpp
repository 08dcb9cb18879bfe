/*
 * Reads, seeks and tells over a byte image held elsewhere; the stream record comes from MemAlloc
 * and close returns it with MemFree, leaving the bytes alone.
 */
#include "music/memory_stream.h"

#include <cstring>

#include "runtime/heap.h"

const StreamCallbacks MEMORY_IMAGE_STREAM = {MemImageOpen, MemStreamClose, MemStreamRead, MemStreamSeek, MemStreamTell};

MemoryStream* NewMemoryStream(const uint8_t* data, int32_t size)
{
    MemoryStream* stream = static_cast<MemoryStream*>(MemAlloc(sizeof(MemoryStream)));
    if (!stream)
        return nullptr;
    // A negative size becomes an empty stream, so every read returns 0.
    stream->size = size < 0 ? 0 : size;
    stream->position = 0;
    stream->data = data;
    return stream;
}

void* MemImageOpen(const void* name)
{
    const MemoryImage* image = static_cast<const MemoryImage*>(name);
    // Positions and sizes are int32_t, so a larger image is refused.
    if (!image || image->size > uint32_t(INT32_MAX))
        return nullptr;
    return NewMemoryStream(image->data, int32_t(image->size));
}

void MemStreamClose(void* stream) { MemFree(stream); }

int32_t MemStreamRead(void* dest, int32_t count, void* handle)
{
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    // Computed wide: position + count must not wrap for a count near 2^31.
    int64_t left = int64_t(stream->size) - stream->position;
    int64_t n = count < 0 ? 0 : count;
    // With size 10, position 8 and count 5, left is 2 and n is 2; the next read finds left 0 and
    // returns 0. A negative count reads nothing.
    if (n > left)
        n = left > 0 ? left : 0;
    if (n > 0)
        std::memcpy(dest, stream->data + stream->position, size_t(n));
    stream->position += int32_t(n);
    return int32_t(n);
}

void MemStreamSeek(void* handle, int32_t offset, uint8_t origin)
{
    // The handle is used without a null test; it must be a stream from an open.
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    int64_t position = stream->position;
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position += offset;
        break;
    case 2:
        position = int64_t(stream->size) + offset;
        break;
    default:
        return;
    }
    // Before the start would make the next read copy from outside the image.
    if (position < 0)
        position = 0;
    if (position > stream->size)
        position = stream->size;
    stream->position = int32_t(position);
}

int32_t MemStreamTell(void* handle) { return static_cast<MemoryStream*>(handle)->position; }
