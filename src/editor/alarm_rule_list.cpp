/*
 * Computes what the alarm editor lists without touching the rules: the group names for its filter,
 * and the positions of the matching rules in sort order. ListAlarmRules filters first, building a
 * search text only for rules that passed the cheaper tests, then sorts the surviving positions.
 * The results are indexes into `rules`, so they hold only until that vector gains, loses or
 * reorders elements.
 */
#include "editor/alarm_rule_list.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "model/project/project_model.h"

namespace hmi {
namespace {

// Appends the part, with ASCII letters lowered when `fold` is set.
void AppendSearchable(std::string& text, std::string_view part, bool fold) {
    // Folding starts here, so text appended earlier is not processed again.
    const std::size_t start = text.size();
    text.append(part);
    if (!fold) return;
    for (char* c = text.data() + start; c != text.data() + text.size(); ++c) {
        // The unsigned cast turns the range test into one comparison: 'Q' gives 16 and is folded,
        // '@' wraps to 255 and is not. Bytes of multi-byte UTF-8 characters give 63 to 190 and
        // stay untouched.
        if (static_cast<unsigned char>(*c - 'A') < 26) *c = static_cast<char>(*c + ('a' - 'A'));
    }
}

bool HasAsciiLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

std::vector<std::string> AlarmRuleGroups(const std::vector<HmiAlarmRule>& rules) {
    // The set both removes duplicates and sorts.
    std::set<std::string> groups;
    for (const HmiAlarmRule& rule : rules) groups.insert(rule.group);
    return {groups.begin(), groups.end()};
}

std::vector<std::size_t> ListAlarmRules(const std::vector<HmiAlarmRule>& rules, const std::vector<HmiTag>& tags,
                                        const AlarmRuleListFilter& filter) {
    std::unordered_map<int, const HmiTag*> tag_by_id;
    tag_by_id.reserve(tags.size());
    // With duplicate ids the first tag wins, since emplace does not overwrite.
    for (const HmiTag& tag : tags) tag_by_id.emplace(tag.id, &tag);
    const auto tag_of = [&](const HmiAlarmRule& rule) -> const HmiTag* {
        const auto found = tag_by_id.find(rule.tag_id);
        return found == tag_by_id.end() ? nullptr : found->second;
    };
    const std::string search = ToLowerAscii(filter.search);
    // Folding the rules' texts matters only to a search with letters in it.
    const bool fold = HasAsciiLetter(search);
    std::string haystack;
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const HmiAlarmRule& rule = rules[i];
        if ((filter.state == 1 && !rule.enabled) || (filter.state == 2 && rule.enabled)) continue;
        // The filter is shifted by one to make room for "all": filter 3 keeps severity 2.
        if (filter.severity != 0 && rule.severity != filter.severity - 1) continue;
        if (!filter.group.empty() && rule.group != filter.group) continue;
        if (!search.empty()) {
            const HmiTag* tag = tag_of(rule);
            // Restarts the shared buffer with '#', so its memory is reused from rule to rule. A
            // search for "#12" finds rule 12 and also rule 120.
            haystack.assign(1, '#');
            haystack += std::to_string(rule.id);
            haystack += ' ';
            AppendSearchable(haystack, rule.group, fold);
            haystack += ' ';
            AppendSearchable(haystack, rule.content, fold);
            haystack += ' ';
            AppendSearchable(haystack, tag != nullptr ? std::string_view(tag->name) : std::string_view(), fold);
            haystack += ' ';
            // A rule without a tag can be found by the text the combo shows for it.
            AppendSearchable(haystack, tag != nullptr ? std::string_view(tag->address) : std::string_view("未选择"),
                             fold);
            if (haystack.find(search) == std::string::npos) continue;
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
        // A view into the rule's or tag's own string, valid because neither vector changes during
        // the call.
        std::string_view key;
        int id;
        std::size_t at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(listed.size());
    for (const std::size_t at : listed) {
        const HmiAlarmRule& rule = rules[at];
        // Content is the key for mode 3 and for any value not handled below.
        std::string_view key = rule.content;
        if (filter.sort_mode == 1) {
            key = rule.group;
        } else if (filter.sort_mode == 2) {
            const HmiTag* tag = tag_of(rule);
            // Rules without a tag get an empty key and come first.
            key = tag != nullptr ? std::string_view(tag->address) : std::string_view();
        }
        keyed.push_back({key, rule.id, at});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Keys compare byte by byte, so D10 comes before D9; equal keys are ordered by id.
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) listed[i] = keyed[i].at;
    return listed;
}

}  // namespace hmi
