#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/vector_symbols.h"
#include "editor/designer_rehearsal.h"
#include "editor/designer_test_host.h"
#include "editor/designer_window.h"
#include "editor/editor_state.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "support/spread_widgets.h"
#include "support/window_corners.h"

namespace {

// A page of every kind of widget the designer shows, drawn by a designer that keeps its previews
// across frames and by a fresh one that paints and records every preview anew: after each way a preview can
// change, both must give the renderer the same triangles. The headless font has no Chinese
// glyphs, so changed texts are Latin.
class DesignerFacesTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        cached = MakePage();
    }
    void TearDown() override {
        cached.reset();
        HeadlessGuiTest::TearDown();
    }

    static std::unique_ptr<DesignerPage> MakePage() {
        auto page = std::make_unique<DesignerPage>();
        page->widgets.clear();
        page->current_page_id = page->pages.front().id;
        page->editor.canvas_fit_frames = 0;
        page->editor.designer_zoom = 0.8f;
        // Every face is recorded in the frame it is first drawn, however slow this run: a face left
        // to a later frame keeps a clip rectangle its copy drops, and the two are compared exactly.
        page->host.display.designer_faces.SetRecordingBudget(std::numeric_limits<std::size_t>::max(),
                                                             std::numeric_limits<std::int64_t>::max());
        HmiTag number;
        number.id = 1;
        number.name = "温度";
        number.source = kHmiSourceInternal;
        HmiTag text = number;
        text.id = 2;
        text.value_type = kHmiValueString;
        text.text_value = "Batch 1";
        page->tags = {number, text};
        HmiLocalizedText entry;
        entry.id = 1;
        entry.key = "start";
        entry.chinese = "Go";
        entry.english = "Start";
        page->localized_texts = {entry};
        const int kinds[] = {kHmiWidgetText,     kHmiWidgetNumericDisplay,  kHmiWidgetNumericInput,
                             kHmiWidgetLamp,     kHmiWidgetButton,          kHmiWidgetToggleSwitch,
                             kHmiWidgetMeter,    kHmiWidgetProgressBar,     kHmiWidgetGroupBox,
                             kHmiWidgetImage,    kHmiWidgetVisionStart,     kHmiWidgetVisionStop,
                             kHmiWidgetAlarmBox, kHmiWidgetVisionStartStop, kHmiWidgetSystemTime,
                             kHmiWidgetImage,    kHmiWidgetButton,          kHmiWidgetNumericDisplay};
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            HmiWidget widget;
            widget.id = static_cast<int>(k) + 1;
            widget.page_id = page->current_page_id;
            widget.type = kinds[k];
            widget.tag_id = k == 2 ? 2 : 1;
            widget.x = 20.0f + 170.0f * static_cast<float>(k % 6);
            widget.y = 40.0f + 110.0f * static_cast<float>(k / 6);
            widget.width = 140.0f;
            widget.height = 70.0f;
            widget.maximum = 10.0;
            widget.text = "Widget " + std::to_string(k);
            widget.follow_theme = k % 3 == 1;
            widget.vector_symbol = k == 9 ? 5 : -1;
            widget.vector_fill = true;
            page->widgets.push_back(widget);
        }
        // Some show a unit, a direct address and a string-table text.
        HmiWidget& with_unit = page->widgets[1];
        with_unit.show_unit = true;
        with_unit.unit = "℃";
        HmiWidget& direct = page->widgets[16];
        direct.direct_address = true;
        direct.read_area = "M";
        direct.read_address = 12;
        page->widgets[17].state_display = true;
        page->widgets[0].text_resource_id = 1;
        page->widgets[4].text_resource_id = 1;
        page->widgets[4].state_texts[0].clear();
        page->next_widget_id = static_cast<int>(std::size(kinds)) + 1;
        return page;
    }

    // The canvas's triangles after one frame of `page` with the pointer at `mouse`.
    static std::vector<DrawnCorner> Frame(DesignerPage& page, ImVec2 mouse = ImVec2(-1000.0f, -1000.0f),
                                          bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
        bool modified = false;
        page.BeginEdit();
        hmi::DrawDesigner(page, page.editor, page.host, modified);
        ImGui::Render();
        if (!down) page.CommitEdit();
        return CornersOfWindows("/hmi_design_surface");
    }

    // The cached designer's next frame against one recorded from scratch with the same records and
    // view.
    void ExpectSameAsFreshPaint(const char* what) {
        const std::vector<DrawnCorner> replayed = Frame(*cached);
        auto fresh = FreshCopy();
        // Its first frame records, its second copies as the cached one does.
        Frame(*fresh);
        const std::vector<DrawnCorner> painted = Frame(*fresh);
        ExpectSameCorners(replayed, painted, what);
    }

    // A designer with nothing recorded showing the cached one's records and view.
    std::unique_ptr<DesignerPage> FreshCopy() const {
        auto fresh = MakePage();
        fresh->widgets = cached->widgets;
        fresh->tags = cached->tags;
        fresh->localized_texts = cached->localized_texts;
        fresh->runtime_language = cached->runtime_language;
        fresh->editor.designer_zoom = cached->editor.designer_zoom;
        fresh->editor.designer_pan_x = cached->editor.designer_pan_x;
        fresh->editor.designer_pan_y = cached->editor.designer_pan_y;
        fresh->editor.selected_widget_ids = cached->editor.selected_widget_ids;
        fresh->editor.primary_widget_id = cached->editor.primary_widget_id;
        return fresh;
    }

    HmiWidget& Widget(int id) { return cached->widgets[static_cast<std::size_t>(id - 1)]; }

    // Every widget's record, changed by `change`.
    void ForAll(const std::function<void(HmiWidget&)>& change) {
        for (HmiWidget& w : cached->widgets.MutableAll()) change(w);
    }

    // The screen point of a design point at the cached designer's current view, read from the
    // canvas child's corner.
    ImVec2 Screen(float x, float y) const {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (std::strstr(window->Name, "/hmi_design_surface") == nullptr) continue;
            const ImVec2 corner = window->DC.CursorStartPos;
            return ImVec2(corner.x + cached->editor.designer_pan_x + cached->editor.designer_zoom * x,
                          corner.y + cached->editor.designer_pan_y + cached->editor.designer_zoom * y);
        }
        return ImVec2(-1.0f, -1.0f);
    }

    std::unique_ptr<DesignerPage> cached;
};

