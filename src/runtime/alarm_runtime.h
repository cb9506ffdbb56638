#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

#include "history/alarm_event.h"
#include "model/records/all_records.h"
#include "runtime/alarm_rule_links.h"

// The live state of one alarm rule.
struct HmiAlarmState {
    bool active = false;
    bool data_valid = false;
    bool acknowledged = false;
    // The data is missing only because communication was switched on or off and the watched
    // tags await their first reading: nothing was lost, so neither this nor the data's return
    // is an event.
    bool awaiting_data = false;
    std::uint64_t raise_count = 0;
    std::string last_raised;
};

// The live alarm states of a run and the newest events; every event goes through `callback`.
struct HmiAlarmRuntime {
    static constexpr std::size_t kMaxEvents = 2000;

    explicit HmiAlarmRuntime(std::function<void(const hmi::AlarmEvent&)> event_callback);

    void PushEvent(int rule, int kind, std::string address, std::string content, std::string time);
    // Drops every live state and event, as a new or opened project does.
    void ClearLive();

    std::function<void(const hmi::AlarmEvent&)> callback;
    std::uint64_t next_seq = 0;
    std::unordered_map<int, HmiAlarmState> states;
    std::unordered_map<int, bool> evaluated;
    std::unordered_map<int, HmiAlarmRule> snapshots;
    std::deque<hmi::AlarmEvent> events;
    // Where the evaluation finds each rule's tags and live state; dropped with the live states.
    hmi::AlarmRuleLinks links;
};
