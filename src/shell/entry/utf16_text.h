#pragma once

#include <optional>
#include <string>
#include <string_view>

// Strict conversions between UTF-8 and UTF-16: malformed input (overlong forms, surrogates in
// UTF-8, unpaired surrogates in UTF-16, code points beyond U+10FFFF) gives nothing.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
