/*
 * Encodes pixels as PNG through libpng, sending its bytes into an OutputFile. libpng calls
 * WriteData, which passes them to WriteOutput; a failed write raises png_error, which longjmps
 * back to the setjmp in WritePngTo. WritePng wraps this in the open, finish and place sequence and
 * reports the message of whichever step failed first.
 */
#include "tools/pngfile/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>

namespace {

void WriteData(png_structp png, png_bytep bytes, png_size_t count)
{
    OutputFile* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!WriteOutput(file, bytes, count))
        png_error(png, "write failed");
}

// Nothing to flush here: the buffered bytes reach disk in FinishOutput.
void FlushData(png_structp) {}

} // namespace

bool WritePngTo(OutputFile* file, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels)
{
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0) {
        if (file->error == 0)
            file->error = EINVAL;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (file->error == 0)
            file->error = ENOMEM; // libpng's own failures are allocations
        return false;
    }
    png_set_write_fn(png, file, WriteData, FlushData);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; y++)
        png_write_row(png, (png_bytep)pixels + (size_t)y * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
              std::string* error)
{
    std::string message;
    OutputFile file;
    bool ok = OpenOutput(&file, path, &message);
    if (ok && !WritePngTo(&file, pixels, width, height, channels)) {
        message = OutputMessage(&file);
        DiscardOutput(&file);
        ok = false;
    }
    // Each step runs only if the earlier ones succeeded; FinishOutput and PlaceOutput discard the
    // file themselves when they fail.
    ok = ok && FinishOutput(&file, &message) && PlaceOutput(&file, &message);
    if (!ok && error != nullptr)
        *error = message;
    return ok;
}
