/*
 * Draws the appearance page of the property panel: font, colours, favourite colours, style, face
 * and border of one widget. DrawAppearancePage lays out the rows in order and hands the favourites
 * and the face to helpers. The favourites move colours both ways between the widget and the
 * project's list, with the current slot kept in the editor state. The face section uses a small
 * table to map the widget type to its labels and to the one style field it edits.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/editor_state.h"
#include "editor/properties/property_fields.h"
#include "editor/properties/property_pages.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"

namespace {

using hmi::panel::ColorRow;
using hmi::panel::Panel;

constexpr int kFavoriteSlots = 20;

void DrawFavorites(const Panel& panel, HmiWidget& widget, bool& modified) {
    // A project file always brings twenty; fewer only when a caller built the list by hand.
    const int slots = static_cast<int>(std::min<std::size_t>(panel.model.favorite_colors.size(), kFavoriteSlots));
    // The slot is clamped to the full twenty, not to the length of the list, so it can still point
    // past a short list. The save buttons therefore compare it with slots before they write: with
    // 5 colours and slot 7 a click changes nothing.
    panel.editor.favorite_color_slot = std::clamp(panel.editor.favorite_color_slot, 0, kFavoriteSlots - 1);
    const auto slot = static_cast<std::size_t>(panel.editor.favorite_color_slot);
    ImGui::Text("收藏色槽 %d/20", panel.editor.favorite_color_slot + 1);
    SameLineIfRoom();
    if (ImGui::SmallButton("收藏文字色") && panel.editor.favorite_color_slot < slots) {
        panel.model.favorite_colors[slot] = widget.foreground;
        modified = true;
    }
    SameLineIfRoom();
    if (ImGui::SmallButton("收藏背景色") && panel.editor.favorite_color_slot < slots) {
        panel.model.favorite_colors[slot] = widget.background;
        modified = true;
    }
    for (int i = 0; i < slots; ++i) {
        // Swatches 0 and 10 start a new line, which gives two lines of ten, or more where the
        // panel is narrow.
        if (i != 0 && i != 10) SameLineIfRoom();
        const std::uint32_t colour = panel.model.favorite_colors[static_cast<std::size_t>(i)];
        ImGui::PushID(i);
        ImGui::ColorButton("收藏色", ImGui::ColorConvertU32ToFloat4(colour), ImGuiColorEditFlags_AlphaPreview,
                           ImVec2(22.0f, 22.0f));
        const bool left = ImGui::IsItemClicked(ImGuiMouseButton_Left);
        const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
        if (left || right) {
            // One click does two things: the swatch becomes the slot the save buttons write to,
            // and its colour goes to the background (left button) or the text (right button).
            panel.editor.favorite_color_slot = i;
            widget.follow_theme = false;
            (left ? widget.background : widget.foreground) = colour;
            modified = true;
        }
        ImGui::PopID();
    }
}

// kind ties a row to its field in FaceField, to the upper limit in DrawFace and to the gallery, so
// the three must agree on the numbers.
struct FaceRow {
    int kind;
    const char* label;
    const char* items;
    const char* gallery;
    const char* hint;
};

// Meter and progress bar share one row. Types without a face give null, and DrawFace then draws
// nothing. The rows are static, so the pointer stays valid.
const FaceRow* FaceRowOf(int type) {
    static constexpr FaceRow kRows[] = {
        {0, "按钮外观", hmi::panel::kButtonFaces, "按钮外观预览",
         "外观只改变绘制，不改变按钮动作、变量、状态文字或颜色。状态色在“状态显示”中设置。"},
        {1, "指示灯外观", hmi::panel::kLampFaces, "指示灯外观预览",
         "指示灯由读取变量驱动；断线或无效数据固定显示灰色，不会伪装成关闭状态。"},
        {2, "数值框外观", hmi::panel::kDataFaces, "数值框外观预览",
         "只改变数值显示和输入框外观；读取、写入、数据格式及地址不会改变。"},
        {3, "仪表外观", hmi::panel::kMeterFaces, "仪表外观预览",
         "只改变进度条或仪表盘外框；量程、实时数值、报警颜色和变量绑定不会改变。"}};
    switch (type) {
    case kHmiWidgetButton: return &kRows[0];
    case kHmiWidgetLamp: return &kRows[1];
    case kHmiWidgetNumericDisplay: return &kRows[2];
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar: return &kRows[3];
    default: return nullptr;
    }
}

// Returns a reference, so the combo, the clamp and the gallery all work on the same stored number.
// A kind other than 0, 1 or 2 means the meter field.
int& FaceField(HmiWidget& widget, int kind) {
    switch (kind) {
    case 0: return widget.button_face_style;
    case 1: return widget.lamp_face_style;
    case 2: return widget.data_face_style;
    default: return widget.meter_face_style;
    }
}

void DrawFace(HmiWidget& widget, bool& modified) {
    const FaceRow* row = FaceRowOf(widget.type);
    if (row == nullptr) return;
    int& field = FaceField(widget, row->kind);
    if (PropertyCombo(row->label, field, row->items)) modified = true;
    // Clamped before the gallery receives it: lamps go up to 19, the other kinds up to 27. A
    // stored 30 on a button becomes 27 without raising modified.
    field = std::clamp(field, 0, row->kind == 1 ? 19 : 27);
    hmi::DrawAppearanceGallery(widget, row->gallery, field, row->kind, modified);
    PropertyHint("%s", row->hint);
}

}  // namespace

namespace hmi::panel {

void DrawAppearancePage(const Panel& panel, HmiWidget& widget, bool& modified) {
    ImGui::BeginDisabled(widget.vector_master_id != 0);
    if (PropertyDragFloat("字体大小", widget.font_size, 0.5f, 8.0f, 96.0f)) modified = true;
    if (TextRow("字体", widget.font_family)) modified = true;
    if (PropertyCheckbox("跟随界面主题", widget.follow_theme)) modified = true;
    // The single | draws both rows even when the first one reports a change.
    if (ColorRow("文字颜色", widget.foreground) | ColorRow("背景颜色", widget.background)) {
        widget.follow_theme = false;
        modified = true;
    }
    DrawFavorites(panel, widget, modified);
    // The old number is kept so that the widget leaves the theme only when the style really
    // differs, whatever the combo reports.
    const int style = widget.style;
    if (PropertyCombo("控件样式", widget.style, kWidgetStyles)) {
        if (widget.style != style) widget.follow_theme = false;
        modified = true;
    }
    DrawFace(widget, modified);
    if (PropertyCombo("文字对齐", widget.text_align, kTextAlignments)) modified = true;
    if (PropertyDragFloat("边框宽度", widget.border_width, 0.2f, 0.0f, 10.0f)) modified = true;
    if (PropertyDragFloat("圆角", widget.corner_radius, 0.5f, 0.0f, 40.0f)) modified = true;
    if (PropertyCheckbox("背景透明", widget.background_transparent)) modified = true;
    ImGui::EndDisabled();
}

}  // namespace hmi::panel
