/*
 * Drives the runtime page and its popup through whole GUI frames and checks what came of them: tag
 * values and logged actions in the test host, widget state in the model, and colours, characters
 * and table widths in the GUI's own draw data. A typical test adds widgets, draws a frame so that
 * the canvas position is known, injects a press and release through the frame helpers, then reads
 * the result. All state sits in one displayed project per test, so a step sees whatever the frames
 * before it left behind. The alarm column layout and the clock texts are plain functions and are
 * tested without any drawing.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/alarm_table_columns.h"
#include "display/clock_text.h"
#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "display/runtime_page_frames.h"
#include "display/runtime_page_parts.h"
#include "display/widget_state.h"
#include "model/records/enumerations.h"
#include "support/drawn_characters.h"
#include "support/headless_gui_test.h"
#include "support/interface_font_gui_test.h"
#include "window/sized_text.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"

namespace {

// The runtime page drawn frame by frame in a headless GUI context over the display's own state and
// the test host, the pointer injected through the GUI's input state.
class RuntimePageTest : public HeadlessGuiTest, protected RuntimePageFrames {
protected:
    // The base sets up the GUI context first, and only then is the project built and given its
    // pages, since AddPagesAndTags reaches the model through PageModel and so through `shown`.
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        shown = std::make_unique<DisplayedProject>();
        AddPagesAndTags();
    }
    // The reverse of SetUp: the project goes while the GUI context it was drawn in still stands.
    void TearDown() override {
        shown.reset();
        HeadlessGuiTest::TearDown();
    }
    HmiProjectModel& PageModel() override { return shown->model; }
    // The page is drawn before the popup because the position and size FrameAt sets for the next
    // window apply to the first window begun after them. The `modified` result is dropped, as
    // these tests look at the model itself.
    void DrawPage(bool designer) override {
        bool modified = false;
        hmi::DrawRuntimePage(shown->model, shown->display, shown->host, designer, modified, false);
        hmi::DrawPopupPage(shown->model, shown->display, shown->host, designer, modified);
    }
    TestProjectModel& model() { return shown->model; }

    // Widgets of the popup page, opened.
    void OpenPopup() {
        // The page must be in the model before the host is told to show number 5. `in_popup` then
        // makes Frame measure from the popup's canvas, whose position is only recorded after a
        // frame has drawn it, so frames are drawn here before a caller may click.
        model().pages.push_back(PopupPage());
        shown->host.SetPopupPage(5);
        shown->host.SetPopupVisible(true);
        in_popup = true;
        Frame();
        Frame();
    }

    // Held by pointer so that its lifetime can be fitted inside the GUI context's: made in SetUp
    // after the base, released in TearDown before it.
    std::unique_ptr<DisplayedProject> shown;
};

TEST_F(RuntimePageTest, MomentaryButtonWritesOneOnPressAndZeroOnRelease) {
    HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
    button.button_action = 3;
    // AddWidget places a 120x50 box at (40, 40), so its middle is (40 + 60, 40 + 25) = (100, 65).
    // Other tests click the same point.
    const ImVec2 centre(100.0f, 65.0f);
    // Frame turns canvas points into display points with the canvas position kept from the frame
    // before, so one frame has to be drawn before the pointer can be aimed.
    Frame();
    Frame(centre, false);
    Frame(centre, true);
    EXPECT_EQ(Tag(1).value, 1.0);
    Frame(centre, true);
    EXPECT_EQ(Tag(1).value, 1.0) << "held: no second write";
    // Counted after the press and before the release, so the press's line is at index `traced - 1`
    // and the release's lands at index `traced`.
    const std::size_t traced = shown->host.actions.size();
    Frame(centre, false);
    EXPECT_EQ(Tag(1).value, 0.0);
    EXPECT_EQ(shown->host.actions.size(), traced + 1);
    EXPECT_EQ(model().widgets[0].feedback_text, "写入已排队，等待 PLC 应答和读取反馈");
    // The trace tells the press and its release apart by the value written.
    const std::string tag = Tag(1).name;
    EXPECT_EQ(shown->host.actions[traced - 1], tag + " ← 1：写入已排队，等待 PLC 应答和读取反馈");
    EXPECT_EQ(shown->host.actions[traced], tag + " ← 0：写入已排队，等待 PLC 应答和读取反馈");
}

// Buttons and switches on a tag without valid data show the unknown state, as lamps do, and a
// switch with no known state to turn from writes nothing.
TEST_F(RuntimePageTest, StateWidgetsShowTheUnknownStateWithoutValidData) {
    // The widgets are stacked at y = 40, 120 and 200, each 50 high, so they do not overlap and
    // each can be clicked alone. Button and lamp share the OFF colour, so a single count covers
    // both faces.
    HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
    button.button_action = 2;
    button.state_backgrounds[0] = 0xff000011u;
    button.state_backgrounds[1] = 0xff001100u;
    button.state_texts[0] = "关闭";
    HmiWidget& lamp = AddWidget(kHmiWidgetLamp, 1);
    lamp.y = 120.0f;
    lamp.state_backgrounds[0] = 0xff000011u;
    AddWidget(kHmiWidgetToggleSwitch, 1).y = 200.0f;
    // Counts the vertices of exactly this colour in every draw list of the last rendered frame. A
    // filled face leaves vertices of its own colour, so zero means that the face was not painted
    // at all.
    const auto count = [&](std::uint32_t color) {
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == color ? 1 : 0;
        return n;
    };
    Frame();
    Frame();
    EXPECT_GT(count(0xff000011u), 0) << "the OFF faces while the value is valid";
    EXPECT_EQ(count(hmi::kUnknownStateBackground), 0);
    // Only the validity changes while the value stays 0, so a widget that looked at the value
    // alone would go on showing its OFF face and be caught below.
    Tag(1).valid = false;
    Frame();
    EXPECT_EQ(count(0xff000011u), 0) << "no OFF face for an unknown state";
    EXPECT_GT(count(hmi::kUnknownStateBackground), 0);

    // (100, 65) is the middle of the button; (50, 210) lies in the switch, which covers x 40 to
    // 160 and y 200 to 250.
    for (const ImVec2 at : {ImVec2(100.0f, 65.0f), ImVec2(50.0f, 210.0f)}) {
        Click(at);
        EXPECT_EQ(Tag(1).value, 0.0) << "nothing written from an unknown state";
        EXPECT_EQ(shown->host.actions.back(), "状态未知（数据无效或尚未读取），切换命令未发送");
    }
    // One line per click and no more: drawing the unknown state frame after frame logs nothing by
    // itself.
    EXPECT_EQ(shown->host.actions.size(), 2u);
}

TEST_F(RuntimePageTest, ButtonActionsWriteTheirValues) {
    struct Case {
        int action;
        int state_mode;
        double before;
        double after;
    };
    // Action 0 sets 1, action 1 sets 0 and action 2 turns to the next state. With state mode 0
    // that is the other of two states, 1 to 0. With state mode 1 it steps through the four states
    // and wraps: 1 goes to 2, and 3 goes to (3 + 1) mod 4 = 0.
    for (const Case c : {Case{0, 0, 0.0, 1.0}, Case{1, 0, 1.0, 0.0}, Case{2, 0, 1.0, 0.0}, Case{2, 1, 3.0, 0.0},
                         Case{2, 1, 1.0, 2.0}}) {
        // Each case starts from an empty list, so its button stands alone under the pointer.
        // AddWidget numbers by the list's size, so the button has id 10 in every case, and the
        // idle frame before the click separates one case's input from the next.
        model().widgets.clear();
        HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
        button.button_action = c.action;
        button.state_mode = c.state_mode;
        button.state_count = 4;
        Tag(1).value = c.before;
        Frame();
        Click(ImVec2(100.0f, 65.0f));
        EXPECT_EQ(Tag(1).value, c.after) << c.action << " " << c.state_mode << " " << c.before;
    }
}

TEST_F(RuntimePageTest, ButtonWithoutDisplayTagWritesNothing) {
    // Tag 99 does not exist while the separate write tag 2 does. The write could therefore be
    // carried out, and it is the missing display tag that has to hold it back.
    HmiWidget& button = AddWidget(kHmiWidgetButton, 99);
    button.same_rw = false;
    button.write_tag_id = 2;
    button.button_action = 0;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    EXPECT_EQ(Tag(2).value, 0.0);
    EXPECT_TRUE(shown->host.actions.empty());
}

TEST_F(RuntimePageTest, ToggleSwitchWritesTheOtherState) {
    AddWidget(kHmiWidgetToggleSwitch, 1);
    Frame();
    // The point is near the switch's upper left corner, inside its 120x50 box. The second click
    // shows that the value is turned from the tag's current state and not just set to 1.
    Click(ImVec2(50.0f, 50.0f));
    EXPECT_EQ(Tag(1).value, 1.0);
    Click(ImVec2(50.0f, 50.0f));
    EXPECT_EQ(Tag(1).value, 0.0);
}

TEST_F(RuntimePageTest, InterlockedButtonDoesNotWrite) {
    HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
    button.button_action = 0;
    button.interaction_condition_enabled = true;
    // The condition's operator and value keep their defaults, under which tag 2 at 0 blocks the
    // button and at 1 releases it. The same click is made on both sides of that change, so only
    // the condition can explain the difference.
    button.interaction_condition_tag_id = 2;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    EXPECT_EQ(Tag(1).value, 0.0);
    Tag(2).value = 1.0;
    Click(ImVec2(100.0f, 65.0f));
    EXPECT_EQ(Tag(1).value, 1.0);
}

// A value entry open when its widget stops being drawn closes, so the box comes back with its
// face and opens again on a click; a tab click closes entries as a page switch does.
TEST_F(RuntimePageTest, ValueEntryClosesWhenItsWidgetIsNotDrawn) {
    // `away` makes the open box stop being drawn and `back` undoes it. Both are run in the middle
    // of the test body, after the widget of the case has been made.
    struct Case {
        const char* way;
        bool popup;
        bool keypad;
        std::function<void()> away;
        std::function<void()> back;
    };
    // The functions look up `widgets[0]` and the tags when they are called, not here, because the
    // widget list is emptied and filled anew for each case.
    const Case cases[] = {
        {"display condition", false, false, [&] { Tag(2).value = 1.0; }, [&] { Tag(2).value = 0.0; }},
        {"display condition, keypad", false, true, [&] { Tag(2).value = 1.0; }, [&] { Tag(2).value = 0.0; }},
        {"culled", false, true, [&] { model().widgets[0].x = 5000.0f; }, [&] { model().widgets[0].x = 40.0f; }},
        {"popup closed", true, true, [&] { shown->host.SetPopupVisible(false); },
         [&] { shown->host.SetPopupVisible(true); }},
    };
    const ImVec2 centre(100.0f, 65.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        model().widgets.clear();
        // Cuts the list back to the three pages of SetUp: OpenPopup appends page 5, which would
        // otherwise pile up from case to case. The popup is hidden and `in_popup` cleared for the
        // same reason, so that clicks are measured from the main canvas again.
        model().pages.resize(3);
        shown->host.SetPopupVisible(false);
        in_popup = false;
        Tag(2).value = 0.0;
        Frame();
        if (c.popup) OpenPopup();
        HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 1);
        box.page_id = c.popup ? 5 : 1;
        box.input_enabled = true;
        box.input_keypad = c.keypad;
        // The box is shown while tag 2 equals 0. Setting the tag to 1 hides it, and 0 brings it
        // back; in the cases that leave by other ways the condition simply stays true.
        box.display_condition_enabled = true;
        box.display_condition_tag_id = 2;
        box.display_condition_operator = kHmiConditionEqual;
        box.display_condition_value = 0.0;
        Frame();
        Click(centre);
        Frame();
        ASSERT_TRUE(model().widgets[0].input_open);
        c.away();
        // The entry has to be closed by drawing alone: no click or key comes between `away` and
        // the check.
        Frame();
        Frame();
        EXPECT_FALSE(model().widgets[0].input_open);
        c.back();
        if (c.popup) shown->host.SetPopupPage(5);
        Frame();
        Frame();
        // Opening again on one click shows that no half-closed entry is left over. An entry still
        // marked open would take the place of the box's face and swallow the click.
        Click(centre);
        Frame();
        EXPECT_TRUE(model().widgets[0].input_open) << "the box takes clicks again";
    }
}

TEST_F(RuntimePageTest, TabClickClosesValueEntries) {
    AddWidget(kHmiWidgetNumericDisplay, 1).input_enabled = true;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    ASSERT_TRUE(model().widgets[0].input_open);
    // The tabs are the ribbon's second row; the first tab is the current page's.
    for (float x = 8.0f; x < 400.0f && model().current_page_id == 1; x += 8.0f) {
        // The pointer comes, presses and releases at one spot in display coordinates, as the tabs
        // lie outside the canvas that Frame measures from. Steps of 8 pixels move right across the
        // row; clicks on the first tab leave page 1 current, so the loop goes on until another tab
        // answers.
        FrameAt(ImVec2(x, 50.0f));
        FrameAt(ImVec2(x, 50.0f), true);
        FrameAt(ImVec2(x, 50.0f));
    }
    ASSERT_EQ(model().current_page_id, 2) << "the second tab was found";
    EXPECT_FALSE(model().widgets[0].input_open);
}

TEST_F(RuntimePageTest, RefusedPendingSwitchesAreDropped) {
    shown->host.role = 1;
    Frame();
    // Each target is refused for its own reason: page 3 is a common underlay, page 2 asks for role
    // 2 while the session has 1, and 42 is no page. The request must also go back to 0, or it
    // would be tried again in later frames.
    for (const int target : {3, 2, 42}) {
        shown->host.pending_page = target;
        Frame();
        EXPECT_EQ(model().current_page_id, 1) << target;
        EXPECT_EQ(shown->host.pending_page, 0) << target;
    }
}

TEST_F(RuntimePageTest, LosingTheRoleFallsBackToTheFirstPageAllowed) {
    // Page 1 now asks for role 3 and page 2 for role 1. The first frame stays on page 1 under the
    // host's starting role; at role 1 page 2 is the first page allowed, and at role 0 none is,
    // since each asks for at least 1.
    model().pages[0].required_role = 3;
    model().pages[0].on_leave = HmiMacroStep{1, 2, 5.0, 0, 1};
    model().pages[1].required_role = 1;
    model().current_page_id = 1;
    Frame();
    EXPECT_EQ(model().current_page_id, 1);
    shown->host.role = 1;
    Frame();
    EXPECT_EQ(model().current_page_id, 2);
    shown->host.role = 0;
    Frame();
    EXPECT_EQ(model().current_page_id, -1) << "no page for a read-only session";
}

TEST_F(RuntimePageTest, LampFollowsItsTagAndUnderlayWidgetsShow) {
    // The lamp is put on page 3, and page 1 names that page as its bottom underlay, so the lamp is
    // seen only through this link. Setting it back to 0 at the end takes the lamp away although
    // its tag is still 1.
    model().pages[0].underlay_bottom = 3;
    HmiWidget& lamp = AddWidget(kHmiWidgetLamp, 1);
    lamp.page_id = 3;
    lamp.state_backgrounds[0] = 0xff000011u;
    lamp.state_backgrounds[1] = 0xff001100u;
    auto count = [&](std::uint32_t color) {
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == color ? 1 : 0;
        return n;
    };
    Frame();
    Frame();
    EXPECT_GT(count(0xff000011u), 0);
    EXPECT_EQ(count(0xff001100u), 0);
    Tag(1).value = 1.0;
    Frame();
    EXPECT_EQ(count(0xff000011u), 0);
    EXPECT_GT(count(0xff001100u), 0);
    model().pages[0].underlay_bottom = 0;
    Frame();
    EXPECT_EQ(count(0xff001100u), 0);
}

TEST_F(RuntimePageTest, PopupBodyScrollsOnlyForAPageWiderThanItsWindow) {
    // The theme's paddings and scrollbar sizes count toward whether a page fits its window, so the
    // test uses them in place of the GUI's default style.
    ImGui::GetStyle() = BuildThemeStyle();
    struct Case {
        float width;
        float height;
        bool scrolls;
    };
    for (const Case& c : {Case{400.0f, 300.0f, false}, Case{900.0f, 600.0f, false}, Case{2000.0f, 500.0f, true}}) {
        SCOPED_TRACE(c.width);
        HmiPage popup = Page(5, "参数", 1);
        popup.popup = true;
        popup.design_width = c.width;
        popup.design_height = c.height;
        model().pages.push_back(popup);
        // The lamp sits in the bottom right corner of the page, for example at (2000 - 120, 500 -
        // 50) = (1880, 450), so that something is drawn right up to the designed edges.
        HmiWidget& lamp = AddWidget(kHmiWidgetLamp, 1);
        lamp.page_id = 5;
        lamp.x = c.width - lamp.width;
        lamp.y = c.height - lamp.height;
        shown->host.SetPopupPage(5);
        shown->host.SetPopupVisible(true);
        // The GUI decides on scrollbars from the content size measured in an earlier frame, so the
        // window needs a few frames to settle before its scrollbars are read.
        Frame();
        Frame();
        Frame();
        ImGuiWindow* canvas = nullptr;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::strstr(window->Name, "HMI弹出页面/hmi_canvas") != nullptr) canvas = window;
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->ScrollbarX, c.scrolls);
        // Checked in the wide case too: a horizontal scrollbar takes height from the body, and
        // this must not bring up a vertical one in turn.
        EXPECT_FALSE(canvas->ScrollbarY);
        shown->host.SetPopupVisible(false);
        Frame();
        // Page and lamp are taken off again so that the next case has a single page 5 and a single
        // lamp; the frame before it lets the popup be seen closed first.
        model().pages.pop_back();
        model().widgets.pop_back();
    }
}

TEST_F(RuntimePageTest, PopupAboveTheRoleAsksForLogin) {
    HmiPage popup = Page(5, "参数", 2);
    popup.popup = true;
    popup.on_enter = HmiMacroStep{1, 2, 9.0, 0, 1};
    model().pages.push_back(popup);
    shown->host.role = 1;
    Frame();
    // Cleared after the first frame, so the exact comparison below sees only the calls caused by
    // asking for the popup.
    shown->host.calls.clear();
    shown->host.SetPopupPage(5);
    shown->host.SetPopupVisible(true);
    Frame();
    EXPECT_FALSE(shown->host.PopupVisible());
    EXPECT_EQ(shown->host.calls, std::vector<std::string>{"RequestLogin"}) << "and no enter event of the popup";
}

TEST_F(RuntimePageTest, ValueEntryStartsFromTheWholeShownValueOrEmpty) {
    AddWidget(kHmiWidgetNumericDisplay, 1).input_enabled = true;
    Tag(1).value_type = kHmiValueFloat32;
    Tag(1).value = 1e120;
    // 1e120 prints as 120 digits: whole it fits the 127-byte field; with nine decimals it does
    // not, and a cut text would read as another number.
    struct Case {
        int decimals;
        std::size_t length;
    };
    // The expected 120 digits mean that the stored double lies just under 1e120, which itself
    // would take 121. Nine decimals make it 120 + 1 + 9 = 130 characters, more than the 127 that
    // fit, so the entry starts empty.
    for (const Case c : {Case{0, 120}, Case{9, 0}}) {
        model().widgets[0].decimal_digits = c.decimals;
        // The entry is closed by hand so that the next click opens it anew and fills its text with
        // the new number of decimals.
        model().widgets[0].input_open = false;
        Frame();
        Click(ImVec2(100.0f, 65.0f));
        Frame();
        const std::string& text = model().widgets[0].edit_number;
        ASSERT_EQ(text.size(), c.length) << c.decimals;
        if (c.length > 0) {
            // Reading the text back to the same double shows that no digit was lost on the way
            // into the field.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), 1e120);
        }
    }
}

// The rendered text of one frame of the page.
std::string PageText(DisplayedProject& shown) {
    std::string text;
    ImGuiIO& io = ImGui::GetIO();
    // The GUI collects the logged text and hands it to this function on LogFinish. The function is
    // a plain pointer that cannot capture, so the string to append to travels as the clipboard's
    // user data.
    io.SetClipboardTextFn = [](void* sink, const char* logged) { *static_cast<std::string*>(sink) += logged; };
    io.ClipboardUserData = &text;
    io.MousePos = ImVec2(-1000.0f, -1000.0f);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // Logging has to begin inside the frame and before the page is drawn, as only text drawn
    // between here and LogFinish is collected. The popup is not drawn, so its text is not part of
    // the result.
    ImGui::LogToClipboard();
    bool modified = false;
    hmi::DrawRuntimePage(shown.model, shown.display, shown.host, false, modified, false);
    ImGui::LogFinish();
    ImGui::Render();
    return text;
}

// The table last drawn inside a window whose name holds `window`.
ImGuiTable* TableIn(const char* window) {
    // The pool keeps tables of earlier frames and may have empty slots. Comparing the last active
    // frame with the current count, which Render does not advance, picks a table drawn in the
    // latest frame.
    ImPool<ImGuiTable>& tables = ImGui::GetCurrentContext()->Tables;
    for (int i = 0; i < tables.GetMapSize(); ++i) {
        ImGuiTable* table = tables.TryGetMapData(i);
        if (table != nullptr && table->LastFrameActive == ImGui::GetFrameCount() && table->OuterWindow != nullptr &&
            std::strstr(table->OuterWindow->Name, window) != nullptr)
            return table;
    }
    return nullptr;
}

// The sample project's first page, whose canvas loop ends on widgets of the second page that it
// does not draw, renders frame after frame.
using RuntimeSamplePage = HeadlessGuiTest;

TEST_F(RuntimeSamplePage, RendersWithTheOtherPagesWidgetsLeftUndrawn) {
    DisplayedProject shown;
    shown.model.CreateSampleProject();
    ASSERT_EQ(shown.model.current_page_id, 1);
    for (int frame = 0; frame < 3; ++frame) {
        const std::string text = PageText(shown);
        EXPECT_NE(text.find("页面：产线总览（示例）"), std::string::npos) << frame << ": " << text;
        const ImDrawData& drawn = *ImGui::GetDrawData();
        ASSERT_TRUE(drawn.Valid) << frame;
        for (int i = 0; i < drawn.CmdListsCount; ++i) {
            const ImDrawList* list = drawn.CmdLists[i];
            // Drawing code reserves vertices and indices first and then writes them. If the write
            // pointers stop short of the end of the buffers, something was reserved and neither
            // filled nor given back, and the list holds entries nobody wrote.
            EXPECT_EQ(list->_VtxWritePtr, list->VtxBuffer.Data + list->VtxBuffer.Size) << frame;
            EXPECT_EQ(list->_IdxWritePtr, list->IdxBuffer.Data + list->IdxBuffer.Size) << frame;
        }
    }
}

// The sample project as the program makes it, drawn on the runtime page with the interface font:
// each control says what it does or shows, never the default state words of an unbound button.
class RuntimeSampleTexts : public InterfaceFontGuiTest {
protected:
    // The characters drawn on the page's canvas after a few frames.
    std::u32string CanvasCharacters() {
        // The characters are read only after the last of these frames, so that windows and texts
        // which need a frame to settle are in place.
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            bool modified = false;
            hmi::DrawRuntimePage(shown.model, shown.display, shown.host, false, modified, false);
            ImGui::Render();
        }
        return DrawnCharactersOfWindow("/hmi_canvas");
    }
    HmiTag& Running() {
        return *shown.model.tags.FindIf([](const HmiTag& tag) { return tag.id == 1; });
    }

    DisplayedProject shown;
};

TEST_F(RuntimeSampleTexts, EachControlReadsAsWhatItDoes) {
    shown.model.CreateSampleProject();
    struct Case {
        int page;
        double running;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {1, 0.0, {"已停止", "参数设置", "启动示例运行"}},
        {1, 1.0, {"运行中", "参数设置", "停止示例运行"}},
        {2, 0.0, {"返回总览"}},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in a failure message: 10 and 11 for page 1 stopped and
        // running, 20 for page 2.
        SCOPED_TRACE(c.page * 10 + static_cast<int>(c.running));
        shown.model.current_page_id = c.page;
        Running().value = c.running;
        const std::u32string drawn = CanvasCharacters();
        ASSERT_FALSE(drawn.empty());
        for (const char* text : c.shown) EXPECT_NE(drawn.find(Characters(text)), std::u32string::npos) << text;
        // These two words are what a button shows when it has no state text of its own, so finding
        // either means that a control of the sample was left without one.
        for (const char* word : {"关闭", "打开"})
            EXPECT_EQ(drawn.find(Characters(word)), std::u32string::npos) << word << " on a control";
    }
}

TEST_F(RuntimePageTest, RibbonCallsTheVisionLinkConnectedOnlyWhileItIsLive) {
    shown->display.vision_image = [](int, int) { return HmiImage{}; };
    EXPECT_NE(PageText(*shown).find("视觉 未绑定"), std::string::npos) << "an image service alone is no connection";
    // The ribbon needs both a bound project and a live link. They are switched on one after the
    // other here, so each step must change the wording by itself.
    shown->model.bound_vision_project = "vision/line.vproj";
    EXPECT_NE(PageText(*shown).find("视觉 未连接"), std::string::npos) << "bound, its program not running";
    shown->host.vision_link_live = true;
    EXPECT_NE(PageText(*shown).find("视觉 已连接"), std::string::npos);
}

// While a release is owed its output may still be on: the ribbon says so until it is written.
TEST_F(RuntimePageTest, RibbonTellsOwedReleases) {
    EXPECT_EQ(PageText(*shown).find("松开待补写"), std::string::npos);
    shown->host.owed_releases = 2;
    EXPECT_NE(PageText(*shown).find("松开待补写 2"), std::string::npos);
}

// The run switch and both shortcuts fit their column at any interface size, and the switch's
// label reads on its fill in the light appearance.
TEST_F(RuntimePageTest, RibbonActionsFitTheirColumnAndTheRunSwitchLabelReads) {
    ImGui::GetStyle() = BuildThemeStyle();
    struct Case {
        bool running;
        float font_scale;
    };
    for (const Case c : {Case{true, 1.0f}, Case{false, 1.0f}, Case{true, 1.6f}}) {
        SCOPED_TRACE(c.font_scale);
        shown->host.communication_running = c.running;
        ImGui::GetIO().FontGlobalScale = c.font_scale;
        Frame();
        Frame();
        const ImGuiTable* ribbon = TableIn("runtime_status_ribbon");
        ASSERT_NE(ribbon, nullptr);
        // The sixth column holds the run switch and the shortcuts. The furthest x its content
        // reached is compared with the right edge of its work area, with half a pixel allowed for
        // rounding.
        const ImGuiTableColumn& actions = ribbon->Columns[5];
        EXPECT_LE(actions.ContentMaxXUnfrozen, actions.WorkMaxX + 0.5f) << "the shortcuts run past the ribbon";

        // The switch is recognised by its exact fill: red while communication runs, green while it
        // is stopped. A change of these colours in the ribbon has to be made here as well.
        const ImVec4 fill = c.running ? ImVec4(0.55f, 0.2f, 0.2f, 1.0f) : ImVec4(0.12f, 0.46f, 0.28f, 1.0f);
        const ImU32 packed = ImGui::ColorConvertFloat4ToU32(fill);
        // The bounds start inside out, so the first matching vertex sets them. If none matches,
        // min stays above max and the assertion below stops the case.
        ImVec2 min(1e9f, 1e9f), max(-1e9f, -1e9f);
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.col == packed) {
                    min = ImVec2(std::min(min.x, v.pos.x), std::min(min.y, v.pos.y));
                    max = ImVec2(std::max(max.x, v.pos.x), std::max(max.y, v.pos.y));
                }
        ASSERT_LT(min.x, max.x) << "the run switch was not drawn in its colour";
        int glyph_vertices = 0;
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
                // The label's glyphs are the vertices of another colour within the fill. Three
                // pixels are left out along each edge so that vertices of the border are not taken
                // for text.
                const bool inside = v.pos.x > min.x + 3.0f && v.pos.x < max.x - 3.0f && v.pos.y > min.y + 3.0f &&
                                    v.pos.y < max.y - 3.0f;
                if (!inside || v.col == packed) continue;
                ++glyph_vertices;
                // 4.5 to 1 is the contrast that the WCAG guidelines ask for normal text at level
                // AA.
                EXPECT_GE(ContrastRatio(ImGui::ColorConvertU32ToFloat4(v.col), fill), 4.5f);
            }
        // Without this the contrast check would also pass when no label was drawn, since its loop
        // would have nothing to look at.
        EXPECT_GT(glyph_vertices, 0);
    }
    ImGui::GetIO().FontGlobalScale = 1.0f;
}

TEST_F(RuntimePageTest, AlarmMessageColumnTakesWhatTheOthersLeaveAndKeepsItsReadableWidth) {
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 1;
    rule.content = "电机过载报警";
    model().alarms = {rule};
    HmiWidget& table = AddWidget(kHmiWidgetAlarmBox, 0);
    struct Case {
        float width;
        bool designed;  // the other columns keep their designed widths
    };
    // At 500 pixels the other columns must give way to the message; at 930 there is room for all
    // of them at their designed widths.
    for (const Case c : {Case{500.0f, false}, Case{930.0f, true}}) {
        SCOPED_TRACE(c.width);
        model().widgets[0].width = c.width;
        model().widgets[0].height = 320.0f;
        Frame();
        Frame();
        const ImGuiTable* drawn = TableIn("alarm_panel");
        ASSERT_NE(drawn, nullptr);
        // Column 2 holds the message and must take the whole text on one line, measured in the
        // widget's own item font size.
        EXPECT_GE(drawn->Columns[2].WidthGiven, MeasureSizedText(rule.content, table.alarm_item_font_size).x);
        const char* headers[5] = {"报警时间", "地址", "内容", "次数", "状态"};
        float widths = 0.0f;
        for (int column = 0; column < 5; ++column) {
            EXPECT_GE(drawn->Columns[column].WidthGiven,
                      MeasureSizedText(headers[column], table.alarm_header_font_size).x)
                << headers[column];
            widths += drawn->Columns[column].WidthGiven;
        }
        EXPECT_LE(widths, c.width) << "a column runs past the table";
        // 155 and 175 are the designed widths of the time and state columns. Both must hold
        // exactly in the wide case, and in the narrow one at least one of them must have shrunk.
        EXPECT_EQ(drawn->Columns[0].WidthGiven == 155.0f && drawn->Columns[4].WidthGiven == 175.0f, c.designed);
    }
}

TEST(AlarmColumns, OthersGiveWayInProportionToTheirSpareWidthUntilTheirMinimum) {
    const hmi::AlarmColumnWidths designed{155.0f, 85.0f, 0.0f, 48.0f, 175.0f};
    const hmi::AlarmColumnWidths minimum{125.0f, 32.0f, 90.0f, 32.0f, 125.0f};
    struct Case {
        float available;
        hmi::AlarmColumnWidths expected;
    };
    // The other columns are designed at 155 + 85 + 48 + 175 = 463, so 800 leaves 337 for the
    // message and 553 leaves just its minimum of 90. At 478.5 they are 74.5 short; their spare
    // widths 30, 53, 16 and 50 sum to 149, so each gives up half: 155 - 15 = 140, 85 - 26.5 =
    // 58.5. At 300 even the minimums, 404 in all, do not fit, and they are kept all the same.
    for (const Case& c :
         {Case{800.0f, {155.0f, 85.0f, 337.0f, 48.0f, 175.0f}}, Case{553.0f, {155.0f, 85.0f, 90.0f, 48.0f, 175.0f}},
          Case{478.5f, {140.0f, 58.5f, 90.0f, 40.0f, 150.0f}}, Case{300.0f, {125.0f, 32.0f, 90.0f, 32.0f, 125.0f}}}) {
        SCOPED_TRACE(c.available);
        const hmi::AlarmColumnWidths widths = hmi::LayOutAlarmColumns(c.available, designed, minimum);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(widths[i], c.expected[i]) << i;
    }
    const hmi::AlarmColumnWidths wide_minimum{200.0f, 32.0f, 90.0f, 32.0f, 125.0f};
    EXPECT_FLOAT_EQ(hmi::LayOutAlarmColumns(800.0f, designed, wide_minimum)[0], 200.0f)
        << "a designed width below the minimum is raised";
}

TEST_F(RuntimePageTest, KeypadKeysLightUpTowardTheAccentWhenHoveredAndPressed) {
    ImGui::GetStyle() = BuildThemeStyle();
    HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 1);
    box.input_enabled = true;
    box.input_keypad = true;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    Frame();
    const ImGuiWindow* keypad = ImGui::FindWindowByName("输入数值");
    ASSERT_TRUE(keypad != nullptr && keypad->Active);
    const ImVec4 background = AppBackgroundColor();
    const ImVec4 accent = AccentColor();
    // A colour the fraction `t` of the way from background to accent, packed as vertices store it.
    // Keys rest at 0.2, light up at 0.4 under the pointer and reach 0.6 when pressed, so the three
    // are told apart by exact colour.
    const auto mix = [&](float t) {
        return ImGui::ColorConvertFloat4ToU32(ImVec4(background.x + t * (accent.x - background.x),
                                                     background.y + t * (accent.y - background.y),
                                                     background.z + t * (accent.z - background.z), 1.0f));
    };
    const auto drawn_in_keypad = [](ImU32 color) {
        const ImGuiWindow* window = ImGui::FindWindowByName("输入数值");
        for (const ImDrawVert& v : window->DrawList->VtxBuffer)
            if (v.col == color) return true;
        return false;
    };
    // Down the keypad's middle until the pointer is over a key.
    const ImVec2 pos = keypad->Pos;
    const ImVec2 size = keypad->Size;
    bool hovered_key = false;
    for (float y = pos.y + 0.3f * size.y; y < pos.y + size.y && !hovered_key; y += 6.0f) {
        // Frame adds the canvas position to its point, so it is subtracted here to aim at a place
        // of the display inside the keypad window.
        Frame(ImVec2(pos.x + 0.5f * size.x - canvas_.x, y - canvas_.y));
        hovered_key = drawn_in_keypad(mix(0.4f));
        // The search moves on until the hover colour shows up. Once it does, the other two colours
        // are checked at the same spot and the loop ends by its condition.
        if (!hovered_key) continue;
        EXPECT_TRUE(drawn_in_keypad(mix(0.2f))) << "the other keys rest at the button colour";
        Frame(ImVec2(pos.x + 0.5f * size.x - canvas_.x, y - canvas_.y), true);
        EXPECT_TRUE(drawn_in_keypad(mix(0.6f))) << "a pressed key";
        Frame(ImVec2(pos.x + 0.5f * size.x - canvas_.x, y - canvas_.y), false);
    }
    EXPECT_TRUE(hovered_key) << "no key lit up toward the accent under the pointer";
}

// A refusal answers the entry it was given for: it stays while nothing is keyed, and the first
// key of a new entry takes it away.
TEST_F(RuntimePageTest, ANewKeypadEntryClearsTheLastRefusal) {
    HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 1);
    box.input_enabled = true;
    box.input_keypad = true;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    Frame();
    const ImGuiWindow* keypad = ImGui::FindWindowByName("输入数值");
    ASSERT_TRUE(keypad != nullptr && keypad->Active);
    // Sets up a refused entry directly in the widget: the text keyed in and the message given for
    // it. No key has been pressed for it, so the frames that follow must leave the message alone.
    box.edit_number = "-40000";
    box.input_message = "超出写入变量的数据类型范围，未发送";
    Frame();
    Frame();
    EXPECT_EQ(box.input_message, "超出写入变量的数据类型范围，未发送") << "kept while nothing is keyed";

    const auto press = [&](const char* key) {
        // A button's id is the hash of its label seeded with its window's id, so the key can be
        // recognised by the hovered id without knowing its place. This holds for keys put straight
        // into the keypad window, with no other id pushed around them.
        const ImGuiID id = ImHashStr(key, 0, keypad->ID);
        // Walks the keypad in a grid of 12 by 6 pixels, fine enough to meet a key, and clicks at
        // the first point where the wanted one is hovered. False means that no such key was found.
        for (float y = keypad->Pos.y; y < keypad->Pos.y + keypad->Size.y; y += 6.0f)
            for (float x = keypad->Pos.x + 4.0f; x < keypad->Pos.x + keypad->Size.x; x += 12.0f) {
                FrameAt(ImVec2(x, y));
                if (ImGui::GetCurrentContext()->HoveredId != id) continue;
                FrameAt(ImVec2(x, y), true);
                FrameAt(ImVec2(x, y), false);
                return true;
            }
        return false;
    };
    // The clear key empties the old -40000 first, so that the text afterwards is exactly the one
    // key pressed and not 7 added to the old number.
    ASSERT_TRUE(press("清空"));
    ASSERT_TRUE(press("7"));
    EXPECT_EQ(box.edit_number, "7");
    EXPECT_EQ(box.input_message, "");
}

// A refusal line comes and goes under the operator's finger: the confirm and cancel buttons stay
// where they were.
TEST_F(RuntimePageTest, AKeypadRefusalLineNeverMovesItsButtons) {
    HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 1);
    box.input_enabled = true;
    box.input_keypad = true;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    Frame();
    const ImGuiWindow* keypad = ImGui::FindWindowByName("输入数值");
    ASSERT_TRUE(keypad != nullptr && keypad->Active);
    // The top edge of a button, found by the pointer down the column at `across` of the keypad.
    const auto top_of = [&](const char* label, float across) {
        const ImGuiID id = ImHashStr(label, 0, keypad->ID);
        // One-pixel steps, so the y returned is the first row in which the button is hovered and a
        // shift of a single pixel is noticed. A button that is not found gives -1, which the
        // assertions below refuse.
        for (float y = keypad->Pos.y; y < keypad->Pos.y + keypad->Size.y; y += 1.0f) {
            FrameAt(ImVec2(keypad->Pos.x + across * keypad->Size.x, y));
            if (ImGui::GetCurrentContext()->HoveredId == id) return y;
        }
        return -1.0f;
    };
    // The two buttons stand side by side, so each is looked for in the middle of its own half of
    // the keypad.
    const float confirm = top_of("确认写入", 0.25f);
    const float cancel = top_of("取消", 0.75f);
    ASSERT_GT(confirm, 0.0f);
    ASSERT_GT(cancel, 0.0f);
    // Takes the pointer off the keypad before the vertices are counted, so that both counts are
    // made without a hovered key and differ by the refusal line.
    Frame();
    const int quiet = keypad->DrawList->VtxBuffer.Size;
    box.input_message = "地址或格式已改变，请取消后重新输入";
    Frame();
    EXPECT_GT(keypad->DrawList->VtxBuffer.Size, quiet) << "the refusal line is drawn";
    EXPECT_EQ(top_of("确认写入", 0.25f), confirm);
    EXPECT_EQ(top_of("取消", 0.75f), cancel);
    // The searches only hover and do not click, so the message must still be there; otherwise the
    // positions would have been compared without the line.
    EXPECT_EQ(box.input_message, "地址或格式已改变，请取消后重新输入");
}

TEST(ClockText, ValidFormatsPrintAndInvalidOnesShowTheirText) {
    // A moment in November 2023, far enough from the turn of the year to give 2023 in every time
    // zone. The time of day does depend on the zone, so only the length of the first text is
    // checked.
    const std::time_t noon = 1700000000;
    EXPECT_EQ(hmi::FormatClockText("%H:%M:%S", noon).size(), 8u);
    EXPECT_EQ(hmi::FormatClockText("%Y年", noon).substr(0, 4), "2023");
    EXPECT_EQ(hmi::FormatClockText("%%", noon), "%");
    // Some of these, such as %k and %s, are understood by certain C libraries. They are refused
    // here like unknown ones, so a clock reads the same wherever the program runs.
    for (const char* invalid : {"%Q", "abc %", "%Ey", "%Od", "%k", "%s", "%1H"})
        EXPECT_EQ(hmi::FormatClockText(invalid, noon), invalid);
    // The ten years would make 100 + 10 * 4 = 140 characters. A result that long gives the
    // placeholder, not a text cut short.
    EXPECT_EQ(hmi::FormatClockText(std::string(100, 'x') + "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y", noon), "--:--:--");
    EXPECT_EQ(hmi::FormatClockText("", noon), "--:--:--");
}

// Clocks of other formats or another second on the same page never show a kept text.
TEST(ClockText, KeptTextsFollowTheirFormatAndSecond) {
    hmi::ClockTexts texts;
    const std::time_t noon = 1700000000;
    // The same question is asked twice, then another format, the first again, and the first a
    // second later. A text kept under the wrong format or second would differ from one formatted
    // afresh.
    const struct {
        const char* format;
        std::time_t now;
    } asks[] = {{"%H:%M:%S", noon}, {"%H:%M:%S", noon}, {"%Y", noon}, {"%H:%M:%S", noon}, {"%H:%M:%S", noon + 1}};
    for (const auto& ask : asks) EXPECT_EQ(texts.Text(ask.format, ask.now), hmi::FormatClockText(ask.format, ask.now));
}

}  // namespace
