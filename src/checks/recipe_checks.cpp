/*
 * Checks each recipe for its number of items, and each item for its tag, its own values,
 * duplicates and a binding that no longer fits. An item carries its own type, scale, offset and
 * binding text; ItemMatchesTag compares these with the tag as it is now, so a later edit of the
 * tag shows up as a finding.
 */
#include <unordered_set>

#include "checks/checker_sections.h"
#include "model/records/enumerations.h"
#include "model/records/recipe_records.h"
#include "runtime/tag_binding_signature.h"

namespace {

// The item was bound to the tag as it is now: same type, binding text and scaling, and the tag
// can still be written.
bool ItemMatchesTag(const HmiCheckContext& context, const HmiRecipeItem& item, const HmiTag& tag) {
    const bool device = tag.source == kHmiSourceDevice;
    // Only a device tag's scale and offset count; for other sources the item must hold 1 and 0,
    // whatever the tag's own fields say. The comparison is exact, so changing a device tag from
    // 0.1 to 0.10001 already asks for a new selection.
    return tag.writable && tag.source != kHmiSourceVisionResult && item.type == tag.value_type &&
           item.scale == (device ? tag.scale : 1.0) && item.offset == (device ? tag.offset : 0.0) &&
           item.binding == TagBindingSignature(tag, context.model.devices, context.model.bound_vision_project);
}

}  // namespace

void CheckRecipes(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiRecipe& recipe : context.model.recipes) {
        const std::string scope = "配方 #" + std::to_string(recipe.id);
        if (recipe.items.empty() || recipe.items.size() > kMaxRecipeItems)
            AddCheckIssue(issues, 0, scope, "配方需要1～256项", 0);
        std::unordered_set<int> tag_ids;
        for (const HmiRecipeItem& item : recipe.items) {
            const std::string id = std::to_string(item.tag);
            const HmiTag* tag = context.FindTag(item.tag);
            if (tag == nullptr) {
                AddCheckIssue(issues, 0, scope, "引用变量不存在：" + id, 0);
            } else if (tag->value_type == kHmiValueString) {
                AddCheckIssue(issues, 0, scope, "需要数值变量，不能使用字符串", 0);
                // Cleared so that a string tag is not also reported below as a changed binding.
                tag = nullptr;
            }
            if (!item.IsValid()) AddCheckIssue(issues, 0, scope, "数值/范围/换算无效，变量：" + id, 0);
            // Each repeat after the first is reported, so a tag listed three times gives two
            // findings.
            if (!tag_ids.insert(item.tag).second) AddCheckIssue(issues, 0, scope, "重复变量：" + id, 0);
            if (tag != nullptr && !ItemMatchesTag(context, item, *tag))
                AddCheckIssue(issues, 0, scope, "变量绑定或换算已变化，请重新选择：" + id, 0);
        }
    }
}
