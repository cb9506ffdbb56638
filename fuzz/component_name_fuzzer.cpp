// A component name as a user types it or finds it as a folder in the library: a name that is
// accepted is 1 to 96 bytes of UTF-8 without separators, control bytes or an edge dot or blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/component_names.h"
#include "model/text/strict_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (!IsValidComponentName(name)) return 0;
    if (name.empty() || name.size() > 96 || !DecodeStrictUtf8(name)) std::abort();
    for (const char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    for (const char edge : {name.front(), name.back()}) {
        if (edge == '.' || edge == ' ') std::abort();
    }
    return 0;
}
