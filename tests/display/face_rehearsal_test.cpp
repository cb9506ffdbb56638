#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/displayed_project_frames.h"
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
        AddNumberAndTextTags(model);
        HmiTag lock = model.tags[0];
        lock.id = 3;
        lock.value = 0.0;
        model.tags.push_back(lock);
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
        // Without a bound on a frame's recording time: which faces a loaded machine leaves to later
        // frames is not what these tests compare.
        project->display.face_cache.SetRecordingBudget(std::size_t{1} << 16, std::numeric_limits<std::int64_t>::max());
        return project;
    }

    // One frame of the runtime page, the pointer away unless given (on the display), its left
    // button down or not; the canvas's triangles.
    static std::vector<DrawnCorner> Frame(DisplayedProject& project, ImVec2 pointer = ImVec2(-1000.0f, -1000.0f),
                                          bool down = false) {
        DrawRuntimePageFrame(project, pointer, down);
        return CornersOfWindows("/hmi_canvas");
    }

    // Adds a page without widgets; its id.
    static int AddEmptyPage(DisplayedProject& project, int id, const char* name) {
        HmiPage page;
        page.id = id;
        page.name = name;
        project.model.pages.push_back(page);
        return id;
    }

    // The slices of a whole pass over the pages not shown, with no frame between them.
    static void RunPass(DisplayedProject& project) {
        for (int slice = 0; slice < 1000 && (slice == 0 || project.display.other_pages.under_way); ++slice)
            hmi::RehearseOtherPageFaces(project.model, project.display, project.host);
        ASSERT_FALSE(project.display.other_pages.under_way);
    }

    static void Rehearse(DisplayedProject& project) {
        hmi::RehearsePageFaces(project.model, project.display, project.host);
    }

    // A page rehearsed and the same page not, each changed by `before` ahead of the rehearsal and
    // by `after` between it and the first frame (told which page it changes): their first two
    // frames draw the same; with `copies_all`, the first frame of the rehearsed page records no face.
    struct Sequence {
        const char* what;
        std::function<void(DisplayedProject&, bool rehearsed)> before;
        std::function<void(DisplayedProject&, bool rehearsed)> after;
        bool copies_all;
    };
    static void ExpectFramesAsPainted(const Sequence& sequence) {
        auto rehearsed = MakePage();
        auto painted = MakePage();
        for (DisplayedProject* project : {rehearsed.get(), painted.get()})
            if (sequence.before) sequence.before(*project, project == rehearsed.get());
        Rehearse(*rehearsed);
        ASSERT_GT(rehearsed->display.face_cache.size(), 0u) << sequence.what;
        for (DisplayedProject* project : {rehearsed.get(), painted.get()})
            if (sequence.after) sequence.after(*project, project == rehearsed.get());
        for (const char* frame : {"first frame", "second frame"}) {
            const std::vector<DrawnCorner> from_rehearsal = Frame(*rehearsed);
            if (sequence.copies_all && std::strcmp(frame, "first frame") == 0) {
                EXPECT_EQ(rehearsed->display.face_cache.recorded(), 0u) << sequence.what;
                EXPECT_EQ(rehearsed->display.face_cache.deferred(), 0u) << sequence.what;
            }
            const std::vector<DrawnCorner> from_paint = Frame(*painted);
            ASSERT_GT(from_paint.size(), 1000u) << sequence.what;
            ExpectSameCorners(from_rehearsal, from_paint, (std::string(sequence.what) + ", " + frame).c_str());
        }
    }

    // What the shown context holds of its frames and input: none of it a rehearsal may change.
    struct ShownState {
        int frame_count;
        int windows;
        ImGuiID active;
        ImGuiID hovered;
        ImVec2 mouse;
        bool fonts_locked;
        bool operator==(const ShownState& other) const {
            return frame_count == other.frame_count && windows == other.windows && active == other.active &&
                   hovered == other.hovered && std::memcmp(&mouse, &other.mouse, sizeof mouse) == 0 &&
                   fonts_locked == other.fonts_locked;
        }
    };
    static ShownState Shown() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return {g.FrameCount, g.Windows.Size, g.ActiveId, g.HoveredId, g.IO.MousePos, g.IO.Fonts->Locked};
    }
};

// What widgets owe unless a frame confirms them: every key watched, with its widget and tag, and
// the keys not confirmed since the last frame.
std::vector<std::pair<std::uint64_t, int>> Owed(const hmi::UndrawnWidgets& widgets) {
    hmi::UndrawnWidgets all = widgets;
    hmi::UndrawnWidgets unmarked = widgets;
    std::vector<std::pair<std::uint64_t, int>> owed;
    for (const hmi::UndrawnWidgets::Watched& watched : all.TakeAll())
        owed.emplace_back(watched.key, watched.widget_id * 1000 + watched.tag_id);
    for (const hmi::UndrawnWidgets::Watched& watched : unmarked.TakeUnmarked()) owed.emplace_back(watched.key, -1);
    return owed;
}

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

