/*
 * Checks the plant link settings in sequence and stops at the first one out of bounds, whether or
 * not the link is enabled.
 */
#include "model/records/plant_link_config.h"

#include <cmath>
#include <unordered_set>

bool HmiPlantLinkConfig::IsValid() const {
    if (port < 1 || port > 65535) return false;
    if (interval_ms < 100 || interval_ms > 3600000) return false;
    // NaN would slip past the `< 0` test, so finiteness is tested first.
    if (!std::isfinite(deadband) || deadband < 0) return false;
    for (const std::string* text : {&host, &ca_file, &certificate_file, &key_file, &user, &group_id, &edge_node_id}) {
        if (text->size() > kMaxTextBytes) return false;
    }
    if (password_protected.size() > kMaxProtectedPasswordBytes) return false;
    if (tags.size() > static_cast<std::size_t>(kMaxTags)) return false;
    std::unordered_set<int> seen;
    for (const int id : tags) {
        // insert reports false for a repeat: {3, 7, 3} fails at the last 3.
        if (id < 1 || !seen.insert(id).second) return false;
    }
    return true;
}
