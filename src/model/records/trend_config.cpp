/*
 * Bounds a trend's interval and tag list; a repeat such as {4, 9, 4} is refused, an empty list
 * passes.
 */
#include "model/records/trend_config.h"

#include <unordered_set>

bool HmiTrendConfig::IsValid() const {
    if (interval_ms < 100 || interval_ms > 60000) return false;
    if (tags.size() > static_cast<std::size_t>(kMaxTags)) return false;
    std::unordered_set<int> seen;
    for (const int id : tags) {
        if (id < 1 || !seen.insert(id).second) return false;
    }
    return true;
}
