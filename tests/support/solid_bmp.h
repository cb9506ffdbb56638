/*
 * Builds an uncompressed 24-bit BMP in memory, headers first and then the pixel rows, so a test
 * needs no image file on disk.
 */
#pragma once

#include <cstdint>
#include <string>

// A square BMP file of `side` pixels, all of one colour (0xRRGGBB), as a program would read it.
inline std::string SolidBmp(int side, std::uint32_t colour) {
    // BMP rows are padded to a multiple of four bytes: for side 3, 9 bytes of pixels become 12,
    // and the file is 54 + 36 = 90 bytes long.
    const int row_bytes = (side * 3 + 3) / 4 * 4;
    const auto le32 = [](std::string& out, std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
    };
    std::string bytes = "BM";
    le32(bytes, static_cast<std::uint32_t>(54 + row_bytes * side));
    le32(bytes, 0);
    le32(bytes, 54);
    le32(bytes, 40);
    le32(bytes, static_cast<std::uint32_t>(side));
    le32(bytes, static_cast<std::uint32_t>(side));
    bytes += std::string{1, 0, 24, 0};
    for (int field = 0; field < 6; ++field) le32(bytes, 0);
    for (int row = 0; row < side; ++row) {
        for (int pixel = 0; pixel < side; ++pixel) {
            // BMP stores blue first, then green, then red.
            bytes += static_cast<char>(colour & 0xFF);
            bytes += static_cast<char>((colour >> 8) & 0xFF);
            bytes += static_cast<char>((colour >> 16) & 0xFF);
        }
        bytes.append(static_cast<std::size_t>(row_bytes - side * 3), '\0');
    }
    return bytes;
}
