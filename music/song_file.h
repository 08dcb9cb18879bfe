#pragma once
// The stream the loader reads through: five operations (StreamCallbacks) over an opaque
// handle, and SongFile, the loader-side handle that carries the operations it was opened
// with, so that every load names its own source (a memory image, a file on disk, the
// embedded tunes). Reads past the end return fewer bytes; main thread only.
#include <cstdint>

typedef void* (*StreamOpenFn)(const void* name);
typedef void (*StreamCloseFn)(void* handle);
typedef int32_t (*StreamReadFn)(void* dest, int32_t count, void* handle);
typedef void (*StreamSeekFn)(void* handle, int32_t offset, uint8_t origin);
typedef int32_t (*StreamTellFn)(void* handle);

struct StreamCallbacks {
    StreamOpenFn open;
    StreamCloseFn close;
    StreamReadFn read;
    StreamSeekFn seek;
    StreamTellFn tell;
};

struct SongFile {
    void* handle;
    StreamCallbacks stream; // a copy: the caller's table may change while the file is open
};

// Null when any of the five operations is missing, or when open refuses the name.
SongFile* SongFileOpen(const StreamCallbacks* stream, const void* name);
void SongFileClose(SongFile* file);                              // null is ignored
int32_t SongFileRead(void* dest, int32_t count, SongFile* file); // 0 for a null file
void SongFileSeek(SongFile* file, int32_t offset, uint8_t origin);
int32_t SongFileTell(SongFile* file); // 0 for a null file
