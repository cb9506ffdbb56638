/*
 * Converts between wire bits, raw numbers and engineering values for native PLC sessions. A read
 * goes from bits to raw to engineering value; a write takes the reverse path, where RawForWrite
 * must accept the value before BitsFromRaw may cast it.
 */
#include "comm/native_session_values.h"

#include <bit>
#include <cmath>

#include "model/records/all_records.h"

namespace hmi {

IoReply RefuseTextWrite() { return NotSent("此协议不支持字符串写入"); }

bool IsTwoWordType(int value_type) {
    return value_type == kHmiValueInt32 || value_type == kHmiValueUInt32 || value_type == kHmiValueFloat32;
}

double RawFromBits(int value_type, std::uint32_t bits) {
    switch (value_type) {
    // The cast drops the high word before taking the sign: bits 0xFFFE give -2.
    case kHmiValueInt16: return static_cast<std::int16_t>(bits);
    case kHmiValueInt32: return static_cast<std::int32_t>(bits);
    case kHmiValueFloat32: return std::bit_cast<float>(bits);
    case kHmiValueUInt16:
    case kHmiValueBool: return bits & 0xFFFF;
    default: return bits;
    }
}

// Converting a negative double straight to unsigned would be undefined, hence the signed 64-bit
// step.
std::uint32_t BitsFromRaw(int value_type, double raw) {
    if (value_type == kHmiValueFloat32) return std::bit_cast<std::uint32_t>(static_cast<float>(raw));
    // The codec gives whole numbers within the type's range; negative ones wrap as on the wire.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(raw));
}

bool EngineeringFromRaw(const HmiTag& tag, double raw, double* value) {
    *value = raw * tag.scale + tag.offset;
    return std::isfinite(*value);
}

bool RawForWrite(const HmiTag& tag, double value, double* raw) {
    if (!tag.writable) return false;
    // Range and exactness are judged by ToRaw, as for OPC UA writes.
    HmiRecipeItem item;
    item.type = tag.value_type;
    item.value = value;
    item.scale = tag.scale;
    item.offset = tag.offset;
    return item.ToRaw(*raw);
}

}  // namespace hmi
