#include "window/literal_label.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "window/text_decoding.h"

namespace {

// The id the library gets for the empty label of every widget here.
constexpr const char* kHiddenLabel = "##literal";

// Keys and texts are hashed as data: hashed as a label, "A###B" and "C###B" would share an id.
void PushLabelId(const LiteralLabel& label) {
    const ImGuiID id =
        label.keyed ? ImHashData(&label.key, sizeof(label.key)) : ImHashData(label.text.data(), label.text.size());
    ImGui::PushID(static_cast<int>(id));
}

const char* Begin(std::string_view text) { return text.data(); }
const char* End(std::string_view text) { return text.data() + text.size(); }

ImVec2 TextSize(std::string_view text) {
    const std::string shown = ShownForDrawing(text);
    return ImGui::CalcTextSize(Begin(shown), End(shown), false);
}

// Draws the whole text in [min, max] as the library draws a label there, clipped to `clip`.
void DrawText(ImDrawList* draw, const ImVec2& min, const ImVec2& max, std::string_view text, const ImVec2& align,
              const ImRect& clip) {
    const std::string shown = ShownForDrawing(text);
    const ImVec2 size = TextSize(text);
    ImGui::RenderTextClippedEx(draw, min, max, Begin(shown), End(shown), &size, align, &clip);
    if (GImGui->LogEnabled) ImGui::LogRenderedText(&min, Begin(text), End(text));
}

ImRect ItemRect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

ImVec2 Offset(const ImVec2& at, float x, float y) { return ImVec2(at.x + x, at.y + y); }

// A window that lays out nothing (collapsed, say) is left at once, as the library's widgets leave it.
bool Hidden() { return ImGui::GetCurrentWindowRead()->SkipItems; }

bool Button(const LiteralLabel& label, const ImVec2& size_arg, ImGuiButtonFlags flags) {
    if (Hidden()) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text = TextSize(label.text);
    const ImVec2 size =
        ImGui::CalcItemSize(size_arg, text.x + style.FramePadding.x * 2.0f, text.y + style.FramePadding.y * 2.0f);
    PushLabelId(label);
    const bool pressed = ImGui::ButtonEx(kHiddenLabel, size, flags);
    const ImRect rect = ItemRect();
    const ImVec2 padding = style.FramePadding;
    DrawText(ImGui::GetWindowDrawList(), Offset(rect.Min, padding.x, padding.y),
             Offset(rect.Max, -padding.x, -padding.y), label.text, style.ButtonTextAlign, rect);
    ImGui::PopID();
    return pressed;
}

}  // namespace

ImGuiID LiteralLabelId(const LiteralLabel& label) {
    PushLabelId(label);
    const ImGuiID id = ImGui::GetID(kHiddenLabel);
    ImGui::PopID();
    return id;
}

bool LiteralSelectable(const LiteralLabel& label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size_arg) {
    if (Hidden()) return false;
    const ImVec2 text = TextSize(label.text);
    const ImVec2 size(size_arg.x != 0.0f ? size_arg.x : text.x, size_arg.y != 0.0f ? size_arg.y : text.y);
    // Laid out as wide as the text, and clickable across the whole row as a plain label is.
    if (size_arg.x == 0.0f) flags |= ImGuiSelectableFlags_SpanAvailWidth;
    PushLabelId(label);
    // Where the library puts a row's text: on the line's text baseline.
    ImVec2 at = ImGui::GetCursorScreenPos();
    at.y += ImGui::GetCurrentWindowRead()->DC.CurrLineTextBaseOffset;
    const bool clicked = ImGui::Selectable(kHiddenLabel, selected, flags, size);
    const bool disabled = (flags & ImGuiSelectableFlags_Disabled) != 0;
    ImGui::BeginDisabled(disabled);
    DrawText(ImGui::GetWindowDrawList(), at, Offset(at, size.x, size.y), label.text,
             ImGui::GetStyle().SelectableTextAlign, ItemRect());
    ImGui::EndDisabled();
    ImGui::PopID();
    return clicked;
}

bool LiteralButton(const LiteralLabel& label, const ImVec2& size) { return Button(label, size, ImGuiButtonFlags_None); }

bool LiteralSmallButton(const LiteralLabel& label) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0.0f));
    const bool pressed = Button(label, ImVec2(0.0f, 0.0f), ImGuiButtonFlags_AlignTextBaseLine);
    ImGui::PopStyleVar();
    return pressed;
}

bool LiteralMenuItem(const LiteralLabel& label, bool selected, bool enabled) {
    if (Hidden()) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The menu's label column is told the text's width, as the library's own item would tell it.
    window->DC.MenuColumns.DeclColumns(0.0f, TextSize(label.text).x, 0.0f, 0.0f);
    PushLabelId(label);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::MenuItem(kHiddenLabel, nullptr, selected, enabled);
    const ImRect rect = ItemRect();
    ImGui::BeginDisabled(!enabled);
    DrawText(window->DrawList, Offset(at, window->DC.MenuColumns.OffsetLabel, 0.0f), rect.Max, label.text,
             ImVec2(0.0f, 0.0f), rect);
    ImGui::EndDisabled();
    ImGui::PopID();
    return pressed;
}

bool LiteralBeginCombo(const char* label, std::string_view preview, ImGuiComboFlags flags) {
    if (Hidden()) return false;
    // Drawn on the face in the window holding the combo, which the open list has left by then.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool open = ImGui::BeginCombo(label, nullptr, flags | ImGuiComboFlags_CustomPreview);
    // The library marks where the face's text goes only for a combo it lays out unclipped.
    const ImRect face = GImGui->ComboPreviewData.PreviewRect;
    if (face.Min.x == at.x && face.Min.y == at.y && !(flags & ImGuiComboFlags_NoPreview)) {
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        if (GImGui->LogEnabled) ImGui::LogSetNextTextDecoration("{", "}");
        DrawText(draw, Offset(face.Min, padding.x, padding.y), face.Max, preview, ImVec2(0.0f, 0.0f), face);
    }
    return open;
}

bool LiteralCollapsingHeader(const LiteralLabel& label, ImGuiTreeNodeFlags flags) {
    if (Hidden()) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = LiteralLabelId(label);
    // The header's frame with no text of its own; the text goes where the library puts a
    // header's label: past the arrow and a frame padding, on the line's text baseline.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_at(window->DC.CursorPos.x + ImGui::GetFontSize() + style.FramePadding.x * 3.0f,
                         window->DC.CursorPos.y + std::max(style.FramePadding.y, window->DC.CurrLineTextBaseOffset));
    static const char kNoText[] = "";
    const bool open = ImGui::TreeNodeBehavior(id, flags | ImGuiTreeNodeFlags_CollapsingHeader, kNoText, kNoText);
    const ImRect rect = ItemRect();
    DrawText(window->DrawList, text_at, rect.Max, label.text, ImVec2(0.0f, 0.0f), rect);
    return open;
}

bool LiteralTreeNode(const char* str_id, std::string_view text) {
    if (Hidden()) return false;
    const std::string shown = ShownForDrawing(text);
    return ImGui::TreeNodeBehavior(ImGui::GetID(str_id), ImGuiTreeNodeFlags_None, Begin(shown), End(shown));
}
