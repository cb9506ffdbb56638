/*
 * Helpers that check text for pure ASCII and compare paths by the file they reach.
 */
#include "window/shell_utilities.h"

#include <algorithm>
#include <system_error>

std::string ToAsciiString(std::string_view utf8) {
    // Where char is signed, bytes from 0x80 up would be negative and pass without the cast.
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) <= 127; });
    return ascii ? std::string(utf8) : std::string();
}

bool IsSameFile(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(first, second, error);
    return !error && same;
}
