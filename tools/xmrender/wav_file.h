#pragma once
// xmrender's output files: the render of an XM file written into a WAV file that
// appears whole or not at all (tools/outfile), or straight to standard output ("-"),
// with a percentage on standard error while it runs when asked. Failures name their
// cause: the XM file with the loader's reason, or the WAV file with the system's.
#include <cstdint>
#include <string>

#include "tools/outfile/output_file.h"
#include "tools/xmrender/render.h"

// Renders `in` into `out`. On success the file is complete under its temporary name,
// for PlaceOutputs; on failure nothing is left of it and `error` holds the line to show.
// `file` may carry a WriteCall (a test's full disk) into the open.
bool RenderWavFile(const char* in, const char* out, int32_t rate, int64_t frames, const RenderOptions& options,
                   bool progress, OutputFile* file, std::string* error);
