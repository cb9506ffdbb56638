#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HmiTag;

// Text of a string tag in a block of 16-bit registers, two bytes per register, with the tag's
// register count, byte order, encoding and terminator rule. Nothing is ever truncated: a text that
// does not fit is refused.
namespace hmi {

// ASCII (encoding 0) or strict UTF-8 (encoding 1), without zero bytes; the empty text is valid.
bool IsValidUtf8(std::string_view bytes, int encoding);

// Fills `words` with exactly string_registers host-order words; empty on failure.
std::string EncodeStringRegisters(const HmiTag& tag, std::string_view text, std::vector<uint16_t>& words);
// The text held by the words read from the device; empty on failure.
std::string DecodeStringRegisters(const HmiTag& tag, const std::vector<uint16_t>& words, std::string& text);

}  // namespace hmi
