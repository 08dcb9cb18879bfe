#pragma once
// The stream operations over bytes in memory. A MemoryStream reads a read-only image it
// does not own; MemImageOpen opens one over the MemoryImage its name points to, and
// MEMORY_IMAGE_STREAM is the table of all five for SongFileOpen. The embedded tunes use
// the same read, seek, tell and close with an open of their own (audio/tune_stream.h).
#include <cstdint>

#include "music/song_file.h"

struct MemoryStream {
    int32_t size;
    int32_t position;
    const uint8_t* data;
};

// What MemImageOpen takes as its name; the bytes must outlive every stream over them.
struct MemoryImage {
    const uint8_t* data;
    uint32_t size; // at most INT32_MAX
};

void* MemImageOpen(const void* image); // null for a null image or one past INT32_MAX bytes
void MemStreamClose(void* stream);
int32_t MemStreamRead(void* dest, int32_t count, void* stream);
void MemStreamSeek(void* stream, int32_t offset, uint8_t origin);
int32_t MemStreamTell(void* stream);

// Null when the heap refuses the stream record.
MemoryStream* NewMemoryStream(const uint8_t* data, int32_t size);

extern const StreamCallbacks MEMORY_IMAGE_STREAM;
