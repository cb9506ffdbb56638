#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Drives one window with the pointer: each step is one frame with the pointer at a place, the left
// button held or not; items are found by sweeping the window and comparing the hovered item's id.
class PointerDriver {
public:
    PointerDriver(const char* title, std::function<void()> draw) : title_(title), draw_(std::move(draw)) {}

    void Step(ImVec2 at = ImVec2(-100.0f, -100.0f), bool down = false, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        ImGui::NewFrame();
        draw_();
        ImGui::Render();
    }

    // The rendered text of one frame without the pointer.
    std::string Text() {
        ImGui::GetIO().SetClipboardTextFn = [](void* sink, const char* text) {
            *static_cast<std::string*>(sink) += text;
        };
        ImGui::GetIO().ClipboardUserData = &text_;
        text_.clear();
        ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        draw_();
        ImGui::LogFinish();
        ImGui::Render();
        return text_;
    }

    // The item's id in the window (labels hashed as the library does at window level).
    ImGuiID Id(const char* label) const {
        const ImGuiWindow* window = ImGui::FindWindowByName(title_);
        return window == nullptr ? 0 : ImHashStr(label, 0, window->ID);
    }

    // Where the pointer finds the item; x < 0 when nowhere. Sets disabled and tooltip.
    ImVec2 Find(ImGuiID id) {
        return Sweep(title_, [id](ImGuiID hovered) { return hovered == id; });
    }

    // Where the pointer finds the n-th item (from 0, rows top to bottom) of a window such as a
    // combo's list.
    ImVec2 NthItem(const char* window_title, int n) {
        std::vector<ImGuiID> seen;
        return Sweep(window_title, [&](ImGuiID hovered) {
            if (std::find(seen.begin(), seen.end(), hovered) == seen.end()) seen.push_back(hovered);
            return static_cast<int>(seen.size()) == n + 1 && seen.back() == hovered;
        });
    }

    // Opens the combo and picks its n-th item (from 0); false when either was not found.
    bool ChooseComboItem(ImGuiID combo, int n) {
        if (!Click(combo)) return false;
        const ImVec2 at = NthItem("##Combo_00", n);
        if (at.x < 0.0f) return false;
        Step(at, true);
        Step(at);
        Step();
        return true;
    }

    // Press and release at the item; false when it was not found.
    bool Click(ImGuiID id, bool ctrl = false) {
        const ImVec2 at = Find(id);
        if (at.x < 0.0f) return false;
        Step(at, false, ctrl);
        Step(at, true, ctrl);
        Step(at, false, ctrl);
        Step();
        return true;
    }

    bool disabled = false;
    bool tooltip = false;

private:
    ImVec2 Sweep(const char* window_title, const std::function<bool(ImGuiID)>& wanted) {
        Step();
        const ImGuiWindow* window = ImGui::FindWindowByName(window_title);
        if (window == nullptr || !window->Active) return ImVec2(-1.0f, -1.0f);
        const ImVec2 from = window->Pos;
        const ImVec2 to(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        for (float y = from.y; y < to.y; y += 5.0f) {
            for (float x = from.x + 4.0f; x < to.x; x += 10.0f) {
                Step(ImVec2(x, y));
                const ImGuiContext& g = *ImGui::GetCurrentContext();
                if (g.HoveredId == 0 || !wanted(g.HoveredId)) continue;
                disabled = g.HoveredIdDisabled;
                Step(ImVec2(x, y));  // the tooltip shows from the second hovered frame
                const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
                tooltip = tip != nullptr && tip->Active;
                return ImVec2(x, y);
            }
        }
        return ImVec2(-1.0f, -1.0f);
    }

    const char* title_;
    std::function<void()> draw_;
    std::string text_;
};
