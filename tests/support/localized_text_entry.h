#pragma once

#include <string>
#include <utility>

#include "model/records/localized_text.h"

// A string-table entry with the fields the tests set.
inline HmiLocalizedText LocalizedEntry(int id, std::string key, std::string chinese = {}, std::string english = {}) {
    HmiLocalizedText text;
    text.id = id;
    text.key = std::move(key);
    text.chinese = std::move(chinese);
    text.english = std::move(english);
    return text;
}
