#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/records/all_records.h"
#include "runtime/alarm_runtime.h"
#include "runtime/record_index.h"

namespace hmi {

enum class AlarmCondition { Invalid, Clear, Holds };

// The records one evaluation pass reads. A pass finds each rule's tags and live state through
// the links the runtime keeps (alarm_rule_links.h), made again only when the rule's settings or
// the lists' revisions change; the indexes serve the making.
struct AlarmInputs {
    const std::vector<HmiTag>& tags;
    RecordIndex& tag_index;
    const std::vector<HmiDevice>& devices;
    RecordIndex& device_index;
    // Device tags not read since communication was last switched on or off.
    const std::unordered_set<int>& awaiting_reading;
    // The revisions of the tag and device lists (ModelRevisions).
    std::uint64_t tags_revision;
    std::uint64_t devices_revision;
    // The rule list's revision, or 0 where it is not known (an edit transaction open): a pass
    // compares each rule's settings with the ones its state was judged on only when it moved.
    std::uint64_t rules_revision = 0;
};

// The rule's condition on the current values: invalid whenever the data is unusable.
AlarmCondition EvaluateAlarmCondition(const HmiAlarmRule& rule, AlarmInputs inputs);

// One pass over every rule: drops the states of deleted, disabled and edited rules, updates the
// live states and pushes raised, recovered, data-invalid and data-restored events, all stamped
// `now`, and mirrors the live state into the rules.
void EvaluateAlarmRules(std::vector<HmiAlarmRule>& rules, AlarmInputs inputs, HmiAlarmRuntime& runtime,
                        const std::string& now);

// Marks the rule's current or last raise acknowledged and pushes the acknowledged event. False
// when the rule has no live state or its raise was acknowledged already.
bool AcknowledgeAlarm(const HmiAlarmRule& rule, AlarmInputs inputs, HmiAlarmRuntime& runtime, const std::string& now);

// The event kind's word in logs, pages and exports.
const char* AlarmEventWord(int kind);

}  // namespace hmi
