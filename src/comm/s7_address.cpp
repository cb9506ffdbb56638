/*
 * Parses an absolute S7 address such as DB1.DBW0, MD0 or M0.0 into area, block, byte offset and
 * bit. The area is split off first, leaving an item like "W0" or "X0.2", which is then read
 * according to the tag's value type. A refusal sets `error` and returns at once, so other fields
 * may be partly filled and `error` must be tested first.
 */
#include "comm/s7_address.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "comm/native_number.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"

namespace hmi {
namespace {

// Larger than any valid offset yet small enough for an int, so an oversized number survives the
// cast and meets the boundary check.
constexpr int64_t kOffsetCeiling = 1 << 20;

NativeAddress& Refuse(NativeAddress& address, const char* message) {
    address.error = message;
    return address;
}

int WidthOf(int value_type) {
    switch (value_type) {
    case kHmiValueBool: return 1;
    case kHmiValueInt16:
    case kHmiValueUInt16: return 2;
    case kHmiValueInt32:
    case kHmiValueUInt32:
    case kHmiValueFloat32: return 4;
    default: return 0;
    }
}

}  // namespace

NativeAddress ParseS7Address(const HmiTag& tag, bool for_write) {
    NativeAddress address;
    if (tag.symbolic || tag.value_type == kHmiValueString) {
        return Refuse(address, "S7绝对地址不支持符号/字符串，请使用DB1.DBW0、MD0、M0.0");
    }
    std::string text = tag.address;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const std::string_view view = text;

    std::string_view item;
    if (view.size() >= 2 && view.substr(0, 2) == "DB") {
        const std::size_t point = view.find('.');
        int64_t block = 0;
        // The block number lies between "DB" and the first point. A huge number comes back as
        // 65536 and fails the range test; an empty one fails the parse.
        if (point == std::string_view::npos || !ParseDigitsOnly(view.substr(2, point - 2), 10, 65535, block) ||
            block < 1 || block > 65535) {
            return Refuse(address, "DB块号必须为1～65535");
        }
        address.area = kS7AreaDataBlock;
        address.db = static_cast<int>(block);
        // "DB5.DBX0.2" leaves "DBX0.2" here and "X0.2" as the item.
        const std::string_view rest = view.substr(point + 1);
        if (rest.substr(0, 2) != "DB") return Refuse(address, "DB地址格式无效");
        item = rest.substr(2);
    } else if (!view.empty()) {
        switch (view.front()) {
        case 'I': address.area = kS7AreaInputs; break;
        case 'Q': address.area = kS7AreaOutputs; break;
        case 'M': address.area = kS7AreaFlags; break;
        default: break;
        }
        item = view.substr(1);
    }
    if (address.area == 0 || item.empty()) return Refuse(address, "S7支持DB、I、Q、M区域");
    address.writable = address.area != kS7AreaInputs;
    if (for_write && !address.writable) return Refuse(address, "输入I区域只读");

    address.size = WidthOf(tag.value_type);
    int64_t offset = 0;
    if (tag.value_type == kHmiValueBool) {
        // The X is optional, so M0.0 and MX0.0 give the same bit.
        if (item.front() == 'X') item.remove_prefix(1);
        const std::size_t point = item.find('.');
        int64_t bit = 0;
        if (point == std::string_view::npos || !ParseDigitsOnly(item.substr(0, point), 10, kOffsetCeiling, offset) ||
            !ParseDigitsOnly(item.substr(point + 1), 10, 7, bit) || bit > 7) {
            return Refuse(address, "位地址须包含0～7位号，如DB1.DBX0.2、M0.0");
        }
        address.bit = static_cast<int>(bit);
    } else {
        // The letter must agree with the tag's width, so an Int32 tag with a W address is refused
        // instead of reading two bytes too many.
        const char width_letter = address.size == 2 ? 'W' : 'D';
        if (address.size == 0 || item.front() != width_letter) {
            return Refuse(address, "16位使用W地址，32位/浮点使用D地址");
        }
        if (!ParseDigitsOnly(item.substr(1), 10, kOffsetCeiling, offset)) {
            return Refuse(address, "地址偏移必须是十进制整数");
        }
    }
    address.offset = static_cast<int>(offset);
    // The last byte must still lie inside 64 KiB: a four-byte value fits at 65532 but not at
    // 65533.
    if (address.offset > 65536 - address.size) return Refuse(address, "地址跨越64KiB区域边界");
    // `view` and `item` point into `text`, so it is moved only after their last use.
    address.normalized = std::move(text);
    return address;
}

}  // namespace hmi
