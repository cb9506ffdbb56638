/*
 * Draws a check box with a label through a face cache while doing layout and click handling itself
 * each frame. The click is applied first, then all colours and sizes are gathered into a key, and
 * the drawing callback is handed to the cache together with that key. The state in the key is
 * therefore the one after the click.
 */
#include "display/toggle_check_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "window/literal_label.h"

namespace hmi {

bool ToggleCheckBox(FaceCache& cache, int widget_id, const LiteralLabel& label, bool& checked, bool unknown) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = LiteralLabelId(label);
    const char* text_begin = label.text.data();
    const char* text_end = text_begin + label.text.size();
    const ImVec2 label_size = ImGui::CalcTextSize(text_begin, text_end, false);
    const float square = ImGui::GetFrameHeight();
    const ImVec2 pos = window->DC.CursorPos;
    // An empty label adds no spacing either, so the clickable area shrinks to the square alone.
    const float label_width = label_size.x > 0.0f ? style.ItemInnerSpacing.x + label_size.x : 0.0f;
    const ImRect whole(pos, ImVec2(pos.x + square + label_width, pos.y + label_size.y + style.FramePadding.y * 2.0f));
    // Layout advances before the clipping test, so a box scrolled out of view still takes up its
    // room.
    ImGui::ItemSize(whole, style.FramePadding.y);
    if (!ImGui::ItemAdd(whole, id)) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(whole, id, &hovered, &held);
    if (pressed) {
        checked = !checked;
        ImGui::MarkItemEdited(id);
    }

    const ImU32 frame = ImGui::GetColorU32(held && hovered ? ImGuiCol_FrameBgActive
                                           : hovered       ? ImGuiCol_FrameBgHovered
                                                           : ImGuiCol_FrameBg);
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 shadow = ImGui::GetColorU32(ImGuiCol_BorderShadow);
    const float rounding = style.FrameRounding;
    const float border_size = style.FrameBorderSize;
    const ImVec2 text_at(square + style.ItemInnerSpacing.x, style.FramePadding.y);
    ImGui::RenderNavHighlight(whole, id);
    // The key has to name every input the callback below reads, or a stale face could be shown.
    // The position enters only as its pixel phase, and text_at is kept relative to it, so moving
    // the box by whole pixels need not change the key.
    cache.StartKey()
        .Add(checked)
        .Add(unknown)
        .Add(square)
        .Add(frame)
        .Add(mark)
        .Add(text)
        .Add(border)
        .Add(shadow)
        .Add(rounding)
        .Add(border_size)
        .Add(text_at)
        .Add(label.text)
        .AddPixelPhase(pos);
    cache.Draw(*window->DrawList, widget_id, pos, [&](ImDrawList& list) {
        const ImVec2 max(pos.x + square, pos.y + square);
        list.AddRectFilled(pos, max, frame, rounding);
        if (border_size > 0.0f) {
            list.AddRect(ImVec2(pos.x + 1.0f, pos.y + 1.0f), ImVec2(max.x + 1.0f, max.y + 1.0f), shadow, rounding, 0,
                         border_size);
            list.AddRect(pos, max, border, rounding, 0, border_size);
        }
        if (unknown) {
            // A square of 20 gives a pad of 5: the bar is 10 wide and 5 high, centred vertically
            // from 7.5 to 12.5.
            const float pad = std::max(2.0f, std::floor(square / 3.6f));
            list.AddRectFilled(ImVec2(pos.x + pad, pos.y + (square - pad) / 2.0f),
                               ImVec2(max.x - pad, pos.y + (square + pad) / 2.0f), mark, rounding);
        } else if (checked) {
            // A square of 20 gives a pad of 3 and a mark 14 wide.
            const float pad = std::max(1.0f, std::floor(square / 6.0f));
            ImGui::RenderCheckMark(&list, ImVec2(pos.x + pad, pos.y + pad), mark, square - pad * 2.0f);
        }
        if (text_begin != text_end)
            list.AddText(ImVec2(pos.x + text_at.x, pos.y + text_at.y), text, text_begin, text_end);
    });
    return pressed;
}

}  // namespace hmi
