/*
 * Connects RenderXmFile to an OutputFile. WriteBytes passes each chunk to WriteOutput, and
 * ShowProgress prints a percentage only when it changes. RenderWavFile opens the target or a
 * duplicate of standard output, renders into it, and then finishes or discards it. g_stopLineOpen
 * is true while a progress line still lacks its newline.
 */
#include "tools/xmrender/wav_file.h"

#include "tools/outfile/stop_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct Writing {
    OutputFile* file;
    bool progress;
    int lastPercent;
};

bool WriteBytes(const void* bytes, size_t count, void* context)
{
    return WriteOutput(static_cast<Writing*>(context)->file, bytes, count);
}

void ShowProgress(int64_t done, int64_t total, void* context)
{
    Writing* w = static_cast<Writing*>(context);
    if (!w->progress || total <= 0) {
        return;
    }
    // For example, 512 of 1000 frames shows 51.
    int percent = (int)(done * 100 / total);
    if (percent != w->lastPercent) {
        w->lastPercent = percent;
        g_stopLineOpen.store(done < total);
        std::fprintf(stderr, "\rxmrender: %3d%%", percent);
        if (done >= total) {
            std::fputc('\n', stderr);
        }
    }
}

} // namespace

bool RenderWavFile(const char* in, const char* out, int32_t rate, int64_t frames, const RenderOptions& options,
                   bool progress, OutputFile* file, std::string* error)
{
    if (std::strcmp(out, "-") == 0) {
        // The WriteCall survives the reset of the file.
        const WriteCall call = file->writeCall;
        *file = OutputFile{};
        file->writeCall = call;
        file->target = "standard output";
        // A copy, so that finishing the file leaves standard output itself open.
        file->fd = dup(STDOUT_FILENO);
        if (file->fd < 0) {
            *error = OutputMessage(file, errno);
            return false;
        }
    } else if (!OpenOutput(file, out, error)) {
        return false;
    }
    Writing writing = {file, progress, -1};
    const char* reason = nullptr;
    bool ok = RenderXmFile(in, rate, frames, WriteBytes, &writing, ShowProgress, &reason, &options);
    g_stopLineOpen.store(0);
    if (!ok) {
        // Ends a progress line that was left open.
        if (writing.lastPercent >= 0 && writing.lastPercent < 100) {
            std::fputc('\n', stderr);
        }
        *error = file->error != 0 ? OutputMessage(file) : std::string(in) + ": " + (reason ? reason : "failed");
        DiscardOutput(file);
        return false;
    }
    return FinishOutput(file, error);
}
