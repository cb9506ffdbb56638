#pragma once

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/headless_gui_test.h"

// One frame's draw list of a borderless window, without anti-aliasing so that every primitive
// has a fixed vertex count; the test reads the vertices a painter added.
class DrawCaptureTest : public HeadlessGuiTest {
protected:
    ImDrawList& BeginCapture() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
        ImGui::Begin("capture", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImDrawList& list = *ImGui::GetWindowDrawList();
        list.Flags = ImDrawListFlags_None;
        start_ = list.VtxBuffer.Size;
        list_ = &list;
        return list;
    }

    // The vertices added since BeginCapture; ends the frame.
    std::vector<ImDrawVert> EndCapture() {
        std::vector<ImDrawVert> added(list_->VtxBuffer.Data + start_, list_->VtxBuffer.Data + list_->VtxBuffer.Size);
        ImGui::End();
        ImGui::Render();
        return added;
    }

    static int CountColor(const std::vector<ImDrawVert>& vertices, std::uint32_t color) {
        int count = 0;
        for (const ImDrawVert& v : vertices) count += v.col == color ? 1 : 0;
        return count;
    }

    struct Bounds {
        ImVec2 min{1e9f, 1e9f};
        ImVec2 max{-1e9f, -1e9f};
    };

    static Bounds BoundsOf(const std::vector<ImDrawVert>& vertices, std::uint32_t color) {
        Bounds b;
        for (const ImDrawVert& v : vertices) {
            if (v.col != color) continue;
            b.min = ImVec2(std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y));
            b.max = ImVec2(std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y));
        }
        return b;
    }

private:
    ImDrawList* list_ = nullptr;
    int start_ = 0;
};
