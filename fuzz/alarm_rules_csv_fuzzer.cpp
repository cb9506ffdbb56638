// An alarm rules CSV as a user may pick it for import: parsed, read against a small project's tags
// and merged into its rules. Every rule the import accepts fits its ranges and refers to a tag of
// the project, an accepted file exports again to the same rules, and a merge keeps every id once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "editor/alarm_rules_csv.h"
#include "fuzz/alarm_rules_project.h"
#include "model/text/strict_utf8.h"

namespace {

bool IsProjectTag(const std::vector<HmiTag>& tags, int id) {
    for (const HmiTag& tag : tags) {
        if (tag.id == id) return true;
    }
    return false;
}

bool Import(std::string_view text, const std::vector<HmiTag>& tags, std::vector<HmiAlarmRule>& rules) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::size_t> lines;
    std::string error;
    if (!ParseAlarmRulesCsv(text, records, lines, error)) {
        if (error.empty()) std::abort();
        return false;
    }
    if (records.empty() || records.size() > kMaxAlarmCsvRules + 1) std::abort();
    for (const auto& record : records) {
        if (record.size() > 16) std::abort();
    }
    if (lines.size() != records.size()) std::abort();
    if (!hmi::ReadAlarmRuleRecords(records, lines, tags, rules, error)) {
        if (error.empty()) std::abort();
        return false;
    }
    if (rules.size() != records.size() - 1) std::abort();
    return true;
}

void CheckRules(const std::vector<HmiAlarmRule>& rules, const std::vector<HmiTag>& tags) {
    std::unordered_set<int> ids;
    for (const HmiAlarmRule& rule : rules) {
        if (rule.id <= 0 || !ids.insert(rule.id).second) std::abort();
        if (rule.severity < 0 || rule.severity > 3 || rule.bit_index < 0 || rule.bit_index > 31) std::abort();
        if (rule.group.empty() || rule.group.size() > 96 || rule.content.size() > 1024) std::abort();
        if (!DecodeStrictUtf8(rule.group) || !DecodeStrictUtf8(rule.content)) std::abort();
        if (!IsProjectTag(tags, rule.tag_id)) std::abort();
        if (rule.compare_source == 1 ? !IsProjectTag(tags, rule.compare_tag_id) : rule.compare_tag_id != 0)
            std::abort();
    }
}

const HmiAlarmRule* FindRule(const std::vector<HmiAlarmRule>& rules, int id) {
    const auto found =
        std::find_if(rules.begin(), rules.end(), [id](const HmiAlarmRule& rule) { return rule.id == id; });
    return found == rules.end() ? nullptr : &*found;
}

// A merge that succeeds keeps every id once, holds each imported rule with the count and last time
// of the rule it replaced, and replaces only when asked to.
void CheckMerge(const std::vector<HmiAlarmRule>& imported, bool overwrite_same_id) {
    const std::vector<HmiAlarmRule> before = alarm_rules_project::Rules();
    std::vector<HmiAlarmRule> merged = before;
    std::string error;
    if (!hmi::MergeImportedAlarmRules(merged, imported, overwrite_same_id, error)) {
        if (error.empty()) std::abort();
        return;
    }
    std::unordered_set<int> ids;
    for (const HmiAlarmRule& rule : merged) {
        if (!ids.insert(rule.id).second) std::abort();
    }
    for (const HmiAlarmRule& old : before) {
        if (FindRule(merged, old.id) == nullptr) std::abort();
    }
    for (HmiAlarmRule expected : imported) {
        if (const HmiAlarmRule* old = FindRule(before, expected.id)) {
            if (!overwrite_same_id) std::abort();
            expected.count = old->count;
            expected.last_time = old->last_time;
        }
        const HmiAlarmRule* kept = FindRule(merged, expected.id);
        if (kept == nullptr || *kept != expected) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<HmiTag> tags = alarm_rules_project::Tags();
    std::vector<HmiAlarmRule> rules;
    if (!Import(text, tags, rules)) return 0;
    CheckRules(rules, tags);

    std::string exported;
    std::string error;
    if (!hmi::BuildAlarmRulesCsv(rules, tags, exported, error)) {
        if (exported.size() <= kMaxAlarmCsvBytes) std::abort();
    } else {
        std::vector<HmiAlarmRule> again;
        if (!Import(exported, tags, again) || again != rules) std::abort();
    }

    CheckMerge(rules, false);
    CheckMerge(rules, true);
    return 0;
}
