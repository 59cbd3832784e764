#include "bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The position of the lowest set bit of a channel mask and its width, for
// 32-bit pixels described by masks.
int shiftOf(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

bool decodeBitmap(const std::vector<std::uint8_t>& b, RgbImage* image, std::string* error)
{
    constexpr std::size_t kFileHeader = 14;
    if (b.size() < kFileHeader + 40 || b[0] != 'B' || b[1] != 'M') {
        *error = "not a bitmap file";
        return false;
    }
    const std::uint32_t dataOffset = u32(b, 10);
    const std::uint32_t infoSize = u32(b, 14);
    if (infoSize < 40 || kFileHeader + infoSize > b.size()) {
        *error = "unsupported bitmap header";
        return false;
    }
    const auto width = static_cast<std::int32_t>(u32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(u32(b, 22));
    const std::uint16_t bits = u16(b, 28);
    const std::uint32_t compression = u32(b, 30);
    constexpr std::uint32_t kRgb = 0, kBitfields = 3;
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min() || width > 65500
        || (rawHeight > 65500 || rawHeight < -65500)) {
        *error = "bitmap has an impossible size";
        return false;
    }
    if (!((bits == 24 && compression == kRgb) || (bits == 32 && (compression == kRgb || compression == kBitfields)))) {
        *error = "only uncompressed 24- and 32-bit bitmaps are supported (this one has " + std::to_string(bits)
                 + " bits, compression " + std::to_string(compression) + ")";
        return false;
    }
    std::uint32_t red = 0x00ff0000u, green = 0x0000ff00u, blue = 0x000000ffu;
    if (compression == kBitfields) {
        // The masks follow a 40-byte header, or sit inside a larger one.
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
    const std::size_t stride = (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t(3);
    if (dataOffset > b.size() || stride * static_cast<std::size_t>(height) > b.size() - dataOffset) {
        *error = "bitmap is cut short";
        return false;
    }

    image->width = width;
    image->height = height;
    image->rgb.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    const int rs = shiftOf(red), gs = shiftOf(green), bs = shiftOf(blue);
    for (int y = 0; y < height; ++y) {
        const std::size_t sourceRow = topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* in = b.data() + dataOffset + sourceRow * stride;
        std::uint8_t* out = image->rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        if (bits == 24) {
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                const std::uint32_t p = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16
                                        | std::uint32_t(in[3]) << 24;
                out[0] = static_cast<std::uint8_t>((p & red) >> rs);
                out[1] = static_cast<std::uint8_t>((p & green) >> gs);
                out[2] = static_cast<std::uint8_t>((p & blue) >> bs);
            }
        }
    }
    return true;
}

bool readBitmap(const std::string& path, RgbImage* image, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "read error";
        return false;
    }
    return decodeBitmap(bytes, image, error);
}
