#pragma once

#include <string>

// Maps the data-type word of an imported tag list to an HmiValueType; never fails (Int16 when no
// rule matches).
int ParseValueTypeName(std::string name);
// Whether ParseValueTypeName read the word as a type it names: a rule fits, or the whole word is
// one of Int16's own (INT, INT16, SINT, SHORT). Any other word only fell back to Int16.
bool IsRecognisedValueTypeName(std::string name);

namespace hmi {

// Short display name of a value type; "未知类型" for any other value.
const char* ValueTypeName(int type);

}  // namespace hmi