// The designer's first frame of a page records its previews, and the frames after copy them.
TEST_F(DesignerFacesTest, PreviewsAreRecordedInTheirFirstFrameAndCopiedAfter) {
    hmi::FaceCache& faces = cached->host.display.designer_faces;
    faces.SetRecordingBudget(std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::int64_t>::max());
    const std::vector<DrawnCorner> first = Frame(*cached);
    // Every widget but the picture and the alarm table, which are drawn live.
    EXPECT_EQ(faces.size(), cached->widgets.size() - 2);
    EXPECT_EQ(faces.deferred(), 0u);
    ExpectSameCorners(Frame(*cached), first, "copied after recording");
    ExpectSameAsFreshPaint("unchanged");
}

// A project opened while the designer shows: its page's previews are rehearsed for the canvas of
// the designer's last frame, at the zoom and pan that the next frame shows the page at (fitted, as an
// open leaves the state, or as kept), so the first frame records none and draws what the page not
// rehearsed paints; the editor's state is left as it was. Before the designer's first frame there
// is no canvas, and nothing is rehearsed.
TEST_F(DesignerFacesTest, APageRehearsedAsItOpensIsCopiedByItsFirstFrame) {
    struct Case {
        const char* what;
        bool fitted;
    };
    for (const Case& c : {Case{"fitted as an open leaves it", true}, Case{"at the zoom and pan kept", false}}) {
        auto rehearsed = MakePage();
        auto painted = MakePage();
        hmi::RehearseDesignerFaces(*rehearsed, rehearsed->editor, rehearsed->host);
        EXPECT_EQ(rehearsed->host.display.designer_faces.size(), 0u) << "no canvas yet";
        Frame(*cached);
        for (DesignerPage* page : {rehearsed.get(), painted.get()}) {
            page->editor.designer_canvas_x = cached->editor.designer_canvas_x;
            page->editor.designer_canvas_y = cached->editor.designer_canvas_y;
            page->editor.designer_canvas_width = cached->editor.designer_canvas_width;
            page->editor.designer_canvas_height = cached->editor.designer_canvas_height;
            page->editor.designer_zoom = c.fitted ? 0.0f : 1.3f;
            page->editor.designer_pan_x = c.fitted ? 0.0f : 35.5f;
            page->editor.designer_pan_y = c.fitted ? 0.0f : -12.0f;
            page->editor.canvas_fit_frames = c.fitted ? 3 : 0;
        }
        hmi::RehearseDesignerFaces(*rehearsed, rehearsed->editor, rehearsed->host);
        EXPECT_EQ(rehearsed->host.display.designer_faces.size(), rehearsed->widgets.size() - 2) << c.what;
        EXPECT_EQ(rehearsed->editor.designer_zoom, painted->editor.designer_zoom) << c.what;
        EXPECT_EQ(rehearsed->editor.canvas_fit_frames, painted->editor.canvas_fit_frames) << c.what;
        for (const char* frame : {"first frame", "second frame"}) {
            const std::vector<DrawnCorner> from_rehearsal = Frame(*rehearsed);
            if (std::strcmp(frame, "first frame") == 0) {
                EXPECT_EQ(rehearsed->host.display.designer_faces.recorded(), 0u) << c.what;
            }
            const std::vector<DrawnCorner> from_paint = Frame(*painted);
            ASSERT_GT(from_paint.size(), 100u) << c.what;
            ExpectSameCorners(from_rehearsal, from_paint, (std::string(c.what) + ", " + frame).c_str());
        }
    }
}

