/*
 * Provides the tag combo used to bind a field to a tag, with its filter, labels and write rule. On
 * each frame that the combo is open, DrawTagPicker runs TagPickerShows over all tags, collects the
 * matching indexes and draws only the visible rows. The search text, source filter, row list and
 * search buffers live in the editor state, so they are shared by the pickers and last between
 * frames. A binding is a tag id, with 0 for none.
 */
#include "editor/properties/tag_picker.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "editor/editor_state.h"
#include "editor/properties/property_host.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "model/records/value_type_names.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/wrapped_text.h"

namespace hmi {

const char* TagSourceLabel(int source) {
    switch (source) {
    case 0: return "内部变量";
    case 1: return "视觉结果";
    case 2: return "算子参数";
    case 3: return "PLC设备";
    default: return "未知来源";
    }
}

// Builds the searcher only when the filter text changes, so one searcher serves every tag and
// field of a pass. It refers to the characters of pattern_, so pattern_ must be assigned first and
// not altered while the searcher is in use.
bool TagSearchText::Contains(std::string_view text, std::string_view filter) {
    if (!searcher_ || filter != pattern_) {
        pattern_.assign(filter);
        searcher_.emplace(pattern_.cbegin(), pattern_.cend());
    }
    return std::search(text.begin(), text.end(), *searcher_) != text.end();
}

// Source filter 0 lets every source through and n stands for source n - 1: filter 4 shows tags
// whose source is 3, the PLC devices.
bool TagPickerShows(const HmiTag& tag, int source_filter, std::string_view filter, TagSearchText& scratch) {
    if (source_filter != 0 && tag.source != source_filter - 1) return false;
    if (filter.empty()) return true;
    // Without a blank the filter cannot span the blank that joins two fields, so each field is
    // searched as it stands: the same answer as the joined text, without copying it.
    if (filter.find(' ') == std::string_view::npos)
        return scratch.Contains(tag.name, filter) || scratch.Contains(tag.address, filter) ||
               scratch.Contains(tag.group, filter) || scratch.Contains(tag.comment, filter);
    // A filter with a blank may span two fields: "Pump D1" matches name "Pump" with address
    // "D100", because the joined text begins "Pump D100". The string is borrowed from the scratch
    // object, so clearing it lets its storage be used again for the next tag.
    std::string& text = scratch.Joined();
    text.clear();
    text.append(tag.name)
        .append(1, ' ')
        .append(tag.address)
        .append(1, ' ')
        .append(tag.group)
        .append(1, ' ')
        .append(tag.comment);
    return scratch.Contains(text, filter);
}

// A vision result is refused even when its writable flag is set.
bool TagRefusedForWrite(const HmiTag& tag) { return !tag.writable || tag.source == kHmiSourceVisionResult; }

// Tag "Speed" at address "D100" starts as "Speed  [D100] · ", followed by its value type and
// source.
std::string TagPickerItemLabel(const HmiTag& tag) {
    std::string label = tag.name;
    label.append("  [")
        .append(tag.address)
        .append("] · ")
        .append(ValueTypeName(tag.value_type))
        .append(" · ")
        .append(TagSourceLabel(tag.source));
    return label;
}

}  // namespace hmi

namespace {

void DrawTagItem(const HmiTag& tag, int& binding, bool write_binding, bool& changed) {
    const bool refused = write_binding && hmi::TagRefusedForWrite(tag);
    ImGui::PushID(tag.id);
    const std::string label = hmi::TagPickerItemLabel(tag);
    // A refused tag stays in the list but cannot be clicked, so the tooltip can tell why.
    ImGuiSelectableFlags flags = refused ? ImGuiSelectableFlags_Disabled : ImGuiSelectableFlags_None;
    if (LiteralSelectable(label, tag.id == binding, flags)) {
        binding = tag.id;
        changed = true;
    }
    // Disabled items do not normally count as hovered; without this flag the refused tags would
    // show no tooltip.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        // The wrap width follows the font: at 16 pixels it is 384.
        WrappedText(tag.comment, ImGui::GetFontSize() * 24.0f);
        ImGui::TextUnformatted(refused ? "只读变量，不能用于写入" : "选择此变量");
        ImGui::EndTooltip();
    }
    ImGui::PopID();
}

}  // namespace

namespace hmi {

bool DrawTagPicker(HmiProjectModel& model, EditorState& editor, PropertyHost& host, const char* label, int& binding,
                   bool write_binding) {
    bool changed = false;
    const HmiTag* bound = host.FindTag(binding);
    // Keeps the filter, source and row items of several pickers in one window apart by their
    // labels.
    ImGui::PushID(label);
    // Taller than a plain combo: the filter rows come before the list.
    if (LiteralBeginCombo(label, bound != nullptr ? bound->name : "未绑定", ImGuiComboFlags_HeightLarge)) {
        // The result is ignored on purpose: typing a filter or changing the source is not a change
        // of the binding.
        InputString("##filter", editor.tag_picker_filter,
                    {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索名称 / 地址 / 分组 / 注释"});
        ImGui::Combo("来源", &editor.tag_picker_source, hmi::kTagPickerSources, hmi::kTagPickerSourceCount);
        if (ImGui::Selectable("清除绑定", binding == 0)) {
            binding = 0;
            changed = true;
        }
        ImGui::Separator();
        // Only the rows in view are drawn; the filter itself runs over every tag each frame.
        const std::string_view filter(editor.tag_picker_filter);
        // Rebuilt each frame, so the stored indexes match the tag list as it is now. They must not
        // be used after tags are added or removed.
        editor.tag_picker_rows.clear();
        for (std::size_t i = 0; i < model.tags.size(); ++i)
            if (TagPickerShows(model.tags[i], editor.tag_picker_source, filter, editor.tag_picker_search))
                editor.tag_picker_rows.push_back(i);
        ImGuiListClipper clipper;
        // The clipper works out the visible range from a single row height, so each tag must stay
        // one line tall. With no matches the count is 0 and no row is drawn.
        clipper.Begin(static_cast<int>(editor.tag_picker_rows.size()));
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
                DrawTagItem(model.tags[editor.tag_picker_rows[static_cast<std::size_t>(row)]], binding, write_binding,
                            changed);
        ImGui::EndCombo();
    }
    // Looked up again because a row or the clear entry may have changed the binding above. With no
    // tag bound, both hint lines are left out.
    bound = host.FindTag(binding);
    if (bound != nullptr) {
        PropertyHint("%s · %s · %s", hmi::TagSourceLabel(bound->source), hmi::ValueTypeName(bound->value_type),
                     bound->writable ? "可写" : "只读");
        PropertyHint("%s", bound->status.empty() ? "编辑时不连接设备" : bound->status.c_str());
    }
    ImGui::PopID();
    return changed;
}

}  // namespace hmi
