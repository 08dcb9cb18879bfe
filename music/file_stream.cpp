/*
 * Opens a file once, measures its size and then serves reads, seeks and tells from a position it
 * keeps itself, so the C file's own position is never relied on. Every read first seeks the file
 * to the kept position; positions stay within 0..size and reads near the end return only the bytes
 * left.
 */
#include "music/file_stream.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct FileStream {
    FILE* file;
    int32_t size;
    int32_t position;
};

} // namespace

const StreamCallbacks FILE_STREAM = {FileStreamOpen, FileStreamClose, FileStreamRead, FileStreamSeek, FileStreamTell};

void* FileStreamOpen(const void* name)
{
    if (!name) {
        return nullptr;
    }
    FILE* file = std::fopen(static_cast<const char*>(name), "rb");
    if (!file) {
        return nullptr;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
    }
    // The loader's offsets are 32-bit; larger files are not XM files this player takes.
    if (size < 0 || size > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    // calloc zeroes the record, so position starts at 0.
    FileStream* stream = static_cast<FileStream*>(std::calloc(1, sizeof(FileStream)));
    if (!stream) {
        std::fclose(file);
        return nullptr;
    }
    stream->file = file;
    stream->size = (int32_t)size;
    return stream;
}

void FileStreamClose(void* handle)
{
    FileStream* stream = static_cast<FileStream*>(handle);
    if (stream) {
        std::fclose(stream->file);
        std::free(stream);
    }
}

int32_t FileStreamRead(void* dest, int32_t count, void* handle)
{
    FileStream* stream = static_cast<FileStream*>(handle);
    if (!stream || count <= 0 || stream->position >= stream->size) {
        return 0;
    }
    if (count > stream->size - stream->position) {
        count = stream->size - stream->position;
    }
    // FileStreamSeek moves only the kept position, so the file is moved to it here before each
    // read.
    if (std::fseek(stream->file, stream->position, SEEK_SET) != 0) {
        return 0;
    }
    size_t got = std::fread(dest, 1, (size_t)count, stream->file);
    // A short read advances the position only by the bytes actually read.
    stream->position += (int32_t)got;
    return (int32_t)got;
}

void FileStreamSeek(void* handle, int32_t offset, uint8_t origin)
{
    FileStream* stream = static_cast<FileStream*>(handle);
    if (!stream) {
        return;
    }
    int64_t position = stream->position;
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position += offset;
        break;
    case 2:
        position = (int64_t)stream->size + offset;
        break;
    // Origins other than 0, 1 and 2 leave the position as it was.
    default:
        return;
    }
    // With size 100, position 80 and origin 1, offset 50 gives 130, which is kept as 100, where
    // the next read returns 0.
    if (position > stream->size) {
        position = stream->size;
    }
    if (position < 0) {
        position = 0;
    }
    stream->position = (int32_t)position;
}

int32_t FileStreamTell(void* handle)
{
    FileStream* stream = static_cast<FileStream*>(handle);
    return stream ? stream->position : 0;
}