// What of the editor's state and the page's records a rehearsal could change: the designer's
// selection, view, canvas and gesture, and the colours a widget following the theme wears while
// it is drawn.
std::vector<double> DesignerStateOf(const DesignerPage& page) {
    const hmi::EditorState& s = page.editor;
    std::vector<double> values = {static_cast<double>(s.selected_widget_ids.size()),
                                  static_cast<double>(s.primary_widget_id),
                                  s.designer_zoom,
                                  s.designer_pan_x,
                                  s.designer_pan_y,
                                  static_cast<double>(s.canvas_fit_frames),
                                  s.designer_canvas_x,
                                  s.designer_canvas_y,
                                  s.designer_canvas_width,
                                  s.designer_canvas_height,
                                  static_cast<double>(s.designer_drag_mode),
                                  s.designer_drag_start_x,
                                  s.designer_drag_start_y,
                                  static_cast<double>(s.designer_drag_copies.size()),
                                  static_cast<double>(s.designer_reveal_widget_id),
                                  static_cast<double>(s.designer_message.size()),
                                  static_cast<double>(page.current_page_id)};
    for (const int id : s.selected_widget_ids) values.push_back(id);
    for (const HmiWidget& widget : page.widgets)
        values.insert(values.end(), {static_cast<double>(widget.background), static_cast<double>(widget.foreground),
                                     static_cast<double>(widget.state_backgrounds[0]), widget.x, widget.y});
    return values;
}

