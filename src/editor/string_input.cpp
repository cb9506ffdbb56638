#include "editor/string_input.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "shell/window/theme_colors.h"

namespace {

// The input whose last edit was refused, and the bound it passed.
struct Refusal {
    ImGuiID id = 0;
    std::size_t max_bytes = 0;
};
Refusal refusal;

struct Guard {
    const std::string& before;
    std::size_t max_bytes;
    bool refused = false;
};

// Puts the text back as it was before this frame's edits when they made it too long.
int RefuseGrowthPastBound(ImGuiInputTextCallbackData* data) {
    Guard& guard = *static_cast<Guard*>(data->UserData);
    const auto length = static_cast<std::size_t>(data->BufTextLen);
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit || length <= guard.max_bytes ||
        length <= guard.before.size())
        return 0;
    const std::string& before = guard.before;
    // The cursor goes back to where it stood before the refused text came in.
    const int grown = static_cast<int>(length - before.size());
    std::size_t cursor =
        static_cast<std::size_t>(std::clamp(data->CursorPos - grown, 0, static_cast<int>(before.size())));
    while (cursor > 0 && cursor < before.size() && (static_cast<unsigned char>(before[cursor]) & 0xC0) == 0x80)
        --cursor;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, before.data(), before.data() + before.size());
    data->CursorPos = data->SelectionStart = data->SelectionEnd = static_cast<int>(cursor);
    guard.refused = true;
    return 0;
}

}  // namespace

bool InputString(const char* id, std::string& value, const StringInput& input) {
    // One working copy for every input: assigning keeps its storage, so a frame allocates nothing.
    static std::string working;
    working = value;
    const ImGuiID item = ImGui::GetID(id);
    Guard guard{value, input.max_bytes};
    const ImGuiInputTextFlags flags =
        input.flags | (input.max_bytes != kAnyTextLength ? ImGuiInputTextFlags_CallbackEdit : 0);
    ImGuiInputTextCallback callback = input.max_bytes != kAnyTextLength ? RefuseGrowthPastBound : nullptr;
    bool changed = false;
    if (input.multiline_size != nullptr)
        changed = ImGui::InputTextMultiline(id, &working, *input.multiline_size, flags, callback, &guard);
    else if (input.hint != nullptr)
        changed = ImGui::InputTextWithHint(id, input.hint, &working, flags, callback, &guard);
    else
        changed = ImGui::InputText(id, &working, flags, callback, &guard);
    if (guard.refused) refusal = {item, input.max_bytes};
    if (changed) value = working;
    if (refusal.id == item) {
        if (!ImGui::IsItemActive()) {
            refusal = {};
        } else {
            // The caller's questions after the input are about the input, not this line.
            const ImGuiLastItemData input_item = GImGui->LastItemData;
            ImGui::PushTextWrapPos(0.0f);
            TextColoredReadable(ImVec4(1.0f, 0.5f, 0.2f, 1.0f), "此项最多 %zu 字节（UTF-8），超出的输入未接受",
                                refusal.max_bytes);
            ImGui::PopTextWrapPos();
            GImGui->LastItemData = input_item;
        }
    }
    return changed;
}
