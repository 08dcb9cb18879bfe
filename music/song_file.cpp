/*
 * Opens a stream through a caller's operation table, keeps a copy of that table with the handle it
 * returned, and forwards each read, seek, tell and close to the copied operations; a null file
 * makes every call do nothing or return 0.
 */
#include "music/song_file.h"

#include "runtime/heap.h"

SongFile* SongFileOpen(const StreamCallbacks* stream, const void* name)
{
    if (!stream || !stream->open || !stream->close || !stream->read || !stream->seek || !stream->tell)
        return nullptr;
    SongFile* file = static_cast<SongFile*>(MemAllocZeroed(1, sizeof(SongFile)));
    if (!file)
        return nullptr;
    file->stream = *stream;
    file->handle = stream->open(name);
    // When open refuses the name, the block is freed without calling close.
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
    file->stream.close(file->handle);
    MemFree(file);
}

int32_t SongFileRead(void* dest, int32_t count, SongFile* file)
{
    if (!file)
        return 0;
    return file->stream.read(dest, count, file->handle);
}

void SongFileSeek(SongFile* file, int32_t offset, uint8_t origin)
{
    if (file)
        file->stream.seek(file->handle, offset, origin);
}

int32_t SongFileTell(SongFile* file)
{
    if (!file)
        return 0;
    return file->stream.tell(file->handle);
}
