#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// One triangle corner as the renderer sees it: where, which texel, which colour, under which
// clip rectangle and texture.
struct DrawnCorner {
    ImVec2 pos;
    ImVec2 uv;
    ImU32 col;
    ImVec4 clip;
    ImTextureID texture;
};

// Appends the triangle corners of `list` to `corners`.
inline void AddCornersOfList(const ImDrawList& list, std::vector<DrawnCorner>& corners) {
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            const int index = static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]);
            const ImDrawVert& v = list.VtxBuffer[index];
            corners.push_back({v.pos, v.uv, v.col, cmd.ClipRect, cmd.TextureId});
        }
}

// The triangle corners of the last rendered frame's windows whose name holds `name_part`.
inline std::vector<DrawnCorner> CornersOfWindows(const char* name_part) {
    std::vector<DrawnCorner> corners;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(window->Name, name_part) != nullptr) AddCornersOfList(*window->DrawList, corners);
    return corners;
}

// The draw list of the first window whose name holds `name_part`; nullptr when none does.
inline const ImDrawList* FirstListOfWindow(const char* name_part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(window->Name, name_part) != nullptr) return window->DrawList;
    return nullptr;
}

// The same triangles, within a thousandth of a pixel, in the same order.
inline void ExpectSameCorners(const std::vector<DrawnCorner>& replayed, const std::vector<DrawnCorner>& painted,
                              const char* what) {
    ASSERT_EQ(replayed.size(), painted.size()) << what;
    for (std::size_t i = 0; i < painted.size(); ++i) {
        const DrawnCorner& a = replayed[i];
        const DrawnCorner& b = painted[i];
        ASSERT_NEAR(a.pos.x, b.pos.x, 1e-3f) << what << " corner " << i;
        ASSERT_NEAR(a.pos.y, b.pos.y, 1e-3f) << what << " corner " << i;
        ASSERT_EQ(a.col, b.col) << what << " corner " << i;
        ASSERT_EQ(std::memcmp(&a.uv, &b.uv, sizeof a.uv), 0) << what << " corner " << i;
        ASSERT_EQ(std::memcmp(&a.clip, &b.clip, sizeof a.clip), 0) << what << " corner " << i;
        ASSERT_EQ(a.texture, b.texture) << what << " corner " << i;
    }
}

// The same triangles where a clip rectangle counts only by what it cuts: a face painted directly
// keeps a clip rectangle that its recording drops because it cuts nothing.
inline void ExpectSamePicture(const std::vector<DrawnCorner>& drawn, const std::vector<DrawnCorner>& painted,
                              const char* what) {
    const auto inside = [](const DrawnCorner& c) {
        return c.pos.x >= c.clip.x && c.pos.y >= c.clip.y && c.pos.x <= c.clip.z && c.pos.y <= c.clip.w;
    };
    ASSERT_EQ(drawn.size(), painted.size()) << what;
    for (std::size_t i = 0; i < painted.size(); ++i) {
        const DrawnCorner& a = drawn[i];
        const DrawnCorner& b = painted[i];
        ASSERT_NEAR(a.pos.x, b.pos.x, 1e-3f) << what << " corner " << i;
        ASSERT_NEAR(a.pos.y, b.pos.y, 1e-3f) << what << " corner " << i;
        ASSERT_EQ(a.col, b.col) << what << " corner " << i;
        ASSERT_EQ(std::memcmp(&a.uv, &b.uv, sizeof a.uv), 0) << what << " corner " << i;
        ASSERT_EQ(inside(a), inside(b)) << what << " corner " << i;
        ASSERT_EQ(a.texture, b.texture) << what << " corner " << i;
    }
}

// A draw list's data as the renderer takes them, byte for byte: its vertices, indices and commands.
inline std::string DrawData(const ImDrawList& list) {
    std::string bytes;
    const auto add = [&bytes](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    add(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    add(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        add(&cmd.ClipRect, sizeof cmd.ClipRect);
        add(&cmd.TextureId, sizeof cmd.TextureId);
        add(&cmd.VtxOffset, sizeof cmd.VtxOffset);
        add(&cmd.IdxOffset, sizeof cmd.IdxOffset);
        add(&cmd.ElemCount, sizeof cmd.ElemCount);
    }
    return bytes;
}

// Where two draw data first differ, for a message.
inline std::size_t FirstDifference(const std::string& a, const std::string& b) {
    return static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
}