// A rehearsal for the canvas of the last frame, whatever the page and view are: the frames after
// draw what a page not rehearsed paints, the first copying every preview where the canvas and view
// are as the rehearsal took them, and the editor's state and the records are left as they were.
TEST_F(DesignerFacesTest, ARehearsalAtTheEndsOfViewAndPageLeavesTheFramesAsPainted) {
    Frame(*cached);
    const auto fitted = [](DesignerPage& page) {
        page.editor.designer_zoom = 0.0f;
        page.editor.canvas_fit_frames = 3;
    };
    const auto kept = [](float zoom, float pan_x, float pan_y) {
        return [=](DesignerPage& page) {
            page.editor.designer_zoom = zoom;
            page.editor.designer_pan_x = pan_x;
            page.editor.designer_pan_y = pan_y;
            page.editor.canvas_fit_frames = 0;
        };
    };
    struct Case {
        const char* what;
        std::function<void(DesignerPage&)> prepare;
        bool copies_all;
        bool rehearses;
    };
    const std::vector<Case> cases = {
        {"a canvas since resized",
         [&](DesignerPage& page) {
             fitted(page);
             page.editor.designer_canvas_width += 300.0f;
             page.editor.designer_canvas_height -= 200.0f;
         },
         false, true},
        {"a page over underlay pages",
         [&](DesignerPage& page) {
             fitted(page);
             HmiPage under = page.pages.front();
             for (const int id : {41, 42}) {
                 under.id = id;
                 page.pages.push_back(under);
             }
             page.pages.front().underlay_bottom = 41;
             page.pages.front().underlay_top = 42;
             auto& widgets = page.widgets.MutableAll();
             for (std::size_t k = 0; k < 8; ++k) widgets[k].page_id = k % 2 == 0 ? 41 : 42;
         },
         true, true},
        {"widgets off the canvas, some with units",
         [&](DesignerPage& page) {
             kept(1.0f, 20.0f, 20.0f)(page);
             auto& widgets = page.widgets.MutableAll();
             for (std::size_t k = 0; k < widgets.size(); k += 2) {
                 widgets[k].x = k % 4 == 0 ? -400.0f : 5000.0f;
                 widgets[k].show_unit = true;
                 widgets[k].unit = "mm";
             }
             widgets[3].y = -900.0f;
         },
         true, true},
        {"kept at the least zoom", kept(0.1f, -15.25f, 3.5f), true, true},
        {"kept at the greatest zoom", kept(4.0f, -300.0f, -120.75f), true, true},
        {"fitted to the least zoom",
         [&](DesignerPage& page) {
             fitted(page);
             page.pages.front().design_width = page.pages.front().design_height = 1.0e6f;
         },
         true, true},
        {"fitted to the greatest zoom",
         [&](DesignerPage& page) {
             fitted(page);
             page.pages.front().design_width = 50.0f;
             page.pages.front().design_height = 30.0f;
         },
         true, true},
        {"fitted to a page of no size",
         [&](DesignerPage& page) {
             fitted(page);
             page.pages.front().design_width = page.pages.front().design_height = 0.0f;
         },
         true, true},
        {"the page shown gone", [](DesignerPage& page) { page.current_page_id = 77; }, true, false},
        {"a selection and a drag under way",
         [&](DesignerPage& page) {
             kept(0.9f, 30.0f, 10.0f)(page);
             page.editor.selected_widget_ids = {2, 5, 9};
             page.editor.primary_widget_id = 5;
             page.editor.designer_drag_mode = 0;
             page.editor.designer_drag_start_x = 211.0f;
             page.editor.designer_drag_start_y = 97.0f;
             page.editor.designer_drag_copies = {page.widgets[1], page.widgets[4], page.widgets[8]};
         },
         true, true},
        {"a page with no widgets",
         [&](DesignerPage& page) {
             fitted(page);
             page.widgets = std::vector<HmiWidget>();
         },
         true, false},
        {"a page with one widget",
         [&](DesignerPage& page) {
             fitted(page);
             while (page.widgets.size() > 1) page.widgets.pop_back();
         },
         true, true},
    };
    for (const Case& c : cases) {
        auto rehearsed = MakePage();
        auto painted = MakePage();
        for (DesignerPage* page : {rehearsed.get(), painted.get()}) {
            page->editor.designer_canvas_x = cached->editor.designer_canvas_x;
            page->editor.designer_canvas_y = cached->editor.designer_canvas_y;
            page->editor.designer_canvas_width = cached->editor.designer_canvas_width;
            page->editor.designer_canvas_height = cached->editor.designer_canvas_height;
            c.prepare(*page);
        }
        const std::vector<double> before = DesignerStateOf(*rehearsed);
        hmi::RehearseDesignerFaces(*rehearsed, rehearsed->editor, rehearsed->host);
        EXPECT_EQ(rehearsed->host.display.designer_faces.size() > 0, c.rehearses) << c.what;
        EXPECT_EQ(DesignerStateOf(*rehearsed), before) << c.what;
        for (const char* frame : {"first frame", "second frame"}) {
            const std::vector<DrawnCorner> from_rehearsal = Frame(*rehearsed);
            if (c.copies_all && std::strcmp(frame, "first frame") == 0) {
                EXPECT_EQ(rehearsed->host.display.designer_faces.recorded(), 0u) << c.what;
            }
            const std::vector<DrawnCorner> from_paint = Frame(*painted);
            ExpectSameCorners(from_rehearsal, from_paint, (std::string(c.what) + ", " + frame).c_str());
        }
    }
}

