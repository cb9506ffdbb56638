#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/face_cache.h"
#include "display/face_rehearsal.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "support/window_corners.h"

namespace {

// A page of every kind of widget, many of them alike, some interlocked, following the theme, at a
// fraction of a pixel, on an underlay or off the screen, beside kinds drawn without a recorded
// face (a picture, a group); the page is rehearsed as it opens or not. (An alarm table keeps its
// columns in the GUI context, which the two pages compared share.)
class FaceRehearsal : public HeadlessGuiTest {
protected:
    static std::unique_ptr<DisplayedProject> MakePage() {
        auto project = std::make_unique<DisplayedProject>();
        HmiProjectModel& model = project->model;
        HmiPage page;
        page.id = 1;
        page.name = "主页";
        page.underlay_bottom = 2;
        HmiPage underlay = page;
        underlay.id = 2;
        underlay.name = "底图";
        underlay.underlay_bottom = 0;
        underlay.common = true;
        model.pages = {page, underlay};
        HmiTag number;
        number.id = 1;
        number.name = "温度";
        number.source = kHmiSourceInternal;
        number.value = 3.0;
        HmiTag text = number;
        text.id = 2;
        text.value_type = kHmiValueString;
        text.text_value = "批次A";
        HmiTag lock = number;
        lock.id = 3;
        lock.value = 0.0;
        model.tags = {number, text, lock};
        const int kinds[] = {kHmiWidgetLamp,         kHmiWidgetMeter,          kHmiWidgetProgressBar,
                             kHmiWidgetButton,       kHmiWidgetNumericDisplay, kHmiWidgetNumericDisplay,
                             kHmiWidgetImage,        kHmiWidgetSystemTime,     kHmiWidgetText,
                             kHmiWidgetToggleSwitch, kHmiWidgetImage,          kHmiWidgetGroupBox};
        for (int k = 0; k < 600; ++k) {
            const auto kind = static_cast<std::size_t>(k) % std::size(kinds);
            HmiWidget widget;
            widget.id = k + 1;
            widget.page_id = k % 17 == 3 ? 2 : 1;
            widget.type = kinds[kind];
            widget.tag_id = kind == 5 ? 2 : 1;
            widget.x = static_cast<float>((k * 37) % 1100) + (k % 5 == 0 ? 0.25f : 0.0f);
            widget.y = static_cast<float>((k * 53) % 700) + (k % 23 == 0 ? 2000.0f : 0.0f);
            widget.width = 130.0f;
            widget.height = 60.0f;
            widget.minimum = 0.0;
            widget.maximum = 10.0;
            // Every fourth widget has a text of its own, the rest share theirs with alike widgets.
            widget.text = k % 4 == 0 ? "控件" + std::to_string(k) : "控件";
            widget.follow_theme = k % 3 == 0;
            widget.input_enabled = kind == 4;
            widget.vector_symbol = kind == 6 ? 5 : -1;
            widget.vector_fill = true;
            widget.clock_format = "班次";
            widget.click_action = k % 7 == 0 && widget.type == kHmiWidgetButton ? 1 : -1;
            widget.interaction_condition_enabled = k % 11 == 0;
            widget.interaction_condition_tag_id = 3;
            widget.interaction_condition_value = 1.0;
            model.widgets.push_back(widget);
        }
        model.current_page_id = 1;
        return project;
    }

    // One frame of the runtime page with the pointer away; the canvas's triangles.
    static std::vector<DrawnCorner> Frame(DisplayedProject& project) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(-1000.0f, -1000.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        bool modified = false;
        hmi::DrawRuntimePage(project.model, project.display, project.host, false, modified, false);
        ImGui::Render();
        return CornersOfWindows("/hmi_canvas");
    }

