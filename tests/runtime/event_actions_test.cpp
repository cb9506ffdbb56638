#include <gtest/gtest.h>

#include <string>

#include "comm/private_config_folder.h"
#include "runtime/engine_test_host.h"
#include "runtime/event_actions.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_test_support.h"
#include "support/login_required_config.h"

namespace {

HmiMacroStep Binding(int action, double value = 0.0) {
    HmiMacroStep step;
    step.action = action;
    step.value = value;
    return step;
}

HmiTag InternalTag() {
    HmiTag tag;
    tag.id = 1;
    tag.source = kHmiSourceInternal;
    tag.writable = true;
    return tag;
}

// The event actions over the runtime's own state, with one writable internal tag.
class EventActionRules : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        runtime.model.tags = {InternalTag()};
    }
    // A session that requires login, with an operator logged in.
    void OperatorSession() {
        HmiAccessConfig config = LoginRequiredConfig();
        hmi::Account op = config.accounts[0];
        op.name = "op";
        op.role = 1;
        config.accounts.push_back(op);
        hmi::AccessSession& session = runtime.state.access_session;
        session.ApplyConfig(config);
        session.user = "op";
        session.last_activity = hmi::SteadyNowNs();
    }
    bool PageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) {
        return hmi::RunPageEvent(runtime.model, runtime.state, runtime.host, page, binding, label);
    }
    HmiTag& Tag() { return runtime.model.tags[0]; }

    RuntimeFixture runtime;
};

TEST_F(EventActionRules, EachEventKindRunsOnlyItsAllowedActions) {
    HmiDevice device;
    device.id = 6;
    struct Case {
        const char* event;
        int action;
        bool allowed;
    };
    const Case cases[] = {{"device", 8, true}, {"device", 1, false}, {"device", 9, false}, {"alarm", 10, true},
                          {"alarm", 9, false}, {"tag", 9, true},     {"tag", 11, false},   {"page", 11, true},
                          {"page", 1, true},   {"page", 4, false},   {"page", 3, false},   {"device", 0, true}};
    HmiAlarmRule rule;
    rule.id = 3;
    HmiPage page;
    page.id = 5;
    page.name = "总览";
    HmiProjectModel& model = runtime.model;
    for (const Case& c : cases) {
        bool result = false;
        const std::string event = c.event;
        const HmiMacroStep binding = Binding(c.action);
        if (event == "device")
            result = hmi::RunDeviceEventAction(model, runtime.state, runtime.host, device, binding, "上线");
        if (event == "alarm")
            result = hmi::RunAlarmEventAction(model, runtime.state, runtime.host, rule, binding, "发生");
        if (event == "tag") {
            Tag().on_change = Binding(c.action);
            result = hmi::RunTagChangeAction(model, runtime.state, runtime.host, Tag());
        }
        if (event == "page") result = PageEvent(page, binding, "进入");
        EXPECT_EQ(result, c.allowed) << c.event << " " << c.action;
    }
    EXPECT_EQ(CountLogLines("[WARN] [HMI-DeviceEvent] 未执行不允许的设备上线事件 device=6"), 2u);
    EXPECT_EQ(CountLogLines("[WARN] [HMI-AlarmEvent] 未执行不允许的报警发生事件 rule=3"), 1u);
    EXPECT_EQ(CountLogLines("[WARN] [HMI-TagEvent] 未执行不允许的变量值变化事件 tag=1"), 1u);
    EXPECT_EQ(CountLogLines("[WARN] [HMI-PageEvent] 未执行不允许的页面进入事件 page=5"), 2u);
    EXPECT_EQ(runtime.state.action_trace.back().text, "未执行不允许的进入事件");
    EXPECT_EQ(Tag().value, 0) << "the refused device write wrote nothing";
}

TEST_F(EventActionRules, PageEventWhoseActionRefusedItselfIsLoggedAsNotHandled) {
    OperatorSession();
    HmiPage page;
    page.id = 8;
    page.name = "配方页";
    HmiMacroStep write = Binding(1, 12);
    write.tag_id = 1;
    write.required_role = 2;
    EXPECT_TRUE(PageEvent(page, write, "进入"));
    EXPECT_EQ(Tag().value, 0);
    EXPECT_TRUE(runtime.state.login_prompt_requested);
    EXPECT_EQ(CountLogLines("[WARN] [HMI-PageEvent] 页面进入事件 配方页(#8) 未处理"), 1u);
    write.required_role = 1;
    EXPECT_TRUE(PageEvent(page, write, "进入"));
    EXPECT_EQ(Tag().value, 12);
    EXPECT_EQ(CountLogLines("[INFO] [HMI-PageEvent] 页面进入事件 配方页(#8) 已处理"), 1u);
}

// The events as the running program raises them: tag changes from the tick, alarm bindings from
// the alarm events.
class EventActions : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        runtime = std::make_unique<EngineFixture>();
        runtime->model.tags = {InternalTag()};
    }
    void TearDown() override {
        runtime->SetRunning(false);
        runtime.reset();
        PrivateConfigFolder::TearDown();
    }
    std::unique_ptr<EngineFixture> runtime;
};

TEST_F(EventActions, TagChangeBindingFiresOncePerChangeAndAlarmBindingsRunFromEvents) {
    runtime->model.tags[0].on_change = Binding(7);
    runtime->model.tags[0].on_change_delta = 1.0;
    HmiAlarmRule rule;
    rule.id = 2;
    rule.tag_id = 1;
    rule.bit_alarm = false;
    rule.compare_operator = 0;
    rule.compare_constant = 10;
    rule.on_recovered = Binding(8);
    runtime->model.alarms = {rule};
    runtime->SetRunning(true);
    const std::string started = "[INFO] [HMI-Runtime] 通信和视觉流程启动请求已提交 widget=0";
    const std::size_t before = CountLogLines(started);
    runtime->RuntimeTick();
    EXPECT_EQ(CountLogLines(started), before) << "the first value is only a baseline";
    for (const double value : {5.0, 5.0, 5.5, 20.0, 20.0}) {
        runtime->model.tags[0].value = value;
        runtime->RuntimeTick();
    }
    EXPECT_EQ(CountLogLines(started), before + 2) << "5 and 20 changed by the delta; repeats and 5.5 did not";
    EXPECT_TRUE(runtime->model.alarms[0].active);
    EXPECT_FALSE(runtime->state.run_stop_requested);
    runtime->model.tags[0].value = 0;
    runtime->RuntimeTick();
    EXPECT_TRUE(runtime->state.run_stop_requested) << "the recovered binding ran from the alarm event";
}

}  // namespace
