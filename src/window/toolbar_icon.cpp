/*
 * Submits a square ImGui button without a visible label, then strokes a small picture over it. The
 * button's corner and size give a centred square, from which each picture takes its coordinates.
 * The strokes join the window's draw list after the button's background and so lie on top of it.
 * They are no items themselves, so the click comes from the button alone.
 */
#include "window/toolbar_icon.h"

#include <imgui.h>

#include "window/theme_colors.h"

namespace {

constexpr float kThickness = 1.6f;

// A square in screen pixels; half is its full side, named for being half the button's size.
struct IconBox {
    float left, top, right, bottom, cx, cy, half;
};

void DrawIcon(ImDrawList* draw, const IconBox& b, ToolbarIconKind kind, ImU32 colour) {
    const auto line = [&](float x1, float y1, float x2, float y2) {
        draw->AddLine(ImVec2(x1, y1), ImVec2(x2, y2), colour, kThickness);
    };
    const auto outline = [&](float rounding) {
        draw->AddRect(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), colour, rounding, 0, kThickness);
    };
    // Lengths multiplied by h grow with the button, while the plain offsets of 3 to 6 stay fixed
    // pixels.
    const float h = b.half;
    switch (kind) {
    case ToolbarIconKind::new_project:
        outline(1.0f);
        line(b.cx, b.top + 3, b.cx, b.bottom - 3);
        line(b.left + 3, b.cy, b.right - 3, b.cy);
        break;
    case ToolbarIconKind::open:
        outline(1.0f);
        line(b.left, b.top + 5, b.right, b.top + 5);
        break;
    case ToolbarIconKind::save:
        outline(1.0f);
        draw->AddRect(ImVec2(b.left + 3, b.top), ImVec2(b.right - 3, b.top + 6), colour, 0.0f, 0, kThickness);
        draw->AddRect(ImVec2(b.left + 3, b.bottom - 6), ImVec2(b.right - 3, b.bottom), colour, 0.0f, 0, kThickness);
        break;
    case ToolbarIconKind::undo:
    case ToolbarIconKind::redo: {
        // Redo is undo mirrored about the vertical axis of the square.
        const float side = kind == ToolbarIconKind::undo ? 1.0f : -1.0f;
        const float px = kind == ToolbarIconKind::undo ? b.left : b.right;
        const float py = b.top + 0.35f * h;
        line(px, py, px + side * 0.7f * h, py);
        line(px + side * 0.7f * h, py, px + side * 0.7f * h, b.bottom);
        line(px, py, px + side * 5.0f, b.top);
        line(px, py, px + side * 5.0f, b.top + 0.7f * h);
        break;
    }
    case ToolbarIconKind::theme:
        draw->AddCircle(ImVec2(b.cx, b.cy), 0.55f * h, colour, 20, kThickness);
        draw->AddCircleFilled(ImVec2(b.left + 0.3f * h, b.top + 0.25f * h), 2.0f, colour);
        draw->AddCircleFilled(ImVec2(b.left + 0.75f * h, b.top + 0.4f * h), 2.0f, colour);
        draw->AddCircleFilled(ImVec2(b.left + 0.4f * h, b.top + 0.75f * h), 2.0f, colour);
        break;
    case ToolbarIconKind::preview:
        outline(1.0f);
        // The stand reaches 4 pixels below the square, into the button's margin.
        line(b.cx, b.bottom, b.cx, b.bottom + 4);
        line(b.left + 3, b.bottom + 4, b.right - 3, b.bottom + 4);
        break;
    }
}

}  // namespace

bool DrawToolbarIcon(const char* identifier, ToolbarIconKind kind, const char* tooltip, float size) {
    // The label ##icon is the same for each button, so the identifier has to keep their ids apart.
    ImGui::PushID(identifier);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Button("##icon", ImVec2(size, size));
    // A size of 32 gives a margin of 8 and a side of 16, so the square spans 8 to 24.
    const float margin = size / 4.0f;
    IconBox box;
    box.left = corner.x + margin;
    box.top = corner.y + margin;
    box.half = size / 2.0f;
    box.right = box.left + box.half;
    box.bottom = box.top + box.half;
    box.cx = (box.left + box.right) / 2.0f;
    box.cy = (box.top + box.bottom) / 2.0f;
    // GetColorU32 applies the style's alpha, so an icon inside a disabled block looks disabled.
    DrawIcon(ImGui::GetWindowDrawList(), box, kind, ImGui::GetColorU32(PrimaryTextColor()));
    // This still asks about the button, since drawing adds no item; the flag keeps the tooltip for
    // a disabled button.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tooltip);
    ImGui::PopID();
    return clicked;
}
