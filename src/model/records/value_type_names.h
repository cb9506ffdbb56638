#pragma once

#include <string>

// Maps the data-type word of an imported tag list to an HmiValueType; never fails (Int16 when no
// rule matches).
int ParseValueTypeName(std::string name);
// Whether ParseValueTypeName read the word as a type it names: a rule fits, or, for Int16, the
// word says INT or SHORT. An empty word names none; an unknown one falls back to Int16 unseen.
bool IsRecognisedValueTypeName(std::string name);

namespace hmi {

// Short display name of a value type; "未知类型" for any other value.
const char* ValueTypeName(int type);

}  // namespace hmi