// A project opened after a frame has shown the runtime page is rehearsed where that frame's canvas
// stood, so the first frame copies its faces unmoved: the very draw data that painting them gives.
TEST_F(FaceRehearsal, APageOpenedAfterAFrameIsRehearsedWhereTheCanvasStood) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    auto rehearsed = MakePage();
    auto painted = MakePage();
    // The project before: a frame of a page without widgets.
    const RecordList<HmiWidget> widgets = rehearsed->model.widgets;
    rehearsed->model.widgets.clear();
    Frame(*rehearsed);
    rehearsed->model.widgets = widgets;
    Rehearse(*rehearsed);
    Frame(*rehearsed);
    EXPECT_EQ(rehearsed->display.face_cache.recorded(), 0u);
    const std::string from_rehearsal = DrawData(*FirstListOfWindow("/hmi_canvas"));
    Frame(*painted);
    const std::string from_paint = DrawData(*FirstListOfWindow("/hmi_canvas"));
    EXPECT_GT(from_paint.size(), 100000u);
    EXPECT_TRUE(from_rehearsal == from_paint) << from_rehearsal.size() << " bytes against " << from_paint.size()
                                              << ", first differing at " << FirstDifference(from_rehearsal, from_paint);
}

// Only the faces are rehearsed: nothing else of the page is asked of the host. A rehearsal asked
// inside a frame, as a project opened from a menu is, while the menu has style variables and
// colours pushed, records the faces the rest of that frame copies once the menu has popped them,
// and leaves the frame as it was. Without a GUI context, or before the fonts are built, it records
// nothing.
TEST_F(FaceRehearsal, RecordsOnlyFacesInsideAFrameToo) {
    auto project = MakePage();
    auto painted = MakePage();
    ImGuiContext* const context = ImGui::GetCurrentContext();
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const std::vector<DrawnCorner> from_paint = Frame(*painted);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("菜单");
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(200, 30, 30, 255));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(20, 200, 30, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1.0f, 1.0f));
    const ShownState shown = Shown();
    const ImVec4 pushed_button = ImGui::GetStyle().Colors[ImGuiCol_Button];
    Rehearse(*project);
    EXPECT_EQ(ImGui::GetCurrentContext(), context);
    EXPECT_TRUE(Shown() == shown) << "inside a frame";
    EXPECT_EQ(context->ColorStack.Size, 2);
    EXPECT_EQ(context->StyleVarStack.Size, 1);
    EXPECT_EQ(std::memcmp(&ImGui::GetStyle().Colors[ImGuiCol_Button], &pushed_button, sizeof pushed_button), 0);
    EXPECT_GT(project->display.face_cache.size(), 300u);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    DrawRuntimePageInFrame(*project);
    EXPECT_EQ(project->display.face_cache.recorded(), 0u) << "the rest of the frame copies every face";
    ImGui::Render();
    ExpectSameCorners(CornersOfWindows("/hmi_canvas"), from_paint, "the frame a rehearsal was asked in");

    project = MakePage();
    ImGui::SetCurrentContext(nullptr);
    Rehearse(*project);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    ImGui::SetCurrentContext(context);
    ImGuiContext* const unbuilt = ImGui::CreateContext();
    ImGui::SetCurrentContext(unbuilt);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 800.0f);
    Rehearse(*project);
    EXPECT_EQ(ImGui::GetCurrentContext(), unbuilt);
    ImGui::DestroyContext(unbuilt);
    ImGui::SetCurrentContext(context);
    EXPECT_EQ(project->display.face_cache.size(), 0u) << "without a context or fonts";

    project->host.calls.clear();
    Rehearse(*project);
    EXPECT_GT(project->display.face_cache.size(), 0u);
    for (const std::string& call : project->host.calls)
        EXPECT_TRUE(call == "RunWidgetAction") << call << ": only what every frame asks unpressed";
    EXPECT_FALSE(project->display.face_cache.rehearsing()) << "the cache draws again after";
}

// Everything of the shown context a rehearsal inside a frame could touch: the style, the stacks
// a window, popup, menu, font or item pushes onto, the current window and its draw list as drawn
// so far, and the frame's input. Two snapshots are equal when the rehearsal changed none of it.
struct ShownSurroundings {
    std::vector<float> style;
    std::vector<ImVec4> colors;
    std::vector<std::uintptr_t> pointers;
    std::vector<int> counts;
    std::vector<float> places;

