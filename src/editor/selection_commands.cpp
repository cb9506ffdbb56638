/*
 * Runs the designer's edit commands on the selected widgets of the current page and pastes the
 * clipboard back into the project. `RunSelectionCommand` turns the selection into a set and lets
 * one predicate decide which widgets a command reaches; locked ones are left out of deleting and
 * grouping. `PasteClipboard` works in stages: it checks the project caps, appends the copies,
 * checks the file size, and only then moves the id counters and the selection, so a refusal leaves
 * the project as it was.
 */
#include "editor/selection_commands.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/direct_address_tags.h"
#include "editor/project_caps.h"
#include "editor/widget_copy.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_file_size.h"

namespace hmi {
namespace {

// Added to x and y of each copy, not to the clipboard, so a widget copied at x 100 lands at 120
// however often it is pasted.
constexpr float kPasteOffset = 20.0f;

void RefusePaste(EditorState& state, const std::string& cap) {
    state.designer_message = "粘贴未执行：" + cap;
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor", state.designer_message);
}

bool OnPageAndSelected(const HmiWidget& widget, int page_id, const std::unordered_set<int>& selected) {
    return widget.page_id == page_id && selected.count(widget.id) != 0;
}

}  // namespace

void RunSelectionCommand(HmiProjectModel& model, EditorState& state, HmiSelectionCommand command, bool& modified) {
    const std::unordered_set<int> selected(state.selected_widget_ids.begin(), state.selected_widget_ids.end());
    const auto for_selected = [&](bool skip_locked, const auto& change) {
        model.widgets.UpdateIf(
            [&](const HmiWidget& widget) {
                return OnPageAndSelected(widget, model.current_page_id, selected) && !(skip_locked && widget.locked);
            },
            change);
    };

    switch (command) {
    case HmiSelectionCommand::Copy:
    case HmiSelectionCommand::Cut:
        state.clipboard.clear();
        // Locked widgets are copied too, so Cut puts one on the clipboard while the delete step
        // below leaves it on the page. With nothing selected the clipboard ends up empty.
        for_selected(false, [&](HmiWidget& widget) { state.clipboard.push_back(DetachedWidgetCopy(model, widget)); });
        if (command == HmiSelectionCommand::Copy) return;
        [[fallthrough]];
    case HmiSelectionCommand::Delete: {
        const std::size_t before = model.widgets.size();
        model.widgets.EraseIf([&](const HmiWidget& widget) {
            return OnPageAndSelected(widget, model.current_page_id, selected) && !widget.locked;
        });
        // A size that did not shrink means nothing was erased, so the project is not marked as
        // modified.
        if (model.widgets.size() != before) {
            modified = true;
            RemoveOrphanDirectAddressTags(model);
        }
        state.selected_widget_ids.clear();
        state.primary_widget_id = 0;
        return;
    }
    case HmiSelectionCommand::Paste: PasteClipboard(model, state, modified); return;
    case HmiSelectionCommand::SelectAll:
        state.selected_widget_ids.clear();
        for (const HmiWidget& widget : model.widgets) {
            if (widget.page_id == model.current_page_id) state.selected_widget_ids.push_back(widget.id);
        }
        state.primary_widget_id = state.selected_widget_ids.empty() ? 0 : state.selected_widget_ids.back();
        return;
    case HmiSelectionCommand::Group: {
        if (state.selected_widget_ids.size() < 2) return;
        const int group = NextFreeGroupId(model.next_group_id, model.widgets);
        // Checked before the counter or a widget is touched, so a refused grouping changes nothing
        // but the message.
        if (group > HmiProjectModel::kMaxId) {
            state.designer_message = "组合未执行：控件组编号超过上限";
            return;
        }
        model.next_group_id = group + 1;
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
        // Locked widgets must be reached here, or Unlock would find nothing to unlock.
        for_selected(false, [&](HmiWidget& widget) { widget.locked = lock; });
        modified = true;
        return;
    }
    }
}

void PasteClipboard(HmiProjectModel& model, EditorState& state, bool& modified) {
    if (state.clipboard.empty()) return;
    HmiProjectGrowth growth;
    growth.widgets = state.clipboard.size();
    growth.direct_address_widgets = static_cast<std::size_t>(std::count_if(
        state.clipboard.begin(), state.clipboard.end(), [](const HmiWidget& w) { return w.direct_address; }));
    // Counts distinct groups, not grouped widgets: two widgets of group 4 and one without a group
    // add one group.
    std::unordered_set<int> groups;
    for (const HmiWidget& widget : state.clipboard)
        if (widget.group_id != 0) groups.insert(widget.group_id);
    growth.groups = groups.size();
    if (const std::string cap = ExceededProjectCap(model, growth); !cap.empty()) {
        RefusePaste(state, cap);
        return;
    }

    // The copies are made at the end of the list and bounded as they will be written, against
    // the project bounded before them; a refused paste takes them out again.
    const std::uintmax_t project_bytes = ProjectFileBytesAtMost(model);
    // Marks where the copies begin; the refusal below cuts the list back to this length.
    const std::size_t first = model.widgets.size();
    model.widgets.reserve(first + state.clipboard.size());
    std::unordered_map<int, int> new_groups;
    // Both counters run as locals and reach the model only once the paste is accepted.
    int next_widget_id = NextFreeId(model.next_widget_id, model.widgets);
    int next_group_id = NextFreeGroupId(model.next_group_id, model.widgets);
    std::uintmax_t added = 0;
    for (const HmiWidget& source : state.clipboard) {
        HmiWidget& copy = model.widgets.emplace_back(source);
        copy.id = next_widget_id++;
        copy.page_id = model.current_page_id;
        copy.name += " 副本";
        copy.x += kPasteOffset;
        copy.y += kPasteOffset;
        if (copy.group_id != 0) {
            // Widgets that shared a group share a new one. With 10 as the next free id, source
            // groups 4, 4, 7 become 10, 10, 11.
            const auto [it, fresh] = new_groups.emplace(copy.group_id, next_group_id);
            if (fresh) ++next_group_id;
            copy.group_id = it->second;
        }
        ResetCopiedWidgetBindings(copy);
        // Measured after the rename and the binding reset, because both change what is written.
        added += WidgetFileBytes(model, copy);
    }
    if (const std::string refusal = ProjectFileGrowthRefusal(project_bytes, added); !refusal.empty()) {
        model.widgets.resize(first);
        RefusePaste(state, refusal);
        return;
    }

    model.next_widget_id = next_widget_id;
    model.next_group_id = next_group_id;
    state.selected_widget_ids.clear();
    for (std::size_t i = first; i < model.widgets.size(); ++i)
        state.selected_widget_ids.push_back(model.widgets.Records()[i].id);
    // `back()` needs an entry; the early return on an empty clipboard guarantees one.
    state.primary_widget_id = state.selected_widget_ids.back();
    modified = true;
}

}  // namespace hmi
