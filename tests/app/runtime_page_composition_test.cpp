#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "display/display_state.h"
#include "display/runtime_page_frames.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_state.h"
#include "support/headless_gui_test.h"
#include "support/login_required_config.h"

namespace {

// The runtime page of the composed program, drawn frame by frame in a headless GUI context with the
// pointer injected through the GUI's input state: what its widgets do reaches the runtime's writes,
// action trace and page events, and the designer's drops, through the program's own ports.
class RuntimePageInTheProgram : public HeadlessGuiTest, protected RuntimePageFrames {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi = MakeHmi();
        AddPagesAndTags();
    }
    void TearDown() override {
        hmi.reset();
        HeadlessGuiTest::TearDown();
    }
    HmiProjectModel& PageModel() override { return *hmi; }
    void DrawPage(bool designer) override {
        bool modified = false;
        hmi->DrawRuntimePage(designer, modified, false);
        hmi->DrawPopupPage(designer, modified);
        // The windows the workbench draws after the page.
        hmi->DrawAccess(modified);
        if (over) over();
    }

    // Widgets of the popup page, opened.
    void OpenPopup() {
        hmi->pages.push_back(PopupPage());
        hmi->runtime_state->popup_page_id = 5;
        hmi->runtime_state->popup_visible = true;
        in_popup = true;
        Frame();
        Frame();
    }

    std::unique_ptr<RuntimeHmi> hmi;
    // Drawn in each frame after the program's windows.
    std::function<void()> over;
};

// Every way a held momentary widget can stop being drawn writes its release of 0, exactly once:
// letting go of the mouse afterwards, where the widget shows again, writes nothing more.
TEST_F(RuntimePageInTheProgram, HeldMomentaryWidgetWritesItsReleaseOnceWhereverItGoes) {
    struct Case {
        const char* way;
        bool popup;
        int type;
        std::function<void()> away;
        std::function<void()> back;
    };
    const auto noop = [] {};
    const Case cases[] = {
        {"display condition", false, kHmiWidgetButton, [&] { Tag(2).value = 1.0; }, [&] { Tag(2).value = 0.0; }},
        {"page switch", false, kHmiWidgetButton, [&] { hmi->runtime_state->pending_page_id = 2; },
         [&] { hmi->runtime_state->pending_page_id = 1; }},
        {"popup closed", true, kHmiWidgetButton, [&] { hmi->runtime_state->popup_visible = false; }, noop},
        {"communication stops", false, kHmiWidgetButton, [&] { hmi->SetRunning(false); }, noop},
        {"focus lost", false, kHmiWidgetButton, [&] { hmi->ReleaseHeldButtons("窗口失去焦点"); }, noop},
        {"editor", false, kHmiWidgetButton, [&] { Frame(ImVec2(100.0f, 65.0f), true, true); }, noop},
        {"widget deleted", false, kHmiWidgetButton, [&] { hmi->widgets.clear(); }, noop},
        {"interlock", false, kHmiWidgetButton, [&] { Tag(3).value = 0.0; }, [&] { Tag(3).value = 1.0; }},
        {"click action hidden", false, kHmiWidgetImage, [&] { Tag(2).value = 1.0; }, [&] { Tag(2).value = 0.0; }},
    };
    const ImVec2 centre(100.0f, 65.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        hmi->widgets.clear();
        hmi->pages.resize(3);
        hmi->current_page_id = 1;
        hmi->runtime_state->popup_visible = false;
        in_popup = false;
        Tag(2).value = 0.0;
        Tag(3).value = 1.0;
        Frame();
        if (c.popup) OpenPopup();
        HmiWidget& widget = AddMomentary(c.type, c.type == kHmiWidgetImage);
        widget.page_id = c.popup ? 5 : 1;
        widget.vector_symbol = 4;
        widget.display_condition_enabled = true;
        widget.display_condition_tag_id = 2;
        widget.display_condition_operator = kHmiConditionEqual;
        widget.display_condition_value = 0.0;
        widget.interaction_condition_enabled = true;
        widget.interaction_condition_tag_id = 3;
        Press(centre);
        ASSERT_EQ(Tag(1).value, 1.0) << "pressed";
        const std::size_t traced = hmi->runtime_state->action_trace.size();
        c.away();
        Frame(centre, true);
        Frame(centre, true);
        EXPECT_EQ(Tag(1).value, 0.0) << "released while the mouse still holds";
        EXPECT_EQ(hmi->runtime_state->action_trace.size(), traced + 1);
        Tag(1).value = 5.0;
        c.back();
        Frame(centre, true);
        Frame(centre, false);
        Frame(centre, false);
        EXPECT_EQ(Tag(1).value, 5.0) << "no second release";
        EXPECT_EQ(hmi->runtime_state->action_trace.size(), traced + 1);
        EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    }
}

