#include <unordered_set>

#include "checks/checker_sections.h"

void CheckStringTable(HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    std::unordered_set<std::string> keys;
    context.text_ids.clear();
    for (const HmiLocalizedText& entry : context.model.localized_texts) {
        // In this order, stopping at the first failure: an id accepted before its key proved a
        // duplicate still names an existing text.
        const bool valid = entry.id >= 1 && !entry.key.empty() && entry.key.size() <= 96 &&
                           entry.chinese.size() <= 4096 && entry.english.size() <= 4096 &&
                           context.text_ids.insert(entry.id).second && keys.insert(entry.key).second;
        if (!valid) AddCheckIssue(issues, 0, "字符串表", "编号、键或文本无效/重复", 0);
    }
}
