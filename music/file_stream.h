#pragma once
// The five stream operations over a file on disk, so that the loader reads an XM file
// exactly as it reads an image in memory. The open operation takes a path (a C string);
// reads past the end return fewer bytes, seeks stay within 0..size. FILE_STREAM is the
// table of all five for SongFileOpen.
#include <cstdint>

#include "music/song_file.h"

void* FileStreamOpen(const void* name);
void FileStreamClose(void* handle);
int32_t FileStreamRead(void* dest, int32_t count, void* handle);
void FileStreamSeek(void* handle, int32_t offset, uint8_t origin);
int32_t FileStreamTell(void* handle);

extern const StreamCallbacks FILE_STREAM;