// A held momentary button is a dead-man's switch: whatever takes the held item away from the GUI
// library while the pointer stays down on the still drawn button (a window, a modal, the popup
// page, the login prompt, keyboard focus, a keypad, another window focused), the release of 0 is
// written once, and letting go afterwards writes nothing more.
TEST_F(RuntimePageInTheProgram, HeldButtonReleasesOnceWhenTheLibraryTakesTheHoldAway) {
    struct Case {
        const char* way;
        std::function<void()> away;
    };
    bool first = true;
    const auto once = [&] { return std::exchange(first, false); };
    const auto modal = [&](const char* name) {
        return [&, name] {
            over = [&, name] {
                if (once()) ImGui::OpenPopup(name);
                if (ImGui::BeginPopupModal(name)) ImGui::EndPopup();
            };
        };
    };
    // A window of the program open from the start, focused when asked.
    bool focus_other = false;
    const auto other_window = [&] {
        ImGui::Begin("配方");
        ImGui::End();
        if (std::exchange(focus_other, false)) ImGui::SetWindowFocus("配方");
    };
    const Case cases[] = {
        {"a window appearing", [&] { over = [] { ImGui::Begin("报警提示"), ImGui::End(); }; }},
        {"the login prompt after a refusal", [&] { hmi->runtime_state->login_prompt_requested = true; }},
        {"a modal", modal("确认删除配方")},
        {"a message box", modal("提示##message_box")},
        {"the popup page opened at the root",
         [&] {
             hmi->runtime_state->popup_page_id = 5;
             hmi->runtime_state->popup_visible = true;
         }},
        {"keyboard focus to a field",
         [&] {
             over = [&] {
                 static char text[16] = "";
                 ImGui::Begin("配方");
                 if (once()) ImGui::SetKeyboardFocusHere();
                 ImGui::InputText("名称", text, sizeof text);
                 ImGui::End();
             };
         }},
        {"a keypad opening",
         [&] {
             HmiWidget& box = hmi->widgets[1];
             box.input_open = true;
             box.input_ready = false;
         }},
        {"focus to another window",
         [&] {
             over = other_window;
             focus_other = true;
         }},
    };
    const ImVec2 centre(100.0f, 65.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        hmi->widgets.clear();
        hmi->pages.resize(3);
        hmi->pages.push_back(PopupPage());
        hmi->runtime_state->popup_visible = false;
        hmi->runtime_state->login_prompt_requested = false;
        over = other_window;
        first = true;
        HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
        button.button_action = 3;
        HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 2);
        box.y = 300.0f;
        box.input_enabled = true;
        box.input_keypad = true;
        Frame();
        Press(centre);
        ASSERT_EQ(Tag(1).value, 1.0) << "pressed";
        const std::size_t traced = hmi->runtime_state->action_trace.size();
        c.away();
        for (int i = 0; i < 3; ++i) Frame(centre, true);
        EXPECT_EQ(Tag(1).value, 0.0) << "released while the pointer still holds";
        EXPECT_EQ(hmi->runtime_state->action_trace.size(), traced + 1);
        EXPECT_NE(hmi->runtime_state->action_trace.back().text.find("松开（按住已中断）"), std::string::npos)
            << hmi->runtime_state->action_trace.back().text;
        Tag(1).value = 5.0;
        over = nullptr;
        hmi->runtime_state->popup_visible = false;
        hmi->runtime_state->login_prompt_requested = false;
        hmi->widgets[1].input_open = false;
        Frame(centre, true);
        Frame(centre, false);
        Frame(centre, false);
        EXPECT_EQ(Tag(1).value, 5.0) << "no second release";
        EXPECT_EQ(hmi->runtime_state->action_trace.size(), traced + 1);
        EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    }
}

