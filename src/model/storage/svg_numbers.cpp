/*
 * Finds and converts decimal numbers in SVG text without regard to the process locale.
 * ParseNumberList skips separators and calls ParseLeadingNumber for each number; that one first
 * has DecimalNumberLength measure the number, then converts just those bytes with from_chars, or
 * with strtod_l when from_chars does not take them all. The measured length is also how far the
 * caller moves on.
 */
#include "model/storage/svg_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <string>
#include <system_error>

namespace hmi_svg {
namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t CountDigits(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDecimalDigit(text[end])) ++end;
    return end - at;
}

// Returns how many bytes at the start form a number, 0 for none: 12.5e3px gives 6, .5 and 5. give
// 2, and a lone sign or point gives 0.
std::size_t DecimalNumberLength(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t whole = CountDigits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = CountDigits(text, at + 1);
        if (whole == 0 && fraction == 0) return 0;
        at += 1 + fraction;
    }
    if (whole == 0 && fraction == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t digits = CountDigits(text, exponent);
        // An e without digits after it is not part of the number: 2em gives 1, leaving the unit to
        // the caller.
        if (digits > 0) at = exponent + digits;
    }
    return at;
}

locale_t CLocale() {
    // Made on the first call and kept for the life of the process, so conversions share one locale
    // object.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c_locale;
}

// strtod_l needs a terminated string; numbers of sane length are copied onto the stack.
double StrtodInCLocale(std::string_view number) {
    char digits[64];
    // Strictly less, so that up to 63 characters leave room for the terminator; longer ones go
    // through a string on the heap.
    if (number.size() < sizeof digits) {
        number.copy(digits, number.size());
        digits[number.size()] = '\0';
        return strtod_l(digits, nullptr, CLocale());
    }
    const std::string copy(number);
    return strtod_l(copy.c_str(), nullptr, CLocale());
}

}  // namespace

bool IsSvgSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string_view TrimSvgSpace(std::string_view text) {
    while (!text.empty() && IsSvgSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSvgSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    // Bytes outside A to Z stay as they are, so UTF-8 sequences are not disturbed.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::vector<double> ParseNumberList(std::string_view text, bool& complete) {
    std::vector<double> numbers;
    complete = true;
    while (!text.empty()) {
        if (IsSvgSpace(text.front()) || text.front() == ',') {
            text.remove_prefix(1);
            continue;
        }
        std::size_t used = 0;
        const double value = ParseLeadingNumber(text, used);
        if (used == 0) {
            complete = false;
            break;
        }
        numbers.push_back(value);
        // No separator is needed between numbers: 1-2 gives 1 and -2, since the sign starts the
        // next one. used is above 0 here, so the loop moves forward.
        text.remove_prefix(used);
    }
    return numbers;
}

double ParseLeadingNumber(std::string_view text, std::size_t& used) {
    used = DecimalNumberLength(text);
    if (used == 0) return 0.0;
    // The grammar is checked above. from_chars rounds as strtod does in the C locale, several times
    // faster; it takes no '+', and leaves a value past the range of a double to strtod, whose
    // infinity or zero the caller gets as before.
    const char* const first = text.data() + (text.front() == '+' ? 1 : 0);
    const char* const last = text.data() + used;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last) return value;
    return StrtodInCLocale(text.substr(0, used));
}

}  // namespace hmi_svg
