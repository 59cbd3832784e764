#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An uncompressed Windows bitmap read into memory as top-down RGB rows: the
// still pictures the station's cameras write (24 or 32 bits per pixel,
// bottom-up or top-down rows).
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * 3 bytes per row, top row first
};

// Decodes a bitmap file's bytes. Returns false with *error set for anything
// that is not a bitmap of a supported kind or is cut short.
bool decodeBitmap(const std::vector<std::uint8_t>& bytes, RgbImage* image, std::string* error);

// Reads and decodes a bitmap file.
bool readBitmap(const std::string& path, RgbImage* image, std::string* error);