// A button of a common underlay shows under the page and inside a popup over it: held in the
// popup, its release is owed there, so closing the popup writes it though the page's copy still
// shows.
TEST_F(RuntimePageInTheProgram, HeldButtonOfAnUnderlayShownTwiceReleasesWhereItWasHeld) {
    hmi->pages[0].underlay_bottom = 3;
    HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
    button.page_id = 3;
    button.button_action = 3;
    Frame();
    OpenPopup();
    hmi->pages.back().underlay_bottom = 3;
    const ImVec2 centre(100.0f, 65.0f);
    Press(centre);
    Frame(centre, true);
    Frame(centre, true);
    ASSERT_EQ(Tag(1).value, 1.0) << "held in the popup while the page's copy shows";
    hmi->runtime_state->popup_visible = false;
    Frame(centre, true);
    Frame(centre, true);
    EXPECT_EQ(Tag(1).value, 0.0) << "released when the popup closed";
    EXPECT_TRUE(hmi->display_state->held_presses.Empty());
}

// The note that a state is only this station's reception belongs under an accepted write; under
// a refusal it would tell what is not so.
TEST_F(RuntimePageInTheProgram, TheReceptionNoteShowsUnderAcceptedWritesOnly) {
    const std::string note = "状态仅表示本机已接收，不代表设备物理反馈。";
    HmiWidget& button = AddWidget(kHmiWidgetButton, 1);
    button.button_action = 0;
    const ImVec2 centre(100.0f, 65.0f);
    // The text of one frame with the pointer resting on the button, its tooltip included.
    const auto hovered_text = [&] {
        static std::string text;
        text.clear();
        ImGui::GetIO().SetClipboardTextFn = [](void*, const char* logged) { text += logged; };
        Frame(centre);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(canvas_.x + centre.x, canvas_.y + centre.y);
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        DrawPage(false);
        ImGui::LogFinish();
        ImGui::Render();
        return text;
    };
    Frame();
    Click(centre);
    ASSERT_EQ(Tag(1).value, 1.0);
    std::string shown = hovered_text();
    EXPECT_NE(shown.find("写入已排队，等待 PLC 应答和读取反馈"), std::string::npos) << shown;
    EXPECT_NE(shown.find(note), std::string::npos) << "an accepted write: " << shown;

    Tag(1).value = 0.0;
    Tag(1).writable = false;
    Click(centre);
    ASSERT_EQ(Tag(1).value, 0.0);
    shown = hovered_text();
    EXPECT_NE(shown.find("写入未接受"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(note), std::string::npos) << "a refusal: " << shown;
}

// The Parts give a momentary button to the pointer alone: a key that activates it (Space on the
// keyboard-focused button) writes neither a press nor a release, however long it is held, while
// the pointer still works it.
TEST_F(RuntimePageInTheProgram, AMomentaryButtonIsNotWorkedFromTheKeyboard) {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_Space] = 32;
    const ImVec2 centre(100.0f, 65.0f);
    for (const bool click_action : {false, true}) {
        SCOPED_TRACE(click_action ? "click action" : "button action");
        hmi->widgets.clear();
        AddMomentary(kHmiWidgetButton, click_action);
        Tag(1).value = 0.0;
        Frame();
        // A click gives the button the keyboard focus; its press and release are the pointer's.
        const std::size_t before = hmi->runtime_state->action_trace.size();
        Click(centre);
        ASSERT_EQ(Tag(1).value, 0.0);
        const std::size_t traced = hmi->runtime_state->action_trace.size();
        ASSERT_EQ(traced, before + 2) << "the click's press and release";
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
        Tag(1).value = 5.0;
        io.KeysDown[32] = true;
        for (int i = 0; i < 20; ++i) {
            Frame();
            EXPECT_EQ(Tag(1).value, 5.0) << "frame " << i << " of Space held";
        }
        io.KeysDown[32] = false;
        Frame();
        Frame();
        EXPECT_EQ(Tag(1).value, 5.0) << "Space let go";
        EXPECT_EQ(hmi->runtime_state->action_trace.size(), traced);
        EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    }
}