    static ShownSurroundings Take() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiStyle& s = g.Style;
        ShownSurroundings shot;
        shot.style = {s.Alpha,
                      s.DisabledAlpha,
                      s.WindowPadding.x,
                      s.WindowPadding.y,
                      s.FramePadding.x,
                      s.FramePadding.y,
                      s.ItemSpacing.x,
                      s.ItemSpacing.y,
                      s.ItemInnerSpacing.x,
                      s.WindowRounding,
                      s.FrameRounding,
                      s.FrameBorderSize,
                      s.PopupRounding,
                      s.CurveTessellationTol,
                      s.CircleTessellationMaxError,
                      static_cast<float>(s.AntiAliasedLines),
                      static_cast<float>(s.AntiAliasedLinesUseTex),
                      static_cast<float>(s.AntiAliasedFill)};
        shot.colors.assign(std::begin(s.Colors), std::end(s.Colors));
        const ImGuiWindow* window = g.CurrentWindow;
        const ImDrawList* list = window != nullptr ? window->DrawList : nullptr;
        shot.pointers = {reinterpret_cast<std::uintptr_t>(window),
                         reinterpret_cast<std::uintptr_t>(g.Font),
                         reinterpret_cast<std::uintptr_t>(g.DrawListSharedData.Font),
                         reinterpret_cast<std::uintptr_t>(g.NavWindow),
                         reinterpret_cast<std::uintptr_t>(g.HoveredWindow),
                         reinterpret_cast<std::uintptr_t>(g.IO.Fonts->TexID),
                         reinterpret_cast<std::uintptr_t>(list != nullptr ? list->_CmdHeader.TextureId : nullptr)};
        shot.counts = {g.FrameCount,
                       static_cast<int>(g.WithinFrameScope),
                       g.Windows.Size,
                       g.CurrentWindowStack.Size,
                       g.BeginPopupStack.Size,
                       g.OpenPopupStack.Size,
                       g.FontStack.Size,
                       g.StyleVarStack.Size,
                       g.ColorStack.Size,
                       g.ItemFlagsStack.Size,
                       g.CurrentItemFlags,
                       g.DisabledStackSize,
                       static_cast<int>(g.IO.Fonts->Locked),
                       static_cast<int>(g.ActiveId),
                       static_cast<int>(g.HoveredId),
                       static_cast<int>(g.LastItemData.ID),
                       window != nullptr ? window->IDStack.Size : -1,
                       window != nullptr && !window->IDStack.empty() ? static_cast<int>(window->IDStack.back()) : -1,
                       window != nullptr ? window->DC.ItemWidthStack.Size : -1,
                       window != nullptr ? window->DC.TextWrapPosStack.Size : -1,
                       list != nullptr ? list->CmdBuffer.Size : -1,
                       list != nullptr ? list->VtxBuffer.Size : -1,
                       list != nullptr ? list->IdxBuffer.Size : -1,
                       list != nullptr ? list->_ClipRectStack.Size : -1,
                       list != nullptr ? list->_TextureIdStack.Size : -1,
                       list != nullptr ? static_cast<int>(list->_VtxCurrentIdx) : -1,
                       list != nullptr ? static_cast<int>(list->Flags) : -1};
        shot.places = {g.FontSize,
                       g.FontBaseSize,
                       g.DrawListSharedData.FontSize,
                       g.IO.DisplaySize.x,
                       g.IO.DisplaySize.y,
                       g.IO.MousePos.x,
                       window != nullptr ? window->DC.ItemWidth : 0.0f,
                       window != nullptr ? window->DC.CursorPos.x : 0.0f,
                       window != nullptr ? window->DC.CursorPos.y : 0.0f,
                       window != nullptr ? window->ClipRect.Min.x : 0.0f,
                       window != nullptr ? window->ClipRect.Max.y : 0.0f,
                       list != nullptr ? list->_CmdHeader.ClipRect.x : 0.0f,
                       list != nullptr ? list->_CmdHeader.ClipRect.w : 0.0f};
        return shot;
    }
    bool operator==(const ShownSurroundings& other) const {
        return std::memcmp(style.data(), other.style.data(), style.size() * sizeof(float)) == 0 &&
               std::memcmp(colors.data(), other.colors.data(), colors.size() * sizeof(ImVec4)) == 0 &&
               pointers == other.pointers && counts == other.counts &&
               std::memcmp(places.data(), other.places.data(), places.size() * sizeof(float)) == 0;
    }
};

