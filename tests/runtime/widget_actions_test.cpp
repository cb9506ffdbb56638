/*
 * Runs the actions that a widget's click, press or release can trigger, and the older-style
 * navigation buttons, against a model of internal tags, pages and one alarm rule. A test picks a
 * session role, builds a widget for one action and hands it to RunWidgetAction with the edges of a
 * single frame. The result is read from the widget's feedback text, the tags, the request flags in
 * the runtime state, the log and the action trace. That state lasts through a test, so flags and
 * values are set back wherever a later check depends on them. The last two tests run through
 * combinations of edges, actions and roles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "comm/private_config_folder.h"
#include "runtime/alarm_frame.h"
#include "runtime/engine_test_host.h"
#include "runtime/runtime_test_support.h"
#include "runtime/widget_actions.h"
#include "support/login_required_config.h"

namespace {

// Internal tags, a few pages and a session whose role each case chooses; internal writes need
// no device, so every accepted write shows on the tag at once.
class WidgetActions : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        runtime = std::make_unique<EngineFixture>();
        // Tags 1 and 2 are at positions 0 and 1. Buttons write to tag 1, and tag 2 feeds the alarm
        // rule and the second macro step.
        for (int id = 1; id <= 2; ++id) {
            HmiTag tag;
            tag.id = id;
            tag.source = kHmiSourceInternal;
            tag.writable = true;
            runtime->model.tags.push_back(tag);
        }
        // One page for each way of being refused: page 2 is a popup, page 3 is common and page 4
        // asks for role 2. The page with id n is at position n - 1.
        runtime->model.pages = {Page(1, "主页", false, false, 1), Page(2, "参数弹窗", true, false, 1),
                                Page(3, "公共底图", false, true, 1), Page(4, "工程师页", false, false, 2)};
        HmiAlarmRule rule;
        rule.id = 4;
        rule.tag_id = 2;
        rule.content = "液位高";
        runtime->model.alarms = {rule};
    }
    void TearDown() override {
        runtime.reset();
        PrivateConfigFolder::TearDown();
    }
    static HmiPage Page(int id, const char* name, bool popup, bool common, int role) {
        HmiPage page;
        page.id = id;
        page.name = name;
        page.popup = popup;
        page.common = common;
        page.required_role = role;
        return page;
    }
    // A session that requires login with the user logged in at the role; 0 is read-only.
    void SessionRole(int role) {
        HmiAccessConfig config = LoginRequiredConfig();
        hmi::Account user = config.accounts[0];
        user.name = "user";
        // For role 0 the account still gets role 1, but nobody is logged in with it, and that
        // makes the session read-only.
        user.role = std::max(role, 1);
        config.accounts.push_back(user);
        // Applying the configuration has to end an earlier login, since SessionRole(0) after
        // SessionRole(1) does nothing else to sign the user out. The user is therefore set only
        // afterwards.
        runtime->state.access_session.ApplyConfig(config);
        if (role > 0) runtime->state.access_session.user = "user";
        runtime->state.access_session.last_activity = hmi::SteadyNowNs();
    }
    // The action numbers used below are 1 write, 2 toggle, 3 momentary, 4 change page, 5 open
    // popup, 6 close popup, 7 start, 8 stop, 9 acknowledge an alarm, 10 language and 11 macro.
    // With -1 the widget has no click action.
    HmiWidget Button(int action, int role = 1) {
        HmiWidget widget;
        widget.id = 77;
        widget.type = 4;
        widget.tag_id = 1;
        widget.same_rw = true;
        widget.required_role = role;
        widget.click_action = action;
        return widget;
    }
    bool Act(HmiWidget& widget, bool pressed, bool released, bool commit) {
        // True means that the widget has a click action, not that the action succeeded: a refused
        // click returns true as well. Success has to be read from the feedback or the state.
        return hmi::RunWidgetAction(runtime->model, runtime->state, runtime->host, widget, pressed, released, commit);
    }
    bool Click(HmiWidget& widget) { return Act(widget, false, false, true); }
    bool Navigate(int widget_id) {
        // The button is found by its id in the model, so a test must put it into model.widgets
        // first.
        return hmi::RunNavigationButton(runtime->model, runtime->state, runtime->host, widget_id);
    }

    std::unique_ptr<EngineFixture> runtime;
};

TEST_F(WidgetActions, ValueActionsAndRoleRefusals) {
    SessionRole(0);
    HmiWidget write = Button(1);
    write.click_value = 42;
    EXPECT_TRUE(Click(write));
    EXPECT_EQ(write.feedback_text, "操作被拒绝：当前权限不足");
    EXPECT_TRUE(runtime->state.login_prompt_requested);
    EXPECT_EQ(runtime->model.tags[0].value, 0) << "nothing written";
    EXPECT_EQ(CountLogLines("[WARN] [HMI-Event] 操作被拒绝：当前权限不足 widget=77"), 1u);

    SessionRole(1);
    EXPECT_TRUE(Click(write));
    EXPECT_EQ(write.feedback_text, "写入已接收，等待设备确认");
    EXPECT_EQ(runtime->model.tags[0].value, 42);
    HmiWidget none = Button(-1);
    EXPECT_FALSE(Click(none)) << "no click action: the widget's own behaviour applies";

    struct ToggleCase {
        double current;
        double written;
    };
    // Only exactly 0 counts as off and turns to 1. Every other value here, negative or NaN
    // included, counts as on and turns to 0.
    for (const ToggleCase c :
         {ToggleCase{0.0, 1}, {1, 0}, {5, 0}, {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        runtime->model.tags[0].value = c.current;
        HmiWidget toggle = Button(2);
        EXPECT_TRUE(Click(toggle));
        EXPECT_EQ(toggle.feedback_text, "切换命令已接收，等待设备确认");
        EXPECT_EQ(runtime->model.tags[0].value, c.written) << c.current;
    }
    runtime->model.tags[0].value = 0.0;
    // An invalid tag has a value that cannot be relied on, so the toggle sends nothing, although 0
    // alone would have given 1.
    runtime->model.tags[0].valid = false;
    HmiWidget unknown = Button(2);
    Click(unknown);
    EXPECT_EQ(unknown.feedback_text, "状态未知（数据无效或尚未读取），切换命令未发送");
    EXPECT_EQ(runtime->model.tags[0].value, 0.0) << "no state to turn from";
    runtime->model.tags[0].valid = true;
    HmiWidget missing = Button(2);
    // Tag 99 does not exist, and tag_id is cleared so that it cannot serve as the target instead.
    missing.click_tag_id = 99;
    missing.tag_id = 0;
    Click(missing);
    EXPECT_EQ(missing.feedback_text, "切换未接受，请检查变量、权限或通信");

    HmiWidget momentary = Button(3);
    momentary.click_value = 7;
    EXPECT_TRUE(Act(momentary, true, false, false));
    EXPECT_EQ(momentary.feedback_text, "点动接通已接收，等待设备确认");
    EXPECT_EQ(runtime->model.tags[0].value, 7);
    // Copied now, because the release adds its own entry and back() then means that one.
    const std::string pressed = runtime->state.action_trace.back().text;
    Act(momentary, false, true, false);
    EXPECT_EQ(momentary.feedback_text, "点动释放已接收，等待设备确认");
    EXPECT_EQ(runtime->model.tags[0].value, 0);
    const std::string tag = runtime->model.tags[0].name;
    EXPECT_EQ(pressed, "点动接通已接收，等待设备确认（" + tag + " ← 7）");
    EXPECT_EQ(runtime->state.action_trace.back().text, "点动释放已接收，等待设备确认（" + tag + " ← 0）");
    HmiWidget toggle_switch = Button(3);
    // Type 5 is a switch. It reports no dependable release, so a momentary press on it is refused
    // at once instead of leaving the value on.
    toggle_switch.type = 5;
    Act(toggle_switch, true, false, false);
    EXPECT_EQ(toggle_switch.feedback_text, "复位型动作已阻止：开关控件没有可靠释放事件");
    EXPECT_EQ(runtime->model.tags[0].value, 0);

    struct LanguageCase {
        double value;
        int language;
    };
    // Any number has to end as one of two languages: 0.5 and 7 give 1, -2 and 0.4 give 0. The
    // order makes the third case a real change from 1 back to 0.
    for (const LanguageCase c : {LanguageCase{0.5, 1}, {7, 1}, {-2, 0}, {0.4, 0}}) {
        HmiWidget language = Button(10);
        language.click_value = c.value;
        Click(language);
        EXPECT_EQ(runtime->model.runtime_language, c.language) << c.value;
    }
}

TEST_F(WidgetActions, PageActionsAndNavigationButtons) {
    SessionRole(1);
    struct PageCase {
        int action;
        int page;
        const char* text;
    };
    // The session has role 1. A popup is no target for action 4, an ordinary page none for action
    // 5 and a common page none for action 4. Page 4 is a proper target and fails on its role
    // alone, which gives a different text.
    const PageCase cases[] = {
        {4, 1, "已切换页面：主页"},
        {5, 2, "已打开弹出页面：参数弹窗"},
        {4, 2, "页面动作未执行：目标页面无效"},
        {5, 1, "页面动作未执行：目标页面无效"},
        {4, 3, "页面动作未执行：目标页面无效"},
        {4, 4, "页面动作未执行：当前权限不足"},
        {6, 0, "已关闭弹出页面"},
    };
    for (const PageCase& c : cases) {
        HmiWidget widget = Button(c.action);
        widget.click_page_id = c.page;
        Click(widget);
        EXPECT_EQ(widget.feedback_text, c.text) << c.action << " " << c.page;
    }
    // Still the page from the first case: the refused page changes after it left the pending page
    // alone. The popup keeps its id after closing and only its visible flag drops.
    EXPECT_EQ(runtime->state.pending_page_id, 1);
    EXPECT_EQ(runtime->state.popup_page_id, 2);
    EXPECT_FALSE(runtime->state.popup_visible);
    EXPECT_TRUE(runtime->state.login_prompt_requested) << "the engineer page asked for a login";

    // Navigation buttons use button_action and target_page_id, not the click fields, so the click
    // action is set to none.
    HmiWidget nav = Button(-1);
    nav.button_action = 4;
    nav.target_page_id = 3;
    runtime->model.widgets = {nav};
    EXPECT_FALSE(Navigate(77));
    EXPECT_EQ(CountLogLines("[WARN] [HMI-Navigation] 目标页面缺失或为公共页 widget=77"), 1u);
    EXPECT_EQ(runtime->state.action_trace.back().text, "页面导航未执行：目标页面无效");
    runtime->model.widgets[0].target_page_id = 1;
    // Page 1 is still pending from the cases above. Without this reset the check below would pass
    // even if the button did nothing.
    runtime->state.pending_page_id = 0;
    EXPECT_TRUE(Navigate(77));
    EXPECT_EQ(runtime->state.pending_page_id, 1);

    SessionRole(0);
    runtime->state.popup_visible = true;
    runtime->model.widgets[0].button_action = 6;
    EXPECT_TRUE(Navigate(77)) << "closing a popup needs no role";
    EXPECT_FALSE(runtime->state.popup_visible);
    // A copy of page 3 that asks only for role 1. Role 3 still cannot open it, so being common is
    // what rules it out. Page 4 asks for role 2 and opens.
    HmiPage common = runtime->model.pages[2];
    common.required_role = 1;
    SessionRole(3);
    EXPECT_FALSE(hmi::CanOpenPage(runtime->state, common));
    EXPECT_TRUE(hmi::CanOpenPage(runtime->state, runtime->model.pages[3]));
}

TEST_F(WidgetActions, RunRequestsAndAcknowledgement) {
    SessionRole(1);
    HmiWidget start = Button(7);
    EXPECT_TRUE(Click(start));
    EXPECT_TRUE(runtime->state.run_start_requested);
    EXPECT_EQ(start.feedback_text, "通信和视觉流程启动请求已提交");
    EXPECT_EQ(CountLogLines("[INFO] [HMI-Runtime] 通信和视觉流程启动请求已提交 widget=77"), 1u);
    // The session has role 1 and the button asks for 2, so the request flag must stay down.
    HmiWidget stop = Button(8, 2);
    Click(stop);
    EXPECT_FALSE(runtime->state.run_stop_requested);
    EXPECT_EQ(stop.feedback_text, "操作被拒绝：当前权限不足");

    HmiWidget acknowledge = Button(9);
    acknowledge.click_alarm_id = 4;
    Click(acknowledge);
    EXPECT_EQ(acknowledge.feedback_text, "报警确认未执行：当前没有待确认报警") << "never raised";
    // Raises rule 4, which watches tag 2. The alarm exists only once EvaluateAlarms has run on the
    // new value.
    runtime->model.tags[1].value = 1;
    hmi::EvaluateAlarms(runtime->model, runtime->state);
    // Lowered so that finding it set afterwards proves that the acknowledgement asked for the
    // history to be read again.
    runtime->state.alarm_history_page.refresh = false;
    Click(acknowledge);
    EXPECT_EQ(acknowledge.feedback_text, "报警已确认：#4");
    EXPECT_EQ(runtime->state.alarm_runtime.events.back().kind, 2);
    EXPECT_TRUE(runtime->state.alarm_history_page.refresh);
    // An alarm is acknowledged once. The second click finds nothing waiting and gets the same text
    // as before the alarm was raised.
    Click(acknowledge);
    EXPECT_EQ(acknowledge.feedback_text, "报警确认未执行：当前没有待确认报警");
    // No rule has id 5, which is reported differently from a rule without a waiting alarm.
    acknowledge.click_alarm_id = 5;
    Click(acknowledge);
    EXPECT_EQ(acknowledge.feedback_text, "报警确认未执行：目标报警无效");
}

TEST_F(WidgetActions, RestrictedMacrosCountOnlyWhatWasSubmitted) {
    SessionRole(1);
    HmiMacro macro;
    macro.id = 9;
    macro.name = "换型";
    macro.required_role = 1;
    // A step starts with its action, tag and value and ends with the role it needs. The second
    // needs role 3 and is refused under role 1, while the first and third run, so the feedback
    // counts two steps and names the second.
    macro.steps = {{1, 1, 5.0, 0, 1}, {1, 2, 6.0, 0, 3}, {10, 0, 1.0, 0, 1}};
    runtime->model.restricted_macros = {macro};
    HmiWidget run = Button(11);
    run.click_macro_id = 9;
    // Steps run under widget id 0, so their refusals can be told apart from those of the button,
    // id 77.
    const std::string step_refused = "操作被拒绝：当前权限不足 widget=0";
    // Counted as a difference, so that lines already in the log do not matter.
    const std::size_t refusals_before = CountLogLines(step_refused);
    Click(run);
    EXPECT_EQ(runtime->model.tags[0].value, 5);
    EXPECT_EQ(runtime->model.tags[1].value, 0) << "the engineer step is refused on its own";
    EXPECT_EQ(runtime->model.runtime_language, 1);
    EXPECT_EQ(run.feedback_text, "受限动作宏已提交：换型（2 步；异步写入须等待设备确认）；未执行：第2步");
    EXPECT_EQ(CountLogLines(step_refused), refusals_before + 1);
    bool step_recorded = false;
    // The third step adds entries after the refusal, so the whole trace is searched. Comparing
    // rfind at position 0 tests how the source begins, whatever follows the step number.
    for (const auto& entry : runtime->state.action_trace)
        step_recorded |= entry.source.rfind("受限动作宏 #9 第2步", 0) == 0 && entry.text == "操作被拒绝：当前权限不足";
    EXPECT_TRUE(step_recorded);

    // Action 11 would start a macro from within a macro and is not allowed as a step. Unlike a
    // missing role it ends the run: the third step is not reached, and the 8 written by the first
    // is not taken back.
    runtime->model.restricted_macros[0].steps = {{1, 1, 8.0, 0, 1}, {11, 0, 0.0, 0, 1}, {1, 1, 9.0, 0, 1}};
    Click(run);
    EXPECT_EQ(run.feedback_text, "受限动作宏未执行：步骤不在允许范围");
    EXPECT_EQ(runtime->model.tags[0].value, 8) << "the first step ran, the third did not";

    runtime->model.restricted_macros[0].required_role = 2;
    Click(run);
    EXPECT_EQ(run.feedback_text, "受限动作宏未执行：当前权限不足");
    // The required role is still 2 and too high for the session, yet the text names the disabled
    // macro, so that is checked before the role.
    runtime->model.restricted_macros[0].enabled = false;
    Click(run);
    EXPECT_EQ(run.feedback_text, "受限动作宏未执行：宏已禁用");
    run.click_macro_id = 1;
    Click(run);
    EXPECT_EQ(run.feedback_text, "受限动作宏未执行：未选择有效宏");
}

// The display asks a click-action widget every frame with the edges it saw. A momentary action
// is worked by its press and release, every other action by its click: a call without what
// works the action asks nothing of it at any role (no refusal, no login, no trace, no write), so
// a gesture is refused once, at its click or at a momentary press. A momentary release is owed
// for a press that was written and is written whatever the role is by now.
TEST_F(WidgetActions, ACallWithoutWhatWorksTheActionAsksNothing) {
    struct Edges {
        bool pressed, released, commit;
    };
    for (const Edges edges :
         {Edges{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}}) {
        for (const int action : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
            for (const int role : {0, 1}) {
                SessionRole(role);
                // The flag stays up once raised, so it is lowered before each round or an earlier
                // refusal would show here.
                runtime->state.login_prompt_requested = false;
                // Five is neither the click value 3 nor the 0 of a release, so the tag tells a
                // write, a release and no write apart.
                runtime->model.tags[0].value = 5;
                const std::size_t trace_before = runtime->state.action_trace.size();
                const std::size_t refusals_before = CountLogLines("操作被拒绝：当前权限不足 widget=77");
                HmiWidget widget = Button(action, 1);
                widget.click_value = 3;
                widget.click_page_id = 1;
                EXPECT_TRUE(Act(widget, edges.pressed, edges.released, edges.commit)) << "configured";
                const bool momentary = action == 3;
                // A click asks something of every action, a press or release only of the momentary
                // one.
                const bool asks = edges.commit || (momentary && (edges.pressed || edges.released));
                // A release is missing here on purpose, as it goes through at role 0 too. A bare
                // click on a momentary widget is refused like any other at role 0.
                const bool refused = role == 0 && (edges.commit || (momentary && edges.pressed));
                const std::string where = "action " + std::to_string(action) + " role " + std::to_string(role) +
                                          " edges " + std::to_string(edges.pressed) + std::to_string(edges.released) +
                                          std::to_string(edges.commit);
                EXPECT_EQ(runtime->state.login_prompt_requested, refused) << where;
                EXPECT_EQ(CountLogLines("操作被拒绝：当前权限不足 widget=77"), refusals_before + (refused ? 1 : 0))
                    << where;
                if (!asks) {
                    EXPECT_EQ(widget.feedback_text, "") << where;
                    EXPECT_EQ(runtime->state.action_trace.size(), trace_before) << where;
                    EXPECT_EQ(runtime->model.tags[0].value, 5) << where << ": nothing written";
                }
                // Holds for both roles. No press came before it in this round, so the release is
                // written without checking for one.
                if (momentary && edges.released) {
                    EXPECT_EQ(runtime->model.tags[0].value, 0) << where << ": the owed release";
                    EXPECT_EQ(widget.feedback_text, "点动释放已接收，等待设备确认") << where;
                }
            }
        }
    }
}

// A widget asks at least the operator's role and at most the administrator's, whatever its
// record says: a session exactly at the role asked is let through and one below it refused, at
// a click and at a momentary press alike.
TEST_F(WidgetActions, TheRoleAskedLiesBetweenOperatorAndAdministrator) {
    struct Asked {
        int required, lowest;
    };
    // A record asking for 0 is raised to 1, so a read-only session is still refused. One asking
    // for 4 is lowered to 3, otherwise no session here could work the widget.
    for (const Asked asked : {Asked{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}}) {
        for (const int role : {0, 1, 2, 3}) {
            for (const int action : {1, 3}) {
                SessionRole(role);
                runtime->model.tags[0].value = 5;
                HmiWidget widget = Button(action, asked.required);
                widget.click_value = 3;
                const bool press = action == 3;
                // Action 3 gets a press and action 1 a click, so each is called with the one edge
                // that works it.
                Act(widget, press, false, !press);
                const bool allowed = role >= asked.lowest;
                const std::string where = "required " + std::to_string(asked.required) + " role " +
                                          std::to_string(role) + " action " + std::to_string(action);
                // Starting from 5, an allowed action leaves the click value 3 and a refused one
                // leaves the 5.
                EXPECT_EQ(runtime->model.tags[0].value, allowed ? 3 : 5) << where;
                EXPECT_EQ(widget.feedback_text == "操作被拒绝：当前权限不足", !allowed)
                    << where << widget.feedback_text;
            }
        }
    }
}

}  // namespace