    static void Rehearse(DisplayedProject& project) {
        hmi::RehearsePageFaces(project.model, project.display, project.host);
    }
};

// The frame that shows a rehearsed page records no face and draws what the first frame of the same
// page not rehearsed draws, as any copied face does: the same triangles to a thousandth of a pixel,
// moved from where the rehearsal placed them. So do the frames after, as values change.
TEST_F(FaceRehearsal, TheFirstFrameCopiesTheFacesRehearsedAndDrawsWhatItWouldHavePainted) {
    // The page's context differs from a new one wherever a face's key looks.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::GetStyle().CircleTessellationMaxError = 0.5f;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    auto rehearsed = MakePage();
    auto painted = MakePage();
    ImGuiContext* const context = ImGui::GetCurrentContext();
    const int windows = context->Windows.Size;
    const int frame_count = ImGui::GetFrameCount();
    Rehearse(*rehearsed);
    EXPECT_EQ(ImGui::GetCurrentContext(), context) << "the rehearsal's own context is gone";
    EXPECT_EQ(context->Windows.Size, windows) << "no window of the page's context drawn";
    EXPECT_EQ(ImGui::GetFrameCount(), frame_count);
    EXPECT_GT(rehearsed->display.face_cache.size(), 300u);
    EXPECT_EQ(painted->display.face_cache.size(), 0u);

    const std::vector<std::pair<const char*, std::function<void(DisplayedProject&)>>> frames = {
        {"the first frame", [](DisplayedProject&) {}},
        {"the second frame", [](DisplayedProject&) {}},
        {"values changed",
         [](DisplayedProject& project) {
             project.model.tags[0].value = 7.5;
             project.model.tags[2].value = 1.0;
         }},
    };
    for (const auto& [what, change] : frames) {
        change(*rehearsed);
        const std::vector<DrawnCorner> from_rehearsal = Frame(*rehearsed);
        const std::size_t recorded_after_rehearsal = rehearsed->display.face_cache.recorded();
        change(*painted);
        const std::vector<DrawnCorner> from_paint = Frame(*painted);
        ASSERT_GT(from_paint.size(), 3000u) << what;
        ExpectSameCorners(from_rehearsal, from_paint, what);
        if (std::string(what) == "the first frame") {
            EXPECT_EQ(recorded_after_rehearsal, 0u) << "every face was rehearsed";
            EXPECT_GT(painted->display.face_cache.recorded(), 300u);
        }
    }
}

// Only the faces are rehearsed: nothing else of the page is asked of the host, and a rehearsal asked
// inside a frame, where a face could hold glyphs baked over before the next, or without a GUI
// context, records nothing.
TEST_F(FaceRehearsal, RecordsOnlyFacesAndOnlyBetweenFrames) {
    auto project = MakePage();
    ImGui::NewFrame();
    Rehearse(*project);
    ImGui::EndFrame();
    EXPECT_EQ(project->display.face_cache.size(), 0u) << "inside a frame";

    ImGuiContext* const context = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    Rehearse(*project);
    ImGui::SetCurrentContext(context);
    EXPECT_EQ(project->display.face_cache.size(), 0u) << "without a context";

    Rehearse(*project);
    EXPECT_GT(project->display.face_cache.size(), 0u);
    for (const std::string& call : project->host.calls)
        EXPECT_TRUE(call == "RunWidgetAction") << call << ": only what every frame asks unpressed";
    EXPECT_FALSE(project->display.face_cache.rehearsing()) << "the cache draws again after";
}

// The kinds rehearsed are those whose whole look is a recorded face.
TEST(PaintsRecordedFace, OnlyKindsDrawnAsOneFace) {
    struct Case {
        int type;
        int vector_symbol;
        bool input_open;
        bool face;
    };
    for (const Case c : {Case{kHmiWidgetText, -1, false, true},
                         {kHmiWidgetLamp, -1, false, true},
                         {kHmiWidgetButton, -1, false, true},
                         {kHmiWidgetToggleSwitch, -1, false, true},
                         {kHmiWidgetMeter, -1, false, true},
                         {kHmiWidgetProgressBar, -1, false, true},
                         {kHmiWidgetSystemTime, -1, false, true},
                         {kHmiWidgetNumericDisplay, -1, false, true},
                         {kHmiWidgetNumericDisplay, -1, true, false},
                         {kHmiWidgetImage, 0, false, true},
                         {kHmiWidgetImage, -1, false, false},
                         {kHmiWidgetAlarmBox, -1, false, false},
                         {kHmiWidgetVisionDisplay, -1, false, false},
                         {kHmiWidgetVisionStart, -1, false, false},
                         {kHmiWidgetGroupBox, -1, false, false}}) {
        HmiWidget widget;
        widget.type = c.type;
        widget.vector_symbol = c.vector_symbol;
        widget.input_open = c.input_open;
        EXPECT_EQ(hmi::PaintsRecordedFace(widget), c.face) << c.type << " " << c.vector_symbol << " " << c.input_open;
    }
}

}  // namespace
