#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "editor/project_caps.h"
#include "editor/widget_copy.h"
#include "model/logging/hmi_logger.h"
#include "editor/selection_command.h"

namespace {

constexpr float kPasteOffset = 20.0f;

bool OnPageAndSelected(const HmiWidget& widget, int page_id, const std::unordered_set<int>& selected) {
    return widget.page_id == page_id && selected.count(widget.id) != 0;
}

}  // namespace

void RuntimeHmi::RunSelectionCommand(HmiSelectionCommand command, bool& modified) {
    const std::unordered_set<int> selected(editor_state->selected_widget_ids.begin(), editor_state->selected_widget_ids.end());
    const auto for_selected = [&](bool skip_locked, const auto& change) {
        widgets.UpdateIf(
            [&](const HmiWidget& widget) {
                return OnPageAndSelected(widget, current_page_id, selected) && !(skip_locked && widget.locked);
            },
            change);
    };

    switch (command) {
    case HmiSelectionCommand::Copy:
    case HmiSelectionCommand::Cut:
        editor_state->clipboard.clear();
        for_selected(false, [&](HmiWidget& widget) { editor_state->clipboard.push_back(DetachedWidgetCopy(*this, widget)); });
        if (command == HmiSelectionCommand::Copy) return;
        [[fallthrough]];
    case HmiSelectionCommand::Delete: {
        const std::size_t before = widgets.size();
        widgets.EraseIf([&](const HmiWidget& widget) {
            return OnPageAndSelected(widget, current_page_id, selected) && !widget.locked;
        });
        if (widgets.size() != before) {
            modified = true;
            RemoveOrphanDirectAddressTags();
        }
        editor_state->selected_widget_ids.clear();
        editor_state->primary_widget_id = 0;
        return;
    }
    case HmiSelectionCommand::Paste:
        PasteClipboard(modified);
        return;
    case HmiSelectionCommand::SelectAll:
        editor_state->selected_widget_ids.clear();
        for (const HmiWidget& widget : widgets) {
            if (widget.page_id == current_page_id) editor_state->selected_widget_ids.push_back(widget.id);
        }
        editor_state->primary_widget_id = editor_state->selected_widget_ids.empty() ? 0 : editor_state->selected_widget_ids.back();
        return;
    case HmiSelectionCommand::Group: {
        if (editor_state->selected_widget_ids.size() < 2) return;
        const int group = NextFreeGroupId(next_group_id, widgets);
        if (group > kMaxId) {
            editor_state->designer_message = "组合未执行：控件组编号超过上限";
            return;
        }
        next_group_id = group + 1;
        for_selected(true, [&](HmiWidget& widget) { widget.group_id = group; });
        modified = true;
        return;
    }
    case HmiSelectionCommand::Ungroup:
        for_selected(true, [](HmiWidget& widget) { widget.group_id = 0; });
        modified = true;
        return;
    case HmiSelectionCommand::Lock:
    case HmiSelectionCommand::Unlock: {
        const bool lock = command == HmiSelectionCommand::Lock;
        for_selected(false, [&](HmiWidget& widget) { widget.locked = lock; });
        modified = true;
        return;
    }
    }
}

void RuntimeHmi::PasteClipboard(bool& modified) {
    if (editor_state->clipboard.empty()) return;
    HmiProjectGrowth growth;
    growth.widgets = editor_state->clipboard.size();
    growth.direct_address_widgets = static_cast<std::size_t>(
        std::count_if(editor_state->clipboard.begin(), editor_state->clipboard.end(), [](const HmiWidget& w) { return w.direct_address; }));
    std::unordered_set<int> groups;
    for (const HmiWidget& widget : editor_state->clipboard)
        if (widget.group_id != 0) groups.insert(widget.group_id);
    growth.groups = groups.size();
    if (const std::string cap = ExceededProjectCap(*this, growth); !cap.empty()) {
        editor_state->designer_message = "粘贴未执行：" + cap;
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor", editor_state->designer_message);
        return;
    }
    editor_state->selected_widget_ids.clear();
    std::unordered_map<int, int> new_groups;
    next_widget_id = NextFreeId(next_widget_id, widgets);
    next_group_id = NextFreeGroupId(next_group_id, widgets);
    widgets.reserve(widgets.size() + editor_state->clipboard.size());
    for (const HmiWidget& source : editor_state->clipboard) {
        HmiWidget copy = source;
        copy.id = next_widget_id++;
        copy.page_id = current_page_id;
        copy.name += " 副本";
        copy.x += kPasteOffset;
        copy.y += kPasteOffset;
        if (copy.group_id != 0) {
            const auto [it, fresh] = new_groups.emplace(copy.group_id, next_group_id);
            if (fresh) ++next_group_id;
            copy.group_id = it->second;
        }
        ResetCopiedWidgetBindings(copy);
        editor_state->selected_widget_ids.push_back(copy.id);
        editor_state->primary_widget_id = copy.id;
        widgets.push_back(std::move(copy));
    }
    modified = true;
}
