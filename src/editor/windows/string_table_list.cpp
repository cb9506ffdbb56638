/*
 * Turns the model's localized texts into filtered list lines, summary counts and a list of
 * referring widgets, without changing the model or drawing anything. Reference counts are asked
 * from the model per entry and passed into the filter and line helpers, so both work on one
 * number. Results are fresh copies, so a caller can keep using them while the table is edited.
 */
#include "editor/windows/string_table_list.h"

#include "model/project/project_model.h"

bool LocalizedEntryPassesFilter(const HmiLocalizedText& entry, int references, const LocalizedListFilter& filter) {
    if (filter.referenced_only && references == 0) return false;
    const std::string search = ToLowerAscii(filter.search);
    if (!search.empty()) {
        // One joined string lets a search cross fields: "start 启动" finds key main.start with
        // Chinese 启动.
        const std::string haystack = ToLowerAscii(entry.key + " " + entry.chinese + " " + entry.english);
        if (haystack.find(search) == std::string::npos) return false;
    }
    // A value outside the enum matches no case and lets the entry pass.
    switch (static_cast<LocalizedCompleteness>(filter.completeness)) {
    case LocalizedCompleteness::chinese_missing: return entry.chinese.empty();
    case LocalizedCompleteness::english_missing: return entry.english.empty();
    case LocalizedCompleteness::either_missing: return entry.chinese.empty() || entry.english.empty();
    case LocalizedCompleteness::all: break;
    }
    return true;
}

// Entry 7 with key main.start, two references and no English gives "#7  main.start  [2]  EN!".
std::string LocalizedListLine(const HmiLocalizedText& entry, int references) {
    std::string line = "#";
    line += std::to_string(entry.id) + "  " + entry.key;
    if (references > 0) line += "  [" + std::to_string(references) + "]";
    if (entry.chinese.empty()) line += "  中!";
    if (entry.english.empty()) line += "  EN!";
    return line;
}

std::vector<LocalizedListRow> FilterLocalizedList(const HmiProjectModel& hmi, const LocalizedListFilter& filter) {
    std::vector<LocalizedListRow> rows;
    for (const HmiLocalizedText& entry : hmi.localized_texts) {
        const int references = hmi.CountLocalizedTextReferences(entry.id);
        if (!LocalizedEntryPassesFilter(entry, references, filter)) continue;
        rows.push_back({entry.id, LocalizedListLine(entry, references)});
    }
    return rows;
}

LocalizedTableCounts CountLocalizedTable(const HmiProjectModel& hmi) {
    LocalizedTableCounts counts;
    for (const HmiLocalizedText& entry : hmi.localized_texts) {
        // The tests are independent, so one entry can raise all three counts.
        if (hmi.CountLocalizedTextReferences(entry.id) > 0) ++counts.referenced;
        if (entry.chinese.empty()) ++counts.chinese_missing;
        if (entry.english.empty()) ++counts.english_missing;
    }
    return counts;
}

std::vector<LocalizedTextReference> FindLocalizedTextReferences(const HmiProjectModel& hmi, int id) {
    std::vector<LocalizedTextReference> references;
    for (const HmiWidget& widget : hmi.widgets) {
        const char* field = nullptr;
        if (widget.text_resource_id == id) {
            field = "文字";
        } else if (widget.vision_start_text_resource_id == id) {
            field = "视觉启动文字";
        } else if (widget.vision_stop_text_resource_id == id) {
            field = "视觉停止文字";
        }
        // field points at a string literal, so the stored pointer stays valid.
        if (field != nullptr) references.push_back({widget.id, widget.name, field});
    }
    return references;
}
