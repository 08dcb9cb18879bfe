#pragma once
// The five stream operations the loader reads through (StreamCallbacks), the memory
// stream over the embedded tunes that the shell installs, and the loader-side SongFile
// wrappers. Main thread only.
#include <cstdint>

struct MemoryStream {
    int32_t size;
    int32_t position;
    const uint8_t* data;
};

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

extern StreamCallbacks g_streamCallbacks; // all five set, or all null

void SetStreamCallbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek,
                        StreamTellFn tell);

void* MemStreamOpen(const void* name); // opens the tune at g_tuneIndex; the name is ignored
void MemStreamClose(void* stream);
int32_t MemStreamRead(void* dest, int32_t count, void* stream);
void MemStreamSeek(void* stream, int32_t offset, uint8_t origin);
int32_t MemStreamTell(void* stream);

struct SongFile {
    void* handle;
};

SongFile* SongFileOpen(const void* name);
void SongFileClose(SongFile* file);
int32_t SongFileRead(void* dest, int32_t count, SongFile* file);
void SongFileSeek(SongFile* file, int32_t offset, uint8_t origin);
int32_t SongFileTell(SongFile* file);
