/*
 * Drives the page designer frame by frame with scripted pointer input and checks what each gesture
 * leaves in the model, the editor state and the draw data. A frame sets the keys and the right
 * button, then steps the driver, whose callback opens the edit and draws the designer into the
 * shared model and editor; the edit is committed once the left button is up. Tests aim by design
 * point, which is turned into a screen point from the page outline in the last rendered frame, so
 * a frame has to be drawn before the first aim and again after the canvas moves.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/designer_window.h"
#include "editor/widget_locate.h"
#include "editor_window_test.h"
#include "model/records/enumerations.h"
#include "support/pointer_driver.h"

namespace {

// Vertices are picked out of the draw data by exact equality with these colours, so they must
// match what the designer draws bit for bit. With another outline colour Screen() would find no
// vertex and return points near 1e9.
constexpr ImU32 kPageOutline = 0xff96826eu;
constexpr ImU32 kHandleColor = 0xfffff0d7u;
constexpr ImU32 kSelectedOutline = 0xffffaf41u;

// The designer in a fixed window at zoom 1, driven frame by frame with the pointer; each frame
// is bracketed by the workspace's edit transaction, committed while the button is up.
class DesignerWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        // Frame() writes the same slot, 256, of KeysDown; the two numbers have to change together.
        io.KeyMap[ImGuiKey_Escape] = 256;
        model->widgets.clear();
        model->current_page_id = model->pages.front().id;
        editor.canvas_fit_frames = 0;
        // Screen() adds design units to pixels unscaled, which is right only at zoom 1. Tests that
        // change the zoom do the scaling themselves.
        editor.designer_zoom = 1.0f;
        HmiWidget widget;
        widget.id = 1;
        widget.page_id = model->current_page_id;
        widget.x = 100;
        widget.y = 100;
        widget.width = 100;
        widget.height = 50;
        model->widgets.push_back(widget);
        // Id 1 is taken by the widget above, so a dropped widget gets a different one.
        model->next_widget_id = 2;
    }

    // Held frames reach only the BeginEdit of the draw callback; the commit waits for the first
    // frame with the left button up. A drag over many frames thus ends as one undo step. The right
    // button does not hold the commit back.
    void Frame(ImVec2 at, bool down, bool escape = false, bool right = false) {
        ImGui::GetIO().KeysDown[256] = escape;
        ImGui::GetIO().MouseDown[1] = right;
        driver.Step(at, down);
        if (!down) model->CommitEdit();
    }

    // The first item of the popup the canvas opened, clicked; false when no popup is open.
    bool ClickFirstPopupItem() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        // ImGui lists a popup as soon as it is opened but fills in its window only when the popup
        // is first drawn, so both are checked before the name is read.
        if (g.OpenPopupStack.empty() || g.OpenPopupStack.back().Window == nullptr) return false;
        const std::string popup = g.OpenPopupStack.back().Window->Name;
        const ImVec2 at = driver.NthItem(popup.c_str(), 0);
        if (at.x < 0.0f) return false;
        // Press and release take a frame each, because an ImGui item acts on the release that
        // follows a press on it.
        Frame(at, true);
        Frame(at, false);
        return true;
    }

    PointerDriver driver{"运行页面编程器", [this] {
                             model->BeginEdit();
                             ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                             // Position and size are forced on each frame, so layout does not
                             // drift between frames. The 1200 by 780 extent is also the bound used
                             // when a located widget is checked to be in view.
                             ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
                             hmi::DrawDesigner(*model, editor, designer_host, modified);
                         }};

    // The screen point of a design point, from the page outline the last frame drew.
    ImVec2 Screen(float x, float y) const {
        // The smallest x and y among the outline's vertices give the page's top left corner, about
        // a pixel outside the true edge. If the last frame drew no outline, the start value 1e9
        // stays and the point lies far off the screen.
        ImVec2 origin(1e9f, 1e9f);
        ForEachVertex([&](const ImDrawVert& v) {
            if (v.col != kPageOutline) return;
            origin.x = std::min(origin.x, v.pos.x);
            origin.y = std::min(origin.y, v.pos.y);
        });
        return ImVec2(origin.x + x, origin.y + y);
    }

    // Counts vertices, not shapes: zero against more than zero is meaningful, the exact number is
    // not.
    int CountColor(ImU32 color) const {
        int count = 0;
        ForEachVertex([&](const ImDrawVert& v) { count += v.col == color ? 1 : 0; });
        return count;
    }

    template <typename Visit>
    static void ForEachVertex(const Visit& visit) {
        // Reads the last rendered frame and ignores clip rectangles, so a vertex visited here may
        // still be cut away on the screen.
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            for (const ImDrawVert& v : list->VtxBuffer) visit(v);
        }
    }

    bool modified = false;
};

TEST_F(DesignerWindow, DragSnapsToTheGridAndIsOneUndoStep) {
    editor.designer_snap = true;
    Frame(ImVec2(-100, -100), false);
    const ImVec2 press = Screen(150, 120);
    Frame(press, false);
    Frame(press, true);
    EXPECT_GT(CountColor(kHandleColor), 0) << "the pressed widget shows its handles";
    // The corner moves by (37, 11) from (100, 100) to (137, 111), and with snapping on it lands on
    // (140, 120), the nearest multiples of 20. Moving in four held frames shows that the steps
    // between add no undo steps of their own.
    for (int step = 1; step <= 4; ++step) Frame(ImVec2(press.x + 37.0f * step / 4, press.y + 11.0f * step / 4), true);
    Frame(ImVec2(press.x + 37.0f, press.y + 11.0f), false);
    EXPECT_TRUE(modified);
    EXPECT_FLOAT_EQ(model->widgets[0].x, 140);
    EXPECT_FLOAT_EQ(model->widgets[0].y, 120);
    EXPECT_EQ(model->undo_stack.size(), 1u);
    ASSERT_TRUE(model->Undo());
    EXPECT_FLOAT_EQ(model->widgets[0].x, 100);
}

TEST_F(DesignerWindow, ResizeStopsAtTheMinimumAndEscapeRestores) {
    Frame(ImVec2(-100, -100), false);
    const ImVec2 inside = Screen(150, 120);
    Frame(inside, false);
    Frame(inside, true);
    Frame(inside, false);
    // The first click selected the widget, so its handles are out; (200, 150) is its bottom right
    // corner, 100 + 100 and 100 + 50.
    const ImVec2 corner = Screen(200, 150);
    Frame(corner, false);
    Frame(corner, true);
    // Dragged to the page origin, the corner would give a width of -100 and a height of -50; both
    // stop at 16.
    Frame(Screen(0, 0), true);
    EXPECT_FLOAT_EQ(model->widgets[0].width, 16);
    EXPECT_FLOAT_EQ(model->widgets[0].height, 16);
    // Escape arrives while the button is still held. The size is back before the release frame
    // commits, so that commit finds nothing to record.
    Frame(Screen(0, 0), true, true);
    EXPECT_FLOAT_EQ(model->widgets[0].width, 100);
    EXPECT_FLOAT_EQ(model->widgets[0].height, 50);
    Frame(Screen(0, 0), false);
    EXPECT_TRUE(model->undo_stack.empty()) << "an escaped gesture leaves no undo step";
}

TEST_F(DesignerWindow, RightClickMenusSelectAndAskForTheProperties) {
    Frame(ImVec2(-100, -100), false);
    const ImVec2 on_widget = Screen(150, 120);
    Frame(on_widget, false);
    Frame(on_widget, false, false, true);
    Frame(on_widget, false);
    EXPECT_EQ(editor.selected_widget_ids, std::vector<int>{1});
    EXPECT_EQ(editor.primary_widget_id, 1);
    ASSERT_TRUE(ClickFirstPopupItem()) << "no widget menu";
    // The exchange clears the flag as it reads it, so the page menu below has to set it anew.
    EXPECT_TRUE(std::exchange(editor.show_properties, false)) << "属性… asks for the property panel";

    const ImVec2 empty = Screen(400, 300);
    Frame(empty, false);
    Frame(empty, false, false, true);
    Frame(empty, false);
    EXPECT_TRUE(editor.selected_widget_ids.empty());
    ASSERT_TRUE(ClickFirstPopupItem()) << "no page menu";
    EXPECT_TRUE(editor.show_properties) << "页面属性 asks for the property panel";
    EXPECT_EQ(editor.primary_widget_id, 0);
    EXPECT_TRUE(model->undo_stack.empty());
}

TEST_F(DesignerWindow, PageMenuShowsNamesWholeAndTellsPagesOfOneNameApart) {
    // ImGui hides a label's text from "##" on, so this name used as a plain label would show as 泵
    // alone, and two equal labels in one menu would share an id. The name and its twin cover both
    // cases.
    const std::string name = "泵##一二三四五六七八九十一二三四五六七八九十";
    HmiPage twin = model->pages.front();
    twin.id = model->pages.front().id + 100;
    model->pages.front().name = name;
    twin.name = name;
    model->pages.push_back(twin);
    Frame(ImVec2(-100, -100), false);
    const ImVec2 on_widget = Screen(150, 120);
    Frame(on_widget, false);
    Frame(on_widget, false, false, true);
    Frame(on_widget, false);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    const ImGuiWindow* menu = g.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID switch_pages = ImHashStr("切换页面", 0, menu->ID);
    const ImGuiWindow* pages = nullptr;
    // The submenu opens by hovering, and its item's position is not known beforehand. The pointer
    // walks down the menu in steps of 3 pixels until the item with the expected id is hovered; a
    // second entry on the popup stack then means that the submenu is open.
    for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && pages == nullptr; y += 3.0f) {
        const ImVec2 at(menu->Pos.x + 20.0f, y);
        Frame(at, false);
        if (g.HoveredId != switch_pages) continue;
        Frame(at, false);
        if (g.OpenPopupStack.size() == 2) pages = g.OpenPopupStack.back().Window;
    }
    ASSERT_NE(pages, nullptr) << "the page submenu did not open";
    // An auto-sized ImGui window takes its size from the content of an earlier frame, so the width
    // is read after two more frames. The pointer rests inside the submenu to keep it open.
    for (int settle = 0; settle < 2; ++settle) Frame(ImVec2(pages->Pos.x + 20.0f, pages->Pos.y + 4.0f), false);
    EXPECT_GE(pages->Size.x, ImGui::CalcTextSize(name.c_str()).x) << "the menu is as wide as the whole name";

    const ImVec2 second = driver.NthItem(pages->Name, 1);
    ASSERT_GE(second.x, 0.0f) << "the two pages are two items";
    Frame(second, true);
    Frame(second, false);
    EXPECT_EQ(model->current_page_id, twin.id);
}

TEST_F(DesignerWindow, DoubleClickOnAWidgetAsksForThePropertyPanel) {
    Frame(ImVec2(-100, -100), false);
    const ImVec2 at = Screen(150, 120);
    Frame(at, false);
    Frame(at, true);
    Frame(at, false);
    EXPECT_FALSE(editor.show_properties) << "a single click only selects";
    // A second press on the same spot soon after the first is a double click to ImGui, so no other
    // pointer position may come between the two.
    Frame(at, true);
    Frame(at, false);
    EXPECT_TRUE(editor.show_properties);
    EXPECT_TRUE(model->undo_stack.empty());
}

TEST_F(DesignerWindow, PaletteDropIsCentredOnTheReleaseAndOneUndoStep) {
    Frame(ImVec2(-100, -100), false);
    editor.pending_widget_type = 15;
    const ImVec2 at = Screen(300, 200);
    Frame(at, true);
    Frame(at, false);
    ASSERT_EQ(model->widgets.size(), 2u);
    const HmiWidget& dropped = model->widgets.back();
    // Screen() reads the page origin from its outline, drawn on the half pixel.
    EXPECT_NEAR(dropped.x, 300 - dropped.width / 2, 1.0f);
    EXPECT_NEAR(dropped.y, 200 - dropped.height / 2, 1.0f);
    EXPECT_EQ(dropped.type, 15);
    EXPECT_EQ(editor.pending_widget_type, -1);
    EXPECT_EQ(model->undo_stack.size(), 1u);
    editor.pending_widget_type = 3;
    // Design x -50 lies left of the page. Nothing is added, yet the pending type still goes back
    // to -1, so the next release does not drop it.
    Frame(Screen(-50, 200), true);
    Frame(Screen(-50, 200), false);
    EXPECT_EQ(model->widgets.size(), 2u) << "a drop beside the page is discarded";
    EXPECT_EQ(editor.pending_widget_type, -1);
}

TEST_F(DesignerWindow, LocatedWidgetOffTheCanvasIsScrolledIntoView) {
    model->pages.front().design_width = 6000;
    model->pages.front().design_height = 4000;
    HmiWidget far = model->widgets.front();
    far.id = 2;
    far.x = 5000;
    far.y = 3500;
    model->widgets.push_back(far);
    // Selected beforehand, so that a missing outline below means the widget was not drawn, not
    // that it was not selected.
    editor.selected_widget_ids = {2};
    Frame(ImVec2(-100, -100), false);
    EXPECT_EQ(CountColor(kSelectedOutline), 0) << "the far widget is not drawn before";
    ASSERT_TRUE(hmi::LocateWidget(*model, editor, 2, 1));
    Frame(ImVec2(-100, -100), false);
    int inside = 0;
    ForEachVertex([&](const ImDrawVert& v) {
        if (v.col == kSelectedOutline && v.pos.x > 0 && v.pos.x < 1200 && v.pos.y > 0 && v.pos.y < 780) ++inside;
    });
    EXPECT_GT(inside, 0) << "the located widget is drawn selected inside the window";
    EXPECT_FLOAT_EQ(editor.designer_zoom, 1.0f) << "locating never zooms";
    const float pan_x = editor.designer_pan_x;
    ASSERT_TRUE(hmi::LocateWidget(*model, editor, 2, 1));
    Frame(ImVec2(-100, -100), false);
    EXPECT_FLOAT_EQ(editor.designer_pan_x, pan_x) << "a widget in view does not move the canvas";
}

TEST_F(DesignerWindow, BackToVisionRaisesOneCanvasRequest) {
    Frame(ImVec2(-100, -100), false);
    const ImGuiWindow* window = ImGui::FindWindowByName("运行页面编程器");
    ASSERT_NE(window, nullptr);
    // Items of a menu bar are hashed under "##menubar", which is itself hashed under the window's
    // id.
    const ImGuiID item = ImHashStr("返回视觉", 0, ImHashStr("##menubar", 0, window->ID));
    ASSERT_TRUE(driver.Click(item));
    EXPECT_EQ(designer_host.calls, std::vector<std::string>{"RequestVisionCanvas"});
}

TEST_F(DesignerWindow, ChangedTextIsCentredAgain) {
    HmiWidget& widget = model->widgets.front();
    widget.type = 0;
    widget.follow_theme = false;
    // A colour of its own lets the text's vertices be told from the rest of the drawing.
    widget.foreground = 0xff123456u;
    widget.text_align = 1;
    // The span of the text's glyphs on the screen.
    const auto span = [&](const std::string& text) {
        model->widgets.front().text = text;
        Frame(ImVec2(-100, -100), false);
        float left = 1e9f, right = -1e9f;
        ForEachVertex([&](const ImDrawVert& v) {
            if (v.col != 0xff123456u) return;
            left = std::min(left, v.pos.x);
            right = std::max(right, v.pos.x);
        });
        return std::make_pair(left, right);
    };
    const auto narrow = span("A");
    const auto wide = span("AAAAAAAA");
    // The widget spans 100 to 200, so its middle is 150. Both texts must centre there, though the
    // second is eight letters long and the first one.
    const float centre = Screen(150, 0).x;
    EXPECT_GT(wide.second - wide.first, 4 * (narrow.second - narrow.first));
    EXPECT_NEAR((narrow.first + narrow.second) / 2, centre, 2.0f);
    EXPECT_NEAR((wide.first + wide.second) / 2, centre, 2.0f) << "the longer text kept the old size";
}

TEST_F(DesignerWindow, WheelZoomKeepsThePointUnderThePointerAndStopsAtItsLimits) {
    Frame(ImVec2(-100, -100), false);
    const ImVec2 pointer = Screen(150, 120);
    const auto wheel = [&](float steps) {
        // The second frame, with the wheel at rest, starts from the new zoom, so the outline read
        // afterwards belongs to it.
        ImGui::GetIO().MouseWheel = steps;
        Frame(pointer, false);
        ImGui::GetIO().MouseWheel = 0.0f;
        Frame(pointer, false);
    };
    wheel(1.0f);
    EXPECT_NEAR(editor.designer_zoom, 1.15f, 1e-4f);
    // The design point under the pointer, from the page outline and the zoom.
    const ImVec2 origin = Screen(0, 0);
    // The point was 150 pixels from the origin at zoom 1 and must be about 172.5 away at 1.15;
    // divided by the zoom it is 150 again.
    EXPECT_NEAR((pointer.x - origin.x) / editor.designer_zoom, 150.0f, 1.0f);
    EXPECT_NEAR((pointer.y - origin.y) / editor.designer_zoom, 120.0f, 1.0f);
    wheel(40.0f);
    EXPECT_FLOAT_EQ(editor.designer_zoom, 4.0f);
    wheel(-80.0f);
    EXPECT_FLOAT_EQ(editor.designer_zoom, 0.1f);
}

TEST_F(DesignerWindow, AVectorSymbolDraggedFromTheLibraryLandsCentredOnTheRelease) {
    Frame(ImVec2(-100, -100), false);
    struct Case {
        float x, y;       // design point of the release
        float left, top;  // the new widget's corner
    };
    // The symbol is 100 wide, so a release at (400, 300) puts the corner at (350, 250). At (20,
    // 30) the corner would be (-30, -20) and is held at the page's own corner.
    for (const Case& c : {Case{400, 300, 350, 250}, Case{20, 30, 0, 0}}) {
        editor.pending_widget_type = 9;
        editor.pending_vector_symbol = 5;
        const ImVec2 at = Screen(c.x, c.y);
        Frame(at, true);
        Frame(at, false);
        const HmiWidget& added = model->widgets.back();
        EXPECT_EQ(added.vector_symbol, 5);
        EXPECT_EQ(added.name, "风机" + std::to_string(added.id));
        // The pointer lands on whole pixels.
        EXPECT_NEAR(added.x, c.left, 1.0f);
        EXPECT_NEAR(added.y, c.top, 1.0f);
        EXPECT_FLOAT_EQ(added.width, 100);
        EXPECT_EQ(editor.pending_widget_type, -1);
        EXPECT_EQ(editor.pending_vector_symbol, -1);
    }
    EXPECT_EQ(model->widgets.size(), 3u);
}

// The selected alarm table's mark goes with the table, inside the canvas: never drawn over the
// windows around it.
TEST_F(DesignerWindow, TheSelectedAlarmTableIsMarkedOnlyWithinTheCanvas) {
    HmiWidget table;
    table.id = 2;
    table.page_id = model->current_page_id;
    table.type = kHmiWidgetAlarmBox;
    table.x = 300;
    table.y = 250;
    table.width = 2000;
    table.height = 300;
    model->widgets.push_back(table);
    Frame(ImVec2(-100, -100), false);
    const ImVec2 on_table = Screen(400, 350);
    Frame(on_table, false);
    Frame(on_table, true);
    Frame(on_table, false);
    ASSERT_EQ(editor.selected_widget_ids, std::vector<int>{2});
    Frame(ImVec2(-100, -100), false);

    ImRect canvas;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        const char* surface = std::strstr(window->Name, "hmi_design_surface");
        // A child window's name holds its parent's name and a slash before its own. A slash after
        // the surface's name therefore marks a child of the canvas, not the canvas.
        if (window->Active && surface != nullptr && std::strchr(surface, '/') == nullptr) canvas = window->Rect();
    }
    ASSERT_GT(canvas.GetWidth(), 0.0f);
    // The table's right edge is 300 + 2000. Were it inside the canvas, the clip check below would
    // prove nothing.
    EXPECT_LT(canvas.Max.x, Screen(2300, 0).x) << "the table should reach past the canvas";
    int marked = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& list = *data->CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // The clip rectangle belongs to the whole draw command, so the first marked vertex
            // settles it and the loop stops there. Vertices may lie past the canvas as long as the
            // clip cuts them.
            for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]];
                if (v.col != kSelectedOutline) continue;
                ++marked;
                EXPECT_TRUE(canvas.Contains(ImRect(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w)))
                    << "a mark is clipped to (" << cmd.ClipRect.x << ", " << cmd.ClipRect.y << ") - (" << cmd.ClipRect.z
                    << ", " << cmd.ClipRect.w << ")";
                break;
            }
        }
    }
    EXPECT_GT(marked, 0);
}

// At a zoom that is not 1 the pointer's design point has fractions; what is dropped still lands
// on whole pixels.
TEST_F(DesignerWindow, DropsLandOnWholePixelsAtAnyZoom) {
    editor.designer_zoom = 0.73f;
    editor.designer_pan_x = 20.3f;
    Frame(ImVec2(-100, -100), false);
    for (const int symbol : {-1, 5}) {
        SCOPED_TRACE(symbol);
        editor.pending_widget_type = symbol < 0 ? 3 : 9;
        editor.pending_vector_symbol = symbol;
        // Screen() does not scale, so the zoom is applied here. The extra 0.4 pixel makes x 219.4
        // / 0.73, about 300.5 in design units.
        const ImVec2 at = Screen(300.0f * 0.73f + 0.4f, 200.0f * 0.73f + 0.2f);
        Frame(at, true);
        Frame(at, false);
        const HmiWidget& dropped = model->widgets.back();
        // Had nothing been dropped, back() would be the fixture's widget, whose whole coordinates
        // would pass the checks below.
        ASSERT_NE(dropped.id, 1);
        EXPECT_EQ(dropped.x, std::round(dropped.x));
        EXPECT_EQ(dropped.y, std::round(dropped.y));
        // A corner held at 0 would be whole without any rounding, so it must lie inside the page.
        EXPECT_GT(dropped.x, 0.0f);
    }
}

// The toolbar's 撤销 and 重做 replace the page list halfway through the frame: the rest of the
// frame draws the page as it now stands, never the record the step let go of.
TEST_F(DesignerWindow, ToolbarUndoAndRedoDrawThePageAsItNowStands) {
    Frame(ImVec2(-100, -100), false);
    const float first = model->pages.front().design_width;
    // Makes the one step that the toolbar buttons then undo and redo.
    model->BeginEdit();
    model->pages.MutableAll().front().design_width = first + 240.0f;
    ASSERT_TRUE(model->CommitEdit());
    const auto outline_width = [this] {
        float left = 1e9f;
        float right = -1e9f;
        ForEachVertex([&](const ImDrawVert& v) {
            if (v.col != kPageOutline) return;
            left = std::min(left, v.pos.x);
            right = std::max(right, v.pos.x);
        });
        return right - left;
    };
    for (const auto& [label, width] : {std::pair{"撤销", first}, std::pair{"重做", first + 240.0f}}) {
        SCOPED_TRACE(label);
        const ImVec2 at = driver.Find(driver.Id(label));
        ASSERT_GE(at.x, 0.0f) << "no toolbar button";
        Frame(at, false);
        Frame(at, true);
        // The button acts on this release, and no frame follows it, so the outline measured below
        // comes from the very frame in which the pages were replaced.
        Frame(at, false);
        EXPECT_FLOAT_EQ(model->pages.front().design_width, width);
        // The one-pixel outline reaches a pixel past each side; the two pages differ by 240.
        EXPECT_NEAR(outline_width(), width + 2.0f, 1.0f) << "the frame of the press drew another page record";
        EXPECT_TRUE(modified);
    }
}

}  // namespace
