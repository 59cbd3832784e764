/*
 * Compresses a Bitmap's rows to JPEG with libjpeg, into a temporary file that is renamed over the
 * target only after every step has succeeded. compress installs an error handler that longjmps
 * back with libjpeg's formatted message. writeJpegAtomically opens the temporary file, runs
 * compress, then flushes, closes and renames it, and removes it after any failure.
 */
#include "jpeg_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <jpeglib.h>

namespace {

// base must come first, so that the jpeg_error_mgr pointer libjpeg holds can be cast back to the
// whole ErrorManager in onError.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's error_exit; it never returns and jumps back to the setjmp in compress.
void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->escape, 1);
}

// The compression itself; kept free of objects with destructors because a
// libjpeg error leaves it through longjmp.
bool compress(const Bitmap& image, std::FILE* out, int quality, char* message)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    if (setjmp(errors.escape)) {
        std::strncpy(message, errors.message, JMSG_LENGTH_MAX - 1);
        message[JMSG_LENGTH_MAX - 1] = '\0';
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    // The compressor takes the rows in the file's own channel order.
    switch (image.layout) {
    case Bitmap::Layout::Rgb:
        info.in_color_space = JCS_RGB;
        break;
    case Bitmap::Layout::Bgr:
        info.in_color_space = JCS_EXT_BGR;
        break;
    case Bitmap::Layout::Bgrx:
        info.in_color_space = JCS_EXT_BGRX;
        break;
    }
    // 3 for Rgb and Bgr, 4 for Bgrx; this is set before jpeg_set_defaults, which reads
    // in_color_space.
    info.input_components = image.bytesPerPixel();
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is a non-const pointer, so the cast is needed to pass the bitmap's const rows.
        JSAMPROW row = const_cast<JSAMPROW>(image.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool writeJpegAtomically(const Bitmap& image, const std::string& path, int quality, std::string* error)
{
    // compress indexes rowOffsets by scanline, so it must hold exactly height entries.
    if (image.width <= 0 || image.height <= 0 || image.rowOffsets.size() != static_cast<std::size_t>(image.height)) {
        *error = "no picture to write";
        return false;
    }
    // The process id keeps concurrent runs that target the same path from sharing a temporary
    // name.
    const std::string temporary = path + ".part-" + std::to_string(::getpid());
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        *error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    bool ok = compress(image, out, quality, message);
    if (!ok)
        *error = std::string("JPEG compression failed: ") + message;
    // libjpeg's writes may still sit in the stdio buffer; the first error message set is the one
    // kept.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        if (ok)
            *error = "cannot write " + temporary + ": " + std::strerror(errno);
        ok = false;
    }
    if (std::fclose(out) != 0 && ok) {
        *error = "cannot write " + temporary + ": " + std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot move the picture to " + path + ": " + std::strerror(errno);
        ok = false;
    }
    // On any failure the partial temporary file is removed, leaving path untouched.
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}
