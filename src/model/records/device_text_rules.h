#pragma once

#include <string_view>

// Format checks of the device texts that the project reader and the device panel accept.
namespace hmi {

// At most 128 bytes, no byte below 0x20 and no 0x7F; the empty text passes.
bool IsPrintableUpTo128(std::string_view text);
// Empty, or 8..512 bytes none of which is below 0x20 or 0x7F.
bool IsAcceptanceRecordText(std::string_view text);
// Empty, or exactly 16 lower-case hex digits.
bool IsFingerprintHex(std::string_view text);
// Empty, or an even number of 2..32768 lower-case hex digits.
bool IsProofHex(std::string_view text);

}  // namespace hmi