// A session that requires a login, with operator "op" and engineer "eng", logged in as `user`.
// Frames with the pointer held still keep no session alive.
void LogIn(hmi::AccessSession& session, const char* user) {
    HmiAccessConfig config = LoginRequiredConfig();
    for (const auto& [name, role] : {std::pair{"op", kHmiRoleOperator}, std::pair{"eng", kHmiRoleEngineer}}) {
        hmi::Account account = config.accounts[0];
        account.name = name;
        account.role = role;
        config.accounts.push_back(account);
    }
    if (session.Config().accounts != config.accounts) session.ApplyConfig(config);
    session.user = user;
    session.last_activity = hmi::SteadyNowNs();
}

// The trace entries of widgets from the index on; the session's own notes are left out.
std::vector<HmiActionTraceEntry> WidgetEntries(const std::deque<HmiActionTraceEntry>& trace, std::size_t from) {
    std::vector<HmiActionTraceEntry> entries;
    for (std::size_t i = from; i < trace.size(); ++i)
        if (trace[i].source.find("控件 #") != std::string::npos) entries.push_back(trace[i]);
    return entries;
}

// A held momentary widget owes its release whatever becomes of the operator's role while it is
// held. A role lost (a logout, an idle session) is the read-only role, which opens no page: the
// page goes and the release is written at once, and only once, with no refusal and no login
// asked for; letting go and logging in again write nothing more.
TEST_F(RuntimePageInTheProgram, AHeldMomentaryWidgetIsReleasedWhenTheRoleIsLost) {
    hmi::AccessSession& session = hmi->runtime_state->access_session;
    const auto logout = [&] { session.Logout(); };
    const auto idle = [&] { session.last_activity -= (session.idle_minutes + 1) * 60'000'000'000LL; };
    struct Case {
        const char* way;
        int type;
        bool click_action;
        std::function<void()> drop;
    };
    const Case cases[] = {
        {"button, logout", kHmiWidgetButton, false, logout},
        {"button, idle", kHmiWidgetButton, false, idle},
        {"click action, logout", kHmiWidgetButton, true, logout},
        {"click action, idle", kHmiWidgetButton, true, idle},
        {"picture click action, logout", kHmiWidgetImage, true, logout},
    };
    const ImVec2 centre(100.0f, 65.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        LogIn(session, "op");
        hmi->runtime_state->login_prompt_requested = false;
        hmi->widgets.clear();
        HmiWidget& widget = AddMomentary(c.type, c.click_action);
        widget.vector_symbol = 4;
        Tag(1).value = 0.0;
        Frame();
        Press(centre);
        ASSERT_EQ(Tag(1).value, 1.0) << "pressed";
        const std::size_t traced = hmi->runtime_state->action_trace.size();
        c.drop();
        ASSERT_FALSE(session.HasRole(kHmiRoleOperator));
        for (int i = 0; i < 3; ++i) Frame(centre, true);
        EXPECT_EQ(Tag(1).value, 0.0) << "released while the pointer still holds";
        const std::vector<HmiActionTraceEntry> release = WidgetEntries(hmi->runtime_state->action_trace, traced);
        ASSERT_EQ(release.size(), 1u) << (release.empty() ? "" : release.back().text);
        EXPECT_EQ(release[0].level, 0) << release[0].text;
        EXPECT_FALSE(hmi->runtime_state->login_prompt_requested) << "a release is no request";
        Tag(1).value = 5.0;
        Frame(centre, false);
        LogIn(session, "op");
        Frame(centre, false);
        Frame(centre, false);
        EXPECT_EQ(Tag(1).value, 5.0) << "no second release";
        EXPECT_EQ(WidgetEntries(hmi->runtime_state->action_trace, traced).size(), 1u);
        EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    }
}

// An operator's gesture on an engineer's widget is refused once, however often it is made and
// whether or not the login prompt is already open, and writes nothing, neither a press nor the
// release of a momentary widget. The engineer logged in, the same gesture works; logged out, no
// page shows and nothing is asked; the operator back, the frames between gestures ask nothing
// and the next gesture is refused again.
TEST_F(RuntimePageInTheProgram, ARefusedGestureIsToldOnceAndALoginMakesTheNextWork) {
    hmi::AccessSession& session = hmi->runtime_state->access_session;
    struct Case {
        const char* kind;
        int button_action;
        int click_action;
        double written;       // by a working gesture, after its release
        std::size_t entries;  // of a working gesture
    };
    const Case cases[] = {
        {"momentary button", 3, -1, 0.0, 2},
        {"momentary click action", 0, 3, 0.0, 2},
        {"write click action", 0, 1, 7.0, 1},
        {"toggle click action", 0, 2, 0.0, 1},
    };
    // Beside the login prompt, which opens over the page's top left.
    const ImVec2 centre(1010.0f, 65.0f);
    std::vector<HmiActionTraceEntry> seen;
    const auto gesture = [&] {
        const std::size_t before = hmi->runtime_state->action_trace.size();
        Frame(centre);
        for (int i = 0; i < 3; ++i) Frame(centre, true);
        Frame(centre, false);
        Frame();
        seen = WidgetEntries(hmi->runtime_state->action_trace, before);
    };
    const auto refused_once = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(seen.size(), 1u) << (seen.empty() ? "" : seen.back().text);
        EXPECT_EQ(seen[0].level, 1) << seen[0].text;
        EXPECT_EQ(Tag(1).value, 5.0) << "nothing written";
        EXPECT_TRUE(hmi->runtime_state->login_prompt_requested);
        EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    };
    // The locked runtime runs an engineer's project for the operator: its roles are the same.
    for (const bool locked : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind) + (locked ? ", locked runtime" : ""));
            hmi->runtime_state->locked_runtime = locked;
            LogIn(session, "op");
            hmi->runtime_state->login_prompt_requested = false;
            hmi->widgets.clear();
            HmiWidget& widget = AddWidget(kHmiWidgetButton, 1);
            widget.x = 950.0f;
            widget.required_role = kHmiRoleEngineer;
            widget.button_action = c.button_action;
            widget.click_action = c.click_action;
            widget.click_value = c.click_action == 3 ? 1.0 : 7.0;
            Tag(1).value = 5.0;
            Frame();
            gesture();
            refused_once("first gesture");
            gesture();
            refused_once("again, the prompt open");

            LogIn(session, "eng");
            gesture();
            EXPECT_EQ(seen.size(), c.entries) << (seen.empty() ? "" : seen.back().text);
            for (const HmiActionTraceEntry& entry : seen) EXPECT_EQ(entry.level, 0) << entry.text;
            EXPECT_EQ(Tag(1).value, c.written) << "the engineer's";

            session.Logout();
            hmi->runtime_state->login_prompt_requested = false;
            Tag(1).value = 5.0;
            const std::size_t idle_from = hmi->runtime_state->action_trace.size();
            Frame(centre);
            LogIn(session, "op");
            for (int i = 0; i < 3; ++i) Frame(centre);
            EXPECT_TRUE(WidgetEntries(hmi->runtime_state->action_trace, idle_from).empty());
            EXPECT_FALSE(hmi->runtime_state->login_prompt_requested) << "frames without a gesture";
            gesture();
            refused_once("the operator back");
        }
}

