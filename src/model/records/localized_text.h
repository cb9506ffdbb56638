/*
 * Holds one text in Chinese and English, with an id and key.
 */
#pragma once

#include <string>

// One string-table entry.
struct HmiLocalizedText {
    int id = 1;
    std::string key;
    std::string chinese;
    std::string english;

    bool operator==(const HmiLocalizedText&) const = default;
};
