#pragma once

#include <string>

struct HmiTag;

namespace hmi {

// An S7 absolute address as the S7 client needs it. The numbers are meaningful only when
// `error` is empty.
struct NativeAddress {
    int area = 0;    // 0x81 inputs (I), 0x82 outputs (Q), 0x83 flags (M), 0x84 data block (DB); 0 none
    int db = 0;      // 1..65535 inside a data block, else 0
    int offset = 0;  // byte offset within the area or block
    int bit = -1;    // 0..7 for BOOL tags, else -1
    int size = 0;    // bytes: 1 BOOL, 2 Int16/UInt16, 4 Int32/UInt32/Float32
    std::string normalized;
    std::string error;
    bool writable = true;
};

inline constexpr int kS7AreaInputs = 0x81;
inline constexpr int kS7AreaOutputs = 0x82;
inline constexpr int kS7AreaFlags = 0x83;
inline constexpr int kS7AreaDataBlock = 0x84;

// The one S7 address rule: DB1.DBX0.2, DB1.DBW0, DB1.DBD0, M0.0, MW0, MD0 and the I and Q forms,
// any letter case.
NativeAddress ParseS7Address(const HmiTag& tag, bool for_write);

}  // namespace hmi
