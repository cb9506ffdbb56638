/*
 * Reads back unsigned 64-bit numbers that history tables keep as decimal text.
 */
#include "history/decimal_text.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace hmi {

std::uint64_t ParseStoredDecimal(std::string_view text, const char* what) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error: "12x" gives 12, so the end must be
    // checked too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error(std::string(what) + "不是十进制数：" + std::string(text));
    }
    return value;
}

}  // namespace hmi
