#include "runtime/alarm_evaluation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "comm/modbus_address.h"
#include "model/logging/hmi_logger.h"

namespace hmi {
namespace {

constexpr double kEqualTolerance = 1e-9;
const std::string kUnconfiguredAddress = "未配置";

// The tag of an id, looked up at the tags' own revision.
const HmiTag* FindTag(AlarmInputs inputs, int id) {
    return inputs.tag_index.Find(inputs.tags, id, inputs.tags_revision);
}

AlarmTagReading ReadingOf(const HmiTag* tag) {
    if (tag == nullptr) return {};
    return {.present = true, .valid = tag->valid, .value_type = tag->value_type, .value = tag->value};
}

bool UsableNumber(const AlarmTagReading& tag) {
    return tag.present && tag.value_type != kHmiValueString && tag.valid && std::isfinite(tag.value);
}

// A device tag whose address reads a coil or a discrete input: it counts as boolean whatever its
// value type. Parses the address, so a pass asks it only when the rule's links are made.
bool IsCoilOrInputTag(const HmiTag& tag, AlarmInputs inputs) {
    if (tag.source != kHmiSourceDevice) return false;
    const HmiDevice* device = inputs.device_index.Find(inputs.devices, tag.device_id, inputs.devices_revision);
    if (device == nullptr) return false;
    const ModbusAddress address =
        ResolveModbusAddress(*device, tag.address, static_cast<unsigned>(tag.function), false, 1);
    return address.ok && (address.function == 1 || address.function == 2);
}

AlarmCondition FromBool(bool holds) { return holds ? AlarmCondition::Holds : AlarmCondition::Clear; }

AlarmCondition BitCondition(const HmiAlarmRule& rule, const AlarmTagReading& tag, bool coil_or_input) {
    const double value = tag.value;
    if (value != std::floor(value) || value < -2147483648.0 || value > 4294967295.0) return AlarmCondition::Invalid;
    const auto whole = static_cast<std::int64_t>(std::llround(value));
    if (tag.value_type == kHmiValueBool || coil_or_input)
        return FromBool(static_cast<int>(whole != 0) == rule.trigger_value);
    const int bit = std::clamp(rule.bit_index, 0, 31);
    const auto pattern = static_cast<std::uint32_t>(whole);
    return FromBool(static_cast<int>((pattern >> bit) & 1u) == rule.trigger_value);
}

// `other` is the second tag of a rule that compares with one.
AlarmCondition CompareCondition(const HmiAlarmRule& rule, double value, const AlarmTagReading& other) {
    double reference = rule.compare_constant;
    if (rule.compare_source == 1) {
        if (!UsableNumber(other)) return AlarmCondition::Invalid;
        reference = other.value;
    }
    if (!std::isfinite(reference)) return AlarmCondition::Invalid;
    switch (rule.compare_operator) {
    case 0: return FromBool(value >= reference);
    case 1: return FromBool(value <= reference);
    case 3: return FromBool(std::fabs(value - reference) > kEqualTolerance);
    default: return FromBool(std::fabs(value - reference) <= kEqualTolerance);
    }
}

HmiAlarmRule WithoutRuntimeFields(const HmiAlarmRule& rule) {
    HmiAlarmRule copy = rule;
    copy.count = 0;
    copy.active = false;
    copy.last_time.clear();
    return copy;
}

// Compared field by field: copying every rule each frame would cost an allocation per rule.
bool SameSettings(const HmiAlarmRule& a, const HmiAlarmRule& b) {
    return a.id == b.id && a.enabled == b.enabled && a.severity == b.severity && a.tag_id == b.tag_id &&
           a.bit_alarm == b.bit_alarm && a.bit_index == b.bit_index && a.trigger_value == b.trigger_value &&
           a.compare_operator == b.compare_operator && a.compare_source == b.compare_source &&
           a.compare_constant == b.compare_constant && a.compare_tag_id == b.compare_tag_id &&
           a.content_color == b.content_color && a.on_raised == b.on_raised && a.on_recovered == b.on_recovered &&
           a.group == b.group && a.content == b.content;
}

// Every change of which ids the runtime's maps hold goes through these, so that no link keeps
// an entry that was dropped or misses one that was made.
void DropLiveState(HmiAlarmRuntime& runtime, int id) {
    runtime.states.erase(id);
    runtime.evaluated.erase(id);
    runtime.links.LiveKeysChanged();
}

void DropSnapshot(HmiAlarmRuntime& runtime, int id) {
    runtime.snapshots.erase(id);
    runtime.links.LiveKeysChanged();
}

// Drops the states of rules no longer in the list; no event.
void DropDeletedRules(const std::vector<HmiAlarmRule>& rules, HmiAlarmRuntime& runtime) {
    if (runtime.snapshots.empty()) return;
    std::unordered_set<int> present;
    present.reserve(rules.size());
    for (const HmiAlarmRule& rule : rules) present.insert(rule.id);
    for (auto it = runtime.snapshots.begin(); it != runtime.snapshots.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        DropLiveState(runtime, it->first);
        it = runtime.snapshots.erase(it);
    }
}

// Invalid data that only awaits a first reading after communication was switched.
bool AwaitsReading(const HmiAlarmRule& rule, const AlarmRuleLink& link) {
    return link.tag_reading.awaiting || (!rule.bit_alarm && link.compare_reading.awaiting);
}

AlarmCondition ConditionOn(const HmiAlarmRule& rule, const AlarmTagReading& tag, const AlarmTagReading& other,
                           bool coil_or_input) {
    if (!UsableNumber(tag)) return AlarmCondition::Invalid;
    return rule.bit_alarm ? BitCondition(rule, tag, coil_or_input) : CompareCondition(rule, tag.value, other);
}

std::size_t PositionOf(const HmiTag* tag, const std::vector<HmiTag>& tags) {
    return tag == nullptr ? AlarmRuleLink::kMissing : static_cast<std::size_t>(tag - tags.data());
}

void LinkTags(AlarmRuleLink& link, const HmiAlarmRule& rule, AlarmInputs inputs, std::uint64_t generation) {
    const HmiTag* tag = FindTag(inputs, rule.tag_id);
    link.tag_at = PositionOf(tag, inputs.tags);
    link.compare_at = rule.compare_source == 1 ? PositionOf(FindTag(inputs, rule.compare_tag_id), inputs.tags)
                                               : AlarmRuleLink::kMissing;
    link.coil_or_input = tag != nullptr && IsCoilOrInputTag(*tag, inputs);
    link.tags_generation = generation;
    link.tag_id = rule.tag_id;
    link.compare_source = rule.compare_source;
    link.compare_tag_id = rule.compare_tag_id;
}

bool LinkedFor(const AlarmRuleLink& link, const HmiAlarmRule& rule, std::uint64_t generation) {
    return link.tags_generation == generation && link.tag_id == rule.tag_id &&
           link.compare_source == rule.compare_source && link.compare_tag_id == rule.compare_tag_id;
}

// The linked tag; a tag missing when linked stays missing until the lists change, and a
// position whose id changed in place is looked up again.
const HmiTag* LinkedTag(std::size_t at, int id, AlarmInputs inputs) {
    if (at == AlarmRuleLink::kMissing) return nullptr;
    if (at < inputs.tags.size() && inputs.tags[at].id == id) return &inputs.tags[at];
    return FindTag(inputs, id);
}

// `any_awaiting` spares the look-up in the set while it is empty, as it is but for a few passes
// after communication was switched.
AlarmTagReading LinkedReading(std::size_t at, int id, AlarmInputs inputs, bool any_awaiting) {
    AlarmTagReading reading = ReadingOf(LinkedTag(at, id, inputs));
    reading.awaiting = any_awaiting && inputs.awaiting_reading.contains(id);
    return reading;
}

// How many rules ahead a pass asks for the memory it will read: tags and live states lie far apart
// in large lists, and a rule's loads waited for memory one after another otherwise.
constexpr std::size_t kReadAhead = 8;

void ReadAheadTags(const AlarmRuleLinks& links, std::size_t position, AlarmInputs inputs) {
    const AlarmRuleLink* const ahead = links.Ahead(position + kReadAhead);
    if (ahead == nullptr) return;
    if (ahead->tag_at < inputs.tags.size()) __builtin_prefetch(&inputs.tags[ahead->tag_at]);
    if (ahead->compare_at < inputs.tags.size()) __builtin_prefetch(&inputs.tags[ahead->compare_at]);
}

void ReadAheadState(const AlarmRuleLinks& links, std::size_t position) {
    const AlarmRuleLink* const ahead = links.Ahead(position + kReadAhead);
    if (ahead != nullptr && ahead->state != nullptr) __builtin_prefetch(ahead->state);
}

// Links the tags of every enabled rule whose tags or lists changed and reads them, in one tight
// loop before any rule is judged: the loads of tags far apart in a large list overlap instead of
// each stalling a rule in turn, and every rule of the pass, new, edited or moved ones too, is
// judged on what its tags held as the pass began. What an event's action changes meanwhile is
// judged by the next pass alike for all.
void ReadRuleTags(const std::vector<HmiAlarmRule>& rules, AlarmInputs inputs, AlarmRuleLinks& links, bool& ids_moved) {
    const std::uint64_t generation = links.tags_generation();
    const bool any_awaiting = !inputs.awaiting_reading.empty();
    for (std::size_t position = 0; position < rules.size(); ++position) {
        ReadAheadTags(links, position, inputs);
        const HmiAlarmRule& rule = rules[position];
        AlarmRuleLink& link = links.At(position, rule.id, ids_moved);
        if (!rule.enabled) continue;
        if (!LinkedFor(link, rule, generation)) LinkTags(link, rule, inputs, generation);
        link.tag_reading = LinkedReading(link.tag_at, rule.tag_id, inputs, any_awaiting);
        link.compare_reading = rule.compare_source == 1
                                   ? LinkedReading(link.compare_at, rule.compare_tag_id, inputs, any_awaiting)
                                   : AlarmTagReading{};
    }
}

const std::string& LinkedAddress(const AlarmRuleLink& link, const HmiAlarmRule& rule, AlarmInputs inputs) {
    const HmiTag* tag = LinkedTag(link.tag_at, rule.tag_id, inputs);
    return tag != nullptr ? tag->address : kUnconfiguredAddress;
}

void LinkLiveState(AlarmRuleLink& link, HmiAlarmRuntime& runtime) {
    const auto snapshot = runtime.snapshots.find(link.rule_id);
    link.snapshot = snapshot == runtime.snapshots.end() ? nullptr : &snapshot->second;
    const auto state = runtime.states.find(link.rule_id);
    link.state = state == runtime.states.end() ? nullptr : &state->second;
    link.evaluated = runtime.evaluated.contains(link.rule_id);
    link.live_generation = runtime.links.live_generation();
}

}  // namespace

AlarmCondition EvaluateAlarmCondition(const HmiAlarmRule& rule, AlarmInputs inputs) {
    const HmiTag* tag = FindTag(inputs, rule.tag_id);
    const HmiTag* other = rule.compare_source == 1 ? FindTag(inputs, rule.compare_tag_id) : nullptr;
    return ConditionOn(rule, ReadingOf(tag), ReadingOf(other), tag != nullptr && IsCoilOrInputTag(*tag, inputs));
}

void EvaluateAlarmRules(std::vector<HmiAlarmRule>& rules, AlarmInputs inputs, HmiAlarmRuntime& runtime,
                        const std::string& now) {
    AlarmRuleLinks& links = runtime.links;
    links.Follow(inputs.tags, inputs.tags_revision, inputs.devices, inputs.devices_revision);
    // Deleted rules leave states behind only when the list's ids moved; dropping them after the
    // pass instead of before it changes nothing the pass does, as no rule of the list has their id.
    bool ids_moved = links.Fit(rules.size());
    ReadRuleTags(rules, inputs, links, ids_moved);
    // Settings change only with the list's revision; the strings are compared only then.
    const bool settings_unchanged = inputs.rules_revision != 0 && inputs.rules_revision == links.settings_revision();

    for (std::size_t position = 0; position < rules.size(); ++position) {
        ReadAheadState(links, position);
        HmiAlarmRule& rule = rules[position];
        AlarmRuleLink& link = links.At(position, rule.id, ids_moved);
        if (link.live_generation != links.live_generation()) LinkLiveState(link, runtime);

        if (!rule.enabled) {
            if (link.snapshot != nullptr) DropSnapshot(runtime, rule.id);
            if (link.state != nullptr || link.evaluated) DropLiveState(runtime, rule.id);
            link.snapshot = nullptr;
            link.state = nullptr;
            link.evaluated = false;
            link.live_generation = links.live_generation();
            rule.active = false;
            continue;
        }

        if (link.snapshot == nullptr) {
            link.snapshot = &runtime.snapshots.emplace(rule.id, WithoutRuntimeFields(rule)).first->second;
            links.LiveKeysChanged();
        } else if (!settings_unchanged && !SameSettings(*link.snapshot, rule)) {
            DropLiveState(runtime, rule.id);
            link.state = nullptr;
            link.evaluated = false;
            HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Alarm",
                                        "rule=" + std::to_string(rule.id) + " 配置变更，重新评估");
            *link.snapshot = WithoutRuntimeFields(rule);
        }

        const AlarmCondition condition = ConditionOn(rule, link.tag_reading, link.compare_reading, link.coil_or_input);

        const bool created = link.state == nullptr;
        if (created) {
            link.state = &runtime.states.try_emplace(rule.id).first->second;
            links.LiveKeysChanged();
        }
        HmiAlarmState& state = *link.state;
        const std::uint64_t previous_raises = created ? 0 : state.raise_count;
        const bool seen_before = link.evaluated;
        if (!seen_before) {
            runtime.evaluated.emplace(rule.id, true);
            link.evaluated = true;
            links.LiveKeysChanged();
        }
        // This link saw every change it made itself.
        link.live_generation = links.live_generation();

        if (condition != AlarmCondition::Invalid) {
            if (!state.data_valid && seen_before && !state.awaiting_data)
                runtime.PushEvent(rule.id, 4, LinkedAddress(link, rule, inputs), rule.content, now);
            state.data_valid = true;
            state.awaiting_data = false;
            if (condition == AlarmCondition::Holds && !state.active) {
                state.active = true;
                state.acknowledged = false;
                ++state.raise_count;
                state.last_raised = now;
                runtime.PushEvent(rule.id, 0, LinkedAddress(link, rule, inputs), rule.content, now);
            } else if (condition == AlarmCondition::Clear && state.active) {
                state.active = false;
                runtime.PushEvent(rule.id, 1, LinkedAddress(link, rule, inputs), rule.content, now);
            }
        } else if (AwaitsReading(rule, link)) {
            state.data_valid = false;
            state.awaiting_data = true;
        } else {
            if (state.data_valid || !seen_before || state.awaiting_data)
                runtime.PushEvent(rule.id, 3, LinkedAddress(link, rule, inputs), rule.content, now);
            state.data_valid = false;
            state.awaiting_data = false;
        }

        rule.active = state.active;
        if (state.raise_count > previous_raises) {
            if (rule.count < INT_MAX) ++rule.count;
            rule.last_time = state.last_raised;
        }
    }
    if (ids_moved) DropDeletedRules(rules, runtime);
    links.SetSettingsRevision(inputs.rules_revision);
}

bool AcknowledgeAlarm(const HmiAlarmRule& rule, AlarmInputs inputs, HmiAlarmRuntime& runtime, const std::string& now) {
    const auto state = runtime.states.find(rule.id);
    if (state == runtime.states.end() || state->second.acknowledged || state->second.raise_count == 0) return false;
    state->second.acknowledged = true;
    const HmiTag* tag = FindTag(inputs, rule.tag_id);
    runtime.PushEvent(rule.id, 2, tag != nullptr ? tag->address : kUnconfiguredAddress, rule.content, now);
    return true;
}

const char* AlarmEventWord(int kind) {
    switch (kind) {
    case 0: return "发生";
    case 1: return "恢复";
    case 2: return "确认";
    case 3: return "数据失效";
    default: return "数据恢复";
    }
}

}  // namespace hmi
