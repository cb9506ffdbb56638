#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The little-endian bytes of UTF-16 units, exactly as given (no terminator added).
inline std::vector<std::uint8_t> Utf16Bytes(const std::u16string& units) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}
