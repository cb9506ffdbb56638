/*
 * Keeps one link per alarm rule position and two generation counters, which rise when tags,
 * devices or live entries change, so that links stamped with an older generation can be told as
 * stale.
 */
#include "runtime/alarm_rule_links.h"

namespace hmi {

void AlarmRuleLinks::Follow(const std::vector<HmiTag>& tags, std::uint64_t tags_revision,
                            const std::vector<HmiDevice>& devices, std::uint64_t devices_revision) {
    // Both stamps are renewed before the test; a short-circuit would leave the second one
    // outdated.
    const bool tags_changed = tags_stamp_.Renew(tags, tags_revision);
    const bool devices_changed = devices_stamp_.Renew(devices, devices_revision);
    if (tags_changed || devices_changed) ++tags_generation_;
}

bool AlarmRuleLinks::Fit(std::size_t count) {
    if (links_.size() == count) return false;
    links_.resize(count);
    return true;
}

AlarmRuleLink& AlarmRuleLinks::At(std::size_t position, int rule_id, bool& moved) {
    AlarmRuleLink& link = links_[position];
    if (link.rule_id != rule_id) {
        link = AlarmRuleLink{};
        link.rule_id = rule_id;
        moved = true;
    }
    return link;
}

void AlarmRuleLinks::Forget() {
    links_.clear();
    tags_stamp_.Forget();
    devices_stamp_.Forget();
    ++tags_generation_;
    ++live_generation_;
    settings_revision_ = 0;
}

}  // namespace hmi
