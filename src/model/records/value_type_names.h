#pragma once

#include <string>

// Maps the data-type word of an imported tag list to an HmiValueType; never fails (Int16 when no
// rule matches).
int ParseValueTypeName(std::string name);

namespace hmi {

// Short display name of a value type; "未知类型" for any other value.
const char* ValueTypeName(int type);

}  // namespace hmi
