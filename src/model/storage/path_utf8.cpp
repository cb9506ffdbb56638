#include "model/storage/path_utf8.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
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
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

[[noreturn]] void ThrowInvalidUtf8() {
  throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                          "path text is not valid UTF-8");
}

}  // namespace

std::string PathToUtf8(const std::filesystem::path& path) {
  std::string text = path.native();
  if (!IsValidUtf8(text)) ThrowInvalidUtf8();
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string FileNameToUtf8(const std::filesystem::path& name) {
  if (!IsValidUtf8(name.native())) ThrowInvalidUtf8();
  return name.native();
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  if (!IsValidUtf8(text)) ThrowInvalidUtf8();
  return std::filesystem::path(text);
}
