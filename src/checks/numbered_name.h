#pragma once

#include <string>

namespace hmi {

// "#12 name", as the reports name a record. Built by appending: GCC 12 warns falsely about
// overlapping copies in a chain of string additions that starts with a literal.
inline std::string NumberedName(long long id, const std::string& name) {
    std::string text = "#";
    text += std::to_string(id);
    text += ' ';
    text += name;
    return text;
}

}  // namespace hmi
