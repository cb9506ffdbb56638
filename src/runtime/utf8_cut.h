#pragma once

#include <cstddef>
#include <string>

namespace hmi {

// The longest prefix of at most `max_bytes` bytes that does not end inside a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t max_bytes);

}  // namespace hmi