// Each property a preview shows, and everything else it is drawn from, paints it again.
TEST_F(DesignerFacesTest, EachChangeOfWhatAPreviewShowsPaintsItAgain) {
    Frame(*cached);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"widget text", [&] { ForAll([](HmiWidget& w) { w.text = "New text"; }); }},
        {"foreground", [&] { ForAll([](HmiWidget& w) { w.foreground = 0xff0000ffu; }); }},
        {"background", [&] { ForAll([](HmiWidget& w) { w.background = 0xff203040u; }); }},
        {"fill preset", [&] { ForAll([](HmiWidget& w) { w.style = 3; }); }},
        {"face styles",
         [&] { ForAll([](HmiWidget& w) { w.button_face_style = w.data_face_style = w.meter_face_style = 16; }); }},
        {"lamp style", [&] { Widget(4).lamp_face_style = 11; }},
        {"font size", [&] { ForAll([](HmiWidget& w) { w.font_size = 26.0f; }); }},
        {"text alignment", [&] { ForAll([](HmiWidget& w) { w.text_align = 2; }); }},
        {"corner radius and border",
         [&] {
             ForAll([](HmiWidget& w) {
                 w.corner_radius = 12.0f;
                 w.border_width = 3.0f;
             });
         }},
        {"first state's text", [&] { ForAll([](HmiWidget& w) { w.state_texts[0] = "Stop"; }); }},
        {"first state's fill", [&] { ForAll([](HmiWidget& w) { w.state_backgrounds[0] = 0xff10a010u; }); }},
        {"first state's text colour", [&] { ForAll([](HmiWidget& w) { w.state_foregrounds[0] = 0xff1010a0u; }); }},
        {"lamp showing its own text", [&] { Widget(4).state_texts[0].clear(); }},
        {"lamp's own text", [&] { Widget(4).text = "Lamp"; }},
        {"button action", [&] { Widget(5).button_action = 4; }},
        {"meter range and digits",
         [&] {
             Widget(7).maximum = 4.0;
             Widget(8).decimal_digits = 3;
             Widget(2).decimal_digits = 2;
         }},
        {"arc colours",
         [&] {
             Widget(7).on_background = 0xff00ff00u;
             Widget(7).off_background = 0xff303030u;
         }},
        {"state display", [&] { Widget(2).state_display = true; }},
        {"input marker", [&] { Widget(3).input_enabled = true; }},
        {"string tag's text", [&] { cached->tags[1].text_value = "Batch 2"; }},
        {"string table entry", [&] { cached->localized_texts[0].chinese = "Pump on"; }},
        {"language", [&] { cached->runtime_language = 1; }},
        {"symbol", [&] { Widget(10).vector_symbol = 17; }},
        {"symbol's stroke", [&] { Widget(10).vector_stroke = 5.0f; }},
        {"symbol's angle", [&] { Widget(10).vector_angle = 30.0f; }},
        {"symbol flipped", [&] { Widget(10).vector_flip_x = true; }},
        {"symbol unfilled", [&] { Widget(10).vector_fill = false; }},
        {"vision start text", [&] { Widget(14).vision_start_text = "Inspect"; }},
        {"vision texts hidden", [&] { Widget(14).vision_run_display = 0; }},
        {"unit", [&] { Widget(2).unit = "bar"; }},
        {"unit hidden", [&] { Widget(2).show_unit = false; }},
        {"direct address", [&] { Widget(17).read_address = 40; }},
        {"direct address off", [&] { Widget(17).direct_address = false; }},
        {"transparent background", [&] { ForAll([](HmiWidget& w) { w.background_transparent = true; }); }},
        {"theme followed", [&] { ForAll([](HmiWidget& w) { w.follow_theme = true; }); }},
        {"theme", [] { ImGui::StyleColorsLight(); }},
        {"resize", [&] { ForAll([](HmiWidget& w) { w.height = 60.0f; }); }},
        {"move", [&] { ForAll([](HmiWidget& w) { w.x += 33.25f; }); }},
        {"zoom", [&] { cached->editor.designer_zoom = 1.3f; }},
        {"pan",
         [&] {
             cached->editor.designer_pan_x += 57.0f;
             cached->editor.designer_pan_y -= 13.5f;
         }},
        {"selection",
         [&] {
             cached->editor.selected_widget_ids = {2, 5};
             cached->editor.primary_widget_id = 5;
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        ExpectSameAsFreshPaint(what);
    }
}

