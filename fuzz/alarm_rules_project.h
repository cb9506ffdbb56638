#pragma once

#include <vector>

#include "model/records/alarm_rule.h"
#include "model/records/tag_record.h"

// The small project an alarm rules file is imported into, shared by the target and its seeds:
// tags with unique addresses, one that starts like a spreadsheet formula and one without an
// address (found by its id), and rules that have been raised before.
namespace alarm_rules_project {

inline std::vector<HmiTag> Tags() {
    std::vector<HmiTag> tags(5);
    const char* const addresses[] = {"D100", "M0", "4X10", "-HD20", ""};
    for (int i = 0; i < 5; ++i) {
        tags[static_cast<std::size_t>(i)].id = i + 1;
        tags[static_cast<std::size_t>(i)].address = addresses[i];
    }
    return tags;
}

inline std::vector<HmiAlarmRule> Rules() {
    std::vector<HmiAlarmRule> rules(3);
    rules[0].id = 1;
    rules[0].tag_id = 1;
    rules[1].id = 2;
    rules[1].tag_id = 2;
    rules[1].bit_alarm = false;
    rules[1].compare_source = 1;
    rules[1].compare_tag_id = 3;
    rules[2].id = 7;
    rules[2].tag_id = 5;
    for (HmiAlarmRule& rule : rules) {
        rule.count = rule.id * 3;
        rule.last_time = "2026-01-0" + std::to_string(rule.id % 9) + " 08:00:00";
    }
    return rules;
}

}  // namespace alarm_rules_project