// A project opened from anywhere a frame can be: a child window, a modal box, a menu of the menu
// bar, with a font, an item width, a clip rectangle or a disabled group pushed. The rehearsal
// leaves all of the shown context as it was, and the page the rest of that frame draws, once the
// surroundings are closed, copies every face and draws what a page not rehearsed paints.
TEST_F(FaceRehearsal, InsideAnySurroundingsTheShownContextAndTheRestOfTheFrameAreAsWithout) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImFontConfig config;
    config.SizePixels = 21.0f;
    ImFont* const other_font = ImGui::GetIO().Fonts->AddFontDefault(&config);
    ImGui::GetIO().Fonts->Build();
    auto painted = MakePage();
    const std::vector<DrawnCorner> from_paint = Frame(*painted);
    struct Surroundings {
        const char* what;
        std::function<void()> open;
        std::function<void()> close;
    };
    const std::vector<Surroundings> cases = {
        {"a child window",
         [] {
             ImGui::Begin("外");
             ImGui::BeginChild("子", ImVec2(300.0f, 200.0f), true);
             ImGui::TextUnformatted("子窗口");
         },
         [] {
             ImGui::EndChild();
             ImGui::End();
         }},
        {"a modal box",
         [] {
             ImGui::OpenPopup("确认");
             ASSERT_TRUE(ImGui::BeginPopupModal("确认", nullptr, ImGuiWindowFlags_AlwaysAutoResize));
             ImGui::Button("打开");
         },
         [] {
             ImGui::CloseCurrentPopup();
             ImGui::EndPopup();
         }},
        {"a menu of the menu bar",
         [] {
             ASSERT_TRUE(ImGui::BeginMainMenuBar());
             ImGui::OpenPopup("文件");
             ASSERT_TRUE(ImGui::BeginMenu("文件"));
             ImGui::MenuItem("新建");
         },
         [] {
             ImGui::CloseCurrentPopup();
             ImGui::EndMenu();
             ImGui::EndMainMenuBar();
         }},
        {"a font, an item width and a clip rectangle pushed",
         [other_font] {
             ImGui::Begin("外");
             ImGui::PushFont(other_font);
             ImGui::PushItemWidth(77.0f);
             ImGui::PushTextWrapPos(120.0f);
             ImGui::PushClipRect(ImVec2(10.0f, 10.0f), ImVec2(50.0f, 40.0f), true);
             ImGui::PushID("行");
             ImGui::TextUnformatted("字体");
         },
         [] {
             ImGui::PopID();
             ImGui::PopClipRect();
             ImGui::PopTextWrapPos();
             ImGui::PopItemWidth();
             ImGui::PopFont();
             ImGui::End();
         }},
        // A disabled group fades the alpha outside the style stack; an alpha pushed inside it or
        // around it is on the stack.
        {"a disabled group",
         [] {
             ImGui::Begin("外");
             ImGui::BeginDisabled(true);
             ImGui::Button("最近工程");
         },
         [] {
             ImGui::EndDisabled();
             ImGui::End();
         }},
        {"an alpha pushed inside a disabled group",
         [] {
             ImGui::Begin("外");
             ImGui::BeginDisabled(true);
             ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
             ImGui::Button("最近工程");
         },
         [] {
             ImGui::PopStyleVar();
             ImGui::EndDisabled();
             ImGui::End();
         }},
        {"a disabled group inside a pushed alpha",
         [] {
             ImGui::Begin("外");
             ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
             ImGui::BeginDisabled(true);
             ImGui::Button("最近工程");
         },
         [] {
             ImGui::EndDisabled();
             ImGui::PopStyleVar();
             ImGui::End();
         }},
    };
    for (const Surroundings& surroundings : cases) {
        auto project = MakePage();
        ImGui::GetIO().MousePos = ImVec2(-1000.0f, -1000.0f);
        ImGui::NewFrame();
        surroundings.open();
        const ShownSurroundings before = ShownSurroundings::Take();
        Rehearse(*project);
        EXPECT_TRUE(ShownSurroundings::Take() == before) << surroundings.what;
        EXPECT_GT(project->display.face_cache.size(), 300u) << surroundings.what;
        surroundings.close();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        DrawRuntimePageInFrame(*project);
        EXPECT_EQ(project->display.face_cache.recorded(), 0u) << surroundings.what << ": every face copied";
        ImGui::Render();
        ExpectSameCorners(CornersOfWindows("/hmi_canvas"), from_paint, surroundings.what);
    }
}

// The shown context's surroundings a face's key holds reach the rehearsal's context, the page
// rehearsed is the one the next frame shows, the faces rehearsed are kept as a frame's are, and a
// second rehearsal before values change leaves the frames after drawing what the page not
// rehearsed draws.
TEST_F(FaceRehearsal, FramesAfterARehearsalDrawAsPaintedWhateverCameBetween) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const std::vector<Sequence> sequences = {
        {"a font scale", [](DisplayedProject&, bool) { ImGui::GetIO().FontGlobalScale = 1.3f; }, nullptr, true},
        {"another default font",
         [](DisplayedProject&, bool) {
             ImGuiIO& io = ImGui::GetIO();
             if (io.FontDefault != nullptr) return;
             ImFontConfig config;
             config.SizePixels = 19.0f;
             io.FontDefault = io.Fonts->AddFontDefault(&config);
             io.Fonts->Build();
         },
         nullptr, true},
        // The page shown is the one a frame opens: the first the operator may open, when the current
        // one is gone or above the operator's role.
        {"the current page gone", [](DisplayedProject& project, bool) { project.model.current_page_id = 9; }, nullptr,
         true},
        {"the current page above the operator's role",
         [](DisplayedProject& project, bool) {
             project.model.current_page_id = 2;
             project.model.pages[1].required_role = 3;
             project.host.role = 2;
         },
         nullptr, true},
        // No budget bounds a rehearsal, and the faces it records count as drawn: a frame under a
        // budget of one face, or one that forgets faces long undrawn, copies them all.
        {"a budget of one face a frame",
         [](DisplayedProject& project, bool rehearsed) {
             if (rehearsed) project.display.face_cache.SetRecordingBudget(1, std::numeric_limits<std::int64_t>::max());
         },
         nullptr, true},
        {"the first frame one that forgets faces long undrawn",
         [](DisplayedProject& project, bool) {
             for (int frame = 1; frame < 300; ++frame) project.display.face_cache.NextFrame();
         },
         nullptr, true},
        {"rehearsed twice, then values changed", nullptr,
         [](DisplayedProject& project, bool rehearsed) {
             if (rehearsed) Rehearse(project);
             project.model.tags[0].value = 8.0;
             project.model.tags[1].text_value = "批次B";
         },
         false},
    };
    for (const Sequence& sequence : sequences) {
        ExpectFramesAsPainted(sequence);
        ImGui::GetIO().FontGlobalScale = 1.0f;
        ImGui::GetIO().FontDefault = nullptr;
    }
}

