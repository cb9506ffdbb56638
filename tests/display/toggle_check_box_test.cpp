/*
 * Holds hmi::ToggleCheckBox to ImGui::Checkbox, in looks and in its answer to a click. Frame runs
 * one complete ImGui frame with a given pointer and returns what the window drew as a flat list of
 * triangle corners, and ExpectSame compares two such lists. Both boxes are drawn at the same place
 * in the same window, so any difference comes from the box itself. ImGui keeps hover and press
 * state between frames, which makes the order of the Frame calls matter.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/face_cache.h"
#include "display/toggle_check_box.h"
#include "support/headless_gui_test.h"

namespace {

using hmi::FaceCache;
using hmi::ToggleCheckBox;

// One entry for each index, not each vertex, so two lists can match even if their vertices are
// shared or batched differently.
struct Corner {
    ImVec2 pos;
    ImVec2 uv;
    ImU32 col;
};

// The switch against the library's own check box: the same triangles in every look it takes,
// painted fresh and copied from the cache, and the same answer to a click.
class ToggleCheckBoxTest : public HeadlessGuiTest {
protected:
    // The triangles of one frame's box window, the box drawn by `draw` with the mouse at `mouse`.
    std::vector<Corner> Frame(ImVec2 mouse, bool down, const std::function<void()>& draw) {
        // Input is set before NewFrame, which reads it for the frame it starts.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f));
        ImGui::Begin("box", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        // A pointer at 45,55 is thus 5 pixels inside the box's top left corner, and one at 300,180
        // is in the window but well away from it.
        ImGui::SetCursorScreenPos(ImVec2(40.0f, 50.0f));
        draw();
        ImGui::End();
        ImGui::Render();
        std::vector<Corner> corners;
        const ImDrawList& list = *ImGui::FindWindowByName("box")->DrawList;
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                // Indices are relative to their command: IdxOffset finds the index, and VtxOffset
                // is added to its value to reach the vertex.
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(
                    cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
                corners.push_back({v.pos, v.uv, v.col});
            }
        return corners;
    }

    static void ExpectSame(const std::vector<Corner>& library, const std::vector<Corner>& ours,
                           const std::string& what) {
        // A mismatch returns from here before the loop could read past the shorter list. It leaves
        // only this helper, so the calling test carries on.
        ASSERT_EQ(library.size(), ours.size()) << what;
        for (std::size_t i = 0; i < library.size(); ++i) {
            ASSERT_NEAR(library[i].pos.x, ours[i].pos.x, 1e-3f) << what << " corner " << i;
            ASSERT_NEAR(library[i].pos.y, ours[i].pos.y, 1e-3f) << what << " corner " << i;
            ASSERT_EQ(std::memcmp(&library[i].uv, &ours[i].uv, sizeof(ImVec2)), 0) << what << " corner " << i;
            ASSERT_EQ(library[i].col, ours[i].col) << what << " corner " << i;
        }
    }
};

TEST_F(ToggleCheckBoxTest, LooksLikeTheLibrarysCheckBoxInEveryState) {
    struct Pointer {
        const char* name;
        ImVec2 at;
        bool down;
    };
    const Pointer pointers[] = {
        {"away", {300.0f, 180.0f}, false}, {"hovered", {45.0f, 55.0f}, false}, {"held", {45.0f, 55.0f}, true}};
    // The library's label and the switch's text showing the same.
    const struct {
        const char* library;
        const char* ours;
    } labels[] = {{"泵 1 运行", "泵 1 运行"}, {"##toggle", ""}};
    for (const float border : {0.0f, 1.0f})
        for (const bool checked : {false, true})
            for (const auto& label : labels)
                for (const Pointer& pointer : pointers) {
                    ImGui::GetStyle().FrameBorderSize = border;
                    ImGui::GetStyle().FrameRounding = 3.0f;
                    const std::string what = std::string(pointer.name) + (checked ? " checked " : " clear ") +
                                             label.library + " border " + std::to_string(border);
                    // A new cache for each combination, so a face stored for another border or
                    // state cannot be reused.
                    FaceCache cache;
                    const auto library_box = [&] {
                        // A fresh copy in each frame keeps the look fixed: a click that turns v
                        // over is forgotten before the next frame.
                        bool v = checked;
                        ImGui::Checkbox(label.library, &v);
                    };
                    const auto our_box = [&] {
                        bool v = checked;
                        ToggleCheckBox(cache, 7, label.ours, v);
                    };
                    // Settle hover and hold so that each box is drawn in the state the pointer gives it.
                    for (int settle = 0; settle < 2; ++settle) Frame(pointer.at, pointer.down, library_box);
                    const std::vector<Corner> library = Frame(pointer.at, pointer.down, library_box);
                    // An empty frame with the button up makes ImGui let go of the library's box.
                    // Without it the button would stay down from one box to the other, and ours
                    // would never see the new press that puts it in the held state.
                    Frame({300.0f, 180.0f}, false, [] {});
                    for (int settle = 0; settle < 2; ++settle) Frame(pointer.at, pointer.down, our_box);
                    const std::vector<Corner> painted = Frame(pointer.at, pointer.down, our_box);
                    const std::vector<Corner> copied = Frame(pointer.at, pointer.down, our_box);
                    ExpectSame(library, painted, what + " painted");
                    ExpectSame(library, copied, what + " copied");
                    ImGui::GetIO().MouseDown[0] = false;
                    Frame({300.0f, 180.0f}, false, [] {});
                }
}

TEST_F(ToggleCheckBoxTest, AClickTurnsItOverOnceAsTheLibrarysDoes) {
    FaceCache cache;
    bool ours = false;
    bool library = false;
    int ours_changes = 0;
    int library_changes = 0;
    const ImVec2 on(45.0f, 55.0f);
    // Hover, press, hold, release, and one frame more. The first frame lets the window exist under
    // the pointer before the press, and the last would show a second change. Counting changes
    // catches a box that turns over three times, which its final value alone would not.
    for (const bool down : {false, true, true, false, false}) {
        Frame(on, down, [&] { ours_changes += ToggleCheckBox(cache, 3, "开关", ours) ? 1 : 0; });
    }
    for (const bool down : {false, true, true, false, false}) {
        Frame(on, down, [&] { library_changes += ImGui::Checkbox("开关##a", &library) ? 1 : 0; });
    }
    EXPECT_TRUE(library);
    EXPECT_EQ(ours, library);
    EXPECT_EQ(ours_changes, 1);
    EXPECT_EQ(ours_changes, library_changes);
}

}  // namespace