// An edit undone and done again, and a widget dragged and resized with the pointer, show as they
// now stand.
TEST_F(DesignerFacesTest, UndoRedoDragAndResizeShowThePageAsItNowStands) {
    Frame(*cached);
    cached->BeginEdit();
    Widget(5).text = "Changed";
    Widget(5).button_face_style = 9;
    ASSERT_TRUE(cached->CommitEdit());
    ExpectSameAsFreshPaint("edited");
    ASSERT_TRUE(cached->Undo());
    ExpectSameAsFreshPaint("undone");
    ASSERT_TRUE(cached->Redo());
    ExpectSameAsFreshPaint("redone");

    const HmiWidget& lamp = Widget(4);
    const ImVec2 grab = Screen(lamp.x + 40.0f, lamp.y + 30.0f);
    Frame(*cached, grab, true);
    for (int step = 1; step <= 4; ++step) Frame(*cached, ImVec2(grab.x + 25.0f * step, grab.y + 11.0f * step), true);
    Frame(*cached, ImVec2(grab.x + 100.0f, grab.y + 44.0f), false);
    ASSERT_NE(lamp.x, 20.0f + 170.0f * 3) << "the drag did not move the lamp";
    ExpectSameAsFreshPaint("dragged");

    // The bottom right handle of the selected lamp.
    const ImVec2 handle = Screen(lamp.x + lamp.width, lamp.y + lamp.height);
    const float width = lamp.width;
    Frame(*cached, handle, true);
    Frame(*cached, ImVec2(handle.x + 30.0f, handle.y + 20.0f), true);
    Frame(*cached, ImVec2(handle.x + 60.0f, handle.y + 40.0f), true);
    Frame(*cached, ImVec2(handle.x + 60.0f, handle.y + 40.0f), false);
    ASSERT_NE(lamp.width, width) << "the handle did not resize the lamp";
    ExpectSameAsFreshPaint("resized");
    ASSERT_TRUE(cached->Undo());
    ExpectSameAsFreshPaint("resize undone");
}

}  // namespace