// A blinking symbol without the host's animation clock follows the GUI's time: the rehearsal sees
// the time the next frame will, between frames or inside one, so that frame copies its face in
// either half of the blink.
TEST_F(FaceRehearsal, ABlinkingSymbolIsRehearsedAtTheTimeOfTheFrameThatShowsIt) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // The last: half a frame before the blink's half turns, in the frame that shows it.
    const double dt = ImGui::GetIO().DeltaTime;
    for (const double time : {0.2, 0.7, 12.9, 0.5 - 1.5 * dt}) {
        for (const bool inside : {false, true}) {
            auto project = std::make_unique<DisplayedProject>();
            HmiProjectModel& model = project->model;
            HmiPage page;
            page.id = 1;
            page.name = "主页";
            model.pages = {page};
            model.current_page_id = 1;
            HmiWidget blinking;
            blinking.id = 1;
            blinking.page_id = 1;
            blinking.type = kHmiWidgetImage;
            blinking.vector_symbol = 5;
            blinking.vector_fill = true;
            blinking.animation_mode = 2;
            blinking.animation_always = true;
            blinking.animation_period_ms = 1000;
            blinking.x = blinking.y = 40.0f;
            blinking.width = blinking.height = 80.0f;
            model.widgets.push_back(blinking);
            ImGui::GetCurrentContext()->Time = time;
            if (inside) {
                ImGui::NewFrame();
                ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
                Rehearse(*project);
                DrawRuntimePageInFrame(*project);
                ImGui::Render();
            } else {
                Rehearse(*project);
                Frame(*project);
            }
            EXPECT_EQ(project->display.face_cache.recorded(), 0u) << time << (inside ? " inside a frame" : "");
            EXPECT_EQ(project->display.face_cache.size(), 1u);
        }
    }
}

// A project at the ends: no page at all, a page without widgets, a page of one widget. The
// rehearsal records what there is, leaves the shown context as it was, and the frames after draw
// what the project not rehearsed paints.
TEST_F(FaceRehearsal, AProjectOfNoPageNoWidgetOrOneWidgetIsRehearsedAsItIs) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    struct Case {
        const char* what;
        std::function<void(HmiProjectModel&)> shape;
        std::size_t faces;
    };
    const std::vector<Case> cases = {
        {"no page",
         [](HmiProjectModel& model) {
             model.pages.clear();
             model.widgets = std::vector<HmiWidget>();
             model.current_page_id = 0;
         },
         0},
        {"a page without widgets", [](HmiProjectModel& model) { model.widgets = std::vector<HmiWidget>(); }, 0},
        {"a page of one widget",
         [](HmiProjectModel& model) { model.widgets = std::vector<HmiWidget>{model.widgets[1]}; }, 1},
    };
    for (const Case& c : cases) {
        auto rehearsed = MakePage();
        auto painted = MakePage();
        c.shape(rehearsed->model);
        c.shape(painted->model);
        const ShownState shown = Shown();
        Rehearse(*rehearsed);
        EXPECT_TRUE(Shown() == shown) << c.what;
        EXPECT_EQ(rehearsed->display.face_cache.size(), c.faces) << c.what;
        for (const char* frame : {"first frame", "second frame"}) {
            const std::vector<DrawnCorner> from_rehearsal = Frame(*rehearsed);
            EXPECT_EQ(rehearsed->display.face_cache.recorded(), 0u) << c.what << ", " << frame;
            ExpectSameCorners(from_rehearsal, Frame(*painted), (std::string(c.what) + ", " + frame).c_str());
        }
    }
}

// A momentary button held and a value entry open as the page is rehearsed stay so: the rehearsal
// neither confirms nor takes what they owe, leaves the shown context's frames, windows, items and
// pointer alone, and the next frame, the button still held, writes no release.
TEST_F(FaceRehearsal, AHeldButtonAndAnOpenEntryStayAsTheyWere) {
    auto project = MakePage();
    // One widget of each kind, the pointer over the button alone.
    while (project->model.widgets.size() > 12) project->model.widgets.pop_back();
    HmiWidget& button = project->model.widgets[3];
    ASSERT_EQ(button.type, kHmiWidgetButton);
    button.button_action = 3;
    HmiWidget& entry = project->model.widgets[4];
    ASSERT_EQ(entry.type, kHmiWidgetNumericDisplay);
    Frame(*project);
    const ImGuiWindow* canvas = nullptr;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(window->Name, "/hmi_canvas") != nullptr && std::strstr(window->Name, "/group") == nullptr)
            canvas = window;
    ASSERT_NE(canvas, nullptr);
    const ImVec2 over_button(canvas->Pos.x + button.x + 120.0f, canvas->Pos.y + button.y + 30.0f);
    Frame(*project, over_button, true);
    entry.input_open = entry.input_ready = true;
    project->display.open_entries.Watch(static_cast<std::uint64_t>(entry.id), entry.id, 0);
    Frame(*project, over_button, true);
    ASSERT_EQ(project->model.tags[0].value, 1.0) << "the button pressed";
    const auto held = Owed(project->display.held_presses);
    const auto open = Owed(project->display.open_entries);
    ASSERT_FALSE(held.empty());
    ASSERT_FALSE(open.empty());
    const ShownState shown = Shown();
    project->host.calls.clear();

    Rehearse(*project);
    EXPECT_GT(project->display.face_cache.size(), 0u);
    EXPECT_EQ(Owed(project->display.held_presses), held);
    EXPECT_EQ(Owed(project->display.open_entries), open);
    EXPECT_TRUE(Shown() == shown);
    EXPECT_TRUE(entry.input_open && entry.input_ready);
    for (const std::string& call : project->host.calls) EXPECT_EQ(call, "RunWidgetAction");

    Frame(*project, over_button, true);
    for (const std::string& call : project->host.calls) EXPECT_NE(call, "WriteTagValue");
    EXPECT_EQ(Owed(project->display.held_presses), held);
    EXPECT_TRUE(entry.input_open);
}

