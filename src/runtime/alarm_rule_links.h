#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/records/all_records.h"
#include "model/records/record_list_stamp.h"

struct HmiAlarmState;

namespace hmi {

// What a condition reads of one of a rule's tags, read as the pass began.
struct AlarmTagReading {
    bool present = false;
    bool valid = false;
    // The tag awaits its first reading since communication was switched, whether or not the list
    // holds it.
    bool awaiting = false;
    int value_type = 0;
    double value = 0.0;
};

// What evaluating one rule needs found ahead, so that a frame neither hashes ids nor parses
// addresses: where the rule's tags lie in the tag list and whether its watched tag is a coil or
// discrete input, and where its live state, mark and snapshot lie in the alarm runtime's maps.
struct AlarmRuleLink {
    static constexpr std::size_t kMissing = std::numeric_limits<std::size_t>::max();

    int rule_id = 0;
    // Found for the links' tags generation and these tags of the rule; kMissing when there was no
    // such tag.
    std::uint64_t tags_generation = 0;
    int tag_id = 0;
    int compare_source = 0;
    int compare_tag_id = 0;
    std::size_t tag_at = kMissing;
    std::size_t compare_at = kMissing;
    bool coil_or_input = false;
    // Found for the links' live generation; null when the map held none.
    std::uint64_t live_generation = 0;
    HmiAlarmState* state = nullptr;
    HmiAlarmRule* snapshot = nullptr;
    bool evaluated = false;
    // Read for the pass under way, before any rule of it was judged.
    AlarmTagReading tag_reading;
    AlarmTagReading compare_reading;
};

// The links of a rule list, one per position. The tag side is found again for every rule once
// the tag or device list changed, and for a rule whose tags changed; the live side once any
// rule's state, mark or snapshot was made or dropped (map entries stay where they are otherwise).
class AlarmRuleLinks {
public:
    AlarmRuleLinks() = default;
    // The links point into the maps of the alarm runtime that holds them; a copy would point
    // into another's.
    AlarmRuleLinks(const AlarmRuleLinks&) = delete;
    AlarmRuleLinks& operator=(const AlarmRuleLinks&) = delete;

    // Moves the tags generation when the tag or device list is not the one seen last.
    void Follow(const std::vector<HmiTag>& tags, std::uint64_t tags_revision, const std::vector<HmiDevice>& devices,
                std::uint64_t devices_revision);
    // One link per rule of a list of `count`; true when the count changed.
    bool Fit(std::size_t count);
    // The link at `position`; a link made for another rule id starts anew, and `moved` is set.
    AlarmRuleLink& At(std::size_t position, int rule_id, bool& moved);
    std::uint64_t tags_generation() const { return tags_generation_; }
    std::uint64_t live_generation() const { return live_generation_; }
    // A live state, mark or snapshot was made or dropped.
    void LiveKeysChanged() { ++live_generation_; }
    // The link at `position` as it stands, or null past the end: for reading ahead only.
    const AlarmRuleLink* Ahead(std::size_t position) const {
        return position < links_.size() ? &links_[position] : nullptr;
    }
    // The rule list's revision at which every rule's snapshot held its settings; 0 for none.
    std::uint64_t settings_revision() const { return settings_revision_; }
    void SetSettingsRevision(std::uint64_t revision) { settings_revision_ = revision; }
    // Drops every link, as the live states are dropped.
    void Forget();

private:
    std::vector<AlarmRuleLink> links_;
    RecordListStamp<HmiTag> tags_stamp_;
    RecordListStamp<HmiDevice> devices_stamp_;
    std::uint64_t tags_generation_ = 1;
    std::uint64_t live_generation_ = 1;
    std::uint64_t settings_revision_ = 0;
};

}  // namespace hmi
