/*
 * Brings a component's texts into a project's string table and rewrites widget ids to match.
 * MergeComponentStrings fills the id mapping, WidgetStringsResolve checks a widget against it, and
 * only then may MapWidgetStrings run, since it throws on an id without an entry.
 */
#include "exchange/component_strings.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr long long kMaxStringId = 2147483645;

}  // namespace

bool MergeComponentStrings(std::vector<HmiLocalizedText>& table, const std::vector<HmiLocalizedText>& component,
                           std::unordered_map<int, int>& mapping, std::string& message) {
    std::unordered_map<std::string, int> by_key;
    std::unordered_set<long long> used;
    // Wider than int, so that adding one to the largest int id cannot overflow.
    long long next_free = 1;  // counts up from above the largest id the table had
    for (const HmiLocalizedText& entry : table) {
        by_key.emplace(entry.key, entry.id);
        used.insert(entry.id);
        next_free = std::max(next_free, static_cast<long long>(entry.id) + 1);
    }
    for (const HmiLocalizedText& entry : component) {
        if (const auto found = by_key.find(entry.key); found != by_key.end()) {
            mapping[entry.id] = found->second;
            continue;
        }
        long long id = entry.id;
        // An id is replaced when out of range or taken. With ids 1 and 5 in the table, a new key
        // with id 5 gets 6; had an earlier component entry already claimed 6, it would get 7.
        if (id < 1 || id > kMaxStringId || used.count(id) != 0) {
            while (used.count(next_free) != 0) ++next_free;
            id = next_free++;
        }
        if (id > kMaxStringId) {
            message = "字符串表编号已达上限";
            return false;
        }
        HmiLocalizedText added = entry;
        added.id = static_cast<int>(id);
        // Registered at once, so a key repeated within the component maps to this entry too.
        by_key.emplace(added.key, added.id);
        used.insert(id);
        mapping[entry.id] = added.id;
        table.push_back(std::move(added));
    }
    return true;
}

bool WidgetStringsResolve(const HmiWidget& widget, const std::unordered_map<int, int>& mapping) {
    for (const int id :
         {widget.text_resource_id, widget.vision_start_text_resource_id, widget.vision_stop_text_resource_id}) {
        if (id != 0 && mapping.count(id) == 0) return false;
    }
    return true;
}

void MapWidgetStrings(HmiWidget& widget, const std::unordered_map<int, int>& mapping) {
    for (int* id :
         {&widget.text_resource_id, &widget.vision_start_text_resource_id, &widget.vision_stop_text_resource_id}) {
        // at() throws std::out_of_range for an unmapped id.
        if (*id != 0) *id = mapping.at(*id);
    }
}