// The cache rehearsing: a face is recorded once for all the widgets alike and drawn nowhere; a face
// the cache never keeps (an id out of its range, a place off every screen) is not even painted, one
// too large to keep is painted and let go. The frame after copies every face kept and draws what a
// cache not rehearsed draws.
TEST_F(FaceRehearsal, TheCacheRehearsingPaintsEachLookOnceAndDrawsNothing) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::NewFrame();
    const auto box = [](ImDrawList& list, ImVec2 at) {
        list.AddRectFilled(at, ImVec2(at.x + 80.0f, at.y + 30.0f), 0xff2080f0u, 6.0f);
        list.AddText(ImVec2(at.x + 4.0f, at.y + 4.0f), 0xffffffffu, "Ab12");
    };
    const auto ring = [](ImDrawList& list, ImVec2 at) {
        list.AddCircle(ImVec2(at.x + 20.0f, at.y + 20.0f), 15.5f, 0xff00ff00u, 0, 2.0f);
    };
    const auto too_large = [](ImDrawList& list, ImVec2 at) {
        for (int k = 0; k < 17000; ++k)
            list.AddRectFilled(at, ImVec2(at.x + static_cast<float>(k % 50), at.y + 5.0f), 0xff203040u);
    };
    struct Face {
        int id;
        ImVec2 at;
        std::function<void(ImDrawList&, ImVec2)> paint;
        bool kept;
    };
    std::vector<Face> faces;
    for (int id = 1; id <= 40; ++id)
        faces.push_back({id, ImVec2(static_cast<float>(id * 29 % 1000), static_cast<float>(id * 17 % 700)), box, true});
    faces.push_back({0, ImVec2(5.0f, 5.0f), ring, true});
    faces.push_back({65535, ImVec2(500.0f, 300.25f), ring, true});
    faces.push_back({-3, ImVec2(10.0f, 10.0f), box, false});
    faces.push_back({65536, ImVec2(10.0f, 10.0f), box, false});
    faces.push_back({41, ImVec2(std::nanf(""), 10.0f), box, false});
    faces.push_back({42, ImVec2(1.0e6f, 10.0f), box, false});
    faces.push_back({43, ImVec2(50.0f, 50.0f), too_large, false});

    struct Canvas {
        hmi::FaceCache cache;
        ImDrawList list{ImGui::GetDrawListSharedData()};
        int paints = 0;
        int kept_paints = 0;
        void Begin() {
            cache.NextFrame();
            list._ResetForNewFrame();
            list.Flags =
                ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
            list.PushClipRect(ImVec2(0, 0), ImVec2(1280, 800), false);
            list.PushTextureID(ImGui::GetIO().Fonts->TexID);
            paints = kept_paints = 0;
        }
        void Draw(const Face& face) {
            cache.StartKey().Add(face.paint.target_type().hash_code());
            cache.Draw(list, face.id, face.at, [&](ImDrawList& into) {
                ++paints;
                if (face.kept) ++kept_paints;
                face.paint(into, face.at);
            });
        }
    };
    Canvas rehearsed;
    Canvas painted;
    rehearsed.Begin();
    rehearsed.cache.SetRehearsing(true);
    for (const Face& face : faces) rehearsed.Draw(face);
    rehearsed.cache.SetRehearsing(false);
    EXPECT_EQ(rehearsed.list.VtxBuffer.Size, 0) << "drawn while rehearsing";
    EXPECT_EQ(rehearsed.list.IdxBuffer.Size, 0) << "drawn while rehearsing";
    EXPECT_EQ(rehearsed.paints, 3) << "a box, a ring and the face too large";
    EXPECT_EQ(rehearsed.cache.size(), 42u);

    rehearsed.Begin();
    painted.Begin();
    for (const Face& face : faces) {
        // A face at no place draws nothing to compare.
        if (std::isnan(face.at.x)) continue;
        rehearsed.Draw(face);
        painted.Draw(face);
    }
    EXPECT_EQ(rehearsed.kept_paints, 0);
    EXPECT_EQ(rehearsed.cache.deferred(), 0u);
    std::vector<DrawnCorner> from_rehearsal;
    std::vector<DrawnCorner> from_paint;
    AddCornersOfList(rehearsed.list, from_rehearsal);
    AddCornersOfList(painted.list, from_paint);
    ASSERT_GT(from_paint.size(), 1000u);
    ExpectSameCorners(from_rehearsal, from_paint, "the frame after a rehearsal");
    ImGui::EndFrame();
}

