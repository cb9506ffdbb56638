#include <imgui.h>

#include <algorithm>

#include "display/widget_colors.h"
#include "display/widget_faces.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/records/widget_record.h"

namespace {

const ImVec2 kCellSize(112.0f, 48.0f);
constexpr ImU32 kStoredOutline = 0xff2bbef6u;

// The edited widget as the cell shows it: same colours and shape settings, a fixed text and
// size of font, and the style of the gallery's kind set to the cell's.
HmiWidget PreviewCopy(const HmiWidget& widget, int kind, int style) {
    HmiWidget copy = widget;
    copy.background_transparent = false;
    copy.follow_theme = false;
    copy.font_size = 13.0f;
    copy.text_align = 1;
    copy.border_width = 1.0f;
    copy.corner_radius = 6.0f;
    copy.text = "预览";
    copy.state_texts[0] = "预览";
    switch (kind) {
    case 0: copy.button_face_style = style; break;
    case 1: copy.lamp_face_style = style; break;
    case 2: copy.data_face_style = style; break;
    default:
        copy.meter_face_style = style;
        copy.minimum = 0.0;
        copy.maximum = 100.0;
        break;
    }
    return copy;
}

void DrawPreview(ImDrawList& list, const HmiWidget& copy, int kind, int style, ImVec2 min, ImVec2 max) {
    switch (kind) {
    case 0:
        hmi::DrawWidgetFace(list, copy, min, max, "预览", copy.state_backgrounds[0], copy.state_foregrounds[0], 1.0f);
        break;
    case 1: hmi::DrawLampFace(list, copy, min, max, 1, true, 1.0f); break;
    case 2: {
        // As a value box draws itself: its data face is the button face of that number.
        HmiWidget face = copy;
        face.button_face_style = std::clamp(style, 0, hmi::kFaceStyleCount - 1);
        hmi::DrawWidgetFace(list, face, min, max, "123.45", hmi::WidgetFillColor(copy), copy.foreground, 1.0f);
        break;
    }
    default: hmi::DrawGaugeFace(list, copy, min, max, 60.0, true, 1.0f); break;
    }
}

}  // namespace

namespace hmi {

void DrawAppearanceGallery(HmiWidget& widget, const char* popup, int& face_style, int kind, bool& modified) {
    // After a property row, which fills its line, the button starts a line of its own.
    SameLineIfRoom();
    if (ImGui::SmallButton("预览选择")) ImGui::OpenPopup(popup);
    if (!ImGui::BeginPopup(popup)) return;
    ImGui::TextUnformatted("单击外观应用到当前控件；通信、动作和颜色不变。");
    const int cells = kind == 1 ? hmi::kLampStyleCount : hmi::kFaceStyleCount;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (int i = 0; i < cells; ++i) {
        ImGui::PushID(i);
        const bool clicked = ImGui::InvisibleButton("外观", kCellSize);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        DrawPreview(list, PreviewCopy(widget, kind, i), kind, i, min, max);
        if (i == face_style) list.AddRect(min, max, kStoredOutline, 5.0f, 0, 2.0f);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("外观 %d", i + 1);
        if (clicked) {
            face_style = i;
            modified = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
        if (i % 4 != 3 && i != cells - 1) ImGui::SameLine();
    }
    ImGui::EndPopup();
}

}  // namespace hmi
