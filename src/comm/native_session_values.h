#pragma once

#include <cstdint>

#include "comm/device_session.h"

struct HmiTag;

// What the S7, MC 3E and FINS sessions share: their value conversions and the refusal of text.
namespace hmi {

// The answer of every WriteText on a native PLC session.
IoReply RefuseTextWrite();

// Two-word tags (Int32, UInt32, Float32) take 4 bytes on the wire, all others 2 (BOOL a bit).
bool IsTwoWordType(int value_type);

// The raw number that a tag's 16 or 32 bits stand for: Int16 and Int32 signed, Float32 the
// single-precision number of the bits, the others unsigned.
double RawFromBits(int value_type, std::uint32_t bits);
// The bits that carry a raw number the value codec has accepted for the tag's type.
std::uint32_t BitsFromRaw(int value_type, double raw);

// Raw × scale + offset; false when the result is not finite.
bool EngineeringFromRaw(const HmiTag& tag, double raw, double* value);
// The raw number for writing an engineering value to the tag; false when the tag is read-only
// or the value cannot be represented exactly.
bool RawForWrite(const HmiTag& tag, double value, double* raw);

}  // namespace hmi