namespace {

// Two previews alike but for one thing the second shows, the second a fraction of a pixel off the
// first's grid: whether or not their keys let the second be recorded from the first's entry, the
// cached frames show what painting each preview gives.
TEST_F(DesignerFacesTest, PreviewsAlikeButForWhatTheyShowShowTheirOwn) {
    struct Case {
        const char* what;
        int kind;
        std::function<void(HmiWidget&)> change;
        // Whether both show a direct address.
        bool direct = false;
    };
    const Case cases[] = {
        {"direct address", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.read_address = 40; }, true},
        {"direct address of a button", kHmiWidgetButton, [](HmiWidget& w) { w.text = "Other"; }, true},
        {"button text", kHmiWidgetButton, [](HmiWidget& w) { w.text = "Other"; }},
        {"button string table text", kHmiWidgetButton, [](HmiWidget& w) { w.text_resource_id = 1; }},
        {"lamp's own text", kHmiWidgetLamp, [](HmiWidget& w) { w.text = "Other"; }},
        {"value box text", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.text = "Other"; }},
        {"value box digits", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.decimal_digits = 3; }},
        {"value box unit", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.unit = "bar"; }},
        {"toggle text", kHmiWidgetToggleSwitch, [](HmiWidget& w) { w.text = "Other"; }},
        {"text widget's text", kHmiWidgetText, [](HmiWidget& w) { w.text = "Other"; }},
        {"meter range", kHmiWidgetMeter, [](HmiWidget& w) { w.maximum = 20.0; }},
        {"meter's own text", kHmiWidgetMeter, [](HmiWidget& w) { w.text = "Other"; }},
        {"bar's own text", kHmiWidgetProgressBar, [](HmiWidget& w) { w.text = "Other"; }},
        {"bar digits", kHmiWidgetProgressBar, [](HmiWidget& w) { w.decimal_digits = 2; }},
        {"group text", kHmiWidgetGroupBox, [](HmiWidget& w) { w.text = "Other"; }},
        {"theme followed", kHmiWidgetButton, [](HmiWidget& w) { w.follow_theme = true; }},
    };
    for (const Case& c : cases) {
        for (const bool changed : {false, true}) {
            const std::string what = std::string(c.what) + (changed ? ", changed" : ", alike");
            const auto fill = [&](DesignerPage& page) {
                HmiWidget first = page.widgets[0];
                first.type = c.kind;
                first.text = "Same";
                first.text_resource_id = 0;
                // Each shows its own text.
                first.state_texts[0].clear();
                first.follow_theme = false;
                first.show_unit = true;
                first.unit = "m";
                first.direct_address = c.direct;
                first.read_area = "M";
                first.read_address = 12;
                first.x = first.y = 20.0f;
                HmiWidget second = first;
                second.id = 2;
                second.x = 300.5f;
                second.y = 200.25f;
                if (changed) c.change(second);
                page.widgets = {first, second};
                page.editor.designer_zoom = 1.0f;
            };
            fill(*cached);
            cached->host.display.designer_faces.SetRecordingBudget(std::numeric_limits<std::size_t>::max(),
                                                                   std::numeric_limits<std::int64_t>::max());
            const std::vector<DrawnCorner> recorded = Frame(*cached);
            const std::vector<DrawnCorner> copied = Frame(*cached);
            auto painted = MakePage();
            fill(*painted);
            // Nothing recorded: each preview painted as it is.
            painted->host.display.designer_faces.SetRecordingBudget(0, 0);
            Frame(*painted);
            const std::vector<DrawnCorner> fresh = Frame(*painted);
            ExpectSamePicture(recorded, fresh, (what + ", recorded").c_str());
            ExpectSamePicture(copied, fresh, (what + ", copied").c_str());
            cached = MakePage();
        }
    }
}

