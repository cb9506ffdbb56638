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
    const std::size_t start = text.size();
    text.append(part);
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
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
    if (filter.sort_mode == 0) {
        std::stable_sort(listed.begin(), listed.end(),
                         [&](std::size_t a, std::size_t b) { return rules[a].id < rules[b].id; });
        return listed;
    }
    // Each rule's key is looked up once, not once per comparison.
    struct Keyed {
        std::string_view key;
        int id;
        std::size_t at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(listed.size());
    for (const std::size_t at : listed) {
        const HmiAlarmRule& rule = rules[at];
        std::string_view key = rule.content;
        if (filter.sort_mode == 1) {
            key = rule.group;
        } else if (filter.sort_mode == 2) {
            const HmiTag* tag = tag_of(rule);
            key = tag != nullptr ? std::string_view(tag->address) : std::string_view();
        }
        keyed.push_back({key, rule.id, at});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        listed[i] = keyed[i].at;
    return listed;
}

}  // namespace hmi
