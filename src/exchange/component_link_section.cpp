/*
 * Draws the linked-instance part of a widget's properties. Each checkbox mirrors one bit of the
 * widget's override mask, the same mask ApplyLinkedAppearance reads to decide what to leave alone.
 * The detach button instead passes the widget's id to DetachComponentLink, whose message goes into
 * the library state and is drawn from there.
 */
#include "exchange/component_link_section.h"

#include <imgui.h>

#include "editor/property_rows.h"
#include "exchange/component_library.h"
#include "exchange/component_library_state.h"
#include "exchange/component_links.h"
#include "model/project/project_model.h"
#include "window/separator_text.h"
#include "window/wrapped_text.h"

namespace {

struct GroupRow {
    int bit;
    const char* label;
};

// The group count fixes the array size, so a missing row would compile to a zero bit and a null
// label.
constexpr GroupRow kGroupRows[kHmiAppearanceGroupCount] = {
    {kHmiAppearanceText, "保留本地文字"}, {kHmiAppearanceColors, "保留颜色"},      {kHmiAppearanceGraphics, "保留图形"},
    {kHmiAppearanceFont, "保留字体"},     {kHmiAppearanceDisplay, "保留显示方式"},
};

}  // namespace

void DrawComponentLinkSection(HmiProjectModel& model, hmi::ComponentLibraryState& library, HmiWidget& widget,
                              bool& modified) {
    if (widget.component_source.empty()) return;
    SeparatorText("关联组件实例");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::Text("来源：%s · 实例 #%d。组件库更新时仅同步外观；变量、动作、位置、尺寸和权限不会改变。",
                widget.component_source.c_str(), widget.component_instance_id);
    ImGui::PopTextWrapPos();
    PropertyHint("勾选后保持本控件对应外观，不再接受组件库更新。");
    for (const GroupRow& row : kGroupRows) {
        bool held = (widget.component_appearance_overrides & row.bit) != 0;
        // The XOR flips this group alone: mask 5 with the colours bit 2 becomes 7, and the next
        // click returns it to 5.
        if (PropertyCheckbox(row.label, held)) widget.component_appearance_overrides ^= row.bit;
    }
    if (ImGui::Button("解除本组件实例关联") &&
        hmi::DetachComponentLink(model, widget.id, library.component_link_message))
        modified = true;
    if (!library.component_link_message.empty()) WrappedText(library.component_link_message);
}
