/*
 * Converts between paths and UTF-8 text, checking the bytes in both directions and throwing the
 * same error when they are not valid.
 */
#include "model/storage/path_utf8.h"

#include "model/text/strict_utf8.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace {

[[noreturn]] void ThrowInvalidUtf8() {
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "path text is not valid UTF-8");
}

}  // namespace

std::string PathToUtf8(const std::filesystem::path& path) {
    std::string text = path.native();
    if (!DecodeStrictUtf8(text)) ThrowInvalidUtf8();
    // Replacing single bytes relies on the check above: in valid UTF-8 no multi-byte character
    // contains the backslash byte.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string FileNameToUtf8(const std::filesystem::path& name) {
    if (!DecodeStrictUtf8(name.native())) ThrowInvalidUtf8();
    return name.native();
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    if (!DecodeStrictUtf8(text)) ThrowInvalidUtf8();
    return std::filesystem::path(text);
}
