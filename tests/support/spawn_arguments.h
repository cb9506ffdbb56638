#pragma once

#include <string>
#include <vector>

// The argument or environment vector posix_spawn takes: a pointer to each text, then a null.
// The texts must outlive the vector.
inline std::vector<char*> SpawnArguments(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}
