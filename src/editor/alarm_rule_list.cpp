#include "editor/alarm_rule_list.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "model/project/project_model.h"

namespace hmi {
namespace {

void AppendLowered(std::string& text, std::string_view part)
{
    for (const char c : part)
        text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<std::string> AlarmRuleGroups(const std::vector<HmiAlarmRule>& rules)
{
    std::set<std::string> groups;
    for (const HmiAlarmRule& rule : rules)
        groups.insert(rule.group);
    return {groups.begin(), groups.end()};
}

std::vector<std::size_t> ListAlarmRules(const std::vector<HmiAlarmRule>& rules, const std::vector<HmiTag>& tags,
                                        const AlarmRuleListFilter& filter)
{
    std::unordered_map<int, const HmiTag*> tag_by_id;
    tag_by_id.reserve(tags.size());
    for (const HmiTag& tag : tags)
        tag_by_id.emplace(tag.id, &tag);
    const auto tag_of = [&](const HmiAlarmRule& rule) -> const HmiTag* {
        const auto found = tag_by_id.find(rule.tag_id);
        return found == tag_by_id.end() ? nullptr : found->second;
    };
    const std::string search = ToLowerAscii(filter.search);
    std::string haystack;
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const HmiAlarmRule& rule = rules[i];
        if ((filter.state == 1 && !rule.enabled) || (filter.state == 2 && rule.enabled))
            continue;
        if (filter.severity != 0 && rule.severity != filter.severity - 1)
            continue;
        if (!filter.group.empty() && rule.group != filter.group)
            continue;
        if (!search.empty()) {
            const HmiTag* tag = tag_of(rule);
            haystack.assign(1, '#');
            haystack += std::to_string(rule.id);
            haystack += ' ';
            AppendLowered(haystack, rule.group);
            haystack += ' ';
            AppendLowered(haystack, rule.content);
            haystack += ' ';
            AppendLowered(haystack, tag != nullptr ? std::string_view(tag->name) : std::string_view());
            haystack += ' ';
            AppendLowered(haystack, tag != nullptr ? std::string_view(tag->address) : std::string_view("未选择"));
            if (haystack.find(search) == std::string::npos)
                continue;
        }
        listed.push_back(i);
    }
    const auto text_key = [&](const HmiAlarmRule& rule) -> std::string_view {
        switch (filter.sort_mode) {
        case 1: return rule.group;
        case 2: {
            const HmiTag* tag = tag_of(rule);
            return tag != nullptr ? std::string_view(tag->address) : std::string_view();
        }
        default: return rule.content;
        }
    };
    std::stable_sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
        const HmiAlarmRule& left = rules[a];
        const HmiAlarmRule& right = rules[b];
        if (filter.sort_mode != 0) {
            const int order = text_key(left).compare(text_key(right));
            if (order != 0)
                return order < 0;
        }
        return left.id < right.id;
    });
    return listed;
}

}  // namespace hmi
