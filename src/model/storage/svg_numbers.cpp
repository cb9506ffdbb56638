#include "model/storage/svg_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace hmi_svg {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t CountDigits(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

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
    if (digits > 0) at = exponent + digits;
  }
  return at;
}

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c_locale;
}

}  // namespace

double ParseLeadingNumber(std::string_view text, std::size_t& used) {
  used = DecimalNumberLength(text);
  if (used == 0) return 0.0;
  const std::string copy(text.substr(0, used));
  return strtod_l(copy.c_str(), nullptr, CLocale());
}

}  // namespace hmi_svg
