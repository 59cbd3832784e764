/*
 * Reads a Windows bitmap file whole into memory and turns it into a Bitmap whose rows are found
 * through offsets rather than copied. readBitmap loads the bytes and passes them to decodeBitmap,
 * which checks the headers and picks the channel masks. For 24-bit files, and 32-bit files with
 * the standard masks, it keeps the file's own bytes plus one offset per row. For other masks it
 * unpacks every pixel into a new top-down RGB buffer through Bitmap::fromRgb. rgb then reads one
 * pixel from either form, swapping the channel order where the layout stores blue first.
 */
#include "bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Little-endian 32-bit value at byte offset at; the caller must already have checked that four
// bytes are there.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Counts the zero bits below a mask's lowest set bit, so that shifting a masked pixel by it brings
// the channel to bit 0; 0x0000ff00 gives 8, and a zero mask gives 0.
int shiftOf(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Masks that match the bytes B, G, R, X of a 32-bit pixel read little-endian; when a file's masks
// equal these, its rows can be used where they lie.
constexpr std::uint32_t kRed = 0x00ff0000u, kGreen = 0x0000ff00u, kBlue = 0x000000ffu;

} // namespace

void Bitmap::rgb(int x, int y, std::uint8_t out[3]) const
{
    // bytesPerPixel is 4 for Bgrx, so the fourth byte is skipped; both Bgr and Bgrx store blue
    // first, hence the swap below.
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel());
    if (layout == Layout::Rgb) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    } else {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

Bitmap Bitmap::fromRgb(int width, int height, std::vector<std::uint8_t> pixels)
{
    Bitmap b;
    b.width = width;
    b.height = height;
    b.layout = Layout::Rgb;
    b.bytes = std::move(pixels);
    // Rows are packed without padding, so row y starts at y * width * 3; a width of 10 gives
    // offsets 0, 30, 60.
    for (int y = 0; y < height; ++y)
        b.rowOffsets.push_back(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    return b;
}

bool decodeBitmap(std::vector<std::uint8_t> b, Bitmap* bitmap, std::string* error)
{
    constexpr std::size_t kFileHeader = 14;
    if (b.size() < kFileHeader + 40 || b[0] != 'B' || b[1] != 'M') {
        *error = "not a bitmap file";
        return false;
    }
    const std::uint32_t dataOffset = u32(b, 10);
    const std::uint32_t infoSize = u32(b, 14);
    // Longer info headers are accepted, because the pixels are located through dataOffset rather
    // than through the end of the header.
    if (infoSize < 40 || kFileHeader + infoSize > b.size()) {
        *error = "unsupported bitmap header";
        return false;
    }
    const auto width = static_cast<std::int32_t>(u32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(u32(b, 22));
    const std::uint16_t bits = u16(b, 28);
    const std::uint32_t compression = u32(b, 30);
    constexpr std::uint32_t kPlain = 0, kBitfields = 3;
    // A negative height marks top-down rows; the lower limit also keeps the negation below from
    // overflowing.
    if (width <= 0 || width > 65500 || rawHeight == 0 || rawHeight > 65500 || rawHeight < -65500) {
        *error = "bitmap has an impossible size";
        return false;
    }
    if (!((bits == 24 && compression == kPlain) || (bits == 32 && (compression == kPlain || compression == kBitfields)))) {
        *error = "only uncompressed 24- and 32-bit bitmaps are supported (this one has " + std::to_string(bits)
                 + " bits, compression " + std::to_string(compression) + ")";
        return false;
    }
    std::uint32_t red = kRed, green = kGreen, blue = kBlue;
    if (compression == kBitfields) {
        // The red, green and blue masks follow the 40-byte info header, at file offsets 54, 58 and
        // 62.
        if (kFileHeader + 40 + 12 > b.size()) {
            *error = "bitmap is cut short";
            return false;
        }
        red = u32(b, kFileHeader + 40);
        green = u32(b, kFileHeader + 44);
        blue = u32(b, kFileHeader + 48);
    }
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const std::size_t bytesPerPixel = bits / 8;
    // Each file row is padded to a multiple of 4 bytes; a width of 5 at 24 bits gives 15 bytes and
    // a stride of 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t(3);
    // Written as a subtraction so that dataOffset plus the pixel size cannot overflow.
    if (dataOffset > b.size() || stride * static_cast<std::size_t>(height) > b.size() - dataOffset) {
        *error = "bitmap is cut short";
        return false;
    }
    auto rowStart = [&](int y) {
        // A bottom-up file stores the bottom row first, so top row 0 is file row height - 1.
        const std::size_t fileRow = topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(height - 1 - y);
        return dataOffset + fileRow * stride;
    };

    bitmap->width = width;
    bitmap->height = height;
    bitmap->rowOffsets.clear();
    // A 24-bit file never changes the default masks; the whole file, headers included, becomes
    // bytes, and the offsets point into it.
    if (bits == 24 || (red == kRed && green == kGreen && blue == kBlue)) {
        // The usual case: the rows stay where they are in the file.
        bitmap->layout = bits == 24 ? Bitmap::Layout::Bgr : Bitmap::Layout::Bgrx;
        for (int y = 0; y < height; ++y)
            bitmap->rowOffsets.push_back(rowStart(y));
        bitmap->bytes = std::move(b);
        return true;
    }
    // Other channel masks: the pixels are unpacked into RGB rows.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    const int rs = shiftOf(red), gs = shiftOf(green), bs = shiftOf(blue);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = b.data() + rowStart(y);
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            // The pixel is assembled little-endian; with masks 0xff, 0xff00 and 0xff0000, red has
            // shift 0 and comes from the first byte.
            const std::uint32_t p = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16
                                    | std::uint32_t(in[3]) << 24;
            out[0] = static_cast<std::uint8_t>((p & red) >> rs);
            out[1] = static_cast<std::uint8_t>((p & green) >> gs);
            out[2] = static_cast<std::uint8_t>((p & blue) >> bs);
        }
    }
    *bitmap = Bitmap::fromRgb(width, height, std::move(pixels));
    return true;
}

bool readBitmap(const std::string& path, Bitmap* bitmap, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The size from fstat lets the whole file be read in a single fread.
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0) {
        *error = std::strerror(errno);
        std::fclose(file);
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    // An empty file skips fread and then fails in decodeBitmap as not a bitmap.
    const std::size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = read != bytes.size();
    std::fclose(file);
    if (failed) {
        *error = "read error";
        return false;
    }
    return decodeBitmap(std::move(bytes), bitmap, error);
}
