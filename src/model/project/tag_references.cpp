/*
 * Gathers the tag ids that the project's records refer to, and flags the tags that direct-address
 * widgets hold. Both walk the records and treat id 0 as no tag. The first only reads the model;
 * the second writes a flag into the tag list it is given and leaves the widgets alone.
 */
#include "model/project/tag_references.h"

#include <unordered_map>

#include "model/project/project_model.h"

std::unordered_set<int> ReferencedTagIds(const HmiProjectModel& model) {
    std::unordered_set<int> ids;
    const auto add = [&ids](int id) {
        if (id != 0) ids.insert(id);
    };
    const auto add_step = [&add](const HmiMacroStep& step) { add(step.tag_id); };
    for (const HmiWidget& widget : model.widgets) {
        for (const int id : {widget.tag_id, widget.write_tag_id, widget.click_tag_id, widget.display_condition_tag_id,
                             widget.interaction_condition_tag_id})
            add(id);
    }
    for (const HmiAlarmRule& rule : model.alarms) {
        add(rule.tag_id);
        add(rule.compare_tag_id);
        add_step(rule.on_raised);
        add_step(rule.on_recovered);
    }
    for (const HmiRecipe& recipe : model.recipes)
        for (const HmiRecipeItem& item : recipe.items) add(item.tag);
    for (const int id : model.trend.tags) add(id);
    for (const int id : model.plant_link.tags) add(id);
    for (const HmiMacro& macro : model.restricted_macros)
        for (const HmiMacroStep& step : macro.steps) add_step(step);
    for (const HmiPage& page : model.pages) {
        add_step(page.on_enter);
        add_step(page.on_leave);
    }
    for (const HmiDevice& device : model.devices) {
        add_step(device.on_online);
        add_step(device.on_offline);
    }
    // A tag's own change step counts like any other, so a tag named only by another tag's step, or
    // by its own, is in the set.
    for (const HmiTag& tag : model.tags) add_step(tag.on_change);
    return ids;
}

void MarkHiddenDirectAddressTags(std::vector<HmiTag>& tags, const std::vector<HmiWidget>& widgets) {
    std::unordered_map<int, std::size_t> positions;
    // The id index is built at the first nonzero id, so a project without direct-address widgets
    // never pays for it. If two tags had the same id, emplace would keep the position of the
    // first.
    const auto mark = [&](int id, const HmiWidget& widget, bool write) {
        if (id == 0) return;
        if (positions.empty()) {
            positions.reserve(tags.size());
            for (std::size_t i = 0; i < tags.size(); ++i) positions.emplace(tags[i].id, i);
        }
        const auto found = positions.find(id);
        if (found == positions.end()) return;
        HmiTag& tag = tags[found->second];
        // The flag is only ever set here: a tag that does not match keeps the value it came with.
        if (tag.name == DirectAddressTagName(widget.id, write)) tag.direct_address_hidden = true;
    };
    for (const HmiWidget& widget : widgets) {
        if (!widget.direct_address) continue;
        mark(widget.tag_id, widget, false);
        mark(widget.write_tag_id, widget, true);
    }
}
