#include "checks/check_text_rules.h"

#include <climits>
#include <string_view>
#include <system_error>

namespace {

[[noreturn]] void ThrowInvalidUtf8()
{
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                            "text is not valid UTF-8");
}

void AppendWide(std::wstring& wide, char32_t code)
{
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

std::wstring WidenUtf8(const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "text too long");
    std::wstring wide;
    wide.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            ThrowInvalidUtf8();
        }
        if (text.size() - i < length)
            ThrowInvalidUtf8();
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                ThrowInvalidUtf8();
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            ThrowInvalidUtf8();
        AppendWide(wide, code);
        i += length;
    }
    return wide;
}

}  // namespace hmi

bool PathHasParentStep(const std::filesystem::path& path)
{
    using Char = std::filesystem::path::value_type;
    const std::basic_string_view<Char> text = path.native();
    const Char separators[] = {Char('\\'), Char('/'), Char(0)};
    const Char parent[] = {Char('.'), Char('.'), Char(0)};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == text.npos)
            end = text.size();
        if (text.substr(start, end - start) == parent)
            return true;
        start = end + 1;
    }
    return false;
}

bool HasNonPrintableAscii(const char* begin, const char* end)
{
    for (const char* byte = begin; byte != end; ++byte) {
        const auto value = static_cast<unsigned char>(*byte);
        if (value < 32 || value > 126)
            return true;
    }
    return false;
}
