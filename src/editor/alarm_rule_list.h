#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/records/alarm_rule.h"
#include "model/records/tag_record.h"

// The alarm editor's filters and sort order.
struct AlarmRuleListFilter {
    std::string search;
    std::string group;  // empty: all groups
    int state = 0;      // 0 all, 1 enabled only, 2 disabled only
    int severity = 0;   // 0 all, k: severity k-1 only
    int sort_mode = 0;  // 0 id, 1 group, 2 tag address, 3 content
};

namespace hmi {

// The distinct groups of the rules, ascending by bytes.
std::vector<std::string> AlarmRuleGroups(const std::vector<HmiAlarmRule>& rules);

// Positions in `rules` of the rules that pass every filter, in the sort order. The search text
// must occur, ASCII letters folded, in "#id group content tag-name tag-address".
std::vector<std::size_t> ListAlarmRules(const std::vector<HmiAlarmRule>& rules, const std::vector<HmiTag>& tags,
                                        const AlarmRuleListFilter& filter);

}  // namespace hmi
