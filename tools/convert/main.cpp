// The image converter on the image share: turns the bitmap a camera wrote
// into the sample's stored JPEG photograph.
//
//   pvw32con <bitmap> -j --o <jpeg>
//
// Exit 0 when the JPEG is in place; 1 when the bitmap is missing or bad or
// the JPEG cannot be written (the JPEG under its final name is then left as
// it was); 2 for a wrong command line.

#include "bitmap.h"
#include "jpeg_file.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kQuality = 90;

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s <bitmap> -j --o <jpeg>\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string input;
    std::string output;
    bool jpeg = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-j") {
            jpeg = true;
        } else if (arg == "--o") {
            if (i + 1 >= argc)
                return usage(argv[0]);
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown switch %s\n", argv[0], arg.c_str());
            return usage(argv[0]);
        } else if (input.empty()) {
            input = arg;
        } else {
            return usage(argv[0]);
        }
    }
    if (input.empty() || output.empty() || !jpeg)
        return usage(argv[0]);

    Bitmap image;
    std::string error;
    if (!readBitmap(input, &image, &error)) {
        std::fprintf(stderr, "%s: cannot read the bitmap %s: %s\n", argv[0], input.c_str(), error.c_str());
        return 1;
    }
    if (!writeJpegAtomically(image, output, kQuality, &error)) {
        std::fprintf(stderr, "%s: cannot write the JPEG %s: %s\n", argv[0], output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
