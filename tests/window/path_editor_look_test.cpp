// The path node editor drawn by the real window's renderer with the interface font: the nodes
// land where the canvas mapping puts them, and the frame is kept as a screenshot.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "editor/editor_state.h"
#include "editor/vector/path_editor_window.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "real_window_test.h"

namespace {

// Drives the path editor through whole device frames and reads the result back from the presented
// pixels. Frame runs one pass of polling, drawing and presenting; Save takes the top-down RGBA
// rows of ReadPresentedFrame.
class PathEditorLook : public RealWindowTest {
protected:
    void Frame(HmiProjectModel& model, hmi::EditorState& editor) {
        device_.PollEvents();
        device_.BeginFrame();
        // The editor's report of a change is dropped; only the picture matters here.
        bool modified = false;
        hmi::DrawPathEditor(model, editor, modified);
        device_.EndFrame();
    }

    static void Save(const std::vector<std::uint8_t>& rgba, const char* name) {
        const std::filesystem::path folder = std::filesystem::path(RIDIDOD_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        std::ofstream file(folder / name, std::ios::binary);
        // Binary PPM header: size, then 255 as the largest channel value. PPM has no alpha, so the
        // loop writes three of each four bytes.
        file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (std::size_t i = 0; i < rgba.size(); i += 4) file.write(reinterpret_cast<const char*>(&rgba[i]), 3);
    }
};

TEST_F(PathEditorLook, NodesSitWhereTheCanvasMapsThem) {
    TestProjectModel model;
    hmi::EditorState editor_state;
    model.widgets.clear();
    HmiWidget widget;
    widget.id = 3;
    widget.page_id = model.current_page_id;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = 24;
    widget.name = "异形罩";
    // Segment 0 has to be a curve and accept its handle, or the test stops before drawing.
    ASSERT_TRUE(widget.custom_path.ToggleSegmentCurve(0, true));
    ASSERT_TRUE(widget.custom_path.SetCurveHandle(0, 1, {30, 2}));
    HmiCustomPath hole;
    hole.points = {{25, 55}, {45, 55}, {45, 70}, {25, 70}};
    widget.custom_path.holes.push_back(hole);
    model.widgets.push_back(widget);
    editor_state.path_editor_widget_id = 3;
    // ImGui windows can need more than one frame to settle their layout; the checks below use the
    // last of these four.
    for (int i = 0; i < 4; ++i) Frame(model, editor_state);
    ASSERT_EQ(editor_state.path_editor_widget_id, 3);
    const std::vector<std::uint8_t> rgba = ReadPresentedFrame();
    // Saved before the checks on geometry and colour, so a failure there still leaves the picture
    // to look at.
    Save(rgba, "path-editor.ppm");

    // Each node is a filled circle: its centre pixel has the node colour, unlike the canvas.
    const ImGuiWindow* editor = ImGui::FindWindowByName("路径节点编辑");
    ASSERT_NE(editor, nullptr);
    const auto pixel = [&](ImVec2 at) {
        // Row-major index, four bytes a pixel: (10, 2) gives (2 * 800 + 10) * 4 = 6440. Fractions
        // of a coordinate are cut off.
        const std::size_t i = (static_cast<std::size_t>(at.y) * kWidth + static_cast<std::size_t>(at.x)) * 4;
        return (static_cast<std::uint32_t>(rgba[i]) << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
    };
    const ImU32 frame = ImGui::GetColorU32(ImGuiCol_FrameBg);
    // No frame has begun since the readback, so these vertices belong to the same frame as the
    // pixels.
    const ImVector<ImDrawVert>& v = editor->DrawList->VtxBuffer;
    ImVec2 origin(-1, -1);
    float side = 0.0f;
    // ImGui writes a plain filled rectangle as four vertices in turn round its corners, so i and i
    // + 2 are opposite ones. The largest square of at least 80 pixels in the frame background
    // colour is taken as the canvas.
    for (int i = 0; i + 3 < v.Size; ++i) {
        const float w = v[i + 2].pos.x - v[i].pos.x;
        if (v[i].col == frame && v[i + 2].col == frame && w >= 80.0f && w > side &&
            std::abs(w - (v[i + 2].pos.y - v[i].pos.y)) < 0.5f) {
            side = w;
            origin = v[i].pos;
        }
    }
    ASSERT_GT(side, 0.0f);
    // With ImGui's default packing red is the lowest byte, so 0xFF332211 becomes 0x112233, the
    // order that pixel returns.
    const auto rgb = [](ImU32 packed) { return ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF); };
    const std::uint32_t selected = rgb(ImGui::GetColorU32(ImGuiCol_CheckMark));
    const std::uint32_t other = rgb(ImGui::GetColorU32(ImGuiCol_Text));
    for (std::size_t n = 0; n < widget.custom_path.points.size(); ++n) {
        const HmiPathPoint& node = widget.custom_path.points[n];
        // Node coordinates are hundredths of the canvas side: with a side of 300, x = 25 lies 75
        // pixels right of the origin.
        const ImVec2 at(origin.x + side * node.x / 100.0f, origin.y + side * node.y / 100.0f);
        EXPECT_EQ(pixel(at), n == 0 ? selected : other) << "node " << n;
    }
}

}  // namespace