// A momentary press that was not written (the tag takes no writes, its device's writes are
// locked) owes no release: the gesture is told once, as the press's failure, and writes nothing.
TEST_F(RuntimePageInTheProgram, AMomentaryPressNotWrittenOwesNoRelease) {
    struct Case {
        const char* why;
        std::function<void(HmiTag&)> spoil;
    };
    const Case cases[] = {
        {"tag not writable", [](HmiTag& tag) { tag.writable = false; }},
        {"device writes locked", [](HmiTag& tag) { tag.source = kHmiSourceDevice; }},
    };
    const ImVec2 centre(100.0f, 65.0f);
    const HmiTag sound = Tag(1);
    for (const Case& c : cases) {
        for (const bool click_action : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (click_action ? ", click action" : ", button"));
            hmi->widgets.clear();
            AddMomentary(kHmiWidgetButton, click_action);
            Tag(1) = sound;
            c.spoil(Tag(1));
            Tag(1).value = 5.0;
            Frame();
            const std::size_t before = hmi->runtime_state->action_trace.size();
            Frame(centre);
            for (int i = 0; i < 3; ++i) Frame(centre, true);
            Frame(centre, false);
            Frame();
            const std::vector<HmiActionTraceEntry> seen = WidgetEntries(hmi->runtime_state->action_trace, before);
            ASSERT_EQ(seen.size(), 1u) << (seen.empty() ? "" : seen.back().text);
            EXPECT_EQ(seen[0].level, 1) << seen[0].text;
            EXPECT_EQ(Tag(1).value, 5.0) << "nothing written";
            EXPECT_TRUE(hmi->display_state->held_presses.Empty());
        }
    }
    Tag(1) = sound;
}

