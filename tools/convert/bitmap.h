#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An uncompressed Windows bitmap as the station's cameras write it (24 or
// 32 bits per pixel, rows bottom-up or top-down), kept as the file's own
// bytes: the rows are handed to the JPEG compressor where they lie, in the
// file's channel order, without a copy.
struct Bitmap {
    enum class Layout { Rgb, Bgr, Bgrx }; // bytes of one pixel, in order

    int width = 0;
    int height = 0;
    Layout layout = Layout::Rgb;
    std::vector<std::uint8_t> bytes;     // the pixels (the whole file, or converted rows)
    std::vector<std::size_t> rowOffsets; // where each row starts, top row first

    int bytesPerPixel() const { return layout == Layout::Bgrx ? 4 : 3; }
    const std::uint8_t* row(int y) const { return bytes.data() + rowOffsets[static_cast<std::size_t>(y)]; }
    // Red, green and blue of one pixel.
    void rgb(int x, int y, std::uint8_t out[3]) const;

    // A top-down RGB picture from its pixels (width * 3 bytes per row).
    static Bitmap fromRgb(int width, int height, std::vector<std::uint8_t> pixels);
};

// Decodes a bitmap file's bytes (taken over). Returns false with *error set
// for anything that is not a bitmap of a supported kind or is cut short.
bool decodeBitmap(std::vector<std::uint8_t> bytes, Bitmap* bitmap, std::string* error);

// Reads and decodes a bitmap file.
bool readBitmap(const std::string& path, Bitmap* bitmap, std::string* error);
