/*
 * Text and path tests that work on raw code units: strict widening of UTF-8, a search for parent
 * steps, and a printable ASCII test.
 */
#include "checks/check_text_rules.h"

#include <climits>
#include <string_view>
#include <system_error>

#include "model/text/strict_utf8.h"

namespace {

// With a 16-bit wchar_t, a code point above U+FFFF becomes a surrogate pair. U+1F600 less 0x10000
// is 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
void AppendWide(std::wstring& wide, char32_t code) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
            return;
        }
    }
    wide.push_back(static_cast<wchar_t>(code));
}

}  // namespace

namespace hmi {

std::wstring WidenUtf8(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "text too long");
    std::u32string code_points;
    if (!DecodeStrictUtf8(text, &code_points))
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "text is not valid UTF-8");
    std::wstring wide;
    wide.reserve(code_points.size());
    for (const char32_t code : code_points) AppendWide(wide, code);
    return wide;
}

}  // namespace hmi

bool PathHasParentStep(const std::filesystem::path& path) {
    using Char = std::filesystem::path::value_type;
    // The native text is searched as it stands, since normalising the path first could fold a
    // parent step away.
    const std::basic_string_view<Char> text = path.native();
    const Char separators[] = {Char('\\'), Char('/'), Char(0)};
    const Char parent[] = {Char('.'), Char('.'), Char(0)};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == text.npos) end = text.size();
        // The whole element must match: "a\..\b" is found at its second element, while "..a" and
        // "..." are not.
        if (text.substr(start, end - start) == parent) return true;
        start = end + 1;
    }
    return false;
}

bool HasNonPrintableAscii(const char* begin, const char* end) {
    for (const char* byte = begin; byte != end; ++byte) {
        const auto value = static_cast<unsigned char>(*byte);
        if (value < 32 || value > 126) return true;
    }
    return false;
}