TEST_F(RuntimePageInTheProgram, NavigationButtonSwitchesPageWithEvents) {
    hmi->pages[1].required_role = 1;
    hmi->pages[0].on_leave = HmiMacroStep{1, 2, 5.0, 0, 1};
    hmi->pages[1].on_enter = HmiMacroStep{1, 3, 7.0, 0, 1};
    HmiWidget& button = AddWidget(kHmiWidgetButton, 0);
    button.button_action = 4;
    button.target_page_id = 2;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    EXPECT_EQ(hmi->current_page_id, 2);
    EXPECT_EQ(hmi->runtime_state->entered_page_id, 2);
    EXPECT_EQ(Tag(2).value, 5.0) << "leave of page 1";
    EXPECT_EQ(Tag(3).value, 7.0) << "enter of page 2";
}

// The frame a start draws unshown holds the page's entry: the first frame shown enters it, once,
// after whatever ran between them (an auto start).
TEST_F(RuntimePageInTheProgram, AFrameHoldingTheEntryLeavesTheEnterEventToTheNextFrame) {
    hmi->pages[0].on_enter = HmiMacroStep{1, 3, 7.0, 0, 1};
    hmi->display_state->page_entry_held = true;
    Frame();
    EXPECT_EQ(hmi->runtime_state->entered_page_id, 0);
    EXPECT_NE(Tag(3).value, 7.0) << "nothing run while held";
    hmi->display_state->page_entry_held = false;
    Frame();
    EXPECT_EQ(hmi->runtime_state->entered_page_id, 1);
    EXPECT_EQ(Tag(3).value, 7.0);
    Tag(3).value = 0.0;
    Frame();
    EXPECT_EQ(Tag(3).value, 0.0) << "entered once";
}

