#pragma once

#include <cstdint>
#include <string_view>

namespace hmi {

// The unsigned decimal number a history column stores as text; throws std::runtime_error naming
// `what` when the text is anything else.
std::uint64_t ParseStoredDecimal(std::string_view text, const char* what);

}  // namespace hmi
