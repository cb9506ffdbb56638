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
constexpr char kUnconfiguredAddress[] = "未配置";

bool UsableNumber(const HmiTag* tag) {
    return tag != nullptr && tag->value_type != kHmiValueString && tag->valid && std::isfinite(tag->value);
}

bool IsBooleanTag(const HmiTag& tag, AlarmInputs inputs) {
    if (tag.value_type == kHmiValueBool) return true;
    if (tag.source != kHmiSourceDevice) return false;
    const HmiDevice* device = inputs.device_index.Find(inputs.devices, tag.device_id);
    if (device == nullptr) return false;
    const ModbusAddress address =
        ResolveModbusAddress(*device, tag.address, static_cast<unsigned>(tag.function), false, 1);
    return address.ok && (address.function == 1 || address.function == 2);
}

AlarmCondition FromBool(bool holds) { return holds ? AlarmCondition::Holds : AlarmCondition::Clear; }

AlarmCondition BitCondition(const HmiAlarmRule& rule, const HmiTag& tag, AlarmInputs inputs) {
    const double value = tag.value;
    if (value != std::floor(value) || value < -2147483648.0 || value > 4294967295.0) return AlarmCondition::Invalid;
    const auto whole = static_cast<std::int64_t>(std::llround(value));
    if (IsBooleanTag(tag, inputs)) return FromBool(static_cast<int>(whole != 0) == rule.trigger_value);
    const int bit = std::clamp(rule.bit_index, 0, 31);
    const auto pattern = static_cast<std::uint32_t>(whole);
    return FromBool(static_cast<int>((pattern >> bit) & 1u) == rule.trigger_value);
}

AlarmCondition CompareCondition(const HmiAlarmRule& rule, double value, AlarmInputs inputs) {
    double reference = rule.compare_constant;
    if (rule.compare_source == 1) {
        const HmiTag* other = inputs.tag_index.Find(inputs.tags, rule.compare_tag_id);
        if (!UsableNumber(other)) return AlarmCondition::Invalid;
        reference = other->value;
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

void DropLiveState(HmiAlarmRuntime& runtime, int id) {
    runtime.states.erase(id);
    runtime.evaluated.erase(id);
}

// Invalid data that only awaits a first reading after communication was switched.
bool AwaitsReading(const HmiAlarmRule& rule, AlarmInputs inputs) {
    if (inputs.awaiting_reading.contains(rule.tag_id)) return true;
    return !rule.bit_alarm && rule.compare_source == 1 && inputs.awaiting_reading.contains(rule.compare_tag_id);
}

AlarmCondition ConditionOn(const HmiAlarmRule& rule, const HmiTag* tag, AlarmInputs inputs) {
    if (!UsableNumber(tag)) return AlarmCondition::Invalid;
    return rule.bit_alarm ? BitCondition(rule, *tag, inputs) : CompareCondition(rule, tag->value, inputs);
}

}  // namespace

AlarmCondition EvaluateAlarmCondition(const HmiAlarmRule& rule, AlarmInputs inputs) {
    return ConditionOn(rule, inputs.tag_index.Find(inputs.tags, rule.tag_id), inputs);
}

void EvaluateAlarmRules(std::vector<HmiAlarmRule>& rules, AlarmInputs inputs, HmiAlarmRuntime& runtime,
                        const std::string& now) {
    if (!runtime.snapshots.empty()) {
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

    for (HmiAlarmRule& rule : rules) {
        if (!rule.enabled) {
            runtime.snapshots.erase(rule.id);
            DropLiveState(runtime, rule.id);
            rule.active = false;
            continue;
        }

        const auto snapshot = runtime.snapshots.find(rule.id);
        if (snapshot == runtime.snapshots.end()) {
            runtime.snapshots.emplace(rule.id, WithoutRuntimeFields(rule));
        } else if (!SameSettings(snapshot->second, rule)) {
            DropLiveState(runtime, rule.id);
            HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Alarm",
                                        "rule=" + std::to_string(rule.id) + " 配置变更，重新评估");
            snapshot->second = WithoutRuntimeFields(rule);
        }

        const HmiTag* tag = inputs.tag_index.Find(inputs.tags, rule.tag_id);
        const std::string address = tag != nullptr ? tag->address : std::string(kUnconfiguredAddress);
        const AlarmCondition condition = ConditionOn(rule, tag, inputs);

        const auto [entry, created] = runtime.states.try_emplace(rule.id);
        HmiAlarmState& state = entry->second;
        const std::uint64_t previous_raises = created ? 0 : state.raise_count;
        const bool seen_before = !runtime.evaluated.emplace(rule.id, true).second;

        if (condition != AlarmCondition::Invalid) {
            if (!state.data_valid && seen_before && !state.awaiting_data)
                runtime.PushEvent(rule.id, 4, address, rule.content, now);
            state.data_valid = true;
            state.awaiting_data = false;
            if (condition == AlarmCondition::Holds && !state.active) {
                state.active = true;
                state.acknowledged = false;
                ++state.raise_count;
                state.last_raised = now;
                runtime.PushEvent(rule.id, 0, address, rule.content, now);
            } else if (condition == AlarmCondition::Clear && state.active) {
                state.active = false;
                runtime.PushEvent(rule.id, 1, address, rule.content, now);
            }
        } else if (AwaitsReading(rule, inputs)) {
            state.data_valid = false;
            state.awaiting_data = true;
        } else {
            if (state.data_valid || !seen_before || state.awaiting_data)
                runtime.PushEvent(rule.id, 3, address, rule.content, now);
            state.data_valid = false;
            state.awaiting_data = false;
        }

        rule.active = state.active;
        if (state.raise_count > previous_raises) {
            if (rule.count < INT_MAX) ++rule.count;
            rule.last_time = state.last_raised;
        }
    }
}

bool AcknowledgeAlarm(const HmiAlarmRule& rule, AlarmInputs inputs, HmiAlarmRuntime& runtime, const std::string& now) {
    const auto state = runtime.states.find(rule.id);
    if (state == runtime.states.end() || state->second.acknowledged || state->second.raise_count == 0) return false;
    state->second.acknowledged = true;
    const HmiTag* tag = inputs.tag_index.Find(inputs.tags, rule.tag_id);
    runtime.PushEvent(rule.id, 2, tag != nullptr ? tag->address : std::string(kUnconfiguredAddress), rule.content, now);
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
