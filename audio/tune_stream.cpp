/*
 * Keeps the five stream operations as one table, installed all or nothing, and opens the embedded
 * tunes as memory streams.
 */
#include "audio/tune_stream.h"

#include "audio/song_table.h"

StreamCallbacks g_streamCallbacks = {};

void SetStreamCallbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek, StreamTellFn tell)
{
    // A partial set installs nothing, so StreamCallbacksSet and OpenAudio see either all five
    // operations or none.
    if (open && close && read && seek && tell)
        g_streamCallbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        g_streamCallbacks = StreamCallbacks{};
}

bool StreamCallbacksSet()
{
    const StreamCallbacks& cb = g_streamCallbacks;
    return cb.open && cb.close && cb.read && cb.seek && cb.tell;
}

void* MemStreamOpen(const void* /*name*/)
{
    // An out-of-range index opens tune 0 rather than reading past the table.
    int32_t tune = g_tuneIndex >= 0 && g_tuneIndex < TUNE_COUNT ? g_tuneIndex : 0;
    return NewMemoryStream(SongTable.data[tune], int32_t(SongTable.size[tune]));
}
