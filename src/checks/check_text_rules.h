#pragma once

#include <filesystem>
#include <string>

namespace hmi {

// Strict UTF-8 to the platform's wide text (UTF-16 where wchar_t has 16 bits, one unit per code
// point where it has 32). Invalid sequences, overlong forms, surrogates and code points above
// U+10FFFF throw std::system_error (illegal byte sequence); nothing is replaced or dropped. A text
// longer than 2147483647 bytes throws std::system_error (invalid argument).
std::wstring WidenUtf8(const std::string& text);

}  // namespace hmi

// True when an element of the path is exactly "..". Elements are split on "\" as well as "/",
// because projects authored on Windows reach every platform.
bool PathHasParentStep(const std::filesystem::path& path);

// True when a byte of [begin, end) is below 32 or above 126: tab, DEL and every byte of a
// multi-byte UTF-8 character count.
bool HasNonPrintableAscii(const char* begin, const char* end);