// A page frame only reads tags: one that reached them for writing would have every edit step
// around it compare and copy them again.
TEST_F(RuntimePageInTheProgram, FramesReachNoTagForWriting) {
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 2;
    hmi->alarms = {rule};
    const int kinds[] = {kHmiWidgetLamp,  kHmiWidgetNumericDisplay, kHmiWidgetButton,  kHmiWidgetToggleSwitch,
                         kHmiWidgetMeter, kHmiWidgetImage,          kHmiWidgetAlarmBox};
    for (const int kind : kinds) {
        HmiWidget& widget = AddWidget(kind, 1);
        widget.y += 60.0f * static_cast<float>(hmi->widgets.size());
        widget.display_condition_enabled = true;
        widget.display_condition_tag_id = 3;
        widget.display_condition_operator = kHmiConditionEqual;
        widget.display_condition_value = 0.0;
        widget.interaction_condition_enabled = true;
        widget.interaction_condition_tag_id = 2;
        widget.vector_symbol = kind == kHmiWidgetImage ? 4 : -1;
    }
    Frame();
    hmi->tags.ClearTouched();
    Frame();
    Frame(ImVec2(100.0f, 105.0f));
    EXPECT_FALSE(hmi->tags.AnyTouched());
}

TEST_F(RuntimePageInTheProgram, PopupOpensAtItsDesignSizeAndRunsItsEvents) {
    HmiPage popup = Page(5, "参数", 1);
    popup.popup = true;
    popup.design_width = 400.0f;
    popup.design_height = 300.0f;
    popup.on_enter = HmiMacroStep{1, 2, 9.0, 0, 1};
    popup.on_leave = HmiMacroStep{1, 3, 4.0, 0, 1};
    hmi->pages.push_back(popup);
    AddWidget(kHmiWidgetLamp, 1).page_id = 5;
    Frame();
    hmi->runtime_state->popup_page_id = 5;
    hmi->runtime_state->popup_visible = true;
    Frame();
    Frame();
    EXPECT_EQ(Tag(2).value, 9.0);
    EXPECT_EQ(hmi->current_page_id, 1) << "restored after the body";
    ImGuiWindow* window = ImGui::FindWindowByName("HMI弹出页面");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.x, 432.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 390.0f);
    hmi->runtime_state->popup_visible = false;
    Frame();
    EXPECT_EQ(Tag(3).value, 4.0);
    EXPECT_EQ(hmi->runtime_state->popup_page_id, 0);
    EXPECT_EQ(hmi->runtime_state->entered_popup_id, 0);
}

TEST_F(RuntimePageInTheProgram, ValueBoxTakesTypedNumbersInlineAndEscapeLeavesTheTag) {
    HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 1);
    box.input_enabled = true;
    box.integer_digits = 3;
    box.decimal_digits = 2;
    Tag(1).value_type = kHmiValueInt16;
    Tag(1).value = 1234.0;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Escape] = 27;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    EXPECT_EQ(hmi->widgets[0].edit_number, "12.34") << "starts from the shown value";
    Frame();
    ASSERT_NE(ImGui::GetActiveID(), 0u) << "the field has the keyboard";
    io.AddInputCharactersUTF8("-327.68");
    Frame();
    io.KeysDown[13] = true;
    Frame();
    io.KeysDown[13] = false;
    Frame();
    EXPECT_EQ(Tag(1).value, -32768.0);
    EXPECT_FALSE(hmi->widgets[0].input_open);

    hmi->widgets[0].input_keypad = true;
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    ImGuiWindow* keypad = ImGui::FindWindowByName("输入数值");
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->Active);
    EXPECT_FLOAT_EQ(keypad->Size.x, 440.0f);
    EXPECT_FLOAT_EQ(keypad->Size.y, 580.0f);
    EXPECT_EQ(hmi->widgets[0].edit_number, "-327.68");
    io.KeysDown[27] = true;
    Frame();
    io.KeysDown[27] = false;
    Frame();
    EXPECT_FALSE(hmi->widgets[0].input_open);
    EXPECT_EQ(Tag(1).value, -32768.0);
}

