#pragma once

#include <cstdint>
#include <string_view>

namespace hmi {

// A non-empty run of digits in `radix` (10 or 16) that fills the whole text, without sign or
// prefix. Values beyond `ceiling` come back as ceiling + 1, so callers' range checks refuse them
// without overflow.
bool ParseDigitsOnly(std::string_view text, int radix, int64_t ceiling, int64_t& value);

}  // namespace hmi
