#pragma once

#include <string>
#include <vector>

#include "model/records/localized_text.h"

class HmiProjectModel;

// Completeness filter of the string table list.
enum class LocalizedCompleteness { all = 0, chinese_missing = 1, english_missing = 2, either_missing = 3 };

// The list filter of the string table window: kept for the whole process, across projects.
struct LocalizedListFilter {
    std::string search;
    bool referenced_only = false;
    int completeness = 0;  // LocalizedCompleteness
};

// Whether an entry with `references` referring widgets shows under the filter. The search is a
// byte-exact substring search over "key chinese english" in which only ASCII letters ignore case.
bool LocalizedEntryPassesFilter(const HmiLocalizedText& entry, int references, const LocalizedListFilter& filter);

// The list line of an entry: "#id  key", then "  [n]" when referenced, "  中!" and "  EN!" for
// missing texts.
std::string LocalizedListLine(const HmiLocalizedText& entry, int references);

// One shown line of the list.
struct LocalizedListRow {
    int id = 0;
    std::string line;
};

// The entries the filter lets through, in table order.
std::vector<LocalizedListRow> FilterLocalizedList(const HmiProjectModel& hmi, const LocalizedListFilter& filter);

// Counts of the summary line "已引用 %d · 缺中文 %d · 缺 English %d".
struct LocalizedTableCounts {
    int referenced = 0;
    int chinese_missing = 0;
    int english_missing = 0;
};
LocalizedTableCounts CountLocalizedTable(const HmiProjectModel& hmi);

// A widget that refers to an entry, with what refers: "文字", "视觉启动文字" or "视觉停止文字" (the
// first matching field in this order, so a widget shows once).
struct LocalizedTextReference {
    int widget_id = 0;
    std::string widget_name;
    const char* field = "";
};
std::vector<LocalizedTextReference> FindLocalizedTextReferences(const HmiProjectModel& hmi, int id);