// The popup page opened at the root replaces an open keypad: the entry closes with it and the
// box shows its value again.
TEST_F(RuntimePageInTheProgram, AKeypadTheLibraryNoLongerShowsClosesItsEntry) {
    hmi->pages.push_back(PopupPage());
    HmiWidget& box = AddWidget(kHmiWidgetNumericDisplay, 1);
    box.input_enabled = true;
    box.input_keypad = true;
    Frame();
    Click(ImVec2(100.0f, 65.0f));
    Frame();
    ImGuiWindow* keypad = ImGui::FindWindowByName("输入数值");
    ASSERT_NE(keypad, nullptr);
    ASSERT_TRUE(keypad->Active);
    ASSERT_TRUE(hmi->widgets[0].input_open);
    hmi->runtime_state->popup_page_id = 5;
    hmi->runtime_state->popup_visible = true;
    Frame();
    Frame();
    EXPECT_FALSE(keypad->Active);
    EXPECT_FALSE(hmi->widgets[0].input_open) << "a dead box until a page switch";
}

TEST_F(RuntimePageInTheProgram, PaletteDragReleasedOverThePageMakesItsWidgetAndOtherDragsAreDiscarded) {
    const HmiWidget made;
    hmi->next_widget_id = 30;
    // Held down above the canvas (the ribbon), as a drag from the palette arrives.
    const auto drag_to = [&](ImVec2 release) {
        Frame(ImVec2(300.0f, -40.0f), true);
        Frame(release, true);
        Frame(release, false);
    };
    Frame();
    hmi->editor_state->pending_widget_type = kHmiWidgetButton;
    hmi->editor_state->pending_vector_symbol = -1;
    hmi->component_library->component_drag_path = "kit/component.hmic";
    drag_to(ImVec2(300.0f, 200.0f));
    ASSERT_EQ(hmi->widgets.size(), 1u);
    const HmiWidget& dropped = hmi->widgets.back();
    EXPECT_EQ(dropped.type, kHmiWidgetButton);
    EXPECT_EQ(dropped.page_id, 1);
    EXPECT_EQ(dropped.id, 30);
    EXPECT_EQ(dropped.name, "按钮30");
    EXPECT_EQ(dropped.text, "按钮");
    EXPECT_FLOAT_EQ(dropped.x, 300.0f - made.width / 2.0f);
    EXPECT_FLOAT_EQ(dropped.y, 200.0f - made.height / 2.0f);
    EXPECT_EQ(hmi->editor_state->primary_widget_id, 30);
    EXPECT_EQ(hmi->editor_state->selected_widget_ids, std::vector<int>{30});
    EXPECT_EQ(hmi->editor_state->pending_widget_type, -1);
    EXPECT_TRUE(hmi->component_library->component_drag_path.empty())
        << "a component drag stayed pending for the designer";

    struct Case {
        const char* what;
        int type;
        int symbol;
        const char* component;
        ImVec2 release;
    };
    for (const Case& c : {Case{"palette, released on the ribbon", kHmiWidgetLamp, -1, "", ImVec2(300.0f, -40.0f)},
                          Case{"vector symbol", kHmiWidgetImage, 3, "", ImVec2(300.0f, 200.0f)},
                          Case{"component", -1, -1, "kit/component.hmic", ImVec2(300.0f, 200.0f)}}) {
        SCOPED_TRACE(c.what);
        hmi->editor_state->pending_widget_type = c.type;
        hmi->editor_state->pending_vector_symbol = c.symbol;
        hmi->component_library->component_drag_path = c.component;
        drag_to(c.release);
        EXPECT_EQ(hmi->widgets.size(), 1u);
        EXPECT_EQ(hmi->editor_state->pending_widget_type, -1);
        EXPECT_EQ(hmi->editor_state->pending_vector_symbol, -1);
        EXPECT_TRUE(hmi->component_library->component_drag_path.empty());
    }
}

}  // namespace