// Frames of an empty page "其他" (4), each followed by what the runtime does before the next frame:
// a slice of the faces of the pages not shown. Then a switch to the page of faces. The frame that
// shows it copies every face the slices kept, still after the empty page has shown for four times
// the frames an undrawn face is kept, into room the canvas's list was given when the pass ended, and
// draws what the page painted without them draws; a value changed since the slices records only the
// faces showing it. Without slices, the switch paints the page and grows the list.
TEST_F(FaceRehearsal, SlicesBetweenFramesRecordThePagesNotShownSoThatASwitchCopiesThem) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    struct Case {
        const char* what;
        bool slices;
        std::int64_t slice_nanoseconds;
        std::uint64_t frames_away;
        std::function<void(DisplayedProject&)> before_switch;
        bool copies_all;
        // Whether the switch's frame leaves the canvas list's buffers where they were; not told where
        // faces painted again ask for room as they go.
        std::optional<bool> room_kept;
    };
    const auto none = [](DisplayedProject&) {};
    constexpr std::int64_t kSlice = hmi::kOtherPagesSliceNanoseconds;
    const std::vector<Case> cases = {
        {"the slices done", true, kSlice, 0, none, true, true},
        {"slices of no time, a face each", true, 0, 0, none, true, true},
        {"four times the frames an undrawn face is kept", true, kSlice, 4 * hmi::FaceCache::kKeptFrames, none, true,
         true},
        {"a value changed since", true, kSlice, 0, [](DisplayedProject& project) { project.model.tags[0].value = 7.5; },
         false, std::nullopt},
        {"no slice", false, kSlice, 0, none, false, false},
    };
    for (const Case& c : cases) {
        // Each case's canvas list starts without room, as in a program just started.
        if (ImDrawList* canvas = const_cast<ImDrawList*>(FirstListOfWindow("/hmi_canvas"))) {
            canvas->VtxBuffer.clear();
            canvas->IdxBuffer.clear();
        }
        auto ahead = MakePage();
        auto painted = MakePage();
        ahead->model.current_page_id = AddEmptyPage(*ahead, 4, "其他");
        // The most faces one slice recorded.
        std::size_t most_in_a_slice = 0;
        // The calls that recorded faces and also readied the canvas's list for a page.
        int slices_with_room = 0;
        const auto frame_then_slice = [&] {
            Frame(*ahead);
            const std::size_t before = ahead->display.face_cache.rehearsed();
            const ImDrawList* canvas = FirstListOfWindow("/hmi_canvas");
            const void* vertices_before = canvas != nullptr ? canvas->VtxBuffer.Data : nullptr;
            const std::size_t written_before = ahead->display.other_pages.room_writing.vertices.bytes;
            if (c.slices) hmi::RehearseOtherPageFaces(ahead->model, ahead->display, ahead->host, c.slice_nanoseconds);
            const std::size_t recorded = ahead->display.face_cache.rehearsed() - before;
            most_in_a_slice = std::max(most_in_a_slice, recorded);
            if (recorded > 0 && canvas != nullptr &&
                (canvas->VtxBuffer.Data != vertices_before ||
                 ahead->display.other_pages.room_writing.vertices.bytes != written_before))
                ++slices_with_room;
        };
        frame_then_slice();
        int frames = 1;
        for (; ahead->display.other_pages.under_way && frames < 1000; ++frames) frame_then_slice();
        EXPECT_FALSE(ahead->display.other_pages.under_way) << c.what << ": the pass ends";
        // The room made for the page is written a step at a call.
        EXPECT_EQ(ahead->display.other_pages.room_pending, c.slices) << c.what;
        for (int call = 0; call < 100 && ahead->display.other_pages.room_pending; ++call) frame_then_slice();
        EXPECT_FALSE(ahead->display.other_pages.room_pending) << c.what;
        EXPECT_EQ(slices_with_room, 0) << c.what << ": a call records a slice or readies the room, not both";
        // A slice out of time stops after the face it recorded, however long that one took.
        if (c.slice_nanoseconds == 0) EXPECT_EQ(most_in_a_slice, 1u) << c.what;
        const std::size_t rehearsed = ahead->display.face_cache.rehearsed();
        for (std::uint64_t frame = 0; frame < c.frames_away; ++frame) frame_then_slice();
        EXPECT_EQ(ahead->display.face_cache.rehearsed(), rehearsed)
            << c.what << ": no face forgotten and recorded again";
        const std::size_t kept = ahead->display.face_cache.size();
        EXPECT_EQ(kept > 300u, c.slices) << c.what;
        c.before_switch(*ahead);
        c.before_switch(*painted);
        ahead->model.current_page_id = 1;
        const ImDrawList* canvas = FirstListOfWindow("/hmi_canvas");
        ASSERT_NE(canvas, nullptr);
        const ImDrawVert* vertices_before = canvas->VtxBuffer.Data;
        const ImDrawIdx* indices_before = canvas->IdxBuffer.Data;
        const std::vector<DrawnCorner> from_slices = Frame(*ahead);
        // The room made after the pass: the switch writes into memory written before it.
        if (c.room_kept)
            EXPECT_EQ(canvas->VtxBuffer.Data == vertices_before && canvas->IdxBuffer.Data == indices_before,
                      *c.room_kept)
                << c.what;
        const std::size_t recorded = ahead->display.face_cache.recorded();
        if (c.copies_all)
            EXPECT_EQ(recorded, 0u) << c.what;
        else
            EXPECT_GT(recorded, 0u) << c.what;
        if (c.slices) EXPECT_LT(recorded, kept / 2) << c.what << ": most faces copied";
        const std::vector<DrawnCorner> from_paint = Frame(*painted);
        ASSERT_GT(from_paint.size(), 3000u) << c.what;
        ExpectSameCorners(from_slices, from_paint, c.what);
    }
}

