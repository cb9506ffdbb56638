/*
 * Decides whether a string can serve as a component's folder name, running the cheap length and
 * edge tests first, then the byte scan, then the UTF-8 and device name tests.
 */
#include "exchange/component_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "model/text/strict_utf8.h"

namespace {

bool IsReservedDeviceName(std::string stem) {
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::toupper(c) : c); });
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    // Exactly four characters are needed: "com1" is refused, while "COM10" and "COM" pass.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

}  // namespace

bool IsValidComponentName(const std::string& name) {
    if (name.empty() || name.size() > kMaxComponentNameBytes) return false;
    const auto at_edge_refused = [](char c) { return c == '.' || c == ' '; };
    if (at_edge_refused(name.front()) || at_edge_refused(name.back())) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The control byte test must come first, because strchr would find a zero byte as the
        // list's own terminator.
        if (byte < 0x20 || byte == 0x7F || std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
    }
    // The name is written into project files, which hold only UTF-8.
    return DecodeStrictUtf8(name) && !IsReservedDeviceName(name.substr(0, name.find('.')));
}
