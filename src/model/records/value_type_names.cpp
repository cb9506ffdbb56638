/*
 * Translates between value type codes and words. Parsing works through ordered substring and
 * whole-word rules on an upper-cased copy and falls back to Int16. The recognition test reruns
 * that parse and looks closer only at an Int16 result, so a new parsing rule for another type is
 * picked up there by itself.
 */
#include "model/records/value_type_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "model/records/enumerations.h"

int ParseValueTypeName(std::string name) {
    // toupper is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto contains = [&name](const char* word) { return name.find(word) != std::string::npos; };
    // Order matters: UINT32, DWORD and UDINT must be decided before INT32, WORD and DINT match.
    if (contains("BOOL") || name == "BIT") return kHmiValueBool;
    if (name == "STRING" || name == "UTF8") return kHmiValueString;
    if (contains("REAL") || contains("FLOAT")) return kHmiValueFloat32;
    // "UDINT" contains "DINT" and "DWORD" contains "WORD"; tested later, they would come out as
    // Int32 and UInt16.
    if (name == "UDINT" || contains("UINT32") || contains("DWORD")) return kHmiValueUInt32;
    if (contains("INT32") || contains("DINT")) return kHmiValueInt32;
    if (contains("UINT") || contains("WORD")) return kHmiValueUInt16;
    return kHmiValueInt16;
}

bool IsRecognisedValueTypeName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The name is already upper-cased here, as the word list below needs; "byte" parses to Int16,
    // is not in that list and so is not recognised.
    if (ParseValueTypeName(name) != kHmiValueInt16) return true;
    // Int16 is also what an unknown word becomes, so only these words name it.
    static constexpr std::array<std::string_view, 4> kInt16Words = {"INT", "INT16", "SINT", "SHORT"};
    return std::find(kInt16Words.begin(), kInt16Words.end(), name) != kInt16Words.end();
}

namespace hmi {

const char* ValueTypeName(int type) {
    switch (type) {
    case kHmiValueBool: return "BOOL";
    case kHmiValueInt16: return "Int16";
    case kHmiValueUInt16: return "UInt16";
    case kHmiValueInt32: return "Int32";
    case kHmiValueUInt32: return "UInt32";
    case kHmiValueFloat32: return "Float32";
    case kHmiValueString: return "String";
    default: return "未知类型";
    }
}

}  // namespace hmi