// A value entry left open on the page switched from closes in the frame after the switch: the
// slices, which rehearse that page, never confirm it.
TEST_F(FaceRehearsal, SlicesOfThePageLeftKeepNoValueEntryOfItOpen) {
    auto project = MakePage();
    while (project->model.widgets.size() > 12) project->model.widgets.pop_back();
    const int other = AddEmptyPage(*project, 4, "其他");
    HmiWidget& entry = project->model.widgets[4];
    ASSERT_EQ(entry.type, kHmiWidgetNumericDisplay);
    Frame(*project);
    entry.input_open = entry.input_ready = true;
    project->display.open_entries.Watch(static_cast<std::uint64_t>(entry.id), entry.id, 0);
    Frame(*project);
    ASSERT_TRUE(entry.input_open);
    project->model.current_page_id = other;
    // The pass over the page left, as far as it goes, between the frames around the switch.
    project->display.other_pages = {};
    RunPass(*project);
    EXPECT_GT(project->display.face_cache.size(), 0u);
    Frame(*project);
    EXPECT_FALSE(entry.input_open) << "closed as undrawn";
    EXPECT_TRUE(project->display.open_entries.Empty());
}

// A pass over pages not shown, every kind of widget on them acting as operators work them (held
// momentary buttons, click actions, switches, navigation, value entries, direct addresses): it
// writes no tag, runs no action nor page event, brings no tag in line, and leaves each widget's
// record and what the display owes as they were.
TEST_F(FaceRehearsal, APassOverThePagesNotShownActsOnNothing) {
    auto project = MakePage();
    const int other = AddEmptyPage(*project, 4, "其他");
    for (std::size_t w = 0; w < project->model.widgets.size(); ++w) {
        HmiWidget& widget = project->model.widgets[w];
        if (widget.page_id != 1) continue;
        widget.page_id = other;
        if (widget.type == kHmiWidgetButton) widget.button_action = static_cast<int>(w % 6);
        if (widget.type == kHmiWidgetImage || widget.type == kHmiWidgetToggleSwitch)
            widget.click_action = static_cast<int>(w % 12);
        widget.direct_address = w % 9 == 0;
    }
    Frame(*project);
    const std::vector<HmiWidget> widgets = project->model.widgets;
    const std::vector<HmiTag> tags = project->model.tags;
    const int entered = project->host.EnteredPage();
    project->host.calls.clear();
    RunPass(*project);
    ASSERT_GT(project->display.face_cache.rehearsed(), 100u);
    for (const std::string& call : project->host.calls)
        EXPECT_EQ(call, "RunWidgetAction") << "only what every frame asks unpressed";
    EXPECT_TRUE(project->model.widgets == widgets);
    EXPECT_TRUE(project->model.tags == tags);
    EXPECT_EQ(project->host.EnteredPage(), entered);
    EXPECT_TRUE(project->display.held_presses.Empty());
    EXPECT_TRUE(project->display.open_entries.Empty());
}

// The widgets of a popup shown are left to the frames that draw them in its canvas, at its place:
// the slices record only those of the pages neither shows.
TEST_F(FaceRehearsal, SlicesLeaveThePopupShownToItsFrames) {
    std::size_t rehearsed[2] = {};
    for (const bool popup_shown : {false, true}) {
        auto project = MakePage();
        while (project->model.widgets.size() > 12) project->model.widgets.pop_back();
        project->model.current_page_id = AddEmptyPage(*project, 4, "其他");
        const int popup = AddEmptyPage(*project, 5, "参数");
        project->model.pages.back().popup = true;
        for (std::size_t w = 0; w < 6; ++w) project->model.widgets[w].page_id = popup;
        project->host.SetPopupPage(popup);
        project->host.SetPopupVisible(popup_shown);
        Frame(*project);
        RunPass(*project);
        rehearsed[popup_shown] = project->display.face_cache.rehearsed();
    }
    EXPECT_GT(rehearsed[true], 0u) << "the page neither shows";
    EXPECT_LT(rehearsed[true], rehearsed[false]) << "the popup's faces left to its frames";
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