// Alike previews through edits, undo and redo, a deletion undone, a move by a fraction of a pixel,
// zoom and pan: each frame shows what painting every preview, uncached, shows.
TEST_F(DesignerFacesTest, AlikePreviewsThroughEditsShowWhatPaintingThemShows) {
    HmiWidget button = cached->widgets[4];
    button.text_resource_id = 0;
    button.text = "Same";
    button.follow_theme = false;
    // Each shows its own text.
    button.state_texts[0].clear();
    std::vector<HmiWidget> alike;
    for (int k = 0; k < 4; ++k) {
        HmiWidget widget = button;
        widget.id = k + 1;
        widget.type = k < 2 ? kHmiWidgetButton : kHmiWidgetLamp;
        widget.x = 20.0f + 200.0f * static_cast<float>(k);
        widget.y = 60.0f;
        alike.push_back(widget);
    }
    cached->widgets = alike;
    cached->next_widget_id = 5;
    cached->editor.designer_zoom = 1.0f;
    const auto expect_as_painted = [&](const char* what) {
        const std::vector<DrawnCorner> drawn = Frame(*cached);
        EXPECT_FALSE(drawn.empty()) << what;
        auto painted = FreshCopy();
        painted->host.display.designer_faces.SetRecordingBudget(0, 0);
        Frame(*painted);
        ExpectSamePicture(drawn, Frame(*painted), what);
    };
    expect_as_painted("alike");
    const auto edit = [&](const std::function<void()>& change) {
        cached->BeginEdit();
        change();
        ASSERT_TRUE(cached->CommitEdit());
    };
    edit([&] {
        Widget(1).text = "Edited";
        Widget(3).text = "Edited";
    });
    expect_as_painted("first of each edited");
    ASSERT_TRUE(cached->Undo());
    expect_as_painted("edit undone");
    ASSERT_TRUE(cached->Redo());
    expect_as_painted("edit redone");
    ASSERT_TRUE(cached->Undo());
    edit([&] { cached->widgets.EraseIf([](const HmiWidget& w) { return w.id == 2 || w.id == 4; }); });
    expect_as_painted("second of each deleted");
    ASSERT_TRUE(cached->Undo());
    expect_as_painted("deletion undone");
    edit([&] {
        Widget(1).x += 0.5f;
        Widget(3).y += 10.25f;
    });
    expect_as_painted("first of each moved by a fraction of a pixel");
    cached->editor.designer_zoom = 1.35f;
    expect_as_painted("zoomed");
    cached->editor.designer_pan_x += 7.3f;
    cached->editor.designer_pan_y -= 2.6f;
    expect_as_painted("panned");
    cached->editor.designer_zoom = 1.0f;
    expect_as_painted("zoomed back");
}

// Many alike previews, one of them edited and the edit undone and done again frame after frame,
// while the previews of widgets deleted are forgotten and the stores compacted: each frame now and
// then, and every frame around the sweeps, shows what painting every preview shows.
TEST_F(DesignerFacesTest, ManyAlikePreviewsThroughUndoAndRedoAcrossSweeps) {
    HmiWidget lamp = cached->widgets[3];
    lamp.text = "Same";
    lamp.follow_theme = false;
    HmiWidget meter = cached->widgets[6];
    std::vector<HmiWidget> widgets;
    for (int k = 0; k < 24; ++k) {
        HmiWidget widget = lamp;
        widget.id = k + 1;
        widget.x = 10.0f + 140.0f * static_cast<float>(k % 8);
        widget.y = 20.0f + 80.0f * static_cast<float>(k / 8);
        widgets.push_back(widget);
    }
    const std::vector<HmiWidget> meters = DistinctMeters(meter, 300, 30, 30.0f, 30.0f, 300.0f);
    widgets.insert(widgets.end(), meters.begin(), meters.end());
    cached->widgets = widgets;
    cached->next_widget_id = 400;
    // So many meters pass 65536 vertices, as the program's renderer allows.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    cached->editor.designer_zoom = 1.0f;
    const auto expect_as_painted = [&](const std::string& what) {
        const std::vector<DrawnCorner> drawn = Frame(*cached);
        auto painted = FreshCopy();
        painted->host.display.designer_faces.SetRecordingBudget(0, 0);
        Frame(*painted);
        ExpectSamePicture(drawn, Frame(*painted), what.c_str());
    };
    expect_as_painted("alike");
    const auto edit = [&](const std::function<void()>& change) {
        cached->BeginEdit();
        change();
        ASSERT_TRUE(cached->CommitEdit());
    };
    edit([&] { cached->widgets.EraseIf([](const HmiWidget& w) { return w.id >= 100; }); });
    edit([&] { Widget(1).text = "Edited"; });
    // So that the edited lamp's own face is free, let go in the frame before, when the sweep
    // compacts the stores.
    Frame(*cached);
    for (int frame = 0; frame < 930; ++frame) {
        ASSERT_TRUE(frame % 2 == 0 ? cached->Undo() : cached->Redo());
        if ((frame + 10) % 300 < 20 || frame % 100 == 0)
            expect_as_painted("frame " + std::to_string(frame));
        else
            Frame(*cached);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
