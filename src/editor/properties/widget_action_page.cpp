/*
 * Draws the action page of the property panel, where a widget gets its per-state texts and colours
 * and its click action. DrawActionPage sends vector widgets down a path of their own and picks the
 * sections for the others by widget type. Both state editors write straight into the widget and
 * raise modified on an edit. Each settles the mode first, then clamps state_count, and only then
 * loops over the states, because the loops index the per-state arrays by that count.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/properties/property_fields.h"
#include "editor/properties/property_pages.h"
#include "editor/property_rows.h"
#include "model/records/enumerations.h"
#include "model/records/widget_record.h"
#include "window/separator_text.h"
#include "window/wrapped_text.h"

namespace {

using hmi::panel::ColorRow;
using hmi::panel::TextRow;

// Without numeric mode there are exactly two states, off and on. In numeric mode the count is held
// in 2..kHmiStateSlots, since a number typed into the slider or loaded with the project can lie
// outside the slider's range; a stored 0 becomes 2.
void ClampStateCount(HmiWidget& widget, bool numeric) {
    if (!numeric) widget.state_count = 2;
    widget.state_count = std::clamp(widget.state_count, 2, kHmiStateSlots);
}

bool DrawStateColors(HmiWidget& widget, int state, const char* foreground, const char* background) {
    const auto index = static_cast<std::size_t>(state);
    // The single | evaluates both sides, so both rows are drawn in each frame. With || the
    // background row would vanish in the frame in which the foreground changes.
    if (!(ColorRow(foreground, widget.state_foregrounds[index]) |
          ColorRow(background, widget.state_backgrounds[index])))
        return false;
    // A colour chosen by hand would be hidden by the theme, so the edit takes the widget off it.
    widget.follow_theme = false;
    return true;
}

void DrawVectorStates(HmiWidget& widget, bool& modified) {
    // A widget tied to a master shows its states greyed out. Each way out of the function needs
    // its own EndDisabled.
    ImGui::BeginDisabled(widget.vector_master_id != 0);
    if (!widget.vector_state_color) {
        WrappedText("当前为静态符号。常用页勾选“按变量状态变色”后可设置只读状态显示。");
        ImGui::EndDisabled();
        return;
    }
    if (PropertyCombo("状态解释", widget.state_mode, hmi::panel::kVectorStateMeanings)) modified = true;
    if (widget.state_mode != 0 && PropertySliderInt("状态数量", widget.state_count, 2, 16)) modified = true;
    ClampStateCount(widget, widget.state_mode != 0);
    PropertyHint("数值模式不截断、不取余；小数、越界或断线显示未知。跟随主题时采用默认颜色，手动调色后保留独立配色。");
    for (int i = 0; i < widget.state_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // The rows carry the same labels in each state, so the index keeps their ImGui ids apart.
        ImGui::PushID(i);
        const std::string title = "状态 " + std::to_string(i);
        if (ImGui::TreeNodeEx(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            if (TextRow("状态说明", widget.state_texts[index])) modified = true;
            if (DrawStateColors(widget, i, "轮廓颜色", "填充颜色")) modified = true;
            if (ImGui::SmallButton("颜色复制到全部")) {
                for (int k = 0; k < widget.state_count; ++k) {
                    widget.state_foregrounds[static_cast<std::size_t>(k)] = widget.state_foregrounds[index];
                    widget.state_backgrounds[static_cast<std::size_t>(k)] = widget.state_backgrounds[index];
                }
                modified = true;
            }
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    ImGui::EndDisabled();
}

// Serves texts and colours alike. With count 4 and from 1, slots 0 to 3 take the value of slot 1
// and the slots from 4 on keep theirs.
template <typename Field>
void CopyToAll(Field& field, int count, int from) {
    for (int k = 0; k < count; ++k) field[static_cast<std::size_t>(k)] = field[static_cast<std::size_t>(from)];
}

void DrawStateDisplay(HmiWidget& widget, bool& modified) {
    SeparatorText("状态显示");
    if (widget.type == kHmiWidgetNumericDisplay) {
        // A numeric display has no mode combo here; its mode is pinned to 1 on each draw without
        // raising modified.
        widget.state_mode = 1;
        PropertyHint("输入输出框使用 Bit/数值多状态模式");
    } else if (PropertyCombo("状态模式", widget.state_mode, hmi::panel::kStateModes)) {
        modified = true;
    }
    const bool multi = widget.state_mode != 0;
    if (multi) {
        if (PropertySliderInt("显示状态数", widget.state_count, 2, 16)) modified = true;
        PropertyHint("状态值从 0 开始；例如值 3 使用状态 3 的文字和颜色。 ");
    }
    ClampStateCount(widget, multi);
    for (int i = 0; i < widget.state_count; ++i) {
        ImGui::PushID(i);
        const std::string title = multi ? "状态 " + std::to_string(i) : (i == 0 ? "OFF / 0" : "ON / 1");
        if (ImGui::TreeNodeEx(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            if (TextRow("显示文字", widget.state_texts[static_cast<std::size_t>(i)])) modified = true;
            if (DrawStateColors(widget, i, "文字颜色", "背景颜色")) modified = true;
            if (ImGui::SmallButton("复制文字到全部")) {
                CopyToAll(widget.state_texts, widget.state_count, i);
                modified = true;
            }
            SameLineIfRoom();
            if (ImGui::SmallButton("复制文字色到全部")) {
                CopyToAll(widget.state_foregrounds, widget.state_count, i);
                modified = true;
            }
            SameLineIfRoom();
            if (ImGui::SmallButton("复制背景色到全部")) {
                CopyToAll(widget.state_backgrounds, widget.state_count, i);
                modified = true;
            }
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    // Mirrors states 0 and 1 into the separate off and on backgrounds on each draw. The clamp to
    // at least two states means both were on offer for editing above.
    widget.off_background = widget.state_backgrounds[0];
    widget.on_background = widget.state_backgrounds[1];
}

}  // namespace

namespace hmi::panel {

void DrawActionPage(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (IsVectorWidget(widget)) {
        DrawVectorStates(widget, modified);
        return;
    }
    const int type = widget.type;
    // A numeric display gets the state section only while state_display is set, which is a
    // checkbox of the data page.
    const bool states = type == kHmiWidgetLamp || type == kHmiWidgetButton || type == kHmiWidgetToggleSwitch ||
                        (type == kHmiWidgetNumericDisplay && widget.state_display);
    if (states) DrawStateDisplay(widget, modified);
    if (type == kHmiWidgetButton || type == kHmiWidgetToggleSwitch || type == kHmiWidgetImage)
        DrawClickActionSection(panel, widget, modified);
    if (type != kHmiWidgetNumericDisplay && type != kHmiWidgetLamp && type != kHmiWidgetButton &&
        type != kHmiWidgetToggleSwitch && type != kHmiWidgetImage)
        WrappedText("此控件不需要配置开关或多状态动作。");
}

}  // namespace hmi::panel
